# write_if_changed(<file> <text>): writes the text unless the file already
# holds it, so that generated sources keep their time stamp (and nothing is
# rebuilt) while they stay the same.
function(write_if_changed file text)
  set(old "")
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${file}" "${text}")
  endif()
endfunction()
