/*
 * Checks the jail's path folding as plain text first, then on a real temporary directory. In the
 * disk tests the calls go through the jail with paths that try to climb out, while the results are
 * looked up through the TempDir, which knows nothing of the jail and so shows where a file really
 * landed.
 */
#include "fuzz/jail_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/posix_file_system.h"
#include "platform/testing/temp_dir.h"

namespace fuzz {
namespace {

TEST(JailFileSystem, EveryPathStaysBelowTheRoot) {
  platform::PosixFileSystem posix;
  // No "/jail" directory is needed, because these calls only fold text.
  JailFileSystem jail(posix, "/jail/");
  struct Case {
    const char* path;
    const char* inside;
  } cases[] = {
      {"/etc/passwd", "/etc/passwd"},
      {"../../etc/passwd", "/etc/passwd"},
      {"a/../../../b", "/b"},
      {"..\\..\\dos\\areas.lst", "/dos/areas.lst"},
      {"inbound/", "/inbound/"},
      {"./x/./y", "/x/y"},
      {"..", "/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(jail.jailPath(c.path), c.inside);
    std::string full;
    EXPECT_EQ(jail.fullPath(c.path, &full), 0);
    // The empty path is the one row where the two answers differ: jailPath keeps it empty,
    // fullPath gives "/".
    EXPECT_EQ(full, *c.inside ? c.inside : "/");
    EXPECT_EQ(jail.realPath(c.path), *c.inside ? "/jail" + std::string(c.inside) : "");
  }
}

TEST(JailFileSystem, FilesAndSearchesWorkInsideTheRoot) {
  platform::testing::TempDir dir;
  platform::PosixFileSystem posix;
  JailFileSystem jail(posix, dir.path());
  ASSERT_EQ(jail.makeDir("/in"), 0);
  std::unique_ptr<platform::File> file;
  // The relative path starts at the jail's root, where ".." has nowhere to go, so the file is made
  // in the "in" directory above.
  ASSERT_EQ(jail.open("../in/a.tic", {platform::OpenMode::kCreate, false}, &file), 0);
  file.reset();
  EXPECT_TRUE(dir.exists("in/a.tic"));
  std::vector<platform::DirEntry> found;
  // The upper-case mask has to find the lower-case name, and the ".." in front of it has to fold
  // while the mask stays as written.
  ASSERT_EQ(jail.findFiles("/../in/*.TIC", platform::kAttrArchive, &found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "a.tic");
  EXPECT_EQ(jail.rename("in/a.tic", "/b.tic"), 0);
  EXPECT_TRUE(dir.exists("b.tic"));
  EXPECT_EQ(jail.remove("../../b.tic"), 0);
  EXPECT_FALSE(dir.exists("b.tic"));
}

// The calls that name files beyond open, rename and remove stay inside too.
TEST(JailFileSystem, NoReplaceRenameSyncAndLockStayInsideTheRoot) {
  platform::testing::TempDir dir;
  platform::PosixFileSystem posix;
  JailFileSystem jail(posix, dir.path());
  std::unique_ptr<platform::File> file;
  ASSERT_EQ(jail.open("/../a.tmp", {platform::OpenMode::kCreate, false}, &file), 0);
  file.reset();
  EXPECT_EQ(jail.renameNoReplace("../../a.tmp", "/../2.msg"), 0);
  EXPECT_TRUE(dir.exists("2.msg"));
  // "/.." folds to "/", so this syncs the root directory itself.
  EXPECT_EQ(jail.syncDir("/.."), 0);
  std::unique_ptr<platform::FileLock> lock;
  EXPECT_EQ(jail.tryLock("/../../run.lock", &lock), 0);
  EXPECT_TRUE(dir.exists("run.lock"));
}

}  // namespace
}  // namespace fuzz
