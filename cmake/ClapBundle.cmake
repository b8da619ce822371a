# add_clap_plugin(<Name> SOURCES <effect sources...> [LIBRARIES <libs...>])
#
# Builds the CLAP library of one plug-in, clap/<Name>.clap: the same effect
# sources, shell and editor as its VST 2 library, behind the CLAP entry
# instead of `main`. The library exports the single symbol `clap_entry`
# (a version script on Linux, a module definition file on Windows).
# add_plugin calls it for every plug-in; the names land in the global
# property PROJECT_CLAP_PLUGINS and the targets are called <Name>_clap.
option(BUILD_CLAP "Build a CLAP library of every plug-in beside its VST 2 library" ON)

set(CLAP_ADAPTER_SOURCES
    ${PROJECT_SOURCE_DIR}/clap/clap_entry.cpp
    ${PROJECT_SOURCE_DIR}/clap/plugin_descriptor.cpp
    ${PROJECT_SOURCE_DIR}/clap/plugin_entries.cpp
    ${PROJECT_SOURCE_DIR}/clap/plugin_gui.cpp
    ${PROJECT_SOURCE_DIR}/clap/plugin_instance.cpp)
set(CLAP_EXPORTS_MAP ${PROJECT_SOURCE_DIR}/clap/clap-exports.map)
set(CLAP_EXPORTS_DEF ${PROJECT_SOURCE_DIR}/clap/clap-exports.def)

function(add_clap_plugin name)
    if(NOT BUILD_CLAP)
        return()
    endif()
    cmake_parse_arguments(CLAP "" "" "SOURCES;LIBRARIES" ${ARGN})
    set(target ${name}_clap)
    # The shell without its VST 2 entry.
    set(shell_sources ${PLUGIN_SHELL_SOURCES})
    list(REMOVE_ITEM shell_sources ${PROJECT_SOURCE_DIR}/shell/entry.cpp)
    add_library(${target} MODULE ${shell_sources} ${CLAP_SOURCES} ${CLAP_ADAPTER_SOURCES})
    target_compile_definitions(${target} PRIVATE CLAP_PLUGIN_NAME="${name}")
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE project_warnings plugin_formats ${CLAP_LIBRARIES})
    link_plugin_editor(${target} ${name})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        SUFFIX ".clap"
        OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/clap
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    limit_exports(${target} ${CLAP_EXPORTS_MAP} ${CLAP_EXPORTS_DEF})
    set_property(GLOBAL APPEND PROPERTY PROJECT_CLAP_PLUGINS ${name})
endfunction()
