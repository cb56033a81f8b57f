#include "report/template_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/address_text.h"
#include "util/product.h"
#include "util/utf8_input.h"
#include "util/text_util.h"
#include "platform/fatal_error.h"
#include "report/macro_line.h"
#include "report/messages.h"
#include "report/template_lint.h"

namespace report {

namespace {

constexpr std::size_t kMaxLen = Str255::kMaxLen;
constexpr std::size_t npos = std::string::npos;

// macroWidth for a name already in upper case.
int16_t widthOf(std::string_view line, std::string_view name) {
  if (name.empty()) return 0;
  std::size_t at = findMacro(line, name, 0);
  if (at == npos) return 0;
  std::string_view rest = line.substr(at + name.size());
  if (!rest.empty() && rest[0] == '(') rest.remove_prefix(1);
  std::size_t comma = rest.find(',');
  if (comma == npos) return 0;
  return util::numberOrZero(rest.substr(0, comma));
}

Str255 upperName(std::string_view macro) {
  std::string n(macro);
  for (char& c : n) c = util::upperChar866(c);
  return Str255(n);
}

std::string_view missingEntryMessage(TableKind kind) {
  switch (kind) {
    case TableKind::kAreas: return "Internal error while parsing area macro string, may be no enough memory";
    case TableKind::kLinks: return "Internal error while parsing links macro string, may be no enough memory";
    case TableKind::kOrigins:
      return "Internal error while parsing original links macro string, may be no enough memory";
    case TableKind::kDownlinks:
      return "Internal error while parsing downlinks macro string, may be no enough memory";
    case TableKind::kNone: break;
  }
  return {};
}

struct SectionDirective {
  std::string_view name;
  TableKind kind;
  SortKey key;
};

constexpr SectionDirective kSections[] = {
    {"#AREASIZE", TableKind::kAreas, SortKey::kSize},
    {"#AREAFILE", TableKind::kAreas, SortKey::kFiles},
    {"#LINKSIZE", TableKind::kLinks, SortKey::kSize},
    {"#LINKFILE", TableKind::kLinks, SortKey::kFiles},
    {"#ORIGINALLINKSIZE", TableKind::kOrigins, SortKey::kSize},
    {"#ORIGINALLINKFILE", TableKind::kOrigins, SortKey::kFiles},
    {"#EXPLINKSIZE", TableKind::kDownlinks, SortKey::kSize},
    {"#EXPLINKFILE", TableKind::kDownlinks, SortKey::kFiles},
};

// --- Entries ------------------------------------------------------------------

// One entry's figures, whatever its table.
struct EntryFigures {
  std::string_view name;  // areas
  FidoAddr addr;          // the address tables
  int64_t sizeIn = 0, sizeOut = 0, filesIn = 0, filesOut = 0, size = 0, files = 0;
};

EntryFigures figuresOf(const AreaStat& e) {
  return {e.name.view(), {}, e.sizeIn, e.sizeOut, e.filesIn, e.filesOut, e.size(), e.files()};
}
EntryFigures figuresOf(const LinkStat& e) {
  return {{}, e.addr, e.sizeIn, e.sizeOut, e.filesIn, e.filesOut, e.size(), e.files()};
}
EntryFigures figuresOf(const DownlinkStat& e) { return {{}, e.addr, 0, 0, 0, 0, e.size(), e.files()}; }

// The entry at a 0-based position of a table, when there is one.
std::optional<EntryFigures> entryAt(const PeriodStats& stats, TableKind kind, std::size_t pos) {
  auto pick = [pos](const auto& table) -> std::optional<EntryFigures> {
    if (pos >= table.size()) return std::nullopt;
    return figuresOf(table[pos]);
  };
  switch (kind) {
    case TableKind::kAreas: return pick(stats.areas);
    case TableKind::kLinks: return pick(stats.links);
    case TableKind::kOrigins: return pick(stats.origins);
    case TableKind::kDownlinks: return pick(stats.downlinks);
    case TableKind::kNone: break;
  }
  return std::nullopt;
}

// What every line of one section measures against, made once per section;
// the sorted file counts only when a line asks for them.
class SectionFigures {
 public:
  SectionFigures() = default;
  SectionFigures(const PeriodStats& stats, TableKind kind) : stats_(&stats), kind_(kind) {
    std::size_t count = tableCount(stats, kind);
    if (count == 0) return;
    top = *entryAt(stats, kind, 0);
    maxFiles = top.files;
    for (std::size_t i = 1; i < count; ++i) maxFiles = std::max(maxFiles, entryAt(stats, kind, i)->files);
  }

