# Settings for a program that loads the built bundles through JUCE's own hosting code, as a DAW
# does (the host tests and the hosted benchmark). Such a program compiles the framework with
# hosting turned on and never links the plug-in's shared code: one module built twice with
# different settings in one program would break the one-definition rule.
function(vesperine_plugin_host target)
    target_compile_definitions(${target}
        PRIVATE
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LV2=1
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_STANDALONE_APPLICATION=1
            JUCE_DISPLAY_SPLASH_SCREEN=0
            VESPERINE_VST3_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:Vesperine_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            VESPERINE_LV2_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:Vesperine_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
            VESPERINE_LV2_URI="${VESPERINE_LV2_URI}")
    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_processors
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)
    add_dependencies(${target} Vesperine_VST3 Vesperine_LV2)
endfunction()
