# Writes a C++ source that holds a text file's bytes: a function
# std::string_view NAMESPACE::FUNCTION() giving them, declared in HEADER.
# Rewritten only when the text changes.
#   cmake -DINPUT=... -DOUTPUT=... -DHEADER=... -DNAMESPACE=... -DFUNCTION=... -P embed_text.cmake
include(${CMAKE_CURRENT_LIST_DIR}/write_if_changed.cmake)
file(READ "${INPUT}" hex HEX)
# A literal's lines of 32 bytes each, so no line of the source is too long.
string(LENGTH "${hex}" hex_length)
set(escaped "")
set(at 0)
while(at LESS hex_length)
  string(SUBSTRING "${hex}" ${at} 64 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" chunk "${chunk}")
  string(APPEND escaped "\n      \"${chunk}\"")
  math(EXPR at "${at} + 64")
endwhile()
file(SIZE "${INPUT}" size)
get_filename_component(source "${INPUT}" NAME)
set(text "// Generated from ${source} by cmake/embed_text.cmake.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\nstd::string_view ${FUNCTION}() {\n  static constexpr char kText[] =${escaped};\n  return std::string_view(kText, ${size});\n}\n\n}  // namespace ${NAMESPACE}\n")
write_if_changed("${OUTPUT}" "${text}")
