# quillscan_file_as_byte_array(<file> <out_var> <out_size_var>): the file's bytes as the body of a
# C++ unsigned char array initialiser ("0x3c,0x21,..." in lines of 24), and its length. Used by the
# cmake -P scripts that embed files in the plug-in, so that the build needs no extra tools.
function(quillscan_file_as_byte_array file out_var out_size_var)
  file(SIZE "${file}" size)
  if(size EQUAL 0)
    # A C++ array cannot be empty: one placeholder byte, never read (the size says 0).
    set(${out_var} "0" PARENT_SCOPE)
    set(${out_size_var} 0 PARENT_SCOPE)
    return()
  endif()
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
  set(${out_size_var} ${size} PARENT_SCOPE)
endfunction()

# quillscan_write_if_changed(<file> <content>): leaves an unchanged file alone, so that its users
# are not compiled again for nothing.
function(quillscan_write_if_changed file content)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${content}")
endfunction()
