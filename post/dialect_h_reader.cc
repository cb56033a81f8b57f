// Dialect H: the area lines of Unix tossers.
//   EchoArea R50.STAT /fido/msgb/r50stat -b Squish -a 2:50/1.5 -d "Statistics"
// The first area line (EchoArea, NetmailArea, LocalArea, BadArea, DupeArea)
// whose second word is the tag is taken; other key words that name an area
// (CarbonCopy, AnnAreaTag ...) make no definition. ECHOAREADEFAULTS gives
// the options an area line leaves out; include lines are followed where
// they stand; a line ending in " \\" goes on in the next one.
#include <string>
#include <vector>

#include "util/text_util.h"
#include "post/area_config.h"
#include "post/area_words.h"

namespace post {

namespace {

// What the options of one line give.
struct AreaOptions {
  Str255 type;
  Str255 address;
  Str255 description;
  bool badType = false;
};

// Options that take a value, and flags, which the reader passes over.
constexpr std::string_view kValueOptions[] = {"-G", "-DUPECHECK", "-DUPEHISTORY", "-$M", "-P", "-LW", "-LR"};
constexpr std::string_view kFlagOptions[] = {
    "-DEBUG",  "-NOLINK", "-CCOFF",      "-NOPAUSE",  "-H",      "-DOSFILE",   "-MANUAL", "-KILLSB",
    "-TINYSB", "-KEEPSB", "-KEEPUNREAD", "-KILLREAD", "-NOPACK", "-MANDATORY", "-SBIGN",  "-SBADD"};

// The key words of lines that define a message area, and those that set the kind.
constexpr std::string_view kAreaKeys[] = {"ECHOAREA", "NETMAILAREA", "LOCALAREA", "BADAREA", "DUPEAREA"};
constexpr std::string_view kKindKeys[] = {"LOCALAREA", "NETMAILAREA", "ECHOAREA"};

// SQUISH, MSG and JAM in any case; anything else gives no type.
Str255 baseTypeWord(std::string_view word, bool* bad) {
  Str255 upper = util::upperCase866(word);
  if (upper.view() == "SQUISH") return "S";
  if (upper.view() == "MSG") return "M";
  if (upper.view() == "JAM") return "J";
  *bad = true;
  return Str255();
}

// The text between the first pair of double quotes of text; an unclosed
// quote runs to the end, no quote at all gives the whole text. *after is
// what follows the closing quote (empty when there is none).
Str255 quotedValue(std::string_view text, std::string_view* after) {
  std::size_t open = text.find('"');
  *after = std::string_view();
  if (open == std::string_view::npos) return text;
  std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return text.substr(open + 1);
  *after = text.substr(close + 1);
  return text.substr(open + 1, close - open - 1);
}

// Reads options until a word that is none of them; a single last word is
// not examined.
AreaOptions readAreaOptions(std::string_view text) {
  AreaOptions opts;
  WordCursor words(text);
  while (words.restHoldsSpace()) {
    Str255 option = util::upperCase866(words.next());
    if (option.view() == "-A") {
      opts.address = words.next();
    } else if (option.view() == "-B") {
      opts.type = baseTypeWord(words.next(), &opts.badType);
    } else if (option.view() == "-D") {
      std::string_view after;
      Str255 rest = words.rest();
      opts.description = quotedValue(rest, &after);
      words.setRest(after);
    } else if (isOneOf(option, kValueOptions)) {
      words.skip(1);
    } else if (!isOneOf(option, kFlagOptions)) {
      break;
    }
  }
  return opts;
}

const Str255& ownOrDefault(const Str255& own, const Str255& fallback) { return own.empty() ? fallback : own; }

class HReader {
 public:
  HReader(platform::FileSystem& fs, AreaDef& def, std::vector<SkippedInclude>* skipped)
      : fs_(fs), def_(def), skipped_(skipped) {}

