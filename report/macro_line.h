// A template line under macro expansion. Macro names are matched without
// regard to letter case; "@Space" and "\n" are the two specials every
// replacement turns into a space and LF CR first. The line never holds more
// than 255 characters: text pushed past that is cut.
//
// The line remembers, until it changes, where its "@" characters stand,
// which letters follow them and whether it holds a special, so the many
// macros that do not occur in a line cost a bit test each. Every change goes
// through the class, so that knowledge is never stale.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/str_n.h"
#include "report/text_escape.h"

namespace report {

using platform::Str255;

// A macro's field: the text "width[,align]" between the parentheses after
// its name (align L, C or R, default right; the width kept in one byte).
struct Field {
  std::size_t width = 0;  // 0: no field
  char align = 'R';
};
// The field of the text between the parentheses, read once for fitting
// many values to it: each part is its first word, when the comma is there.
Field readField(std::string_view text);

// The spaces a field puts before and after a value of the given length. A
// value as long as the width or longer gets none. Centred: the odd space
// goes after the value.
struct FieldFit {
  std::size_t before = 0;
  std::size_t after = 0;
};
inline FieldFit fitField(const Field& field, std::size_t length) {
  if (length >= field.width) return {};
  std::size_t pad = field.width - length;
  if (field.align == 'L') return {0, pad};
  if (field.align == 'C') return {pad / 2, pad - pad / 2};
  return {pad, 0};
}

// Position of the first occurrence of name (upper case, beginning with "@")
// at or after from, letters compared without regard to case; npos if none.
std::size_t findMacro(std::string_view s, std::string_view name, std::size_t from);

class MacroLine {
 public:
  explicit MacroLine(std::string_view text = {}) { assign(text); }

  // Starts over with another line (cut to 255); the storage stays for it.
  void assign(std::string_view text);
  // Starts over with a copy of another line and what it knows of itself.
  void assign(const MacroLine& other);

  std::string_view view() const { return s_; }

  // From now on every value is fitted to its field and then escaped for
  // kind (templateEscaped), and a cut at 255 characters splits no entity
  // or escape (escapeSafeCut). assign(other) takes other's kind.
  void setEscape(EscapeKind kind) { escape_ = kind; }

  // Turns "@Space" into a space and "\n" into LF CR.
  void replaceSpecials();

  // Replaces the specials, then every occurrence of name (upper case,
  // beginning with "@") by valueFor's value, fitted to the occurrence's field
  // "(field)" when one follows the name; a "(" without a closing ")" is no
  // field. The value is made once, only when the name occurs; valueFor gets
  // the line as it stood when the call began (field widths are read there).
  // Inserted text is not searched again for the same name.
  template <typename ValueFor>
  void replace(std::string_view name, ValueFor&& valueFor) {
    refresh();
    if (hasSpecials_) {
      before_ = s_;
      replaceSpecials();
      refresh();
      if (first(name) == npos) return;
      const Str255 value = valueFor(std::string_view(before_));
      replaceAll(name, value.view());
      return;
    }
    if (first(name) == npos) return;
    const Str255 value = valueFor(std::string_view(s_));
    replaceAll(name, value.view());
  }

 private:
  static constexpr std::size_t kMaxLen = 255;
  static constexpr std::size_t npos = std::string::npos;

  void replaceAll(std::string_view name, std::string_view value);
  bool matchesAt(std::size_t at, std::string_view name) const;
  std::size_t first(std::string_view name) const;
  std::size_t next(std::string_view name, std::size_t from) const;
  void refresh() const;
  void moved(std::size_t at, std::size_t end, std::size_t inserted, std::size_t valueAt, std::size_t valueSize);
  void summarize(bool newline) const;

  void cutToMax();

  std::string s_;
  EscapeKind escape_ = EscapeKind::kNone;
  std::string before_;  // the line before its specials were replaced
  // What the line knows of itself, made again when stale_.
  mutable bool stale_ = true;
  mutable bool hasSpecials_ = false;
  mutable uint64_t pairs_ = 0;
  mutable std::array<uint8_t, kMaxLen> marks_{};  // where the line's "@" stand (count_ of them)
  mutable std::size_t count_ = 0;
};

}  // namespace report
