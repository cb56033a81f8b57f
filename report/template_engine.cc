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
#include "report/messages.h"

namespace report {

namespace {

constexpr std::size_t kMaxLen = Str255::kMaxLen;
constexpr std::size_t npos = std::string::npos;

// c, upper-cased, equals n (an upper-case character of a macro name).
inline bool sameUpper(char c, char n) {
  if (static_cast<unsigned char>(n) < 0x80) return c == n || (n >= 'A' && n <= 'Z' && c == n + 0x20);
  return util::upperChar866(c) == n;
}

// Position of the first occurrence of name (upper case, beginning with "@")
// at or after from, letters compared without regard to case.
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

void cut(std::string& s) {
  if (s.size() > kMaxLen) s.resize(kMaxLen);
}

// "@Space" becomes a space and "\n" the bytes LF CR.
void replaceSpecials(std::string& s) {
  for (std::size_t at = findMacro(s, "@SPACE", 0); at != npos; at = findMacro(s, "@SPACE", at + 1))
    s.replace(at, 6, " ");
  for (std::size_t at = s.find("\\n"); at != npos; at = s.find("\\n", at + 2)) s.replace(at, 2, "\x0A\x0D");
  cut(s);
}

// The spaces a field "width[,align]" puts before and after a value of the
// given length.
struct FieldFit {
  std::size_t before = 0;
  std::size_t after = 0;
};

std::string_view firstWordOf(std::string_view s) {
  std::size_t start = s.find_first_not_of(' ');
  if (start == npos) return {};
  s.remove_prefix(start);
  return s.substr(0, s.find(' '));
}

FieldFit fieldFitOf(std::size_t length, std::string_view spec) {
  std::size_t comma = spec.find(',');
  std::string_view widthText = comma == npos ? spec : firstWordOf(spec.substr(0, comma));
  char align = 'R';
  if (comma != npos) {
    std::string_view alignText = firstWordOf(spec.substr(comma + 1));
    if (!alignText.empty()) align = util::upperChar866(alignText[0]);
  }
  std::size_t width = static_cast<uint8_t>(util::numberOrZero(widthText));
  if (length >= width) return {};
  std::size_t pad = width - length;
  if (align == 'L') return {0, pad};
  if (align == 'C') return {pad / 2, pad - pad / 2};
  return {pad, 0};
}

// A line under expansion. It remembers, until it changes, which letters
// follow its "@" characters and whether it holds "@Space" or "\n", so the
// many macros that do not occur in a line cost a bit test each.
class MacroLine {
 public:
  explicit MacroLine(std::string_view text) { assign(text); }

  // Starts over with another line; the storage stays for it.
  void assign(std::string_view text) {
    s_.assign(text);
    cut(s_);
    stale_ = true;
  }
  // Starts over with a copy of another line and what it knows of itself.
  void assign(const MacroLine& other) {
    other.refresh();
    s_.assign(other.s_);
    stale_ = false;
    hasSpecials_ = other.hasSpecials_;
    pairs_ = other.pairs_;
    count_ = other.count_;
    std::copy_n(other.marks_.begin(), count_, marks_.begin());
  }

  std::string& text() { return s_; }

  // replaceMacro with the value made only when the macro occurs. valueFor
  // gets the line as it stood when the call began (widths are read there).
  template <typename ValueFor>
  void replace(std::string_view name, ValueFor&& valueFor) {
    refresh();
    std::string before;
    bool hadSpecials = hasSpecials_;
    if (hadSpecials) {
      before = s_;
      replaceSpecials(s_);
      stale_ = true;
      refresh();
    }
    std::size_t at = first(name);
    if (at == npos) return;
    Str255 value = valueFor(hadSpecials ? std::string_view(before) : std::string_view(s_));
    while (at != npos) {
      // The name and its field "(spec)" make way for the value, fitted.
      std::size_t end = at + name.size();
      FieldFit fit;
      if (end < s_.size() && s_[end] == '(') {
        std::size_t close = s_.find(')', end);
        if (close != npos) {
          fit = fieldFitOf(value.size(), std::string_view(s_).substr(end + 1, close - end - 1));
          end = close + 1;
        }
      }
      std::size_t inserted = fit.before + value.size() + fit.after;
      s_.replace(at, end - at, inserted, ' ');
      std::copy(value.view().begin(), value.view().end(), s_.begin() + static_cast<std::ptrdiff_t>(at + fit.before));
      cut(s_);
      moved(at, end, inserted, fit.before, value.size());
      at = next(name, std::min(at + inserted, s_.size()));
    }
  }

