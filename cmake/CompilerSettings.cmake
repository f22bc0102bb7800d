# Project-wide compiler settings: language level, warnings for our own code, ccache, and the
# sanitizer builds. Sanitizer flags apply to every target, JUCE included, so that the runtime
# sees every access (ThreadSanitizer reports false races on uninstrumented code otherwise).

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

set(QUILLSCAN_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (ASan + UBSan) or 'thread' (TSan)")
set_property(CACHE QUILLSCAN_SANITIZE PROPERTY STRINGS "" address thread)
if(QUILLSCAN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QUILLSCAN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QUILLSCAN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUILLSCAN_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Warnings for the project's own targets (JUCE's units are compiled with -w).
function(quillscan_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
