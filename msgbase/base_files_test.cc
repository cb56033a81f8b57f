#include "msgbase/base_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "msgbase/testing/library_env.h"
#include "platform/testing/watchdog.h"

namespace msgbase {
namespace {

class BaseFilesTest : public testing::LibraryTest {};

// A base file is opened by its name as spelled, and found in another case
// of its extension where that name is missing or no regular file (a
// directory, a FIFO, which is never opened or waited on). Held or not.
TEST_F(BaseFilesTest, TheNameAsSpelledOrAnotherCaseOfItsExtension) {
  struct Row {
    const char* what;
    std::vector<std::string> files;  // regular files, with their text as their name
    const char* dir;                 // made a directory, or ""
    const char* fifo;                // made a FIFO, or ""
    const char* opened;              // the file whose text is read; "" for none
  } rows[] = {
      {"as spelled", {"echo.sqd", "echo.SQD"}, "", "", "echo.sqd"},
      {"another case", {"echo.SQD"}, "", "", "echo.SQD"},
      {"a directory as spelled", {"echo.Sqd"}, "echo.sqd", "", "echo.Sqd"},
      {"a FIFO as spelled", {"echo.SQD"}, "", "echo.sqd", "echo.SQD"},
      {"a FIFO alone", {}, "", "echo.sqd", ""},
      {"none", {"echo.sqi"}, "", "", ""},
  };
  platform::testing::Watchdog dog(20, "opening a base file that is a FIFO");
  for (const Row& row : rows) {
    for (bool locked : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (locked ? ", held" : ", not held"));
      platform::testing::TempDir dir;
      for (const std::string& f : row.files) dir.write(f, f);
      if (*row.dir != 0) {
        ASSERT_EQ(::mkdir(dir.file(row.dir).c_str(), 0700), 0);
      }
      if (*row.fifo != 0) {
        ASSERT_EQ(::mkfifo(dir.file(row.fifo).c_str(), 0600), 0);
      }
      int waited = 0;
      std::unique_ptr<ByteStream> s = openExistingBaseFile(env(), dir.file("echo."), "sqd", locked, &waited);
      if (*row.opened == 0) {
        EXPECT_EQ(s, nullptr);
        continue;
      }
      ASSERT_NE(s, nullptr);
      ASSERT_FALSE(s->failed()) << s->errorInfo();
      const std::string want = row.opened;
      std::string got(want.size(), '\0');
      s->readAt(0, got.data(), got.size());
      EXPECT_EQ(got, want);
      EXPECT_EQ(s->sizeAtOpen(), static_cast<int32_t>(want.size()));
      EXPECT_EQ(waited, 0);
    }
  }
}

// Whether a base file is there with something in it, by one look when the
// name as spelled is the file.
TEST_F(BaseFilesTest, HeldBaseFileTellsEmptyFilesFromFilled) {
  dir_.write("a.sqd", "x");
  dir_.write("b.sqd", "");
  dir_.write("c.SQD", "x");
  dir_.write("d.SQD", "");
  EXPECT_EQ(heldBaseFile(env().fs, path("a."), "sqd"), path("a.sqd"));
  EXPECT_EQ(heldBaseFile(env().fs, path("b."), "sqd"), "");
  EXPECT_EQ(heldBaseFile(env().fs, path("c."), "sqd"), path("c.SQD"));
  EXPECT_EQ(heldBaseFile(env().fs, path("d."), "sqd"), "");
  EXPECT_EQ(heldBaseFile(env().fs, path("e."), "sqd"), "");
}

}  // namespace
}  // namespace msgbase
