// Finds the post's area in the tosser's own area configuration. The setting
// areaDefineCfg names the file and, by its first letter, its dialect:
//   H  lines "EchoArea TAG path -b Squish -a 2:50/1 -d "text"" (Unix tossers;
//      ECHOAREADEFAULTS, include lines followed),
//   S  lines "EchoArea TAG path -$ -p2:50/1" (Squish style),
//   T  an AREAFILE line naming a list of "path TAG type" lines.
// Words are separated by spaces; H and S read a tab as a space. Key words
// and tags are compared without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/str_n.h"

namespace util {
class LogFile;
}

namespace post {

struct PostConfig;
using platform::Str255;

// One area definition as a reader finds it.
struct AreaDef {
  char defKind = 'N';  // N netmail, E echomail, L local (H keeps the case written)
  Str255 defTag;       // the tag searched for
  Str255 defPath;      // base path
  Str255 defType;      // S Squish, M *.MSG, J JAM
  Str255 defAddress;   // address text of the system in that area
  Str255 defDescription;
  // Where the definition was found: the file as the reader opened it, and
  // its line (the first of a continued line), from 1; 0 when none was.
  Str255 defFile;
  int32_t defLine = 0;
  // Dialect T: why the area list did not open, the paths tried each with
  // the system's reason; empty when it was read.
  std::string listFailure;
};

enum class ReaderResult {
  kRead = 0,        // the file was read (found or not)
  kCannotRead = 1,  // the configuration file cannot be read
  kBadValue = 2,    // a value of the definition is not recognised
  kNoAreaList = 3,  // dialect T: the area list file cannot be read
};

// An include line of a dialect H file that was not followed.
struct SkippedInclude {
  enum class Why { kUnreadable, kLoop, kTooDeep };
  Str255 path;
  Why why = Why::kUnreadable;
};

inline constexpr int kMaxIncludeDepth = 16;

// Each reader starts from the definition it is given and fills what the
// matching line says. Dialect H takes the first matching line (one
// of EchoArea, NetmailArea, LocalArea, BadArea, DupeArea), S the first (of
// any key word), T the last.
ReaderResult readAreasH(platform::FileSystem& fs, AreaDef& def, std::string_view path,
                        std::vector<SkippedInclude>* skipped = nullptr);
ReaderResult readAreasS(platform::FileSystem& fs, AreaDef& def, std::string_view path);
ReaderResult readAreasT(platform::FileSystem& fs, AreaDef& def, std::string_view path);

// Looks config.areaTag up in config.areaDefineCfg and fills basePath,
// areaKind, baseType, areaDescription and, when the definition gives an
// address, the parts of msgFromAddr it names. Reader failures are logged;
// the post goes on. Answers false when the dialect letter is none of H, S,
// T (nothing is read then; the per-post fields are still reset).
// found, when given, receives the definition as the reader left it.
bool loadAreaDef(platform::FileSystem& fs, util::LogFile& log, PostConfig& config, AreaDef* found = nullptr);

}  // namespace post
