// Dialect T: the configuration names an area list with an AREAFILE line;
// the list holds lines "path TAG type" (type J or M), all of them echomail.
// Lines whose first word is @LINE are passed over; the last matching line
// wins. A relative path is taken from the area list's own directory. An
// AREAFILE path that is relative and not there as given (from the working
// directory) is taken from the directory of the configuration that names
// it, as dialect H takes its includes.
#include <cerrno>
#include <string>

#include "util/text_util.h"
#include "post/area_config.h"
#include "post/area_words.h"

namespace post {

ReaderResult readAreasT(platform::FileSystem& fs, AreaDef& def, std::string_view path) {
  Str255 areaList;
  bool haveAreaList = false;
  int err = forEachLine(fs, path, [&](const Str255& line) {
    WordCursor words(line);
    if (sameWord(words.next(), "AREAFILE")) {
      areaList = trimRightSpaces(words.rest());
      haveAreaList = true;
    }
    return LineAction::kNext;
  });
  if (err != 0 || !haveAreaList) return ReaderResult::kCannotRead;

  std::string tried;  // the paths tried so far, each with its reason
  platform::FileInfo info;
  if (!isAbsolutePath(areaList) && (fs.stat(areaList, &info) != 0 || !info.exists)) {
    const Str255 besideConfig = util::pathDirPart(path) + areaList;
    if (besideConfig.view() != areaList.view()) {
      tried = areaList.str() + " (" + platform::systemErrorText(ENOENT) + "), ";
      areaList = besideConfig;
    }
  }

  def.defKind = 'E';
  def.defDescription.clear();
  Str255 listDir = util::pathDirPart(areaList);
  ReaderResult result = ReaderResult::kRead;
  int32_t lineNo = 0;
  err = forEachLine(fs, areaList, [&](const Str255& line) {
    ++lineNo;
    WordCursor words(line);
    Str255 basePath = words.next();
    if (sameWord(basePath, "@LINE")) return LineAction::kNext;
    Str255 tag = words.next();
    if (tag.empty() || !sameWord(tag, def.defTag)) return LineAction::kNext;
    def.defPath = isAbsolutePath(basePath) ? basePath : listDir + basePath;
    def.defFile = areaList;
    def.defLine = lineNo;
    Str255 type = words.next();
    def.defType = type.view().substr(0, 1);
    char letter = def.defType.empty() ? '\0' : util::upperChar866(def.defType[0]);
    if (letter != 'J' && letter != 'M') result = ReaderResult::kBadValue;
    return LineAction::kNext;
  });
  if (err != 0) {
    def.listFailure = tried + areaList.str() + " (" + platform::systemErrorText(err) + ")";
    return ReaderResult::kNoAreaList;
  }
  return result;
}

}  // namespace post
