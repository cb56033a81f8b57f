// Dialect S: Squish-style area lines.
//   EchoArea R50.STAT /fido/sq/r50 -$ -p2:50/1
// The base is *.MSG unless the word -$ makes it Squish; -p gives the
// system's address in that area. A line beginning with ";" is a comment.
#include "util/text_util.h"
#include "post/area_config.h"
#include "post/area_words.h"

namespace post {

namespace {
constexpr std::string_view kKindKeys[] = {"LOCALAREA", "NETAREA", "ECHOAREA"};
}  // namespace

ReaderResult readAreasS(platform::FileSystem& fs, AreaDef& def, std::string_view path) {
  int32_t lineNo = 0;
  int err = forEachLine(fs, path, [&](const Str255& raw) {
    ++lineNo;
    Str255 line = tabsToSpaces(raw);
    util::trimLeft(line);
    if (!line.empty() && line[0] == ';') return LineAction::kNext;
    WordCursor words(line);
    Str255 key = util::upperCase866(words.next());
    if (isOneOf(key, kKindKeys)) def.defKind = key[0];
    Str255 tag = words.next();
    if (tag.empty() || !sameWord(tag, def.defTag)) return LineAction::kNext;
    def.defPath = words.next();
    def.defType = "M";
    def.defFile = path;
    def.defLine = lineNo;
    for (Str255 word = words.next(); !word.empty(); word = words.next()) {
      if (word.view() == "-$") {
        def.defType = "S";
      } else if (word.size() >= 2 && word[0] == '-' && (word[1] == 'p' || word[1] == 'P')) {
        def.defAddress = word.view().substr(2);
      }
    }
    return LineAction::kStop;
  });
  return err == 0 ? ReaderResult::kRead : ReaderResult::kCannotRead;
}

}  // namespace post
