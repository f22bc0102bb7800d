# What JUCE's Linux web view needs to work in a plug-in loaded by a host, and on a machine that
# has only the runtime WebKitGTK and GTK packages:
#  - the editor's side of the web view (Source/editor/webview/), which cmake/FixJuceLinuxWebView.cmake
#    puts in JUCE's place: compiled into the JUCE library;
#  - the web view helper program (Source/editor/webview/WebViewHelper.cpp), embedded in the JUCE
#    library as the bytes the editor runs as its web process;
#  - shim libraries under the unversioned names JUCE 8.0.6 dlopens (libwebkit2gtk-4.1.so, ...),
#    which only the -dev packages install (cmake/LibraryShims.cmake; the root CMakeLists.txt
#    lists them).

# The helper: plain C++ with the C library, pthreads and dlopen, nothing of JUCE.
add_executable(quillscan_webview_helper "${CMAKE_SOURCE_DIR}/Source/editor/webview/WebViewHelper.cpp")
target_link_libraries(quillscan_webview_helper PRIVATE Threads::Threads dl)
quillscan_enable_warnings(quillscan_webview_helper)

set(QUILLSCAN_WEBVIEW_HELPER_DATA_DIR "${CMAKE_BINARY_DIR}/webview-helper")
add_custom_command(
  OUTPUT "${QUILLSCAN_WEBVIEW_HELPER_DATA_DIR}/WebViewHelperBinaryData.cpp"
         "${QUILLSCAN_WEBVIEW_HELPER_DATA_DIR}/juce_LinuxSubprocessHelperBinaryData.h"
  COMMAND "${CMAKE_COMMAND}" -DHELPER=$<TARGET_FILE:quillscan_webview_helper>
          "-DOUTPUT_DIR=${QUILLSCAN_WEBVIEW_HELPER_DATA_DIR}" -P "${CMAKE_SOURCE_DIR}/cmake/EmbedWebViewHelper.cmake"
  DEPENDS quillscan_webview_helper "${CMAKE_SOURCE_DIR}/cmake/EmbedWebViewHelper.cmake"
          "${CMAKE_SOURCE_DIR}/cmake/ByteArrays.cmake"
  COMMENT "Embedding the web view helper"
  VERBATIM)

# The editor's side of the channel that needs nothing of JUCE: starting and reaping the helper,
# and the queue of messages to it. Built with the project's warnings, linked into the JUCE library.
add_library(quillscan_webview_channel OBJECT
  "${CMAKE_SOURCE_DIR}/Source/editor/webview/HelperProcess.cpp"
  "${CMAKE_SOURCE_DIR}/Source/editor/webview/HelperReaper.cpp"
  "${CMAKE_SOURCE_DIR}/Source/editor/webview/OutgoingChannel.cpp")
set_target_properties(quillscan_webview_channel PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)
quillscan_enable_warnings(quillscan_webview_channel)

# quillscan_add_linux_web_view(<juce library target>): gives the JUCE library the editor's side of
# the web view (which JUCE's file includes from Source/) and the helper's bytes.
function(quillscan_add_linux_web_view target)
  target_sources(${target} PRIVATE
    "${QUILLSCAN_WEBVIEW_HELPER_DATA_DIR}/WebViewHelperBinaryData.cpp"
    $<TARGET_OBJECTS:quillscan_webview_channel>)
  target_include_directories(${target} PRIVATE "${QUILLSCAN_WEBVIEW_HELPER_DATA_DIR}" "${CMAKE_SOURCE_DIR}/Source")
endfunction()
