# Compiles JUCE's module units straight from the unpacked Debian package into a static library.
# JUCE's own CMake API needs its juceaide tool, which cannot run on this Debian release, so the
# modules are built the plain way: one translation unit per module, every unit seeing the same
# defines (the modules and the plug-in wrappers check each other's settings through them).

set(QUILLSCAN_JUCE_ROOT "${CMAKE_SOURCE_DIR}/.deps/juce" CACHE PATH "Unpacked JUCE packages (scripts/setup.sh)")
set(JUCE_MODULES_DIR "${QUILLSCAN_JUCE_ROOT}/usr/share/juce/modules")
set(JUCE_CMAKE_DIR "${QUILLSCAN_JUCE_ROOT}/usr/lib/x86_64-linux-gnu/cmake/JUCE-8.0.6")

if(NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h")
  message(FATAL_ERROR "JUCE modules not found in ${JUCE_MODULES_DIR}: run scripts/setup.sh first")
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# Debian's JUCE is repacked without its bundled codecs and zlib: the system libraries stand in.
pkg_check_modules(JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
  zlib freetype2 fontconfig libpng libjpeg flac vorbis vorbisenc vorbisfile ogg alsa)
# GTK and WebKitGTK headers are needed to compile the GUI modules; JUCE loads the libraries at run time.
pkg_check_modules(JUCE_GTK_HEADERS REQUIRED webkit2gtk-4.1 gtk+-x11-3.0)

# Settings every unit of one JUCE build must agree on.
set(QUILLSCAN_JUCE_COMMON_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  LINUX=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_ALSA=1
  JUCE_JACK=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>)

# quillscan_add_juce_library(<target> MODULES <module>... DEFINITIONS <define>...)
# Builds the given modules with the common settings plus DEFINITIONS; both are public, so every
# target linking the library compiles with the same view of JUCE.
function(quillscan_add_juce_library target)
  cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
  set(sources)
  set(module_flags)
  foreach(module IN LISTS ARG_MODULES)
    # Module units are C++ except the odd C unit (SheenBidi in juce_graphics).
    file(GLOB units "${JUCE_MODULES_DIR}/${module}/${module}*.cpp" "${JUCE_MODULES_DIR}/${module}/${module}*.c")
    list(APPEND sources ${units})
    list(APPEND module_flags JUCE_MODULE_AVAILABLE_${module}=1)
  endforeach()

  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # JUCE's own code is not ours to keep warning-free.
  target_compile_options(${target} PRIVATE -w)
  target_compile_definitions(${target} PUBLIC
    ${QUILLSCAN_JUCE_COMMON_DEFINITIONS} ${module_flags} ${ARG_DEFINITIONS})
  target_include_directories(${target} SYSTEM PUBLIC
    "${JUCE_MODULES_DIR}"
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK"
    ${JUCE_GTK_HEADERS_INCLUDE_DIRS})
  target_link_libraries(${target} PUBLIC PkgConfig::JUCE_SYSTEM_LIBS Threads::Threads dl rt)
endfunction()
