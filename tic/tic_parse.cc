#include "tic/tic_parse.h"

#include "app/address.h"
#include "app/line_reader.h"
#include "app/text_util.h"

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
msgbase::FidoAddr ticAddress(std::string_view line) {
  platform::Str255 rest = app::dropFirstWord(line);
  if (looksLikeAddress(app::firstWord(rest))) return app::parseAddressValue(line);
  while (true) {
    platform::Str255 next = app::dropFirstWord(rest);
    if (next == rest) return app::parseAddressValue(line);  // no word left
    platform::Str255 word = app::firstWord(next);
    if (looksLikeAddress(word)) return app::parseAddressValue("X " + word.str());
    rest = next;
  }
}

}  // namespace

void applyTicLine(std::string_view line, TicRecord& record) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || space == 0) return;
  const platform::Str255 key = app::upperCase866(line.substr(0, space));
  if (key.view() == "FROM") {
    record.from = ticAddress(line);
  } else if (key.view() == "ORIGIN") {
    record.origin = ticAddress(line);
  } else if (key.view() == "TO") {
    record.to = ticAddress(line);
  } else if (key.view() == "AREA") {
    record.area = cleanTicText(app::dropFirstWord(line));
  } else if (key.view() == "AREADESC") {
    record.areaDesc = cleanTicText(app::dropFirstWord(line));
  } else if (key.view() == "SIZE") {
    record.size = app::numberOrZero32(app::dropFirstWord(line));
  }
}

void parseTicFile(platform::File& file, std::string_view name, TicRecord& record) {
  app::LineReader reader(file, name);
  platform::Str255 line;
  while (reader.next(&line)) applyTicLine(line, record);
}

}  // namespace tic
