#include "tic/tic_parse.h"

#include "util/address_text.h"
#include "util/line_reader.h"
#include "util/text_util.h"

namespace tic {

platform::Str255 cleanTicText(std::string_view text) {
  platform::Str255 out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    out += (b < 0x20 && b != '\t') ? '?' : c;
  }
  return out;
}

namespace {

bool looksLikeAddress(std::string_view word) { return word.find_first_of(":/") != std::string_view::npos; }

// The address of a From, Origin or To line. Some ticket writers put a name
// before it ("From Me, 954:895/1"): when the value's first word holds no ":"
// or "/", the first later word that does is read instead.
platform::FidoAddr ticAddress(std::string_view line) {
  platform::Str255 rest = util::dropFirstWord(line);
  if (looksLikeAddress(util::firstWord(rest))) return util::parseAddressValue(line);
  while (true) {
    platform::Str255 next = util::dropFirstWord(rest);
    if (next == rest) return util::parseAddressValue(line);  // no word left
    platform::Str255 word = util::firstWord(next);
    if (looksLikeAddress(word)) return util::parseAddressValue("X " + word.str());
    rest = next;
  }
}

}  // namespace

void applyTicLine(std::string_view line, TicRecord& record) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || space == 0) return;
  const platform::Str255 key = util::upperCase866(line.substr(0, space));
  if (key.view() == "FROM") {
    record.from = ticAddress(line);
  } else if (key.view() == "ORIGIN") {
    record.origin = ticAddress(line);
  } else if (key.view() == "TO") {
    record.to = ticAddress(line);
  } else if (key.view() == "AREA") {
    record.area = cleanTicText(util::dropFirstWord(line));
  } else if (key.view() == "AREADESC") {
    record.areaDesc = cleanTicText(util::dropFirstWord(line));
  } else if (key.view() == "SIZE") {
    record.size = util::numberOrZero32(util::dropFirstWord(line));
  }
}

void parseTicFile(platform::File& file, std::string_view name, TicRecord& record) {
  util::LineReader reader(file, name);
  platform::Str255 line;
  while (reader.next(&line)) applyTicLine(line, record);
}

}  // namespace tic