  EntryFigures top;      // the entry at position 1
  int64_t maxFiles = 0;  // largest file count of the table

  // All file counts, non-increasing.
  const std::vector<int64_t>& sortedFiles() const {
    if (!sorted_) {
      std::size_t count = tableCount(*stats_, kind_);
      sortedFiles_.reserve(count);
      for (std::size_t i = 0; i < count; ++i) sortedFiles_.push_back(entryAt(*stats_, kind_, i)->files);
      if (!std::is_sorted(sortedFiles_.begin(), sortedFiles_.end(), std::greater<>()))
        std::sort(sortedFiles_.begin(), sortedFiles_.end(), std::greater<>());
      sorted_ = true;
    }
    return sortedFiles_;
  }

 private:
  const PeriodStats* stats_ = nullptr;
  TableKind kind_ = TableKind::kNone;
  mutable bool sorted_ = false;
  mutable std::vector<int64_t> sortedFiles_;
};

// --- Macro table --------------------------------------------------------------

// Where a macro is replaced: in every line (the totals) or in the pattern
// line of the sections of some tables.
enum Scope : uint8_t {
  kTotals = 1,
  kAreaEntries = 2,
  kLinkEntries = 4,  // links and origins
  kDownlinkEntries = 8,
  kAllEntries = kAreaEntries | kLinkEntries | kDownlinkEntries,
};

// What a macro's value is made from. entry and section are set for entry
// macros only.
struct MacroContext {
  const PeriodStats& stats;
  const ReportFormat& format;
  const util::Period& period;
  std::string_view line;  // the line as it stood when the macro's turn came
  std::string_view name;
  const EntryFigures* entry;
  const SectionFigures* section;
  std::size_t index;  // the entry's 0-based position
  SortKey key;
  int width = kWidthUnread;  // the macro's width parameter, when already read
  static constexpr int kWidthUnread = INT32_MIN;
};

int widthFor(const MacroContext& c) {
  return c.width != MacroContext::kWidthUnread ? c.width : widthOf(c.line, c.name);
}

// Writes the macro's value into out and answers its length.
using MacroWrite = std::size_t (*)(const MacroContext&, ValueText& out);

// The characters a macro's values are made of, as far as it knows them.
enum class ValueChars : uint8_t {
  kAny,
  kDigits,  // digits, "-", ".", ":", "/" and "%", or a fixed word
  kSize,    // digits, "-" and the format's decimal and group characters
  kBar,     // the format's bar characters
};

struct MacroDef {
  std::string_view name;
  uint8_t scope;
  MacroWrite write;
  bool usesWidth = false;  // the value reads the width parameter of the line (macroWidth)
  ValueChars chars = ValueChars::kAny;
};
constexpr bool kWidth = true, kNoWidth = false;
using C = ValueChars;

// Whether values of these characters can hold "@" or "\\" under the format.
bool mayHoldMarks(ValueChars chars, const ReportFormat& format) {
  auto mark = [](char c) { return c == '@' || c == '\\'; };
  switch (chars) {
    case ValueChars::kDigits: return false;
    case ValueChars::kSize: return mark(format.dotStyle) || (format.hasOrderStyle && mark(format.orderStyle));
    case ValueChars::kBar: return std::any_of(format.useChars.begin(), format.useChars.end(), mark);
    case ValueChars::kAny: break;
  }
  return true;
}

Str255 valueOf(const MacroDef& m, const MacroContext& c) {
  ValueText text;
  return Str255(std::string_view(text, m.write(c, text)));
}

std::size_t reversed(ValueText& out, std::size_t length, bool reverse) {
  if (reverse) std::reverse(out, out + length);
  return length;
}

std::size_t copied(ValueText& out, std::string_view text) {
  std::size_t n = std::min(text.size(), kMaxLen);
  std::copy_n(text.data(), n, out);
  return n;
}

std::size_t barOf(const MacroContext& c, ValueText& out, int64_t value, int64_t maximum, bool reverse) {
  return reversed(out, writeBar(out, c.format.useChars[0], c.format.useChars[1], widthFor(c), value, maximum),
                  reverse);
}

std::size_t doubleBarOf(const MacroContext& c, ValueText& out, MergeMode mode, int64_t v1, int64_t max1,
                        int64_t v2, int64_t max2, bool reverse) {
  return reversed(out, writeDoubleBar(out, c.format, mode, widthFor(c), v1, max1, v2, max2), reverse);
}

// A bar of one total against another.
template <int64_t PeriodTotals::*kValue, int64_t PeriodTotals::*kMaximum, bool kReversed>
std::size_t totalBar(const MacroContext& c, ValueText& out) {
  return barOf(c, out, c.stats.totals.*kValue, c.stats.totals.*kMaximum, kReversed);
}

// The in or out double bar of the totals: size against the total size,
// files against the total files.
template <bool kIn, MergeMode kMode, bool kReversed>
std::size_t totalDoubleBar(const MacroContext& c, ValueText& out) {
  const PeriodTotals& t = c.stats.totals;
  return doubleBarOf(c, out, kMode, kIn ? t.sizeIn : t.sizeOut, t.totalSize, kIn ? t.filesIn : t.filesOut,
                     t.totalFiles, kReversed);
}

// The entry's size against the top entry's, and the file count at the
// entry's position of the sorted counts against the largest.
template <MergeMode kMode>
std::size_t extGraph(const MacroContext& c, ValueText& out) {
  const SectionFigures& s = *c.section;
  const std::vector<int64_t>& sortedFiles = s.sortedFiles();
  return doubleBarOf(c, out, kMode, c.entry->size, s.top.size, sortedFiles[c.index], sortedFiles.front(),
                     false);
}

// The entry's size against the top entry's, its files against the largest.
template <MergeMode kMode>
std::size_t dblGraph(const MacroContext& c, ValueText& out) {
  const SectionFigures& s = *c.section;
  return doubleBarOf(c, out, kMode, c.entry->size, s.top.size, c.entry->files, s.maxFiles, false);
}

// A name shorter than the width goes in whole; a longer one is cut to
// width - 1 characters and ">" (a negative width leaves ">" alone).
// Without a width (0) the name goes in whole.
std::size_t areaName(ValueText& out, std::string_view name, int width) {
  if (width == 0 || (width > 0 && name.size() < static_cast<std::size_t>(width))) return copied(out, name);
  std::size_t n = copied(out, name.substr(0, static_cast<std::size_t>(std::max(width - 1, 0))));
  if (n < kMaxLen) out[n++] = '>';
  return n;
}

std::size_t addressOf(ValueText& out, const FidoAddr& addr) {
  char text[util::kAddressTextRoom];
  return copied(out, std::string_view(text, util::writeAddressText(addr, text)));
}

// A number or size of the totals, or of the entry.
template <int64_t PeriodTotals::*kValue>
std::size_t totalNumber(const MacroContext& c, ValueText& out) {
  return writeNumber(out, c.stats.totals.*kValue);
}
template <int64_t PeriodTotals::*kValue>
std::size_t totalSize(const MacroContext& c, ValueText& out) {
  return writeSize(out, c.stats.totals.*kValue, c.format);
}
template <int64_t EntryFigures::*kValue>
std::size_t entryNumber(const MacroContext& c, ValueText& out) {
  return writeNumber(out, c.entry->*kValue);
}
template <int64_t EntryFigures::*kValue>
std::size_t entrySize(const MacroContext& c, ValueText& out) {
  return writeSize(out, c.entry->*kValue, c.format);
}

// The entry against the section's top entry, by the section's sort key.
std::size_t entryGraph(const MacroContext& c, ValueText& out) {
  return c.key == SortKey::kFiles ? barOf(c, out, c.entry->files, c.section->top.files, false)
                                  : barOf(c, out, c.entry->size, c.section->top.size, false);
}

// The entry's share of the period's total, by the section's sort key.
std::size_t entryPercent(const MacroContext& c, ValueText& out) {
  return writePercent(out,
                      c.key == SortKey::kFiles ? percentOf(c.entry->files, c.stats.totals.totalFiles)
                                               : percentOf(c.entry->size, c.stats.totals.totalSize),
                      c.format);
}

using M = MergeMode;
using T = PeriodTotals;
using E = EntryFigures;

// Every macro, with where it is replaced and how its value is made. A line
// has the macros of its scope replaced in the order of this table, so the
// order is part of the language: "@GRAPH" and "@PERC" come before the
// double bars in the link tables and after them elsewhere.
constexpr MacroDef kMacros[] = {
    {"@INSGRAPH", kTotals, totalBar<&T::sizeIn, &T::totalSize, false>, kWidth, C::kBar},
    {"@OUTSGRAPH", kTotals, totalBar<&T::sizeOut, &T::totalSize, false>, kWidth, C::kBar},
    {"@INFGRAPH", kTotals, totalBar<&T::filesIn, &T::totalFiles, false>, kWidth, C::kBar},
    {"@OUTFGRAPH", kTotals, totalBar<&T::filesOut, &T::totalFiles, false>, kWidth, C::kBar},
    {"@REVINSGRAPH", kTotals, totalBar<&T::sizeIn, &T::totalSize, true>, kWidth, C::kBar},
    {"@REVOUTSGRAPH", kTotals, totalBar<&T::sizeOut, &T::totalSize, true>, kWidth, C::kBar},
    {"@REVINFGRAPH", kTotals, totalBar<&T::filesIn, &T::totalFiles, true>, kWidth, C::kBar},
    {"@REVOUTFGRAPH", kTotals, totalBar<&T::filesOut, &T::totalFiles, true>, kWidth, C::kBar},
    {"@EXTINGRAPH1", kTotals, totalDoubleBar<true, M::kFirst, false>, kWidth, C::kBar},
    {"@EXTINGRAPH2", kTotals, totalDoubleBar<true, M::kSecond, false>, kWidth, C::kBar},
    {"@EXTINGRAPHS", kTotals, totalDoubleBar<true, M::kLonger, false>, kWidth, C::kBar},
    {"@EXTOUTGRAPH1", kTotals, totalDoubleBar<false, M::kFirst, false>, kWidth, C::kBar},
    {"@EXTOUTGRAPH2", kTotals, totalDoubleBar<false, M::kSecond, false>, kWidth, C::kBar},
    {"@EXTOUTGRAPHS", kTotals, totalDoubleBar<false, M::kLonger, false>, kWidth, C::kBar},
    {"@REVEXTINGRAPH1", kTotals, totalDoubleBar<true, M::kFirst, true>, kWidth, C::kBar},
    {"@REVEXTINGRAPH2", kTotals, totalDoubleBar<true, M::kSecond, true>, kWidth, C::kBar},
    {"@REVEXTINGRAPHS", kTotals, totalDoubleBar<true, M::kLonger, true>, kWidth, C::kBar},
    {"@REVEXTOUTGRAPH1", kTotals, totalDoubleBar<false, M::kFirst, true>, kWidth, C::kBar},
    {"@REVEXTOUTGRAPH2", kTotals, totalDoubleBar<false, M::kSecond, true>, kWidth, C::kBar},
    {"@REVEXTOUTGRAPHS", kTotals, totalDoubleBar<false, M::kLonger, true>, kWidth, C::kBar},
    {"@FILETOTALOUT", kTotals, totalNumber<&T::filesOut>, kNoWidth, C::kDigits},
    {"@SIZETOTALOUT", kTotals, totalSize<&T::sizeOut>, kNoWidth, C::kSize},
    {"@FILETOTALIN", kTotals, totalNumber<&T::filesIn>, kNoWidth, C::kDigits},
    {"@SIZETOTALIN", kTotals, totalSize<&T::sizeIn>, kNoWidth, C::kSize},
    {"@TOTALSIZE", kTotals, totalSize<&T::totalSize>, kNoWidth, C::kSize},
    {"@TOTALFILES", kTotals, totalNumber<&T::totalFiles>, kNoWidth, C::kDigits},
    {"@BEGINDATE", kTotals,
     [](const MacroContext& c, ValueText& out) { return copied(out, util::formatDate(c.period.start)); }},
    {"@ENDDATE", kTotals,
     [](const MacroContext& c, ValueText& out) { return copied(out, util::formatDate(c.period.end)); }},
    {"@ID", kTotals, [](const MacroContext&, ValueText& out) { return copied(out, util::kProductName); }},
    {"@VER", kTotals,
     [](const MacroContext&, ValueText& out) {
       return copied(out, (Str255(util::kProductName) + " " + kCreditLine).view());
     }},

    {"@AREA", kAreaEntries,
     [](const MacroContext& c, ValueText& out) { return areaName(out, c.entry->name, widthFor(c)); }, kWidth},
    {"@LINK", kLinkEntries, [](const MacroContext& c, ValueText& out) { return addressOf(out, c.entry->addr); },
     kNoWidth, C::kDigits},
    {"@EXPLINK", kDownlinkEntries,
     [](const MacroContext& c, ValueText& out) {
       return c.entry->addr == platform::kZeroAddress ? copied(out, "Unknown") : addressOf(out, c.entry->addr);
     },
     kNoWidth, C::kDigits},
    {"@EXPSIZE", kDownlinkEntries, entrySize<&E::size>, kNoWidth, C::kSize},
    {"@EXPFILE", kDownlinkEntries, entryNumber<&E::files>, kNoWidth, C::kDigits},
    {"@SIZEIN", kAreaEntries | kLinkEntries, entrySize<&E::sizeIn>, kNoWidth, C::kSize},
    {"@SIZEOUT", kAreaEntries | kLinkEntries, entrySize<&E::sizeOut>, kNoWidth, C::kSize},
    {"@SIZETOTAL", kAreaEntries | kLinkEntries, entrySize<&E::size>, kNoWidth, C::kSize},
    {"@FILEIN", kAreaEntries | kLinkEntries, entryNumber<&E::filesIn>, kNoWidth, C::kDigits},
    {"@FILEOUT", kAreaEntries | kLinkEntries, entryNumber<&E::filesOut>, kNoWidth, C::kDigits},
    {"@FILETOTAL", kAreaEntries | kLinkEntries, entryNumber<&E::files>, kNoWidth, C::kDigits},
    {"@GRAPH", kLinkEntries, entryGraph, kWidth, C::kBar},
    {"@PERC", kLinkEntries, entryPercent, kNoWidth, C::kDigits},
    {"@EXTGRAPH1", kAllEntries, extGraph<M::kFirst>, kWidth, C::kBar},
    {"@EXTGRAPH2", kAllEntries, extGraph<M::kSecond>, kWidth, C::kBar},
    {"@EXTGRAPHS", kAllEntries, extGraph<M::kLonger>, kWidth, C::kBar},
    {"@DBLGRAPH1", kAllEntries, dblGraph<M::kFirst>, kWidth, C::kBar},
    {"@DBLGRAPH2", kAllEntries, dblGraph<M::kSecond>, kWidth, C::kBar},
    {"@DBLGRAPHS", kAllEntries, dblGraph<M::kLonger>, kWidth, C::kBar},
    {"@GRAPH", kAreaEntries | kDownlinkEntries, entryGraph, kWidth, C::kBar},
    {"@PERC", kAreaEntries | kDownlinkEntries, entryPercent, kNoWidth, C::kDigits},
};

// "@NUMB", the entry's position, replaced before the other entry macros.
constexpr MacroDef kNumbMacro = {
    "@NUMB", kAllEntries,
    [](const MacroContext& c, ValueText& out) { return writeNumber(out, static_cast<int64_t>(c.index + 1)); },
    kNoWidth, C::kDigits};

// The macros of a scope, in table order.
std::vector<const MacroDef*> macrosOf(uint8_t scope) {
  std::vector<const MacroDef*> out;
  if (scope != kTotals) out.push_back(&kNumbMacro);
  for (const MacroDef& m : kMacros)
    if ((m.scope & scope) != 0) out.push_back(&m);
  return out;
}

// A section's pattern line (its totals replaced) read once, so that each
// entry's line is put together from the pattern's text and the entry's
// values instead of by searching the line for every macro. The plan serves
// only where that gives the very bytes of macro-by-macro replacement:
//   - the pattern holds no "\n" or "@Space" and no "\";
//   - every "@" starts exactly one macro of the section, whose field, when
//     "(" follows the name, is closed and holds no "@"; an "@" that starts
//     none has no macro starting within a name's length after it;
//   - a macro that reads its width parameter finds it in text that no
//     replacement changes;
// and, checked for each entry, no value holds "@" or "\" and the line never
// grows past 255 characters on the way. Other lines take the slow path.
class PatternPlan {
 public:
  // macros: the section's entry macros in the order they are replaced.
  PatternPlan(std::string_view pattern, std::span<const MacroDef* const> macros, const ReportFormat& format)
      : pattern_(pattern), format_(format) {
    usable_ = read(macros);
  }

