#include "report/macro_line.h"

#include <cstring>

#include "util/text_util.h"

namespace report {

namespace {

constexpr std::size_t kMaxLen = Str255::kMaxLen;
constexpr std::size_t npos = std::string::npos;

// c, upper-cased, equals n (an upper-case character of a macro name).
inline bool sameUpper(char c, char n) {
  if (static_cast<unsigned char>(n) < 0x80) return c == n || (n >= 'A' && n <= 'Z' && c == n + 0x20);
  return util::upperChar866(c) == n;
}

void cut(std::string& s) {
  if (s.size() > kMaxLen) s.resize(kMaxLen);
}

std::string_view firstWordOf(std::string_view s) {
  std::size_t start = s.find_first_not_of(' ');
  if (start == npos) return {};
  s.remove_prefix(start);
  return s.substr(0, s.find(' '));
}

// A bit for the two characters after an "@", Latin letters folded to
// capitals: a name whose bit is not set does not occur in the line.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }
uint64_t pairBit(char c1, char c2) {
  return uint64_t{1} << ((static_cast<unsigned char>(fold(c1)) * 31u + static_cast<unsigned char>(fold(c2))) &
                         63u);
}
// Names found through the "@" positions: two ASCII characters after the "@".
bool byMarks(std::string_view name) {
  return name.size() >= 3 && name[0] == '@' && static_cast<unsigned char>(name[1]) < 0x80 &&
         static_cast<unsigned char>(name[2]) < 0x80;
}

}  // namespace

Field readField(std::string_view text) {
  std::size_t comma = text.find(',');
  std::string_view widthText = comma == npos ? text : firstWordOf(text.substr(0, comma));
  Field field;
  if (comma != npos) {
    std::string_view alignText = firstWordOf(text.substr(comma + 1));
    if (!alignText.empty()) field.align = util::upperChar866(alignText[0]);
  }
  field.width = static_cast<uint8_t>(util::numberOrZero(widthText));
  return field;
}

std::size_t findMacro(std::string_view s, std::string_view name, std::size_t from) {
  while (from + name.size() <= s.size()) {
    const void* hit = std::memchr(s.data() + from, name[0], s.size() - from);
    if (hit == nullptr) return npos;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
    if (s.size() - at < name.size()) return npos;
    std::size_t i = 1;
    while (i < name.size() && sameUpper(s[at + i], name[i])) ++i;
    if (i == name.size()) return at;
    from = at + 1;
  }
  return npos;
}

void MacroLine::assign(std::string_view text) {
  s_.assign(text);
  cut(s_);
  stale_ = true;
}

void MacroLine::cutToMax() {
  if (s_.size() > kMaxLen) s_.resize(escapeSafeCut(escape_, s_, kMaxLen));
}

void MacroLine::assign(const MacroLine& other) {
  other.refresh();
  s_.assign(other.s_);
  escape_ = other.escape_;
  stale_ = false;
  hasSpecials_ = other.hasSpecials_;
  pairs_ = other.pairs_;
  count_ = other.count_;
  std::copy_n(other.marks_.begin(), count_, marks_.begin());
}

void MacroLine::replaceSpecials() {
  for (std::size_t at = findMacro(s_, "@SPACE", 0); at != npos; at = findMacro(s_, "@SPACE", at + 1))
    s_.replace(at, 6, " ");
  for (std::size_t at = s_.find("\\n"); at != npos; at = s_.find("\\n", at + 2)) s_.replace(at, 2, "\x0A\x0D");
  cutToMax();
  stale_ = true;
}

void MacroLine::replaceAll(std::string_view name, std::string_view value) {
  for (std::size_t at = first(name); at != npos;) {
    // The name and its field "(field)" make way for the value, fitted.
    std::size_t end = at + name.size();
    FieldFit fit;
    if (end < s_.size() && s_[end] == '(') {
      std::size_t close = s_.find(')', end);
      if (close != npos) {
        fit = fitField(readField(std::string_view(s_).substr(end + 1, close - end - 1)), value.size());
        end = close + 1;
      }
    }
    std::size_t inserted = fit.before + value.size() + fit.after;
    if (escape_ != EscapeKind::kNone) {
      // Fitted first, escaped after: the field counts the value's own characters.
      const std::string escaped = templateEscaped(
          escape_, std::string(fit.before, ' ') + std::string(value) + std::string(fit.after, ' '));
      s_.replace(at, end - at, escaped);
      inserted = escaped.size();
      cutToMax();
      moved(at, end, inserted, 0, inserted);
      at = next(name, std::min(at + inserted, s_.size()));
      continue;
    }
    s_.replace(at, end - at, inserted, ' ');
    std::copy(value.begin(), value.end(), s_.begin() + static_cast<std::ptrdiff_t>(at + fit.before));
    cut(s_);
    moved(at, end, inserted, fit.before, value.size());
    at = next(name, std::min(at + inserted, s_.size()));
  }
}

bool MacroLine::matchesAt(std::size_t at, std::string_view name) const {
  if (s_.size() - at < name.size()) return false;
  for (std::size_t i = 1; i < name.size(); ++i)
    if (!sameUpper(s_[at + i], name[i])) return false;
  return true;
}

// The first occurrence of name, from the "@" positions of the line.
std::size_t MacroLine::first(std::string_view name) const {
  if (!byMarks(name)) return findMacro(s_, name, 0);
  if ((pairs_ & pairBit(name[1], name[2])) == 0) return npos;
  return next(name, 0);
}

// The first occurrence of name at or after from.
std::size_t MacroLine::next(std::string_view name, std::size_t from) const {
  if (!byMarks(name)) return findMacro(s_, name, from);
  for (std::size_t i = 0; i < count_; ++i)
    if (marks_[i] >= from && matchesAt(marks_[i], name)) return marks_[i];
  return npos;
}

void MacroLine::refresh() const {
  if (!stale_) return;
  stale_ = false;
  count_ = 0;
  for (std::size_t at = s_.find('@'); at != npos; at = s_.find('@', at + 1))
    marks_[count_++] = static_cast<uint8_t>(at);
  summarize(s_.find("\\n") != npos);
}

// The text from at to end gave way to inserted characters (a value of
// valueSize after valueAt spaces, spaces after it) and the line was cut:
// the "@" positions follow without a new search of the line.
void MacroLine::moved(std::size_t at, std::size_t end, std::size_t inserted, std::size_t valueAt,
                      std::size_t valueSize) {
  std::size_t n = s_.size();
  std::size_t i = 0;
  while (i < count_ && marks_[i] < at) ++i;
  std::array<uint8_t, kMaxLen> old;  // the marks from at on
  std::size_t oldCount = count_;
  std::copy(marks_.begin() + static_cast<std::ptrdiff_t>(i),
            marks_.begin() + static_cast<std::ptrdiff_t>(count_), old.begin() + static_cast<std::ptrdiff_t>(i));
  count_ = i;
  std::size_t from = std::min(at + valueAt, n), to = std::min(at + valueAt + valueSize, n);
  for (const char* hit;
       from < to && (hit = static_cast<const char*>(std::memchr(s_.data() + from, '@', to - from)));
       from = static_cast<std::size_t>(hit - s_.data()) + 1)
    marks_[count_++] = static_cast<uint8_t>(hit - s_.data());
  for (; i < oldCount; ++i) {
    if (old[i] < end) continue;  // the name and its field
    std::size_t p = old[i] + at + inserted - end;
    if (p < n) marks_[count_++] = static_cast<uint8_t>(p);
  }
  // Without "\\n" before, one can only stand where the text changed.
  std::size_t lo = at == 0 ? 0 : at - 1;
  bool newline = hasSpecials_
                     ? s_.find("\\n") != npos
                     : lo < n && std::string_view(s_).substr(lo, at + inserted + 1 - lo).find("\\n") != npos;
  summarize(newline);
}

// The pair bits and the specials, from the "@" positions and whether the
// line holds "\\n".
void MacroLine::summarize(bool newline) const {
  pairs_ = 0;
  hasSpecials_ = newline;
  for (std::size_t i = 0; i < count_; ++i) {
    std::size_t at = marks_[i];
    if (at + 2 < s_.size()) pairs_ |= pairBit(s_[at + 1], s_[at + 2]);
    if (!hasSpecials_ && matchesAt(at, "@SPACE")) hasSpecials_ = true;
  }
}

}  // namespace report