  // Reads one file (the first or an included one); false when it does not open.
  bool readFile(std::string_view path) {
    std::string full;
    if (fs_.fullPath(path, &full) != 0) full = path;
    open_.push_back(full);
    // A line that ends in a lone "\" goes on in the next line (a comment
    // too); a path that ends in "\" is no continuation.
    Str255 pending;
    bool continued = false;
    int32_t lineNo = 0;
    int32_t firstLine = 0;  // of the line being continued
    int err = forEachLine(fs_, path, [&](const Str255& raw) {
      ++lineNo;
      Str255 line = tabsToSpaces(raw);
      if (continued) {
        util::trimLeft(line);
        line = pending + " " + line;
      } else {
        firstLine = lineNo;
      }
      std::string_view text = trimRightSpaces(line);
      continued = text.size() >= 2 && text.substr(text.size() - 2) == " \\";
      if (continued) {
        pending = text.substr(0, text.size() - 2);
        return LineAction::kNext;
      }
      return takeLine(line, path, firstLine) ? LineAction::kStop : LineAction::kNext;
    });
    if (err == 0 && continued && !found_) takeLine(pending, path, firstLine);
    open_.pop_back();
    return err == 0;
  }

  bool found() const { return found_; }
  bool badType() const { return badType_; }

 private:
  // True when the line is the definition.
  bool takeLine(Str255 line, std::string_view filePath, int32_t lineNo) {
    if (!util::isActiveLine(line)) return false;
    util::trimLeft(line);
    if (line.empty()) return false;
    WordCursor words(line);
    Str255 key = util::upperCase866(words.next());
    if (isOneOf(key, kKindKeys)) def_.defKind = line[0];
    if (key.view() == "ECHOAREADEFAULTS") {
      defaults_ = readAreaOptions(words.rest());
      badType_ = badType_ || defaults_.badType;
      return false;
    }
    if (key.view() == "INCLUDE") return include(trimRightSpaces(words.rest()), filePath);
    if (!isOneOf(key, kAreaKeys)) return false;
    Str255 tag = words.next();
    if (tag.empty() || !sameWord(tag, def_.defTag)) return false;
    def_.defPath = words.next();
    AreaOptions own = readAreaOptions(words.rest());
    badType_ = badType_ || own.badType;
    def_.defType = ownOrDefault(own.type, defaults_.type);
    def_.defAddress = ownOrDefault(own.address, defaults_.address);
    def_.defDescription = ownOrDefault(own.description, defaults_.description);
    def_.defFile = filePath;
    def_.defLine = lineNo;
    found_ = true;
    return true;
  }

  // Follows an include line; true when the definition was found in it.
  bool include(std::string_view target, std::string_view fromPath) {
    Str255 path = isAbsolutePath(target) ? Str255(target) : util::pathDirPart(fromPath) + target;
    std::string full;
    if (fs_.fullPath(path, &full) != 0) full = path.str();
    SkippedInclude::Why why = SkippedInclude::Why::kUnreadable;
    bool follow = true;
    for (const auto& open : open_)
      if (open == full) {
        why = SkippedInclude::Why::kLoop;
        follow = false;
      }
    if (follow && open_.size() > static_cast<std::size_t>(kMaxIncludeDepth)) {
      why = SkippedInclude::Why::kTooDeep;
      follow = false;
    }
    if (follow && readFile(path)) return found_;
    if (skipped_ != nullptr) skipped_->push_back(SkippedInclude{path, why});
    return false;
  }

  platform::FileSystem& fs_;
  AreaDef& def_;
  std::vector<SkippedInclude>* skipped_;
  AreaOptions defaults_;
  std::vector<std::string> open_;  // full paths of the files being read, outermost first
  bool found_ = false;
  bool badType_ = false;
};

}  // namespace

ReaderResult readAreasH(platform::FileSystem& fs, AreaDef& def, std::string_view path,
                        std::vector<SkippedInclude>* skipped) {
  HReader reader(fs, def, skipped);
  if (!reader.readFile(path)) return ReaderResult::kCannotRead;
  return reader.badType() ? ReaderResult::kBadValue : ReaderResult::kRead;
}

}  // namespace post
