# add_lv2_bundle(<Name> SOURCES <effect sources...> [LIBRARIES <libs...>])
#
# Builds the LV2 bundle of one plug-in in lv2/<Name>.lv2/: the same effect
# sources and shell behind the LV2 entry, and the Turtle that a small program,
# linked with the same effect, writes from the live effect object and the
# plug-in's face. Linux only; add_plugin calls it for every plug-in.
option(BUILD_LV2 "Build an LV2 bundle of every plug-in beside its VST 2 library" ON)
if(BUILD_LV2 AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LV2 REQUIRED IMPORTED_TARGET lv2)
    set(LV2_BUNDLES_ENABLED ON)
    set(LV2_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lv2)
    set(LV2_EXPORTS_MAP ${PROJECT_SOURCE_DIR}/lv2/lv2-exports.map)
endif()

# The editor needs the toolkit, its X11 binding, the embedded bitmaps, the
# glyph tables and the picture generator; without one of them the bundle has
# no editor.
function(lv2_editor_available result)
    set(available ON)
    foreach(library IN LISTS PLUGIN_EDITOR_LIBRARIES)
        if(NOT TARGET ${library})
            set(available OFF)
        endif()
    endforeach()
    if(NOT COMMAND plugin_pictures)
        set(available OFF)
    endif()
    set(${result} ${available} PARENT_SCOPE)
endfunction()

# A shared object of plug-in <Name>'s bundle, <output>.so, that exports only
# the LV2 entries.
function(set_lv2_binary_properties target name output bundle)
    target_compile_definitions(${target} PRIVATE LV2_PLUGIN_NAME="${name}")
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE project_warnings PkgConfig::LV2)
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${output}
        LIBRARY_OUTPUT_DIRECTORY ${bundle}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${LV2_EXPORTS_MAP})
    target_link_options(${target} PRIVATE
        -Wl,--version-script=${LV2_EXPORTS_MAP}
        -Wl,--no-undefined
        -static-libgcc)
endfunction()

# The LV2 editor <Name>_ui.so: the editor panel with the plug-in's pictures,
# bound to a parameter mirror instead of the effect; the parameters' values as
# loaded come from the Turtle writer, which runs the effect.
function(add_lv2_editor name bundle)
    plugin_pictures(${name})
    # Beside the bundles, not in their folder, which hosts scan.
    set(defaults ${PROJECT_BINARY_DIR}/lv2_editor_defaults/${name}_parameter_defaults.cpp)
    add_custom_command(OUTPUT ${defaults}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/lv2_editor_defaults
        COMMAND ${name}_lv2_turtle --defaults ${defaults}
        DEPENDS ${name}_lv2_turtle
        COMMENT "Writing the parameter defaults of ${name}'s LV2 editor"
        VERBATIM)
    add_library(${name}_lv2_ui MODULE
        ${PROJECT_SOURCE_DIR}/lv2/plugin_ui.cpp
        ${PROJECT_SOURCE_DIR}/shell/effect_base.cpp
        ${PROJECT_SOURCE_DIR}/shell/extended_effect_base.cpp
        ${PROJECT_SOURCE_DIR}/shell/value_text.cpp
        ${PROJECT_SOURCE_DIR}/shell/editor_factory.cpp
        ${RESOURCE_OUTPUT_DIR}/${name}/embedded_bitmaps.cpp
        ${defaults})
    add_dependencies(${name}_lv2_ui ${name}_pictures)
    set_lv2_binary_properties(${name}_lv2_ui ${name} ${name}_ui ${bundle})
    target_link_libraries(${name}_lv2_ui PRIVATE ${PLUGIN_EDITOR_LIBRARIES})
endfunction()

function(add_lv2_bundle name)
    if(NOT LV2_BUNDLES_ENABLED)
        return()
    endif()
    cmake_parse_arguments(LV2 "" "" "SOURCES;LIBRARIES" ${ARGN})
    set(bundle ${LV2_OUTPUT_DIRECTORY}/${name}.lv2)

    # The effect compiled once for both the library and the Turtle writer.
    add_library(${name}_lv2_effect OBJECT ${LV2_SOURCES})
    target_include_directories(${name}_lv2_effect PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_lv2_effect PRIVATE project_warnings)
    set_target_properties(${name}_lv2_effect PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

    add_library(${name}_lv2 MODULE ${PROJECT_SOURCE_DIR}/lv2/plugin_instance.cpp)
    set_lv2_binary_properties(${name}_lv2 ${name} ${name} ${bundle})
    target_link_libraries(${name}_lv2 PRIVATE ${name}_lv2_effect plugin_formats shell_core ${LV2_LIBRARIES})

    set(ui_binary)
    set(ui_target)
    lv2_editor_available(editor_available)
    if(editor_available)
        add_lv2_editor(${name} ${bundle})
        set(ui_binary ${name}_ui.so)
        set(ui_target ${name}_lv2_ui)
    endif()

    add_executable(${name}_lv2_turtle ${PROJECT_SOURCE_DIR}/lv2/turtle_writer.cpp)
    target_compile_definitions(${name}_lv2_turtle PRIVATE LV2_PLUGIN_NAME="${name}")
    target_include_directories(${name}_lv2_turtle PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_lv2_turtle PRIVATE project_warnings ${name}_lv2_effect plugin_formats shell_core
                                                     ${LV2_LIBRARIES})
    set(turtle ${bundle}/manifest.ttl ${bundle}/${name}.ttl ${bundle}/presets.ttl)
    add_custom_command(OUTPUT ${turtle}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}
        COMMAND ${name}_lv2_turtle ${bundle} ${name}.so ${ui_binary}
        DEPENDS ${name}_lv2_turtle
        COMMENT "Writing the Turtle of ${name}.lv2"
        VERBATIM)
    add_custom_target(${name}_lv2_bundle ALL DEPENDS ${name}_lv2 ${ui_target} ${turtle})
    set_property(GLOBAL APPEND PROPERTY PROJECT_LV2_BUNDLES ${name})
endfunction()
