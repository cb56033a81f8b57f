// The macros of the template language: each macro's name, where it is
// replaced (every line, or the pattern lines of some tables' sections),
// what its value is made from and which characters the value can hold. The
// table is the one list of the macros; the template engine and the section
// renderers look names up in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/str_n.h"
#include "report/report_format.h"
#include "report/period_stats.h"
#include "report/section_figures.h"
#include "util/calendar.h"

namespace report {

using platform::Str255;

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
  std::string_view name;  // upper case, "@" first
  uint8_t scope;          // Scope bits
  MacroWrite write;
  bool usesWidth = false;  // the value reads the width parameter of the line (macroWidth)
  ValueChars chars = ValueChars::kAny;
};

// The macros of a scope in the order they are replaced: the table's order,
// "@NUMB" first for the entry scopes.
std::vector<const MacroDef*> macrosOf(uint8_t scope);

// The width parameter of the first occurrence of the macro: the number in
// front of the first "," after the name (a "(" right after the name
// skipped); 0 when there is no "," or no number. REQUIRES: name in upper
// case, as the table has it.
int16_t macroWidth(std::string_view line, std::string_view name);

// Whether values of these characters can hold "@" or "\" under the format.
bool mayHoldMarks(ValueChars chars, const ReportFormat& format);

// The macro's value in the context.
Str255 valueOf(const MacroDef& m, const MacroContext& c);

}  // namespace report
