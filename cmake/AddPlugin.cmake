# add_plugin(<Name> SOURCES <effect sources...> [LIBRARIES <libs...>])
#
# Builds one VST 2 plug-in library <Name> from an effect folder, with its own
# build of the shell, so every plug-in is made the same way. The library
# exports the single symbol `main`; everything else is hidden.
set(PLUGIN_SHELL_SOURCES
    ${PROJECT_SOURCE_DIR}/shell/effect_base.cpp
    ${PROJECT_SOURCE_DIR}/shell/extended_effect_base.cpp
    ${PROJECT_SOURCE_DIR}/shell/value_text.cpp
    ${PROJECT_SOURCE_DIR}/shell/entry.cpp
    ${PROJECT_SOURCE_DIR}/shell/library_start.cpp)

# The same shell, once more as a static library, for unit tests that construct
# effects directly instead of loading a plug-in library.
add_library(shell_core STATIC
    ${PROJECT_SOURCE_DIR}/shell/effect_base.cpp
    ${PROJECT_SOURCE_DIR}/shell/extended_effect_base.cpp
    ${PROJECT_SOURCE_DIR}/shell/value_text.cpp
    ${PROJECT_SOURCE_DIR}/shell/no_editor.cpp)
target_include_directories(shell_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(shell_core PRIVATE project_warnings)

# What every format adapter shares: the effect instance it drives, the
# plug-in's description and the bytes of its saved state. A plug-in library
# links it beside its own effect, which defines shell::createEffect.
add_library(plugin_formats STATIC
    ${PROJECT_SOURCE_DIR}/formats/effect_instance.cpp
    ${PROJECT_SOURCE_DIR}/formats/plugin_description.cpp
    ${PROJECT_SOURCE_DIR}/formats/plugin_state.cpp)
target_include_directories(plugin_formats PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(plugin_formats PRIVATE project_warnings)
set_target_properties(plugin_formats PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

include(${CMAKE_CURRENT_LIST_DIR}/Lv2Bundle.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ClapBundle.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Vst3Bundle.cmake)

set(PLUGIN_EXPORTS_MAP ${PROJECT_SOURCE_DIR}/cmake/plugin-exports.map)
set(PLUGIN_EXPORTS_DEF ${PROJECT_SOURCE_DIR}/cmake/plugin-exports.def)

# What the editor needs besides the toolkit: the window binding and the
# bitmap loader of the target platform, and the glyph tables.
if(WIN32)
    set(PLUGIN_EDITOR_LIBRARIES toolkit toolkit_platform_win32 toolkit_bitmaps_win32 embedded_fonts)
else()
    set(PLUGIN_EDITOR_LIBRARIES toolkit toolkit_platform_x11 toolkit_bitmaps_embedded embedded_fonts)
endif()

# link_plugin_editor(<target> <Name>): the editor panel with plug-in <Name>'s
# pictures, or, where a piece of it is not built, no editor (the record then
# announces none).
function(link_plugin_editor target name)
    set(missing)
    foreach(library IN LISTS PLUGIN_EDITOR_LIBRARIES)
        if(NOT TARGET ${library})
            list(APPEND missing ${library})
        endif()
    endforeach()
    if(missing OR NOT COMMAND add_plugin_pictures)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/shell/no_editor.cpp)
        return()
    endif()
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/shell/editor_factory.cpp)
    target_link_libraries(${target} PRIVATE ${PLUGIN_EDITOR_LIBRARIES})
    add_plugin_pictures(${target} ${name})
endfunction()

# limit_exports(<target> <version script> <module definition file>): the
# library exports only what its platform's file names (Linux: the version
# script; Windows: the module definition file, the runtimes being linked
# statically by the toolchain file), and every other symbol it uses must
# resolve when it is linked.
function(limit_exports target map def)
    if(WIN32)
        target_sources(${target} PRIVATE ${def})
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    else()
        set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
        target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined -static-libgcc)
    endif()
endfunction()

function(add_plugin name)
    cmake_parse_arguments(PLUGIN "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${name} MODULE ${PLUGIN_SHELL_SOURCES} ${PLUGIN_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE project_warnings ${PLUGIN_LIBRARIES})
    link_plugin_editor(${name} ${name})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    limit_exports(${name} ${PLUGIN_EXPORTS_MAP} ${PLUGIN_EXPORTS_DEF})
    set_property(GLOBAL APPEND PROPERTY PROJECT_PLUGINS ${name})
    add_lv2_bundle(${name} SOURCES ${PLUGIN_SOURCES} LIBRARIES ${PLUGIN_LIBRARIES})
    add_vst3_bundle(${name} SOURCES ${PLUGIN_SOURCES} LIBRARIES ${PLUGIN_LIBRARIES})
    add_clap_plugin(${name} SOURCES ${PLUGIN_SOURCES} LIBRARIES ${PLUGIN_LIBRARIES})
endfunction()
