# Everything `cmake --install` puts below the install prefix (the layouts are Linux's):
#   lib/vst3/<product>.vst3   the VST3 bundle, where VST3 hosts scan (never the multiarch library
#                             folder that CMAKE_INSTALL_LIBDIR names for a /usr prefix on Debian)
#   lib/lv2/<product>.lv2     the LV2 bundle, on every LV2 host's default search path
#   bin/<product>             the Standalone
#   the font's licence beside each of them and in the documentation folder, and the preset tree.
# The binaries are installed as targets, so `cmake --install <build> --strip` strips them.
get_target_property(VESPERINE_COMPANY Vesperine JUCE_COMPANY_NAME)
get_target_property(VESPERINE_PRODUCT Vesperine JUCE_PRODUCT_NAME)
set(VESPERINE_VST3_BUNDLE "lib/vst3/${VESPERINE_PRODUCT}.vst3")
set(VESPERINE_LV2_BUNDLE "lib/lv2/${VESPERINE_PRODUCT}.lv2")

install(TARGETS Vesperine_VST3
    LIBRARY DESTINATION "${VESPERINE_VST3_BUNDLE}/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
install(TARGETS Vesperine_LV2 LIBRARY DESTINATION "${VESPERINE_LV2_BUNDLE}")
# The LV2 bundle's descriptions, written beside the binary after each build.
install(DIRECTORY "$<TARGET_FILE_DIR:Vesperine_LV2>/" DESTINATION "${VESPERINE_LV2_BUNDLE}"
    FILES_MATCHING PATTERN "*.ttl")
install(TARGETS Vesperine_Standalone RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The font's licence travels with every installed binary.
foreach(folder IN ITEMS "${VESPERINE_VST3_BUNDLE}/Contents/Resources" "${VESPERINE_LV2_BUNDLE}"
        "${CMAKE_INSTALL_DOCDIR}")
    install(FILES "${VESPERINE_FONT_COPYRIGHT}" RENAME "B612-copyright" DESTINATION "${folder}")
endforeach()

# The preset tree: the factory default preset and an empty folder for the user's own presets. The
# plug-in looks for it in the folder fixed at configure time; when that lies below the configured
# prefix (the default), it is installed relative to the prefix, so that an install into another
# prefix or a staging folder keeps everything together. A folder chosen elsewhere is absolute.
set(VESPERINE_PRESET_FOLDER
    "${VESPERINE_COMMON_FILES_ROOT}${VESPERINE_COMPANY}/${VESPERINE_PRODUCT}/Presets")
cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${VESPERINE_PRESET_FOLDER}" NORMALIZE
    VESPERINE_PRESETS_BELOW_PREFIX)
if(VESPERINE_PRESETS_BELOW_PREFIX)
    cmake_path(RELATIVE_PATH VESPERINE_PRESET_FOLDER BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/presets/factory/Default.qw"
    DESTINATION "${VESPERINE_PRESET_FOLDER}/Factory" COMPONENT presets)
install(DIRECTORY DESTINATION "${VESPERINE_PRESET_FOLDER}/User" COMPONENT presets)
