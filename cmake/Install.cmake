# cmake --install build [--prefix P] [--component C]: every plug-in where hosts
# look for it, the host program and the documentation, in components a
# packager can pick:
#   vst2  P/lib/vst/<Name>.so          lv2   P/lib/lv2/<Name>.lv2/
#   vst3  P/lib/vst3/<Name>.vst3/      clap  P/lib/clap/<Name>.clap
#   host  P/bin/vsthost                doc   P/share/doc/effect-suite/
# Hosts scan lib/vst, lib/lv2, lib/vst3 and lib/clap under /usr and /usr/local,
# never a multiarch library folder, so those paths are fixed. A cross build
# (Windows) installs its plug-ins the same way.
set(PACKAGE_NAME effect-suite)
set(CMAKE_INSTALL_DOCDIR share/doc/${PACKAGE_NAME} CACHE PATH "Documentation folder")
include(GNUInstallDirs)

get_property(project_plugins GLOBAL PROPERTY PROJECT_PLUGINS)
install(TARGETS ${project_plugins} LIBRARY DESTINATION lib/vst COMPONENT vst2 RUNTIME DESTINATION lib/vst COMPONENT vst2)

get_property(clap_plugins GLOBAL PROPERTY PROJECT_CLAP_PLUGINS)
list(TRANSFORM clap_plugins APPEND _clap OUTPUT_VARIABLE clap_targets)
if(clap_targets)
    install(TARGETS ${clap_targets} LIBRARY DESTINATION lib/clap COMPONENT clap RUNTIME DESTINATION lib/clap COMPONENT clap)
endif()

get_property(lv2_bundles GLOBAL PROPERTY PROJECT_LV2_BUNDLES)
foreach(bundle IN LISTS lv2_bundles)
    # The shared objects as targets, so an install with --strip strips them.
    set(binaries ${bundle}_lv2)
    if(TARGET ${bundle}_lv2_ui)
        list(APPEND binaries ${bundle}_lv2_ui)
    endif()
    install(TARGETS ${binaries} LIBRARY DESTINATION lib/lv2/${bundle}.lv2 COMPONENT lv2)
    install(DIRECTORY ${LV2_OUTPUT_DIRECTORY}/${bundle}.lv2/ DESTINATION lib/lv2/${bundle}.lv2 COMPONENT lv2
            FILES_MATCHING PATTERN "*.ttl")
endforeach()

get_property(vst3_bundles GLOBAL PROPERTY PROJECT_VST3_BUNDLES)
foreach(bundle IN LISTS vst3_bundles)
    set(contents lib/vst3/${bundle}.vst3/Contents)
    install(TARGETS ${bundle}_vst3 LIBRARY DESTINATION ${contents}/${VST3_ARCHITECTURE} COMPONENT vst3)
    if(NOT CMAKE_CROSSCOMPILING)
        install(FILES ${VST3_OUTPUT_DIRECTORY}/${bundle}.vst3/Contents/Resources/moduleinfo.json
                DESTINATION ${contents}/Resources COMPONENT vst3)
    endif()
endforeach()

if(TARGET vsthost)
    install(TARGETS vsthost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
    install(FILES packaging/vsthost.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)
endif()

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc FILES_MATCHING PATTERN "*.png")
