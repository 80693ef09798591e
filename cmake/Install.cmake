# Installs the plug-in bundles for the whole system.
set(VESPERINE_ARTEFACTS "${CMAKE_BINARY_DIR}/Vesperine_artefacts/$<CONFIG>")
install(DIRECTORY "${VESPERINE_ARTEFACTS}/VST3/Vesperine v2.vst3" DESTINATION "${CMAKE_INSTALL_LIBDIR}/vst3")
install(DIRECTORY "${VESPERINE_ARTEFACTS}/LV2/Vesperine v2.lv2" DESTINATION "${CMAKE_INSTALL_LIBDIR}/lv2")
install(PROGRAMS "${VESPERINE_ARTEFACTS}/Standalone/Vesperine v2" DESTINATION "${CMAKE_INSTALL_BINDIR}")
