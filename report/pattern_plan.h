// The planned way to a section's entry lines: the pattern line (its totals
// replaced) read once, so that each entry's line is put together from the
// pattern's text and the entry's values instead of by searching the line
// for every macro. Where the plan does not serve (a pattern it cannot take,
// values that break it) a line is made macro by macro: the bytes are those
// of MacroByMacroLines always.
#pragma once

#include <memory>
#include <span>

#include "report/entry_lines.h"
#include "report/macro_line.h"
#include "report/macros.h"

namespace report {

// REQUIRES: as makeEntryLines.
std::unique_ptr<EntryLines> plannedLines(const MacroContext& base, const MacroLine& pattern,
                                         std::span<const MacroDef* const> macros);

}  // namespace report
