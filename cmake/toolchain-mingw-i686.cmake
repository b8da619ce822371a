# Cross build of the 32-bit Windows plug-in libraries with Debian's mingw-w64
# compiler: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(MINGW_TRIPLET i686-w64-mingw32)
# SSE2 arithmetic instead of the x87 stack, so the 32-bit build computes the
# same floats as the 64-bit and Linux builds and the flush-to-zero guard applies.
set(MINGW_ARCHITECTURE_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
