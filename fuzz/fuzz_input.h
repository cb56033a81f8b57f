// One fuzz input as a set of named files. The input is the first file's
// text up to a line "=== <name>", which begins the next file, and so on:
//
//   EchoArea R50.STAT echo -b Msg
//   include more.cfg
//   === more.cfg
//   LocalArea NODE.REPORTS local
//
// A name is 1 to 64 of the characters A-Z a-z 0-9 . _ - / @ (a header line
// with any other is text of the file it stands in). The line end of the
// line before a header belongs to the file; the header's own LF does not.
// A name given twice: the later file wins. Names that begin with "@" are
// settings of the harness, not files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct InputFile {
  std::string name;
  std::string bytes;
};

// The files of data; the first is named firstName (and may be empty).
std::vector<InputFile> splitInput(std::span<const uint8_t> data, std::string_view firstName);

// The first line of the named setting, or fallback when there is none.
std::string inputSetting(const std::vector<InputFile>& files, std::string_view name, std::string_view fallback);

}  // namespace fuzz
