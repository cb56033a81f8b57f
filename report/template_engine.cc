/*
 * Turns a template into report lines, one template line at a time. runTemplate opens the file and
 * feeds processTemplate, which gives each template its own Engine. A directive changes settings; a
 * section directive also takes the next line as its pattern, sorts a table and writes one line per
 * entry; any other line is written with its total macros replaced. The escaping ends with the
 * Engine, while format settings and the table order are stored in the ReportRun and carry over to
 * a later template run on it.
 */
#include "report/template_engine.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "report/entry_lines.h"
#include "report/macro_line.h"
#include "report/macros.h"
#include "report/messages.h"
#include "report/section_figures.h"
#include "report/table_sort.h"
#include "report/template_lint.h"
#include "util/text_util.h"
#include "util/utf8_input.h"

namespace report {

namespace {

constexpr std::size_t kMaxLen = Str255::kMaxLen;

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

// Compared with the whole upper-cased line, so names must be in capitals here, and "#AREASIZE X"
// is no section but a text line, which its "#" then centres.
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

class Engine {
 public:
  // Both run and write are kept by reference and must outlive the engine.
  Engine(ReportRun& run, const LineWriter& write, LineRendering rendering)
      : run_(run), write_(write), rendering_(rendering) {}

  void handleLine(const Str255& line, const LineSource& next) {
    // The capitals serve only to recognise directives; a text line is expanded from the line as it
    // was read.
    Str255 upper = util::upperCase866(line);
    if (applyEscapeDirective(upper)) return;
    if (applyFormatDirective(upper)) return;
    for (const SectionDirective& d : kSections) {
      if (upper == d.name) {
        emitSection(d.kind, d.key, next);
        return;
      }
    }
    expandLine(line.view());
  }

 private:
  // "#ESCAPE HTML", "#ESCAPE JSON" or "#ESCAPE NONE": the escaping of every
  // macro value from the next line on, to the end of this template. Any
  // other parameter leaves the line a text line.
  bool applyEscapeDirective(const Str255& upper) {
    if (util::firstWord(upper).view() != "#ESCAPE") return false;
    const Str255 param = util::dropFirstWord(upper);
    if (param.view() == "HTML") {
      escape_ = EscapeKind::kHtml;
    } else if (param.view() == "JSON") {
      escape_ = EscapeKind::kJson;
    } else if (param.view() == "NONE") {
      escape_ = EscapeKind::kNone;
    } else {
      return false;
    }
    return true;
  }

