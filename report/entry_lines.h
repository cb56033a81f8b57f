// How a section's pattern line (its total macros replaced) becomes the line
// of each entry. The renderers give the same bytes: macro-by-macro
// replacement is the rule and the reference, the pattern's plan
// (pattern_plan.h) the fast way to the same line.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "report/macro_line.h"
#include "report/macros.h"
#include "report/section_figures.h"

namespace report {

class EntryLines {
 public:
  virtual ~EntryLines() = default;
  // The line of the entry at the 0-based position index: "@NUMB" and the
  // section's entry macros replaced, not yet aligned. Valid until the next
  // call.
  virtual std::string_view line(const EntryFigures& entry, std::size_t index) = 0;
};

// The two ways to the lines.
enum class LineRendering { kPlanned, kMacroByMacro };

// The renderer of one section: base gives the stats, format, period, section
// figures and sort key; macros are the section's entry macros in the order
// they are replaced. REQUIRES: what base refers to, pattern and macros
// outlive the renderer.
std::unique_ptr<EntryLines> makeEntryLines(LineRendering how, const MacroContext& base,
                                           const MacroLine& pattern, std::span<const MacroDef* const> macros);

// Replaces the entry macros one after the other in a copy of the pattern.
class MacroByMacroLines final : public EntryLines {
 public:
  MacroByMacroLines(const MacroContext& base, const MacroLine& pattern, std::span<const MacroDef* const> macros)
      : base_(base), pattern_(pattern), macros_(macros) {}
  std::string_view line(const EntryFigures& entry, std::size_t index) override;

 private:
  const MacroContext base_;
  const MacroLine& pattern_;
  std::span<const MacroDef* const> macros_;
  MacroLine line_;  // kept for its storage
};

}  // namespace report
