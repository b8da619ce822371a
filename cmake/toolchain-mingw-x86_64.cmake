# Cross build of the 64-bit Windows plug-in libraries with Debian's mingw-w64
# compiler: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
set(MINGW_TRIPLET x86_64-w64-mingw32)
set(MINGW_ARCHITECTURE_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