  bool applyFormatDirective(const Str255& upper) {
    Str255 wordText = util::firstWord(upper);
    Str255 paramText = util::dropFirstWord(upper);
    // The views point into wordText and paramText, so these have to stay named locals.
    std::string_view word = wordText.view();
    std::string_view param = paramText.view();
    ReportFormat& f = run_.format;
    if (word == "#DOTSTYLE") {
      // The parameter comes from the upper-cased line, so a letter is stored as a capital. Without
      // a parameter the old style stays, yet the line still counts as a directive and is not
      // written.
      if (!param.empty()) f.dotStyle = param[0];
    } else if (word == "#PERCDOTS") {
      f.percDots = static_cast<uint8_t>(util::numberOrZero(param));
    } else if (word == "#REALDOTS") {
      f.realDots = static_cast<uint8_t>(util::numberOrZero(param));
    } else if (word == "#KBSIZE") {
      f.kbSize = util::numberOrZero(param);
    } else if (word == "#ORDERSTYLE") {
      // No parameter or "EMPTY" switches the style off and leaves the old character in orderStyle,
      // so hasOrderStyle must be tested first.
      f.hasOrderStyle = !param.empty() && param != "EMPTY";
      if (f.hasOrderStyle) f.orderStyle = param[0];
    } else if (word == "#USECHAR") {
      // Blanks go in first, so a short parameter clears the remaining places: "AB" sets the first
      // two and leaves the others blank. Characters beyond the array are ignored.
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
    // The pattern is read before the table is looked at; otherwise, with an empty table, it would
    // come back as a text line. At the end of the template it counts as empty.
    if (!next(&pattern)) pattern.clear();
    sortTable(run_.stats, kind, key);
    std::size_t count = tableCount(run_.stats, kind);
    if (count == 0) {
      std::string_view none = kind == TableKind::kAreas ? "None areas" : "None links";
      expandLine(none);
      return;
    }
    // An empty pattern drops the whole areas section, while the other tables still write a line
    // for each entry.
    if (kind == TableKind::kAreas && pattern.empty()) return;
    // Must follow sortTable: the figures take their top entry from position 0 and need the order
    // to stay while the entries are written.
    section_ = SectionFigures(run_.stats, kind);
    expandTotals(pattern.view(), &afterTotals_);  // its "@" positions found once for all entries
    const MacroContext base{run_.stats, run_.format, run_.period, {}, {}, nullptr, &section_, 0, key};
    // Once "#ESCAPE" has chosen HTML or JSON, the rendering the caller asked for gives way to
    // macro by macro.
    const std::unique_ptr<EntryLines> lines =
        makeEntryLines(escape_ == EscapeKind::kNone ? rendering_ : LineRendering::kMacroByMacro, base,
                       afterTotals_, entryMacros_[scopeIndex(kind)]);
    for (std::size_t pos = 0; pos < count; ++pos) {
      const std::optional<EntryFigures> e = entryAt(run_.stats, kind, pos);
      writeFinished(e ? lines->line(*e, pos) : missingEntryMessage(kind));
    }
  }

  // No entry, position 0 and no sort key, as total macros belong to the whole period. Before the
  // first section, section_ holds only its defaults.
  MacroContext totalsContext(std::string_view line, const MacroDef& m) const {
    return {run_.stats, run_.format, run_.period, line, m.name, nullptr, &section_, 0, SortKey::kNone};
  }

  // The line with its total macros replaced. Their values do not depend on
  // the entry, so a section does this once for its pattern.
  void expandTotals(std::string_view line, MacroLine* out) const {
    out->assign(line);
    out->setEscape(escape_);
    for (const MacroDef* m : totalMacros_)
      out->replace(m->name, [&](std::string_view at) { return valueOf(*m, totalsContext(at, *m)); });
  }

  // Writes a line that is no entry's, its total macros replaced.
  void expandLine(std::string_view line) {
    MacroLine s;
    expandTotals(line, &s);
    writeFinished(s.view());
  }

  // Writes a line whose macros are replaced, aligned when it begins with
  // "%" (right) or "#" (centred).
  void writeFinished(std::string_view text) {
    // The marker is looked for in the expanded text, so one that comes from a macro's value at the
    // start of the line aligns it too.
    if (text.empty() || (text[0] != '%' && text[0] != '#')) return write_(text);
    int16_t width = static_cast<int16_t>(run_.config.screenLength);
    Str255 out(text);
    // The marker itself is dropped. With a width of 80, "%Total" becomes 75 blanks and "Total".
    // The "#" test below sees this result, so "%#" leads to centring only when no blanks were put
    // in front.
    if (!out.empty() && out[0] == '%') out = alignLine(out.view().substr(1), width, AlignMode::kRight);
    if (!out.empty() && out[0] == '#') out = alignLine(out.view().substr(1), width, AlignMode::kCenter);
    write_(out);
  }

  // Index into entryMacros_, whose initializer must keep this order. Links and origins share one
  // macro list; 3 is the empty one.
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
  // A member because the macro contexts hold its address; each section assigns new figures in
  // place.
  SectionFigures section_;
  const std::vector<const MacroDef*> totalMacros_ = macrosOf(kTotals);
  // Each table's entry macros, "@NUMB" first.
  const std::array<std::vector<const MacroDef*>, 4> entryMacros_ = {
      macrosOf(kAreaEntries), macrosOf(kLinkEntries), macrosOf(kDownlinkEntries), {}};
  const LineRendering rendering_;
  MacroLine afterTotals_;                  // emitSection's, kept for its storage
  EscapeKind escape_ = EscapeKind::kNone;  // "#ESCAPE": each template starts without
};

}  // namespace

Str255 alignLine(std::string_view text, int width, AlignMode mode) {
  if (width > static_cast<int>(kMaxLen)) width = static_cast<int>(kMaxLen);
  // Text that already fills the width gets no padding, and a width of zero or less turns alignment
  // off.
  if (width <= 0 || text.size() >= static_cast<std::size_t>(width)) return Str255(text);
  std::size_t pad = static_cast<std::size_t>(width) - text.size();
  switch (mode) {
    case AlignMode::kRight: return Str255(std::string(pad, ' ') + std::string(text));
    case AlignMode::kLeft: return Str255(std::string(text) + std::string(pad, ' '));
    case AlignMode::kCenter: {
      // An odd pad makes the line one longer than the width: 5 characters in a width of 10 give
      // pad 5, side 3 and 11 characters.
      std::size_t side = (pad + 1) / 2;  // one after, one before, until long enough
      return Str255(std::string(side, ' ') + std::string(text) + std::string(side, ' '));
    }
  }
  return Str255(text);
}

void processTemplate(ReportRun& run, const LineSource& next, const LineWriter& write,
                     std::string_view templateName, LineRendering rendering) {
  Engine engine(run, write, rendering);
  // Sections take their pattern lines from the same source: every line read counts.
  std::size_t lineNumber = 0;
  const LineSource counted = [&next, &lineNumber](Str255* line) {
    if (!next(line)) return false;
    ++lineNumber;
    return true;
  };
  Str255 line;
  while (counted(&line)) {
    // Comment lines are skipped but counted. A pattern is read inside emitSection and does not
    // pass this test, so one beginning with ";" is used as a pattern.
    if (!line.empty() && line[0] == ';') continue;
    // Has to come before handleLine, which may read a pattern and move lineNumber on.
    warnOfTemplateLine(run.log, templateName, lineNumber, line.view());
    engine.handleLine(line, counted);
  }
}

// Returns false only when the template cannot be opened; that is logged and no line has been
// written.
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
