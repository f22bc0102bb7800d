# The plug-in formats: JUCE's wrappers compiled against the plug-in code in quillscan_core.
# The wrapper switches (JucePlugin_Build_*) belong on the wrappers only.

set(QUILLSCAN_ALL_FORMATS VST VST3 AU AUv3 AAX Standalone Unity LV2)

function(quillscan_wrapper_definitions target format)
  set(definitions)
  foreach(other IN LISTS QUILLSCAN_ALL_FORMATS)
    if(other STREQUAL format)
      list(APPEND definitions JucePlugin_Build_${other}=1)
    else()
      list(APPEND definitions JucePlugin_Build_${other}=0)
    endif()
  endforeach()
  target_compile_definitions(${target} PRIVATE ${definitions})
endfunction()

# VST3: a bundle folder with the module inside, exporting only the VST3 entry points.
set(QUILLSCAN_VST3_BUNDLE "${CMAKE_BINARY_DIR}/Quillscan.vst3")
add_library(Quillscan_VST3 MODULE
  "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
quillscan_wrapper_definitions(Quillscan_VST3 VST3)
target_link_libraries(Quillscan_VST3 PRIVATE quillscan_core)
target_compile_options(Quillscan_VST3 PRIVATE -w)
target_link_options(Quillscan_VST3 PRIVATE
  -Wl,--no-undefined
  "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/vst3-exports.map")
set_target_properties(Quillscan_VST3 PROPERTIES
  OUTPUT_NAME Quillscan
  PREFIX ""
  SUFFIX ".so"
  CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY "${QUILLSCAN_VST3_BUNDLE}/Contents/x86_64-linux"
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/vst3-exports.map")

# moduleinfo.json, written by the VST3 SDK's module info tool after loading the built module.
add_executable(quillscan_vst3_manifest_helper
  "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3ManifestHelper.cpp")
target_include_directories(quillscan_vst3_manifest_helper SYSTEM PRIVATE
  "${JUCE_MODULES_DIR}" "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_compile_options(quillscan_vst3_manifest_helper PRIVATE -w)
target_link_libraries(quillscan_vst3_manifest_helper PRIVATE Threads::Threads dl)
add_custom_command(TARGET Quillscan_VST3 POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUILLSCAN_VST3_BUNDLE}/Contents/Resources"
  COMMAND quillscan_vst3_manifest_helper -create -version ${QUILLSCAN_VERSION} -path "${QUILLSCAN_VST3_BUNDLE}"
          -output "${QUILLSCAN_VST3_BUNDLE}/Contents/Resources/moduleinfo.json"
  VERBATIM)
add_dependencies(Quillscan_VST3 quillscan_vst3_manifest_helper)
# The web view's helper program as a file beside the module, which the plug-in runs where the
# system runs no program from memory (cmake/LinuxWebView.cmake embeds the same bytes).
add_custom_command(TARGET Quillscan_VST3 POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different $<TARGET_FILE:quillscan_webview_helper>
          "${QUILLSCAN_VST3_BUNDLE}/Contents/x86_64-linux/Quillscan_WebView"
  VERBATIM)

# Standalone: the same processor in JUCE's own application shell with audio and MIDI devices.
add_executable(Quillscan_Standalone
  "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_Standalone.cpp")
quillscan_wrapper_definitions(Quillscan_Standalone Standalone)
target_link_libraries(Quillscan_Standalone PRIVATE quillscan_core)
target_compile_options(Quillscan_Standalone PRIVATE -w)
set_target_properties(Quillscan_Standalone PROPERTIES OUTPUT_NAME Quillscan)