  bool usable() const { return usable_; }

  // Puts the line together with the values valueOf(macro, width, text)
  // writes into text (answering their length; width: the macro's width
  // parameter in the pattern) and answers it; nullopt where the values break
  // the plan. The answer holds until the next render.
  template <typename ValueOf>
  std::optional<std::string_view> render(ValueOf&& valueOf) {
    for (Used& u : used_) {
      u.size = valueOf(*u.macro, u.width, u.value);
      if (u.mayHoldMarks && std::find_if(u.value, u.value + u.size,
                                         [](char c) { return c == '@' || c == '\\'; }) != u.value + u.size)
        return std::nullopt;
    }
    // The line's length after each replacement stays within 255: surely so
    // when the pattern and every growth together stay within it, else as
    // the replacements come one after the other.
    std::size_t length = pattern_.size(), grown = pattern_.size();
    for (const Site& s : sites_) {
      const std::size_t put = std::max(used_[s.used].size, s.field.width), name = s.end - s.at;
      length = length + put - name;
      grown += put > name ? put - name : 0;
    }
    if (grown > kMaxLen) {
      std::size_t on = pattern_.size();
      for (std::size_t i : replaceOrder_) {
        const Site& s = sites_[i];
        on = on + std::max(used_[s.used].size, s.field.width) - (s.end - s.at);
        if (on > kMaxLen) return std::nullopt;
      }
    }
    char* to = line_.data();
    std::size_t from = 0;
    for (const Site& s : sites_) {
      copyShort(to, pattern_.data() + from, s.at - from);
      to += s.at - from;
      const Used& u = used_[s.used];
      if (u.size >= s.field.width) {
        copyShort(to, u.value, u.size);
        to += u.size;
      } else {
        copyShort(to, kSpaces.data(), s.field.width);
        copyShort(to + fitTo(s.field, u.size).before, u.value, u.size);
        to += s.field.width;
      }
      from = s.end;
    }
    copyShort(to, pattern_.data() + from, pattern_.size() - from);
    return std::string_view(line_.data(), length);
  }

