#include "report/pattern_plan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

namespace {

constexpr std::size_t kMaxLen = Str255::kMaxLen;
constexpr std::size_t npos = std::string::npos;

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
        copyShort(to + fitField(s.field, u.size).before, u.value, u.size);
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
    Field field;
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
        std::string_view field = p.substr(s.end + 1, close - s.end - 1);
        if (field.find('@') != npos) return false;
        s.field = readField(field);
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

  // The width parameter of the macro's first occurrence (the one macroWidth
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
    used_.push_back({m, macroWidth(pattern_, m->name), mayHoldMarks(m->chars, format_), {}, 0});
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

// The lines by the pattern's plan where it serves, macro by macro where it
// does not (a pattern it cannot take, values that break it).
class PlannedLines final : public EntryLines {
 public:
  PlannedLines(const MacroContext& base, const MacroLine& pattern, std::span<const MacroDef* const> macros)
      : plan_(pattern.view(), macros, base.format), context_(base), byMacro_(base, pattern, macros) {
    context_.line = pattern.view();
  }
  std::string_view line(const EntryFigures& entry, std::size_t index) override;

 private:
  PatternPlan plan_;
  MacroContext context_;
  MacroByMacroLines byMacro_;
};

std::string_view PlannedLines::line(const EntryFigures& entry, std::size_t index) {
  if (plan_.usable()) {
    context_.entry = &entry;
    context_.index = index;
    auto valueOf = [this](const MacroDef& m, int width, ValueText& value) {
      context_.name = m.name;
      context_.width = width;
      return m.write(context_, value);
    };
    if (std::optional<std::string_view> line = plan_.render(valueOf)) return *line;
  }
  return byMacro_.line(entry, index);
}

}  // namespace

std::unique_ptr<EntryLines> plannedLines(const MacroContext& base, const MacroLine& pattern,
                                         std::span<const MacroDef* const> macros) {
  return std::make_unique<PlannedLines>(base, pattern, macros);
}

}  // namespace report
