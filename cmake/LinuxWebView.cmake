# What JUCE's Linux web view needs to work in a plug-in loaded by a host, and on a machine that
# has only the runtime WebKitGTK and GTK packages:
#  - the web view helper program (Source/editor/webview/WebViewHelper.cpp), embedded in the JUCE
#    library as the bytes JUCE runs as the plug-in editor's web process;
#  - shim libraries under the unversioned names JUCE 8.0.6 dlopens (libwebkit2gtk-4.1.so, ...),
#    which only the -dev packages install. Each shim is an empty library that depends on the
#    runtime package's versioned name; the plug-in and the Standalone find them through their
#    RUNPATH, which the dynamic loader searches before the system's library folders.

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

# quillscan_embed_webview_helper(<juce library target>): gives the JUCE library the helper's bytes.
function(quillscan_embed_webview_helper target)
  target_sources(${target} PRIVATE "${QUILLSCAN_WEBVIEW_HELPER_DATA_DIR}/WebViewHelperBinaryData.cpp")
  target_include_directories(${target} PRIVATE "${QUILLSCAN_WEBVIEW_HELPER_DATA_DIR}")
endfunction()

# The shims, built once into build/webview-shims and copied into the VST3 bundle.
set(QUILLSCAN_WEBVIEW_SHIM_DIR "${CMAKE_BINARY_DIR}/webview-shims")
set(QUILLSCAN_WEBVIEW_SHIM_SOURCE "${CMAKE_BINARY_DIR}/webview-shim.c")
file(WRITE "${QUILLSCAN_WEBVIEW_SHIM_SOURCE}" "/* An empty library: all it brings is its dependency. */\n")
set(QUILLSCAN_WEBVIEW_SHIMS)
foreach(library webkit2gtk-4.1 javascriptcoregtk-4.1 soup-3.0 gtk-3 glib-2.0)
  set(shim quillscan_shim_${library})
  string(REPLACE "." "_" shim "${shim}")
  string(REPLACE "-" "_" shim "${shim}")
  add_library(${shim} SHARED "${QUILLSCAN_WEBVIEW_SHIM_SOURCE}")
  set_target_properties(${shim} PROPERTIES
    OUTPUT_NAME ${library}
    LIBRARY_OUTPUT_DIRECTORY "${QUILLSCAN_WEBVIEW_SHIM_DIR}")
  target_link_options(${shim} PRIVATE "LINKER:--no-as-needed" "-l:lib${library}.so.0")
  list(APPEND QUILLSCAN_WEBVIEW_SHIMS ${shim})
endforeach()

# quillscan_use_webview_shims(<target> <shim folder relative to the target's file> [<copy to>]):
# the target finds the shims through its RUNPATH; with <copy to>, they are copied there after
# each link of the target.
function(quillscan_use_webview_shims target relative_dir)
  set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN/${relative_dir}")
  target_link_options(${target} PRIVATE "LINKER:--enable-new-dtags")
  add_dependencies(${target} ${QUILLSCAN_WEBVIEW_SHIMS})
  if(ARGC GREATER 2)
    set(copies)
    foreach(shim IN LISTS QUILLSCAN_WEBVIEW_SHIMS)
      list(APPEND copies COMMAND "${CMAKE_COMMAND}" -E copy_if_different $<TARGET_FILE:${shim}> "${ARGV2}/")
    endforeach()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${ARGV2}"
      ${copies}
      VERBATIM)
  endif()
endfunction()