 private:
  // One occurrence of a macro: the name and its field.
  struct Site {
    std::size_t at = 0, end = 0;
    std::size_t used = 0;  // its macro in used_
    std::size_t rank = 0;  // its macro's place in the order of replacement
    FieldSpec field;
  };
  struct Used {
    const MacroDef* macro;
    int width;          // its width parameter, read once
    bool mayHoldMarks;  // its values can hold "@" or "\\"
    ValueText value;
    std::size_t size = 0;
  };

  bool read(std::span<const MacroDef* const> macros) {
    std::string_view p = pattern_;
    if (p.find('\\') != npos || findMacro(p, "@SPACE", 0) != npos) return false;
    std::size_t longest = 0;
    for (const MacroDef* m : macros) longest = std::max(longest, m->name.size());
    std::vector<std::size_t> strays;
    for (std::size_t at = p.find('@'); at != npos; at = p.find('@', at)) {
      const MacroDef* found = nullptr;
      for (const MacroDef* m : macros) {
        if (findMacro(p.substr(at, m->name.size()), m->name, 0) != 0) continue;
        if (found != nullptr) return false;
        found = m;
      }
      if (found == nullptr) {
        strays.push_back(at++);
        continue;
      }
      Site s;
      s.at = at;
      s.end = at + found->name.size();
      if (s.end < p.size() && p[s.end] == '(') {
        std::size_t close = p.find(')', s.end);
        if (close == npos) return false;
        std::string_view spec = p.substr(s.end + 1, close - s.end - 1);
        if (spec.find('@') != npos) return false;
        s.field = parseFieldSpec(spec);
        s.end = close + 1;
      }
      if (found->usesWidth && !widthFixed(*found, s)) return false;
      s.used = usedIndex(found);
      s.rank = static_cast<std::size_t>(std::find(macros.begin(), macros.end(), found) - macros.begin());
      sites_.push_back(s);
      at = s.end;
    }
    for (std::size_t at : strays)
      for (const Site& s : sites_)
        if (s.at > at && s.at <= at + longest) return false;
    // Replacement order: by macro, then by position.
    for (std::size_t i = 0; i < sites_.size(); ++i) replaceOrder_.push_back(i);
    std::stable_sort(replaceOrder_.begin(), replaceOrder_.end(),
                     [&](std::size_t x, std::size_t y) { return sites_[x].rank < sites_[y].rank; });
    return true;
  }

