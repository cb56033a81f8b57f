/*
 * Defines the macros of the report's template language and makes their values. A table ties each
 * name to its scopes, to a function that writes the value and to the kind of characters that value
 * may hold. macrosOf picks the rows of a scope in replacement order, and valueOf runs one row's
 * writer on a MacroContext. Writers fill a buffer handed to them and return the length used, so
 * the helpers for bars, sizes and addresses can be chained. Totals macros work without an entry,
 * while the entry macros other than "@NUMB" read c.entry, and their graphs c.section too.
 */
#include "report/macros.h"

#include <algorithm>
#include <string>

#include "report/graphs.h"
#include "report/macro_line.h"
#include "report/numbers.h"
#include "util/address_text.h"
#include "util/product.h"
#include "util/text_util.h"

namespace report {

namespace {

constexpr std::size_t kMaxLen = Str255::kMaxLen;
constexpr std::size_t npos = std::string::npos;

// The credit line "@VER" adds to the program's name (util::kProductName, "@ID").
constexpr std::string_view kCreditLine = "- file echo statistics for FidoNet nodes";

// A width already in the context wins. Otherwise it is read from c.line at the macro's first
// occurrence.
int widthFor(const MacroContext& c) {
  return c.width != MacroContext::kWidthUnread ? c.width : macroWidth(c.line, c.name);
}

// kWidth marks the rows whose writer asks widthFor for a width: the bars and "@AREA".
constexpr bool kWidth = true, kNoWidth = false;
using C = ValueChars;

// Passes the length through so that it can wrap a writer call: arguments are evaluated first, so
// out is filled by the time it is turned round.
std::size_t reversed(ValueText& out, std::size_t length, bool reverse) {
  if (reverse) std::reverse(out, out + length);
  return length;
}

// Cuts at 255 characters and writes no terminator, so the returned length alone tells where the
// text ends. Writing starts at the front of out; anything to be appended goes at that length, as
// areaName does with ">".
std::size_t copied(ValueText& out, std::string_view text) {
  std::size_t n = std::min(text.size(), kMaxLen);
  std::copy_n(text.data(), n, out);
  return n;
}

// The bar is drawn forwards with the format's first two bar characters and the finished text is
// then mirrored in place, so writeBar needs no reversed mode.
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
  // With the fields as template arguments each pair becomes a function of its own, whose plain
  // address fits a row of the constant table.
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
  // The second pair goes by rank, not by the entry's own count. With sorted counts 9, 4, 2, the
  // entry at index 0 shows 9 against 9 even if it has just 2 files itself; dblGraph would show 2
  // for it. c.index must lie within the sorted counts, which therefore cannot be empty.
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
  // A name exactly as long as the width already counts as too long: for width 10, 9 characters go
  // in whole, while 10 become the first 9 and ">".
  if (width == 0 || (width > 0 && name.size() < static_cast<std::size_t>(width))) return copied(out, name);
  // The maximum is taken before the cast, because a negative number cast to size_t would become
  // huge and let the whole name through.
  std::size_t n = copied(out, name.substr(0, static_cast<std::size_t>(std::max(width - 1, 0))));
  // A width above 255 can fill the value completely, which leaves no room for the ">".
  if (n < kMaxLen) out[n++] = '>';
  return n;
}

std::size_t addressOf(ValueText& out, const FidoAddr& addr) {
  char text[util::kAddressTextRoom];
  // writeAddressText fills the local buffer and returns its length before copied reads it; the
  // characters must reach out before this function returns.
  return copied(out, std::string_view(text, util::writeAddressText(addr, text)));
}

// A number or size of the totals, or of the entry.
template <int64_t PeriodTotals::*kValue>
std::size_t totalNumber(const MacroContext& c, ValueText& out) {
  return writeNumber(out, c.stats.totals.*kValue);
}
template <int64_t PeriodTotals::*kValue>
std::size_t totalSize(const MacroContext& c, ValueText& out) {
  // Sizes are written with the report's format, whose dotStyle and orderStyle can put characters
  // of their own into the text. Plain numbers take no format, and mayHoldMarks builds on that
  // difference.
  return writeSize(out, c.stats.totals.*kValue, c.format);
}
template <int64_t EntryFigures::*kValue>
std::size_t entryNumber(const MacroContext& c, ValueText& out) {
  // Needs c.entry to point to an entry, so this belongs in rows of the entry scopes.
  return writeNumber(out, c.entry->*kValue);
}
template <int64_t EntryFigures::*kValue>
std::size_t entrySize(const MacroContext& c, ValueText& out) {
  return writeSize(out, c.entry->*kValue, c.format);
}

// The entry against the section's top entry, by the section's sort key.
std::size_t entryGraph(const MacroContext& c, ValueText& out) {
  // The bar is measured against the top entry, so the top entry itself draws value equal to
  // maximum. Any key other than kFiles compares sizes.
  return c.key == SortKey::kFiles ? barOf(c, out, c.entry->files, c.section->top.files, false)
                                  : barOf(c, out, c.entry->size, c.section->top.size, false);
}

// The entry's share of the period's total, by the section's sort key.
std::size_t entryPercent(const MacroContext& c, ValueText& out) {
  // Measured against the whole period, unlike the bar of entryGraph: an entry of size 30 with a
  // top entry of 60 and a total of 300 is drawn as 30 of 60 but counted as 30 of 300.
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
       // view() points into a temporary string that lives until the end of this full expression,
       // so the copy has to be made within the same statement.
       return copied(out, (Str255(util::kProductName) + " " + kCreditLine).view());
     }},

    {"@AREA", kAreaEntries,
     [](const MacroContext& c, ValueText& out) { return areaName(out, c.entry->name, widthFor(c)); }, kWidth},
    {"@LINK", kLinkEntries, [](const MacroContext& c, ValueText& out) { return addressOf(out, c.entry->addr); },
     kNoWidth, C::kDigits},
    {"@EXPLINK", kDownlinkEntries,
     [](const MacroContext& c, ValueText& out) {
       // The zero address stands for a link that is not known; "@LINK" has no such case and writes
       // the address as it is. "Unknown" is not made of digits, but it holds neither "@" nor a
       // backslash, which is what kDigits tells mayHoldMarks.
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

}  // namespace

// The pointers lead to constants with static storage and stay valid for the whole run. "@GRAPH"
// and "@PERC" have two rows each, so scope should name one kind of line: link and area entries
// combined would return both rows.
std::vector<const MacroDef*> macrosOf(uint8_t scope) {
  std::vector<const MacroDef*> out;
  // "@NUMB" goes first for every scope except the totals, which have no entry position to show.
  if (scope != kTotals) out.push_back(&kNumbMacro);
  // Table order is kept because text inserted for one macro is part of the line searched for the
  // next, so another order could give another result.
  for (const MacroDef& m : kMacros)
    if ((m.scope & scope) != 0) out.push_back(&m);
  return out;
}

// Reads the number between the name and the next comma, with the "(" optional: "@AREA(20,L)" gives
// 20. Without a comma the result is 0, so "@AREA(20)" gives 0 here, although readField takes 20
// from the same field. For areaName 0 means the whole name.
int16_t macroWidth(std::string_view line, std::string_view name) {
  // findMacro reads name[0], so an empty name must not get that far.
  if (name.empty()) return 0;
  std::size_t at = findMacro(line, name, 0);
  if (at == npos) return 0;
  std::string_view rest = line.substr(at + name.size());
  // The name may end the line, leaving rest empty, so that is checked before its first character
  // is read.
  if (!rest.empty() && rest[0] == '(') rest.remove_prefix(1);
  std::size_t comma = rest.find(',');
  if (comma == npos) return 0;
  return util::numberOrZero(rest.substr(0, comma));
}

// Tells whether a value of this kind could contain "@" or a backslash, the characters that begin
// macro names and the two specials. False is a promise that inserting the value brings no new
// macro or special into the line, so a writer that can produce either character must not be listed
// as kDigits.
bool mayHoldMarks(ValueChars chars, const ReportFormat& format) {
  auto mark = [](char c) { return c == '@' || c == '\\'; };
  switch (chars) {
    case ValueChars::kDigits: return false;
    // orderStyle counts only when the format has one; otherwise its content says nothing about the
    // text.
    case ValueChars::kSize: return mark(format.dotStyle) || (format.hasOrderStyle && mark(format.orderStyle));
    // Looks at all the bar characters, not just the two of a single bar, since double bars are
    // handed the whole format.
    case ValueChars::kBar: return std::any_of(format.useChars.begin(), format.useChars.end(), mark);
    case ValueChars::kAny: break;
  }
  // Free text such as area names can hold anything, so the answer is the cautious one.
  return true;
}

Str255 valueOf(const MacroDef& m, const MacroContext& c) {
  // The buffer starts uninitialised; only the length returned by write tells how much of it is
  // text.
  ValueText text;
  return Str255(std::string_view(text, m.write(c, text)));
}

}  // namespace report
