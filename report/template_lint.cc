/*
 * Decides whether a template line beginning with "#" is a mistyped directive and, if so, words the
 * warning and logs it. A line passes from the upper-cased first word through exact matches against
 * the format names, #ESCAPE and the section names, and only a word that matches none is compared
 * for nearness. The two name tables serve both these checks and the public spans.
 */
#include "report/template_lint.h"

#include <array>
#include <vector>

#include "util/near_name.h"
#include "util/text_util.h"

namespace report {

namespace {

constexpr std::array<std::string_view, 6> kFormatNames = {"#DOTSTYLE", "#PERCDOTS",   "#REALDOTS",
                                                          "#KBSIZE",   "#ORDERSTYLE", "#USECHAR"};
constexpr std::array<std::string_view, 8> kSectionNames = {
    "#AREASIZE",         "#AREAFILE",         "#LINKSIZE",    "#LINKFILE",
    "#ORIGINALLINKSIZE", "#ORIGINALLINKFILE", "#EXPLINKSIZE", "#EXPLINKFILE",
};

template <std::size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& names) {
  for (std::string_view name : names)
    if (name == word) return true;
  return false;
}

}  // namespace

// The span views a constant array with static storage, so callers may keep it.
std::span<const std::string_view> formatDirectiveNames() { return kFormatNames; }
std::span<const std::string_view> sectionDirectiveNames() { return kSectionNames; }

std::optional<std::string> templateLineWarning(std::string_view line) {
  if (line.empty() || line[0] != '#') return std::nullopt;
  // Matching ignores case through this copy; word and kind are views into it, so it must outlive
  // them.
  const platform::Str255 upper = util::upperCase866(line);
  const std::string_view word = util::firstWordView(upper.view());
  if (isOneOf(word, kFormatNames)) return std::nullopt;
  if (word == "#ESCAPE") {
    const std::string_view kind = util::dropFirstWordView(upper.view());
    if (kind == "HTML" || kind == "JSON" || kind == "NONE") return std::nullopt;
    return "#ESCAPE takes HTML, JSON or NONE; this one stays a text line";
  }
  if (isOneOf(word, kSectionNames)) {
    // Equality with the whole line means nothing follows the name: "#AREASIZE " is one character
    // longer than its word and gets the warning.
    if (upper.view() == word) return std::nullopt;
    return std::string(word) + " with text after it is no section and stays a text line";
  }
  std::vector<std::string_view> names(kFormatNames.begin(), kFormatNames.end());
  names.insert(names.end(), kSectionNames.begin(), kSectionNames.end());
  const std::optional<util::NearName> near = util::nearestName(word, names);
  if (!near) return std::nullopt;
  // Quotes the word from line, not upper, so the message shows the case as typed.
  return std::string(util::firstWordView(line)) + " is no directive and stays a text line; did you mean " +
         std::string(near->name);
}

void warnOfTemplateLine(util::LogFile& log, std::string_view templateName, std::size_t lineNumber,
                        std::string_view line) {
  if (std::optional<std::string> warning = templateLineWarning(line)) {
    log.logWarning(std::string(templateName) + ", line " + std::to_string(lineNumber) + ": " + *warning);
  }
}

}  // namespace report