 private:
  // A bit for the two characters after an "@", Latin letters folded to
  // capitals: a name whose bit is not set does not occur in the line.
  static char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }
  static uint64_t pairBit(char c1, char c2) {
    return uint64_t{1} << ((static_cast<unsigned char>(fold(c1)) * 31u + static_cast<unsigned char>(fold(c2))) & 63u);
  }
  bool matchesAt(std::size_t at, std::string_view name) const {
    if (s_.size() - at < name.size()) return false;
    for (std::size_t i = 1; i < name.size(); ++i)
      if (!sameUpper(s_[at + i], name[i])) return false;
    return true;
  }
  static bool byMarks(std::string_view name) {
    return name.size() >= 3 && name[0] == '@' && static_cast<unsigned char>(name[1]) < 0x80 &&
           static_cast<unsigned char>(name[2]) < 0x80;
  }
  // The first occurrence of name, from the "@" positions of the line.
  std::size_t first(std::string_view name) const {
    if (!byMarks(name)) return findMacro(s_, name, 0);
    if ((pairs_ & pairBit(name[1], name[2])) == 0) return npos;
    return next(name, 0);
  }
  // The first occurrence of name at or after from.
  std::size_t next(std::string_view name, std::size_t from) const {
    if (!byMarks(name)) return findMacro(s_, name, from);
    for (std::size_t i = 0; i < count_; ++i)
      if (marks_[i] >= from && matchesAt(marks_[i], name)) return marks_[i];
    return npos;
  }
  void refresh() const {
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
  void moved(std::size_t at, std::size_t end, std::size_t inserted, std::size_t valueAt, std::size_t valueSize) {
    std::size_t n = s_.size();
    std::size_t i = 0;
    while (i < count_ && marks_[i] < at) ++i;
    std::array<uint8_t, kMaxLen> old;  // the marks from at on
    std::size_t oldCount = count_;
    std::copy(marks_.begin() + static_cast<std::ptrdiff_t>(i), marks_.begin() + static_cast<std::ptrdiff_t>(count_),
              old.begin() + static_cast<std::ptrdiff_t>(i));
    count_ = i;
    std::size_t from = std::min(at + valueAt, n), to = std::min(at + valueAt + valueSize, n);
    for (const char* hit; from < to && (hit = static_cast<const char*>(std::memchr(s_.data() + from, '@', to - from)));
         from = static_cast<std::size_t>(hit - s_.data()) + 1)
      marks_[count_++] = static_cast<uint8_t>(hit - s_.data());
    for (; i < oldCount; ++i) {
      if (old[i] < end) continue;  // the name and its field
      std::size_t p = old[i] + at + inserted - end;
      if (p < n) marks_[count_++] = static_cast<uint8_t>(p);
    }
    // Without "\\n" before, one can only stand where the text changed.
    std::size_t lo = at == 0 ? 0 : at - 1;
    bool newline = hasSpecials_ ? s_.find("\\n") != npos
                                : lo < n && std::string_view(s_).substr(lo, at + inserted + 1 - lo).find("\\n") != npos;
    summarize(newline);
  }
  // The pair bits and the specials, from the "@" positions and whether the
  // line holds "\\n".
  void summarize(bool newline) const {
    pairs_ = 0;
    hasSpecials_ = newline;
    for (std::size_t i = 0; i < count_; ++i) {
      std::size_t at = marks_[i];
      if (at + 2 < s_.size()) pairs_ |= pairBit(s_[at + 1], s_[at + 2]);
      if (!hasSpecials_ && matchesAt(at, "@SPACE")) hasSpecials_ = true;
    }
  }
  std::string s_;
  // What the line knows of itself, made again when stale_.
  mutable bool stale_ = true;
  mutable bool hasSpecials_ = false;
  mutable uint64_t pairs_ = 0;
  mutable std::array<uint8_t, kMaxLen> marks_;  // where the line's "@" stand (count_ of them)
  mutable std::size_t count_ = 0;
};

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

// --- Macro tables -----------------------------------------------------------

enum class Macro {
  kInsGraph, kOutsGraph, kInfGraph, kOutfGraph,
  kRevInsGraph, kRevOutsGraph, kRevInfGraph, kRevOutfGraph,
  kExtIn1, kExtIn2, kExtInS, kExtOut1, kExtOut2, kExtOutS,
  kRevExtIn1, kRevExtIn2, kRevExtInS, kRevExtOut1, kRevExtOut2, kRevExtOutS,
  kFileTotalOut, kSizeTotalOut, kFileTotalIn, kSizeTotalIn, kTotalSize, kTotalFiles,
  kBeginDate, kEndDate, kId, kVer,
  kArea, kLink, kExpLink, kSizeIn, kSizeOut, kSizeTotal, kFileIn, kFileOut, kFileTotal,
  kExpSize, kExpFile, kExtGraph1, kExtGraph2, kExtGraphS, kDblGraph1, kDblGraph2, kDblGraphS,
  kGraph, kPerc,
};

struct MacroName {
  Macro id;
  std::string_view name;
};

// Replaced in every line, in this order.
constexpr MacroName kTotalMacros[] = {
    {Macro::kInsGraph, "@INSGRAPH"},         {Macro::kOutsGraph, "@OUTSGRAPH"},
    {Macro::kInfGraph, "@INFGRAPH"},         {Macro::kOutfGraph, "@OUTFGRAPH"},
    {Macro::kRevInsGraph, "@REVINSGRAPH"},   {Macro::kRevOutsGraph, "@REVOUTSGRAPH"},
    {Macro::kRevInfGraph, "@REVINFGRAPH"},   {Macro::kRevOutfGraph, "@REVOUTFGRAPH"},
    {Macro::kExtIn1, "@EXTINGRAPH1"},        {Macro::kExtIn2, "@EXTINGRAPH2"},
    {Macro::kExtInS, "@EXTINGRAPHS"},        {Macro::kExtOut1, "@EXTOUTGRAPH1"},
    {Macro::kExtOut2, "@EXTOUTGRAPH2"},      {Macro::kExtOutS, "@EXTOUTGRAPHS"},
    {Macro::kRevExtIn1, "@REVEXTINGRAPH1"},  {Macro::kRevExtIn2, "@REVEXTINGRAPH2"},
    {Macro::kRevExtInS, "@REVEXTINGRAPHS"},  {Macro::kRevExtOut1, "@REVEXTOUTGRAPH1"},
    {Macro::kRevExtOut2, "@REVEXTOUTGRAPH2"}, {Macro::kRevExtOutS, "@REVEXTOUTGRAPHS"},
    {Macro::kFileTotalOut, "@FILETOTALOUT"}, {Macro::kSizeTotalOut, "@SIZETOTALOUT"},
    {Macro::kFileTotalIn, "@FILETOTALIN"},   {Macro::kSizeTotalIn, "@SIZETOTALIN"},
    {Macro::kTotalSize, "@TOTALSIZE"},       {Macro::kTotalFiles, "@TOTALFILES"},
    {Macro::kBeginDate, "@BEGINDATE"},       {Macro::kEndDate, "@ENDDATE"},
    {Macro::kId, "@ID"},                     {Macro::kVer, "@VER"},
};

constexpr MacroName kAreaMacros[] = {
    {Macro::kArea, "@AREA"},           {Macro::kSizeIn, "@SIZEIN"},
    {Macro::kSizeOut, "@SIZEOUT"},     {Macro::kSizeTotal, "@SIZETOTAL"},
    {Macro::kFileIn, "@FILEIN"},       {Macro::kFileOut, "@FILEOUT"},
    {Macro::kFileTotal, "@FILETOTAL"}, {Macro::kExtGraph1, "@EXTGRAPH1"},
    {Macro::kExtGraph2, "@EXTGRAPH2"}, {Macro::kExtGraphS, "@EXTGRAPHS"},
    {Macro::kDblGraph1, "@DBLGRAPH1"}, {Macro::kDblGraph2, "@DBLGRAPH2"},
    {Macro::kDblGraphS, "@DBLGRAPHS"}, {Macro::kGraph, "@GRAPH"},
    {Macro::kPerc, "@PERC"},
};

constexpr MacroName kLinkMacros[] = {
    {Macro::kLink, "@LINK"},           {Macro::kSizeIn, "@SIZEIN"},
    {Macro::kSizeOut, "@SIZEOUT"},     {Macro::kSizeTotal, "@SIZETOTAL"},
    {Macro::kFileIn, "@FILEIN"},       {Macro::kFileOut, "@FILEOUT"},
    {Macro::kFileTotal, "@FILETOTAL"}, {Macro::kGraph, "@GRAPH"},
    {Macro::kPerc, "@PERC"},           {Macro::kExtGraph1, "@EXTGRAPH1"},
    {Macro::kExtGraph2, "@EXTGRAPH2"}, {Macro::kExtGraphS, "@EXTGRAPHS"},
    {Macro::kDblGraph1, "@DBLGRAPH1"}, {Macro::kDblGraph2, "@DBLGRAPH2"},
    {Macro::kDblGraphS, "@DBLGRAPHS"},
};

constexpr MacroName kDownlinkMacros[] = {
    {Macro::kExpLink, "@EXPLINK"},     {Macro::kExpSize, "@EXPSIZE"},
    {Macro::kExpFile, "@EXPFILE"},     {Macro::kExtGraph1, "@EXTGRAPH1"},
    {Macro::kExtGraph2, "@EXTGRAPH2"}, {Macro::kExtGraphS, "@EXTGRAPHS"},
    {Macro::kDblGraph1, "@DBLGRAPH1"}, {Macro::kDblGraph2, "@DBLGRAPH2"},
    {Macro::kDblGraphS, "@DBLGRAPHS"}, {Macro::kGraph, "@GRAPH"},
    {Macro::kPerc, "@PERC"},
};

std::span<const MacroName> entryMacros(TableKind kind) {
  switch (kind) {
    case TableKind::kAreas: return kAreaMacros;
    case TableKind::kLinks:
    case TableKind::kOrigins: return kLinkMacros;
    case TableKind::kDownlinks: return kDownlinkMacros;
    case TableKind::kNone: break;
  }
  return {};
}

std::string_view missingEntryMessage(TableKind kind) {
  switch (kind) {
    case TableKind::kAreas:
      return "Internal error while parsing area macro string, may be no enough memory";
    case TableKind::kLinks:
      return "Internal error while parsing links macro string, may be no enough memory";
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
EntryFigures figuresOf(const DownlinkStat& e) {
  return {{}, e.addr, 0, 0, 0, 0, e.size(), e.files()};
}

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

// What every line of one section measures against, made once per section.
struct SectionFigures {
  EntryFigures top;                 // the entry at position 1
  int64_t maxFiles = 0;             // largest file count of the table
  std::vector<int64_t> sortedFiles;  // all file counts, non-increasing
};

SectionFigures sectionFiguresOf(const PeriodStats& stats, TableKind kind) {
  SectionFigures s;
  std::size_t count = tableCount(stats, kind);
  s.sortedFiles.reserve(count);
  for (std::size_t i = 0; i < count; ++i) s.sortedFiles.push_back(entryAt(stats, kind, i)->files);
  if (count > 0) s.top = *entryAt(stats, kind, 0);
  std::sort(s.sortedFiles.begin(), s.sortedFiles.end(), std::greater<>());
  if (count > 0) s.maxFiles = s.sortedFiles.front();
  return s;
}

MergeMode mergeModeOf(Macro id) {
  switch (id) {
    case Macro::kExtIn1: case Macro::kExtOut1: case Macro::kRevExtIn1: case Macro::kRevExtOut1:
    case Macro::kExtGraph1: case Macro::kDblGraph1:
      return MergeMode::kFirst;
    case Macro::kExtIn2: case Macro::kExtOut2: case Macro::kRevExtIn2: case Macro::kRevExtOut2:
    case Macro::kExtGraph2: case Macro::kDblGraph2:
      return MergeMode::kSecond;
    default:
      return MergeMode::kLonger;
  }
}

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
    section_ = sectionFiguresOf(run_.stats, kind);
    MacroLine afterTotals(expandTotals(pattern));  // its "@" positions found once for all entries
    for (std::size_t pos = 1; pos <= count; ++pos) finishLine(pos, afterTotals, kind, key);
  }

  // The line with its total macros replaced. Their values do not depend on
  // the entry, so a section does this once for its pattern.
  std::string expandTotals(std::string_view line) {
    MacroLine s(line);
    for (const MacroName& m : kTotalMacros)
      s.replace(m.name, [&](std::string_view at) { return totalValue(m, at); });
    return s.text();
  }

  // Writes the line with every macro replaced.
  void expandLine(std::size_t position, std::string_view line, TableKind kind, SortKey key) {
    finishLine(position, MacroLine(expandTotals(line)), kind, key);
  }

  // Steps after the total macros: "@NUMB" and the entry macros of the
  // position (0: none), then the whole-line alignment; writes the line.
  void finishLine(std::size_t position, const MacroLine& afterTotals, TableKind kind, SortKey key) {
    MacroLine& s = entryLine_;
    s.assign(afterTotals);
    if (position != 0) {
      s.replace("@NUMB", [&](std::string_view) { return util::numberText(static_cast<int64_t>(position)); });
      std::optional<EntryFigures> e = entryAt(run_.stats, kind, position - 1);
      if (!e) {
        s.text() = missingEntryMessage(kind);
      } else {
        for (const MacroName& m : entryMacros(kind))
          s.replace(m.name, [&](std::string_view at) { return entryValue(m, at, *e, position - 1, key); });
      }
    }
    std::string_view text = std::string_view(s.text()).substr(0, kMaxLen);
    if (text.empty() || (text[0] != '%' && text[0] != '#')) return write_(text);
    int16_t width = static_cast<int16_t>(run_.config.screenLength);
    Str255 out(text);
    if (!out.empty() && out[0] == '%') out = alignLine(out.view().substr(1), width, AlignMode::kRight);
    if (!out.empty() && out[0] == '#') out = alignLine(out.view().substr(1), width, AlignMode::kCenter);
    write_(out);
  }

  Str255 bar(std::string_view line, std::string_view name, int64_t value, int64_t maximum, bool reversed) {
    const auto& c = run_.format.useChars;
    Str255 b = drawBar(c[0], c[1], widthOf(line, name), value, maximum);
    return reversed ? util::reverseText(b) : b;
  }

  Str255 doubleBar(std::string_view line, const MacroName& m, int64_t v1, int64_t max1, int64_t v2,
                   int64_t max2, bool reversed) {
    Str255 b = drawDoubleBar(run_.format, mergeModeOf(m.id), widthOf(line, m.name), v1, max1, v2, max2);
    return reversed ? util::reverseText(b) : b;
  }

  Str255 totalValue(const MacroName& m, std::string_view line) {
    const PeriodTotals& t = run_.stats.totals;
    const ReportFormat& f = run_.format;
    switch (m.id) {
      case Macro::kInsGraph: return bar(line, m.name, t.sizeIn, t.totalSize, false);
      case Macro::kOutsGraph: return bar(line, m.name, t.sizeOut, t.totalSize, false);
      case Macro::kInfGraph: return bar(line, m.name, t.filesIn, t.totalFiles, false);
      case Macro::kOutfGraph: return bar(line, m.name, t.filesOut, t.totalFiles, false);
      case Macro::kRevInsGraph: return bar(line, m.name, t.sizeIn, t.totalSize, true);
      case Macro::kRevOutsGraph: return bar(line, m.name, t.sizeOut, t.totalSize, true);
      case Macro::kRevInfGraph: return bar(line, m.name, t.filesIn, t.totalFiles, true);
      case Macro::kRevOutfGraph: return bar(line, m.name, t.filesOut, t.totalFiles, true);
      case Macro::kExtIn1: case Macro::kExtIn2: case Macro::kExtInS:
        return doubleBar(line, m, t.sizeIn, t.totalSize, t.filesIn, t.totalFiles, false);
      case Macro::kExtOut1: case Macro::kExtOut2: case Macro::kExtOutS:
        return doubleBar(line, m, t.sizeOut, t.totalSize, t.filesOut, t.totalFiles, false);
      case Macro::kRevExtIn1: case Macro::kRevExtIn2: case Macro::kRevExtInS:
        return doubleBar(line, m, t.sizeIn, t.totalSize, t.filesIn, t.totalFiles, true);
      case Macro::kRevExtOut1: case Macro::kRevExtOut2: case Macro::kRevExtOutS:
        return doubleBar(line, m, t.sizeOut, t.totalSize, t.filesOut, t.totalFiles, true);
      case Macro::kFileTotalOut: return util::numberText(t.filesOut);
      case Macro::kSizeTotalOut: return formatSize(t.sizeOut, f);
      case Macro::kFileTotalIn: return util::numberText(t.filesIn);
      case Macro::kSizeTotalIn: return formatSize(t.sizeIn, f);
      case Macro::kTotalSize: return formatSize(t.totalSize, f);
      case Macro::kTotalFiles: return util::numberText(t.totalFiles);
      case Macro::kBeginDate: return util::formatDate(run_.period.start);
      case Macro::kEndDate: return util::formatDate(run_.period.end);
      case Macro::kId: return Str255(util::kProductName);
      case Macro::kVer: return Str255(util::kProductName) + " " + kCreditLine;
      default: return {};
    }
  }

  Str255 entryValue(const MacroName& m, std::string_view line, const EntryFigures& e, std::size_t index,
                    SortKey key) {
    const ReportFormat& f = run_.format;
    const SectionFigures& s = section_;
    bool byFiles = key == SortKey::kFiles;
    switch (m.id) {
      case Macro::kArea: return areaName(e.name, widthOf(line, m.name));
      case Macro::kLink: return util::addressText(e.addr);
      case Macro::kExpLink:
        return e.addr == platform::kZeroAddress ? Str255("Unknown") : util::addressText(e.addr);
      case Macro::kSizeIn: return formatSize(e.sizeIn, f);
      case Macro::kSizeOut: return formatSize(e.sizeOut, f);
      case Macro::kSizeTotal: case Macro::kExpSize: return formatSize(e.size, f);
      case Macro::kFileIn: return util::numberText(e.filesIn);
      case Macro::kFileOut: return util::numberText(e.filesOut);
      case Macro::kFileTotal: case Macro::kExpFile: return util::numberText(e.files);
      case Macro::kExtGraph1: case Macro::kExtGraph2: case Macro::kExtGraphS:
        return doubleBar(line, m, e.size, s.top.size, s.sortedFiles[index], s.sortedFiles.front(), false);
      case Macro::kDblGraph1: case Macro::kDblGraph2: case Macro::kDblGraphS:
        return doubleBar(line, m, e.size, s.top.size, e.files, s.maxFiles, false);
      case Macro::kGraph:
        return byFiles ? bar(line, m.name, e.files, s.top.files, false)
                       : bar(line, m.name, e.size, s.top.size, false);
      case Macro::kPerc:
        return percentText(byFiles ? percentOf(e.files, run_.stats.totals.totalFiles)
                                   : percentOf(e.size, run_.stats.totals.totalSize),
                           f);
      default: return {};
    }
  }

  // A name shorter than the width goes in whole; a longer one is cut to
  // width - 1 characters and ">" (a negative width leaves ">" alone).
  // Without a width (0) the name goes in whole.
  static Str255 areaName(std::string_view name, int width) {
    if (width == 0) return Str255(name);
    if (width > 0 && name.size() < static_cast<std::size_t>(width)) return Str255(name);
    return Str255(name.substr(0, static_cast<std::size_t>(std::max(width - 1, 0)))) + ">";
  }

  ReportRun& run_;
  const LineWriter& write_;
  SectionFigures section_;
  MacroLine entryLine_{""};  // finishLine's, kept for its storage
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
    replaceSpecials(s.text());
  } else {
    s.replace(name, [&](std::string_view) { return Str255(value); });
  }
  line = Str255(s.text());
}

void processTemplate(ReportRun& run, const LineSource& next, const LineWriter& write) {
  Engine engine(run, write);
  Str255 line;
  while (next(&line)) {
    if (!line.empty() && line[0] == ';') continue;
    engine.handleLine(line, next);
  }
}

bool runTemplate(ReportRun& run, std::string_view templateFile, const LineWriter& write) {
  std::unique_ptr<platform::File> file;
  if (util::openTextFile(run.platform.fs, templateFile, &file) != 0) {
    run.log.logFailure(std::string(msg::kCannotReadTemplate) + std::string(templateFile));
    return false;
  }
  util::TextFileReader reader(*file, templateFile, run.log);
  processTemplate(run, [&](Str255* line) { return reader.nextText(line); }, write);
  platform::requireIo(file->close(), "close " + std::string(templateFile));
  return true;
}

}  // namespace report
