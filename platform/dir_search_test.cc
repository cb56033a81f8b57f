/*
 * Runs DirSearch over real files in a temporary directory, covering case-blind matching and the
 * difference between an empty result and a failed search.
 */
#include "platform/dir_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

using testing::TempDir;

class DirSearchTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }
  TempDir dir_;
  PosixFileSystem fs_;
};

TEST_F(DirSearchTest, FindsNamesWhateverTheirCase) {
  dir_.write("1.msg", "a");
  dir_.write("22.MSG", "bb");
  dir_.write("note.txt", "c");
  // Its name fits the mask, but a directory must not come back when only kAttrArchive is asked
  // for.
  fs_.makeDir(path("sub.msg"));
  DirSearch search(fs_);
  DirSearch* s = &search;
  std::vector<std::pair<std::string, uint32_t>> found;
  for (bool more = s->findFirst(path("*.MSG"), kAttrArchive); more; more = s->findNext())
    found.emplace_back(s->name().str(), s->size());
  // Sorted so that the comparison does not depend on the order in which the search returns names.
  std::sort(found.begin(), found.end());
  EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{{"1.msg", 1}, {"22.MSG", 2}}), found);
  EXPECT_EQ(0, s->error());
  // A search that has run out stays false on further calls.
  EXPECT_FALSE(s->findNext());
}

TEST_F(DirSearchTest, NoMatchAndMissingDirectoryAreBothFalse) {
  DirSearch search(fs_);
  DirSearch* s = &search;
  EXPECT_FALSE(s->findFirst(path("*.msg"), kAttrAny));
  // Both searches return false; only error() tells a directory without matches from a missing one.
  EXPECT_EQ(0, s->error());
  EXPECT_FALSE(s->findFirst(path("gone/*.msg"), kAttrAny));
  EXPECT_EQ(ENOENT, s->error());
}

}  // namespace
}  // namespace platform
