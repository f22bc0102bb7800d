# Shim libraries for libraries that JUCE opens at run time under their unversioned names
# (lib<name>.so), which only the -dev packages install: WebKitGTK and GTK for the Linux web view,
# FFTW for juce::dsp::FFT, and FFTW's threads library, which engine/TransformLibrary.cpp opens
# alike. Each shim is an empty library under the unversioned name that depends on the runtime
# package's versioned name, recorded from the development library's SONAME when the shim is
# linked. The plug-in and the Standalone find the shims through their RUNPATH, which the
# dynamic loader searches before the system's library folders. Where the runtime package is
# missing, the shim fails to load and JUCE sees the library as absent, as it would without a shim.

set(QUILLSCAN_SHIM_DIR "${CMAKE_BINARY_DIR}/shims")
set(QUILLSCAN_SHIM_SOURCE "${CMAKE_BINARY_DIR}/library-shim.c")
file(WRITE "${QUILLSCAN_SHIM_SOURCE}" "/* An empty library: all it brings is its dependency. */\n")
set(QUILLSCAN_LIBRARY_SHIMS)

# quillscan_add_library_shims(<name>...): a shim lib<name>.so for each name, depending on what
# -l<name> links against.
function(quillscan_add_library_shims)
  foreach(library IN LISTS ARGN)
    set(shim quillscan_shim_${library})
    string(REPLACE "." "_" shim "${shim}")
    string(REPLACE "-" "_" shim "${shim}")
    add_library(${shim} SHARED "${QUILLSCAN_SHIM_SOURCE}")
    set_target_properties(${shim} PROPERTIES
      OUTPUT_NAME ${library}
      LIBRARY_OUTPUT_DIRECTORY "${QUILLSCAN_SHIM_DIR}")
    target_link_options(${shim} PRIVATE "LINKER:--no-as-needed" "-l${library}")
    list(APPEND QUILLSCAN_LIBRARY_SHIMS ${shim})
  endforeach()
  set(QUILLSCAN_LIBRARY_SHIMS ${QUILLSCAN_LIBRARY_SHIMS} PARENT_SCOPE)
endfunction()

# quillscan_use_library_shims(<target> <shim folder relative to the target's file> [<copy to>]):
# the target finds the shims through its RUNPATH; with <copy to>, they are copied there after
# each link of the target.
function(quillscan_use_library_shims target relative_dir)
  set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN/${relative_dir}")
  target_link_options(${target} PRIVATE "LINKER:--enable-new-dtags")
  add_dependencies(${target} ${QUILLSCAN_LIBRARY_SHIMS})
  if(ARGC GREATER 2)
    set(copies)
    foreach(shim IN LISTS QUILLSCAN_LIBRARY_SHIMS)
      list(APPEND copies COMMAND "${CMAKE_COMMAND}" -E copy_if_different $<TARGET_FILE:${shim}> "${ARGV2}/")
    endforeach()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${ARGV2}"
      ${copies}
      VERBATIM)
  endif()
endfunction()
