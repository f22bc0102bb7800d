# Shared by the scripts that fix the unpacked JUCE copy (cmake/FixJuce*.cmake, run by
# scripts/setup.sh as `cmake -DJUCE_MODULES_DIR=<dir> -P <script>`).
#
#   begin_juce_fix(<file under the modules folder> <what is fixed>)
#   replace_once(<name> <expected text> <replacement>)
#   replace_block(<name> <first text> <following text> <SHA-256 of the block> <replacement>)
#   end_juce_fix()
#
# Each fix is applied once; a fix whose expected text is not there exactly once stops the script
# with an error, so a new JUCE release is checked by hand instead of being patched blindly.
# replace_block replaces a whole block, from <first text> up to <following text> (which stays),
# and checks the block by its SHA-256: a block too long to quote must still be exactly the one
# the replacement was written for.

macro(begin_juce_fix relative_path subject)
  if(NOT JUCE_MODULES_DIR)
    message(FATAL_ERROR "usage: cmake -DJUCE_MODULES_DIR=<modules folder> -P ${CMAKE_SCRIPT_MODE_FILE}")
  endif()
  set(juce_fix_target "${JUCE_MODULES_DIR}/${relative_path}")
  set(juce_fix_subject "${subject}")
  file(READ "${juce_fix_target}" text)
  set(juce_fix_original "${text}")
endmacro()

function(replace_once name expected replacement)
  string(FIND "${text}" "${replacement}" applied)
  if(NOT applied EQUAL -1)
    return()
  endif()
  string(FIND "${text}" "${expected}" found)
  string(FIND "${text}" "${expected}" last REVERSE)
  if(found EQUAL -1 OR NOT found EQUAL last)
    get_filename_component(script "${CMAKE_SCRIPT_MODE_FILE}" NAME)
    message(FATAL_ERROR "JUCE ${juce_fix_subject} fix '${name}': the expected text is not in ${juce_fix_target} "
                        "exactly once. Check the new JUCE release and update cmake/${script}.")
  endif()
  string(REPLACE "${expected}" "${replacement}" text "${text}")
  set(text "${text}" PARENT_SCOPE)
  message(STATUS "JUCE ${juce_fix_subject} fix applied: ${name}")
endfunction()

function(replace_block name first following expected_sha256 replacement)
  string(FIND "${text}" "${replacement}" applied)
  if(NOT applied EQUAL -1)
    return()
  endif()
  get_filename_component(script "${CMAKE_SCRIPT_MODE_FILE}" NAME)
  string(FIND "${text}" "${first}" begin)
  string(FIND "${text}" "${first}" last REVERSE)
  string(FIND "${text}" "${following}" end)
  if(begin EQUAL -1 OR NOT begin EQUAL last OR end LESS_EQUAL begin)
    message(FATAL_ERROR "JUCE ${juce_fix_subject} fix '${name}': the block is not in ${juce_fix_target}. "
                        "Check the new JUCE release and update cmake/${script}.")
  endif()
  math(EXPR length "${end} - ${begin}")
  string(SUBSTRING "${text}" ${begin} ${length} block)
  string(SHA256 actual_sha256 "${block}")
  if(NOT actual_sha256 STREQUAL expected_sha256)
    message(FATAL_ERROR "JUCE ${juce_fix_subject} fix '${name}': the block in ${juce_fix_target} has changed "
                        "(SHA-256 ${actual_sha256}). Check the new JUCE release and update cmake/${script}.")
  endif()
  string(SUBSTRING "${text}" 0 ${begin} before)
  string(SUBSTRING "${text}" ${end} -1 after)
  set(text "${before}${replacement}${after}" PARENT_SCOPE)
  message(STATUS "JUCE ${juce_fix_subject} fix applied: ${name}")
endfunction()

macro(end_juce_fix)
  if(NOT text STREQUAL juce_fix_original)
    file(WRITE "${juce_fix_target}" "${text}")
  endif()
endmacro()
