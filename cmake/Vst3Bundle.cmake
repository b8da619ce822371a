# add_vst3_bundle(<Name> SOURCES <effect sources...> [LIBRARIES <libs...>])
#
# Builds the VST 3 bundle of one plug-in: the same effect sources and shell,
# with its editor, behind the VST 3 adapter in vst3/, as
#   vst3/<Name>.vst3/Contents/x86_64-linux/<Name>.so   (Linux, with
#   vst3/<Name>.vst3/Contents/Resources/moduleinfo.json written by a small
#   program from the same facts the library's factory answers)
#   vst3/<Name>.vst3/Contents/x86-win/<Name>.vst3      (32-bit Windows)
#   vst3/<Name>.vst3/Contents/x86_64-win/<Name>.vst3   (64-bit Windows)
# exporting only GetPluginFactory with ModuleEntry and ModuleExit (Linux) or
# InitDll and ExitDll (Windows). add_plugin calls it for every plug-in.
option(BUILD_VST3 "Build a VST 3 bundle of every plug-in beside its VST 2 library" ON)
set(VST3_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/vst3)
set(VST3_ADAPTER_SOURCES
    ${PROJECT_SOURCE_DIR}/vst3/plugin_component.cpp
    ${PROJECT_SOURCE_DIR}/vst3/plugin_view.cpp
    ${PROJECT_SOURCE_DIR}/vst3/module_entry.cpp
    ${PROJECT_SOURCE_DIR}/vst3/plugin_identity.cpp
    ${PROJECT_SOURCE_DIR}/vst3/vst3_strings.cpp)

if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(VST3_ARCHITECTURE x86_64-win)
    else()
        set(VST3_ARCHITECTURE x86-win)
    endif()
else()
    set(VST3_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR}-linux)
endif()

function(add_vst3_bundle name)
    if(NOT BUILD_VST3)
        return()
    endif()
    cmake_parse_arguments(VST3 "" "" "SOURCES;LIBRARIES" ${ARGN})
    set(bundle ${VST3_OUTPUT_DIRECTORY}/${name}.vst3)
    set(target ${name}_vst3)

    add_library(${target} MODULE ${VST3_ADAPTER_SOURCES} ${VST3_SOURCES}
        ${PROJECT_SOURCE_DIR}/shell/effect_base.cpp
        ${PROJECT_SOURCE_DIR}/shell/extended_effect_base.cpp
        ${PROJECT_SOURCE_DIR}/shell/value_text.cpp
        ${PROJECT_SOURCE_DIR}/shell/library_start.cpp)
    target_compile_definitions(${target} PRIVATE VST3_PLUGIN_NAME="${name}")
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE project_warnings plugin_formats ${VST3_LIBRARIES})
    link_plugin_editor(${target} ${name})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/${VST3_ARCHITECTURE}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(WIN32)
        set_target_properties(${target} PROPERTIES SUFFIX ".vst3")
    endif()
    limit_exports(${target} ${PROJECT_SOURCE_DIR}/vst3/vst3-exports.map ${PROJECT_SOURCE_DIR}/vst3/vst3-exports.def)

    set(bundle_targets ${target})
    if(NOT CMAKE_CROSSCOMPILING)
        add_executable(${name}_vst3_moduleinfo ${PROJECT_SOURCE_DIR}/vst3/moduleinfo_writer.cpp
                                               ${PROJECT_SOURCE_DIR}/vst3/plugin_identity.cpp
                                               ${PROJECT_SOURCE_DIR}/vst3/vst3_strings.cpp)
        target_compile_definitions(${name}_vst3_moduleinfo PRIVATE VST3_PLUGIN_NAME="${name}")
        target_include_directories(${name}_vst3_moduleinfo PRIVATE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name}_vst3_moduleinfo PRIVATE project_warnings)
        set(moduleinfo ${bundle}/Contents/Resources/moduleinfo.json)
        add_custom_command(OUTPUT ${moduleinfo}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/Resources
            COMMAND ${name}_vst3_moduleinfo ${moduleinfo}
            DEPENDS ${name}_vst3_moduleinfo
            COMMENT "Writing the moduleinfo.json of ${name}.vst3"
            VERBATIM)
        list(APPEND bundle_targets ${moduleinfo})
    endif()
    add_custom_target(${name}_vst3_bundle ALL DEPENDS ${bundle_targets})
    set_property(GLOBAL APPEND PROPERTY PROJECT_VST3_BUNDLES ${name})
endfunction()
