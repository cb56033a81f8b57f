// Every kept input goes through its target again in the normal test builds:
// the findings of fuzz/regressions/<target>/ (each once a crash, now fixed)
// and the seeds of fuzz/corpus/<target>/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "platform/posix_file_system.h"

namespace fuzz {
namespace {

std::string sourceDir() {
  const char* dir = std::getenv("FENNICK_SOURCE_DIR");
  return dir ? dir : ".";
}

// The regular files of dir, sorted by name; none when dir is missing.
std::vector<std::string> inputsIn(const std::string& dir) {
  platform::PosixFileSystem fs;
  std::vector<platform::DirEntry> entries;
  std::vector<std::string> paths;
  if (fs.findFiles(dir + "/*.*", platform::kAttrArchive, &entries) != 0) return paths;
  for (const platform::DirEntry& e : entries) {
    if ((e.attributes & platform::kAttrDirectory) == 0 && !e.name.starts_with('.'))
      paths.push_back(dir + "/" + e.name);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string slurp(const std::string& path) {
  platform::PosixFileSystem fs;
  std::unique_ptr<platform::File> file;
  std::string bytes;
  if (fs.open(path, {platform::OpenMode::kRead, false}, &file) != 0) {
    ADD_FAILURE() << "cannot open " << path;
    return bytes;
  }
  char buf[4096];
  std::size_t got = 0;
  while (file->read(buf, sizeof buf, &got) == 0 && got > 0) bytes.append(buf, got);
  return bytes;
}

void replay(const Target& target, const std::vector<std::string>& inputs) {
  for (const std::string& path : inputs) {
    SCOPED_TRACE(path);
    std::string bytes = slurp(path);
    target.run({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  }
}

TEST(FuzzReplay, RegressionsRunClean) {
  for (const Target& t : allTargets()) {
    SCOPED_TRACE(std::string(t.name));
    replay(t, inputsIn(sourceDir() + "/fuzz/regressions/" + std::string(t.name)));
  }
}

TEST(FuzzReplay, EveryTargetHasSeedsThatRunClean) {
  for (const Target& t : allTargets()) {
    SCOPED_TRACE(std::string(t.name));
    std::vector<std::string> seeds = inputsIn(sourceDir() + "/fuzz/corpus/" + std::string(t.name));
    EXPECT_FALSE(seeds.empty()) << "no seed corpus";
    replay(t, seeds);
  }
}

}  // namespace
}  // namespace fuzz
