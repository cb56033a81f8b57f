/*
 * Turns the dialect letter and path of the setting into one reader call, then copies what the
 * reader found into the post's settings. Skipped includes and reader failures end as log lines and
 * do not stop the copy. The answer tells only whether the dialect letter was known, so true does
 * not mean that the area was found.
 */
#include "post/area_config.h"

#include <algorithm>

#include "util/log_file.h"
#include "util/text_util.h"
#include "msgbase/msg_addr.h"
#include "post/post_config.h"

namespace post {

namespace {

void logSkippedIncludes(util::LogFile& log, const std::vector<SkippedInclude>& skipped) {
  for (const auto& s : skipped) {
    switch (s.why) {
      case SkippedInclude::Why::kUnreadable: log.logError(Str255("File ") + s.path + " can't be read"); break;
      case SkippedInclude::Why::kLoop:
        log.logError(Str255("Include of ") + s.path + " not followed: it includes itself");
        break;
      case SkippedInclude::Why::kTooDeep:
        log.logError(Str255("Include of ") + s.path + " not followed: nested too deep");
        break;
    }
  }
}

}  // namespace

bool loadAreaDef(platform::FileSystem& fs, util::LogFile& log, PostConfig& config, AreaDef* found) {
  config.basePath.clear();
  AreaDef def;
  def.defTag = config.areaTag;
  const Str255& cfg = config.areaDefineCfg;
  // The path follows the dialect letter at once; blanks written between
  // the two ("H /etc/fido/config") are passed over.
  std::string_view path = cfg.view().substr(cfg.empty() ? 0 : 1);
  // When nothing but blanks is left, find_first_not_of gives npos; min cuts that to the length,
  // and the path becomes empty.
  path.remove_prefix(std::min(path.find_first_not_of(" \t"), path.size()));
  // The zero character matches no case below, so an empty setting ends as an unknown dialect.
  char dialect = cfg.empty() ? '\0' : util::upperChar866(cfg[0]);

  bool known = true;
  ReaderResult result = ReaderResult::kRead;
  std::vector<SkippedInclude> skipped;
  switch (dialect) {
    case 'H': result = readAreasH(fs, def, path, &skipped); break;
    case 'S': result = readAreasS(fs, def, path); break;
    case 'T': result = readAreasT(fs, def, path); break;
    default: known = false; break;
  }
  logSkippedIncludes(log, skipped);
  switch (result) {
    case ReaderResult::kRead: break;
    case ReaderResult::kCannotRead: log.logError(Str255("File ") + path + " can't be read"); break;
    case ReaderResult::kBadValue: log.logError(Str255("Internal error while reading ") + path); break;
    case ReaderResult::kNoAreaList:
      log.logError(Str255("Error reading your area-define file, wich setted in ") + path);
      log.logError("   area list " + def.listFailure);
      break;
  }

  // Copied after a failure too: a bad base type still leaves its path, and an unknown letter gives
  // AreaDef's defaults, kind N and empty texts.
  config.basePath = def.defPath;
  config.areaKind = def.defKind;
  config.baseType = def.defType;
  config.areaDescription = def.defDescription;
  if (!def.defAddress.empty()) msgbase::parseAddr(def.defAddress, &config.msgFromAddr);
  if (found != nullptr) *found = def;
  return known;
}

}  // namespace post