  // The width parameter of the macro's first occurrence (the one widthOf
  // reads) lies in text that no replacement touches.
  bool widthFixed(const MacroDef& m, const Site& s) const {
    for (const Site& earlier : sites_)
      if (used_[earlier.used].macro == &m) return true;  // not the first: read already
    std::string_view rest = std::string_view(pattern_).substr(s.at + m.name.size());
    if (!rest.empty() && rest[0] == '(') rest.remove_prefix(1);
    std::size_t comma = rest.find(',');
    return rest.substr(0, comma).find('@') == npos;
  }

  std::size_t usedIndex(const MacroDef* m) {
    for (std::size_t i = 0; i < used_.size(); ++i)
      if (used_[i].macro == m) return i;
    used_.push_back({m, widthOf(pattern_, m->name), mayHoldMarks(m->chars, format_), {}, 0});
    return used_.size() - 1;
  }

  // A piece of a line, at most 255 characters: the pieces are short, so
  // they go in a few word moves rather than a call each.
  static void copyShort(char* to, const char* from, std::size_t n) {
    if (n >= 16) {
      for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  static constexpr std::array<char, kMaxLen> kSpaces = [] {
    std::array<char, kMaxLen> a{};
    a.fill(' ');
    return a;
  }();

  std::string pattern_;
  const ReportFormat& format_;
  bool usable_ = false;
  std::array<char, kMaxLen> line_{};       // the line put together last
  std::vector<Site> sites_;                // in the order they stand
  std::vector<std::size_t> replaceOrder_;  // sites_ indices in the order of replacement
  std::vector<Used> used_;                 // the macros that occur
};

// --- The engine ---------------------------------------------------------------

class Engine {
 public:
  Engine(ReportRun& run, const LineWriter& write) : run_(run), write_(write) {}

  void handleLine(const Str255& line, const LineSource& next) {
    Str255 upper = util::upperCase866(line);
    if (applyFormatDirective(upper)) return;
    for (const SectionDirective& d : kSections) {
      if (upper == d.name) {
        emitSection(d.kind, d.key, next);
        return;
      }
    }
    expandLine(0, line, TableKind::kNone, SortKey::kNone);
  }

 private:
  bool applyFormatDirective(const Str255& upper) {
    Str255 wordText = util::firstWord(upper);
    Str255 paramText = util::dropFirstWord(upper);
    std::string_view word = wordText.view();
    std::string_view param = paramText.view();
    ReportFormat& f = run_.format;
    if (word == "#DOTSTYLE") {
      if (!param.empty()) f.dotStyle = param[0];
    } else if (word == "#PERCDOTS") {
      f.percDots = static_cast<uint8_t>(util::numberOrZero(param));
    } else if (word == "#REALDOTS") {
      f.realDots = static_cast<uint8_t>(util::numberOrZero(param));
    } else if (word == "#KBSIZE") {
      f.kbSize = util::numberOrZero(param);
    } else if (word == "#ORDERSTYLE") {
      f.hasOrderStyle = !param.empty() && param != "EMPTY";
      if (f.hasOrderStyle) f.orderStyle = param[0];
    } else if (word == "#USECHAR") {
      f.useChars.fill(' ');
      if (param != "EMPTY")
        for (std::size_t i = 0; i < f.useChars.size() && i < param.size(); ++i) f.useChars[i] = param[i];
    } else {
      return false;
    }
    return true;
  }

  void emitSection(TableKind kind, SortKey key, const LineSource& next) {
    Str255 pattern;
    if (!next(&pattern)) pattern.clear();
    sortTable(run_.stats, kind, key);
    std::size_t count = tableCount(run_.stats, kind);
    if (count == 0) {
      std::string_view none = kind == TableKind::kAreas ? "None areas" : "None links";
      expandLine(0, none, TableKind::kAreas, SortKey::kSize);
      return;
    }
    if (kind == TableKind::kAreas && pattern.empty()) return;
    section_ = SectionFigures(run_.stats, kind);
    expandTotals(pattern.view(), &afterTotals_);  // its "@" positions found once for all entries
    const std::vector<const MacroDef*>& macros = entryMacros_[scopeIndex(kind)];
    PatternPlan plan(afterTotals_.view(), macros, run_.format);
    EntryFigures e;
    MacroContext c{run_.stats, run_.format, run_.period, afterTotals_.view(), {}, &e, &section_, 0, key};
    for (std::size_t pos = 1; pos <= count; ++pos) {
      if (plan.usable() && !run_.plainLines) {
        e = *entryAt(run_.stats, kind, pos - 1);
        c.index = pos - 1;
        auto valueOf = [&c](const MacroDef& m, int width, ValueText& value) {
          c.name = m.name;
          c.width = width;
          return m.write(c, value);
        };
        if (std::optional<std::string_view> line = plan.render(valueOf)) {
          writeFinished(*line);
          continue;
        }
      }
      finishLine(pos, afterTotals_, kind, key);
    }
  }

  MacroContext context(std::string_view line, const MacroDef& m, const EntryFigures* e, std::size_t index,
                       SortKey key) const {
    return {run_.stats, run_.format, run_.period, line, m.name, e, &section_, index, key};
  }

  // The line with its total macros replaced. Their values do not depend on
  // the entry, so a section does this once for its pattern.
  void expandTotals(std::string_view line, MacroLine* out) const {
    out->assign(line);
    for (const MacroDef* m : totalMacros_)
      out->replace(m->name, [&](std::string_view at) {
        return valueOf(*m, context(at, *m, nullptr, 0, SortKey::kNone));
      });
  }

  // Writes the line with every macro replaced.
  void expandLine(std::size_t position, std::string_view line, TableKind kind, SortKey key) {
    MacroLine s;
    expandTotals(line, &s);
    finishLine(position, s, kind, key);
  }

  // Steps after the total macros: "@NUMB" and the entry macros of the
  // position (0: none), then the whole-line alignment; writes the line.
  void finishLine(std::size_t position, const MacroLine& afterTotals, TableKind kind, SortKey key) {
    MacroLine& s = entryLine_;
    s.assign(afterTotals);
    if (position != 0) {
      std::optional<EntryFigures> e = entryAt(run_.stats, kind, position - 1);
      if (!e) {
        s.assign(missingEntryMessage(kind));
      } else {
        for (const MacroDef* m : entryMacros_[scopeIndex(kind)])
          s.replace(m->name,
                    [&](std::string_view at) { return valueOf(*m, context(at, *m, &*e, position - 1, key)); });
      }
    }
    writeFinished(s.view());
  }

  // Writes a line whose macros are replaced, aligned when it begins with
  // "%" (right) or "#" (centred).
  void writeFinished(std::string_view text) {
    if (text.empty() || (text[0] != '%' && text[0] != '#')) return write_(text);
    int16_t width = static_cast<int16_t>(run_.config.screenLength);
    Str255 out(text);
    if (!out.empty() && out[0] == '%') out = alignLine(out.view().substr(1), width, AlignMode::kRight);
    if (!out.empty() && out[0] == '#') out = alignLine(out.view().substr(1), width, AlignMode::kCenter);
    write_(out);
  }

  static std::size_t scopeIndex(TableKind kind) {
    switch (kind) {
      case TableKind::kAreas: return 0;
      case TableKind::kLinks:
      case TableKind::kOrigins: return 1;
      case TableKind::kDownlinks: return 2;
      case TableKind::kNone: break;
    }
    return 3;
  }

  ReportRun& run_;
  const LineWriter& write_;
  SectionFigures section_;
  const std::vector<const MacroDef*> totalMacros_ = macrosOf(kTotals);
  // Each table's entry macros, "@NUMB" first.
  const std::array<std::vector<const MacroDef*>, 4> entryMacros_ = {
      macrosOf(kAreaEntries), macrosOf(kLinkEntries), macrosOf(kDownlinkEntries), {}};
  MacroLine afterTotals_;  // emitSection's, kept for its storage
  MacroLine entryLine_;    // finishLine's, kept for its storage
};

}  // namespace

Str255 fitField(std::string_view value, std::string_view spec) {
  FieldFit fit = fieldFitOf(value.size(), spec);
  std::string out(fit.before, ' ');
  out.append(value);
  out.append(fit.after, ' ');
  return Str255(out);
}

Str255 alignLine(std::string_view text, int width, AlignMode mode) {
  if (width > static_cast<int>(kMaxLen)) width = static_cast<int>(kMaxLen);
  if (width <= 0 || text.size() >= static_cast<std::size_t>(width)) return Str255(text);
  std::size_t pad = static_cast<std::size_t>(width) - text.size();
  switch (mode) {
    case AlignMode::kRight: return Str255(std::string(pad, ' ') + std::string(text));
    case AlignMode::kLeft: return Str255(std::string(text) + std::string(pad, ' '));
    case AlignMode::kCenter: {
      std::size_t side = (pad + 1) / 2;  // one after, one before, until long enough
      return Str255(std::string(side, ' ') + std::string(text) + std::string(side, ' '));
    }
  }
  return Str255(text);
}

int16_t macroWidth(std::string_view line, std::string_view macro) { return widthOf(line, upperName(macro)); }

void replaceMacro(Str255& line, std::string_view macro, std::string_view value) {
  Str255 name = upperName(macro);
  MacroLine s(line.view());
  if (name.empty()) {
    s.replaceSpecials();
  } else {
    s.replace(name.view(), [&](std::string_view) { return Str255(value); });
  }
  line = Str255(s.view());
}

void processTemplate(ReportRun& run, const LineSource& next, const LineWriter& write,
                     std::string_view templateName) {
  Engine engine(run, write);
  // Sections take their pattern lines from the same source: every line read counts.
  std::size_t lineNumber = 0;
  const LineSource counted = [&next, &lineNumber](Str255* line) {
    if (!next(line)) return false;
    ++lineNumber;
    return true;
  };
  Str255 line;
  while (counted(&line)) {
    if (!line.empty() && line[0] == ';') continue;
    warnOfTemplateLine(run.log, templateName, lineNumber, line.view());
    engine.handleLine(line, counted);
  }
}

bool runTemplate(ReportRun& run, std::string_view templateFile, const LineWriter& write) {
  std::unique_ptr<platform::File> file;
  if (util::openTextFile(run.platform.fs, templateFile, &file) != 0) {
    run.log.logFailure(std::string(msg::kCannotReadTemplate) + std::string(templateFile));
    return false;
  }
  util::TextFileReader reader(*file, templateFile, run.log);
  processTemplate(
      run, [&](Str255* line) { return reader.nextText(line); }, write, templateFile);
  platform::requireIo(file->close(), "close " + std::string(templateFile));
  return true;
}

}  // namespace report
