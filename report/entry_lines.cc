#include "report/entry_lines.h"

#include "report/pattern_plan.h"

namespace report {

std::string_view MacroByMacroLines::line(const EntryFigures& entry, std::size_t index) {
  line_.assign(pattern_);
  for (const MacroDef* m : macros_)
    line_.replace(m->name, [&](std::string_view at) {
      MacroContext c = base_;
      c.line = at;
      c.name = m->name;
      c.entry = &entry;
      c.index = index;
      return valueOf(*m, c);
    });
  return line_.view();
}

std::unique_ptr<EntryLines> makeEntryLines(LineRendering how, const MacroContext& base,
                                           const MacroLine& pattern, std::span<const MacroDef* const> macros) {
  if (how == LineRendering::kPlanned) return plannedLines(base, pattern, macros);
  return std::make_unique<MacroByMacroLines>(base, pattern, macros);
}

}  // namespace report
