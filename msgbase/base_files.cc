#include "msgbase/base_files.h"

#include <algorithm>
#include <cerrno>

#include "msgbase/msg_util.h"
#include "platform/dir_search.h"
#include "platform/file_system.h"

namespace msgbase {

namespace {

// Regular files, read-only and hidden ones included (a stem of "." alone
// names hidden files).
constexpr uint32_t kBaseFiles = platform::kAttrArchive | platform::kAttrReadOnly | platform::kAttrHidden;

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(static_cast<uint8_t>(x)) == lowerAscii(static_cast<uint8_t>(y));
         });
}

}  // namespace

std::string existingBaseFile(platform::FileSystem& fs, std::string_view stem, std::string_view ext) {
  std::string wanted = std::string(stem) + std::string(ext);
  // Asked first by name: a directory that may not be listed still holds it.
  platform::FileInfo info;
  if (fs.stat(wanted, &info) == 0 && info.exists && info.isRegular) return wanted;
  std::size_t cut = stem.size();
  while (cut > 0 && !isPathSeparator(stem[cut - 1])) --cut;
  std::string_view leaf = stem.substr(cut);
  std::string found;
  std::unique_ptr<platform::DirSearch> search = std::make_unique<platform::DirSearch>(fs);
  for (bool more = search->findFirst(wanted, kBaseFiles); more && found.empty(); more = search->findNext()) {
    std::string_view name = search->name().view();
    if (name.size() == leaf.size() + ext.size() && name.substr(0, leaf.size()) == leaf &&
        sameIgnoringCase(name.substr(leaf.size()), ext))
      found = std::string(stem.substr(0, cut)) + std::string(name);
  }
  search->findClose();
  return found;
}

std::string heldBaseFile(platform::FileSystem& fs, std::string_view stem, std::string_view ext) {
  std::string name = existingBaseFile(fs, stem, ext);
  platform::FileInfo info;
  if (!name.empty() && fs.stat(name, &info) == 0 && info.size == 0) name.clear();
  return name;
}

std::unique_ptr<ByteStream> openBaseFileLocked(const Env& env, const std::string& name, int* waitedMs) {
  for (;; *waitedMs += kBaseLockRetryMs) {
    std::unique_ptr<ByteStream> file = env.openFileStream(name, kModeReadWrite | kShareDenyWrite);
    if (file && !file->failed()) return file;
    if (*waitedMs >= kBaseLockWaitMs || !file || file->errorInfo() != EACCES) return file;
    // A denied share and a denied permission look alike; only a file that
    // opens for writing without the lock is held by another program.
    if (std::unique_ptr<ByteStream> probe = env.openFileStream(name, kModeReadWrite); !probe || probe->failed())
      return file;
    env.clock.sleepMs(kBaseLockRetryMs);
  }
}

}  // namespace msgbase
