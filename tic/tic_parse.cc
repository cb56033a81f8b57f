#include "tic/tic_parse.h"

#include <algorithm>
#include <array>

#include "util/address_text.h"
#include "util/line_reader.h"
#include "util/text_util.h"

namespace tic {

platform::Str255 cleanTicText(std::string_view text) {
  std::array<char, platform::Str255::kMaxLen> buf;
  const std::size_t n = std::min(text.size(), buf.size());
  std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buf.begin(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') ? '?' : c;
  });
  return platform::Str255(std::string_view(buf.data(), n));
}

namespace {

bool looksLikeAddress(std::string_view word) { return word.find_first_of(":/") != std::string_view::npos; }

// The address of a From, Origin or To line. Some ticket writers put a name
// before it ("From Me, 954:895/1"): when the value's first word holds no ":"
// or "/", the first later word that does is read instead.
platform::FidoAddr ticAddress(std::string_view line) {
  std::string_view rest = util::dropFirstWordView(line).substr(0, platform::Str255::kMaxLen);
  if (looksLikeAddress(util::firstWordView(rest))) return util::parseAddressValue(line);
  while (true) {
    std::string_view next = util::dropFirstWordView(rest);
    if (next == rest) return util::parseAddressValue(line);  // no word left
    std::string_view word = util::firstWordView(next);
    if (looksLikeAddress(word)) return util::parseAddressValue("X " + std::string(word));
    rest = next;
  }
}

}  // namespace

void applyTicLine(std::string_view line, TicRecord& record) {
  const std::size_t space = line.find(' ');
  // No key word kept is longer than AREADESC: a longer word needs no capitals.
  constexpr std::size_t kLongestKey = 8;
  if (space == std::string_view::npos || space == 0 || space > kLongestKey) return;
  std::array<char, kLongestKey> upper;
  std::transform(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(space), upper.begin(), util::upperChar866);
  const std::string_view key(upper.data(), space);
  if (key == "FROM") {
    record.from = ticAddress(line);
  } else if (key == "ORIGIN") {
    record.origin = ticAddress(line);
  } else if (key == "TO") {
    record.to = ticAddress(line);
  } else if (key == "AREA") {
    record.area = cleanTicText(util::dropFirstWordView(line));
  } else if (key == "AREADESC") {
    record.areaDesc = cleanTicText(util::dropFirstWordView(line));
  } else if (key == "SIZE") {
    record.size = util::numberOrZero32(util::dropFirstWordView(line));
  }
}

void parseTicFile(platform::File& file, std::string_view name, TicRecord& record) {
  util::LineReader reader(file, name);
  platform::Str255 line;
  while (reader.next(&line)) applyTicLine(line, record);
}

}  // namespace tic
