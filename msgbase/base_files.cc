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

std::string existingBaseFile(platform::FileSystem& fs, std::string_view stem, std::string_view ext,
                             platform::FileInfo* info) {
  std::string wanted = std::string(stem) + std::string(ext);
  // Asked first by name: a directory that may not be listed still holds it.
  platform::FileInfo own;
  if (info == nullptr) info = &own;
  if (fs.stat(wanted, info) == 0 && info->exists && info->isRegular) return wanted;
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
  platform::FileInfo info;
  std::string name = existingBaseFile(fs, stem, ext, &info);
  // The look at the spelling stem + ext told its size; another spelling is asked.
  if (name.empty()) return name;
  if (info.exists && info.isRegular && name == std::string(stem) + std::string(ext)) {
    if (info.size == 0) name.clear();
  } else if (fs.stat(name, &info) == 0 && info.size == 0) {
    name.clear();
  }
  return name;
}

namespace {

constexpr int32_t kBaseFileMode = kModeReadWrite | kRegularOnly;

// Errors of an open by which the name as spelled is no regular file there,
// or the open is refused (the lock of another program, or a permission).
bool lookFurther(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case EACCES: return true;
    default: return false;
  }
}

}  // namespace

std::unique_ptr<ByteStream> openBaseFileLocked(const Env& env, const std::string& name, int* waitedMs) {
  for (;; *waitedMs += kBaseLockRetryMs) {
    std::unique_ptr<ByteStream> file = env.openFileStream(name, kBaseFileMode | kShareDenyWrite);
    if (file && !file->failed()) return file;
    if (*waitedMs >= kBaseLockWaitMs || !file || file->errorInfo() != EACCES) return file;
    // A denied share and a denied permission look alike; only a file that
    // opens for writing without the lock is held by another program.
    if (std::unique_ptr<ByteStream> probe = env.openFileStream(name, kBaseFileMode); !probe || probe->failed())
      return file;
    env.clock.sleepMs(kBaseLockRetryMs);
  }
}

std::unique_ptr<ByteStream> openExistingBaseFile(const Env& env, std::string_view stem, std::string_view ext,
                                                 bool locked, int* waitedMs) {
  const int32_t mode = kBaseFileMode | (locked ? kShareDenyWrite : 0);
  std::unique_ptr<ByteStream> file = env.openFileStream(std::string(stem) + std::string(ext), mode);
  if (file && !file->failed()) return file;
  if (file && !lookFurther(file->errorInfo())) return file;
  // As the open of a name looked for first: found whatever its spelling,
  // and a lock waited for.
  const std::string name = existingBaseFile(env.fs, stem, ext);
  if (name.empty()) return nullptr;
  return locked ? openBaseFileLocked(env, name, waitedMs) : env.openFileStream(name, mode);
}

}  // namespace msgbase
