#include "tic/tic_parse.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "util/address_text.h"
#include "util/text_util.h"

namespace tic {

namespace {

bool isControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 && b != '\t';
}

}  // namespace

platform::Str255 cleanTicText(std::string_view text) {
  std::array<char, platform::Str255::kMaxLen> buf;
  const std::size_t n = std::min(text.size(), buf.size());
  std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buf.begin(),
                 [](char c) { return isControl(c) ? '?' : c; });
  return platform::Str255(std::string_view(buf.data(), n));
}

namespace {

// A text value into its field. Most values hold no control byte and are
// copied as they are, into the field's own storage.
void setText(platform::Str255& field, std::string_view value) {
  if (std::none_of(value.begin(), value.end(), isControl)) {
    field.assign(value);
  } else {
    field = cleanTicText(value);
  }
}

bool looksLikeAddress(std::string_view word) { return word.find_first_of(":/") != std::string_view::npos; }

// The address of a From, Origin or To line, value being the text after the
// key word. Some ticket writers put a name before it ("From Me,
// 954:895/1"): when the value's first word holds no ":" or "/", the first
// later word that does is read instead.
platform::FidoAddr ticAddress(std::string_view value) {
  platform::FidoAddr plain;
  if (util::parsePlainAddress(value, &plain)) return plain;  // a first word that holds ":"
  std::string_view rest = value.substr(0, platform::Str255::kMaxLen);
  if (looksLikeAddress(util::firstWordView(rest))) return util::parseAddress(value);
  while (true) {
    std::string_view next = util::dropFirstWordView(rest);
    if (next == rest) return util::parseAddress(value);  // no word left
    std::string_view word = util::firstWordView(next);
    if (looksLikeAddress(word)) return util::parseAddress(word);
    rest = next;
  }
}

// No key word kept is longer than AREADESC.
constexpr std::size_t kLongestKey = 8;

// A key word of letters as keyCode gives it for any letter case.
constexpr uint64_t keyOf(std::string_view key) {
  uint64_t k = 0;
  for (std::size_t i = 0; i < key.size(); ++i)
    k |= uint64_t{static_cast<unsigned char>(key[i]) | 0x20u} << (8 * i);
  return k;
}

// The first len (1..8) bytes of p, each with its 0x20 bit set, little-endian.
// For a letter that bit is exactly what upperChar866 takes away, and no
// other byte gains a letter's code by it: the kept key words, all letters,
// compare equal to keyOf only when their capitals do.
uint64_t keyCode(std::string_view line, std::size_t len) {
  uint64_t k = 0;
  if (line.size() >= sizeof k) {
    std::memcpy(&k, line.data(), sizeof k);  // one load; the bytes after the key word go
    if (len < sizeof k) k &= ~0ull >> (64 - 8 * len);
  } else {
    std::memcpy(&k, line.data(), len);
  }
  return k | (0x2020202020202020ull >> (64 - 8 * len));
}

}  // namespace

void applyTicLine(std::string_view line, TicRecord& record) {
  const void* at = std::memchr(line.data(), ' ', std::min(line.size(), kLongestKey + 1));
  if (at == nullptr) return;  // no space, or a key word longer than any kept
  const auto space = static_cast<std::size_t>(static_cast<const char*>(at) - line.data());
  if (space == 0) return;
  // The value: what follows the key word and its spaces.
  const auto value = [&line, space] {
    std::string_view v = line.substr(space + 1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return v;
  };
  const uint64_t key = keyCode(line, space);
  switch (space) {
    case 2:
      if (key == keyOf("to")) record.to = ticAddress(value());
      break;
    case 4:
      if (key == keyOf("from")) {
        record.from = ticAddress(value());
      } else if (key == keyOf("area")) {
        setText(record.area, value());
      } else if (key == keyOf("size")) {
        record.size = util::numberOrZero32(value());
      }
      break;
    case 6:
      if (key == keyOf("origin")) record.origin = ticAddress(value());
      break;
    case 8:
      if (key == keyOf("areadesc")) setText(record.areaDesc, value());
      break;
    default: break;
  }
}

void TicParser::parse(platform::File& file, std::string_view name, TicRecord& record) {
  lines_.reset(file, name);
  std::string_view line;
  while (lines_.next(&line)) applyTicLine(line, record);
}

}  // namespace tic
