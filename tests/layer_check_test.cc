/*
 * Tests checkLayers on the real source tree and on small scratch trees. The fixture runs the check
 * over the real tree before each of its tests and leaves the root and report for them: one test
 * expects no faults, the other uses the list of files read to build a copy and plant wrong
 * includes in it. The remaining tests need no source tree; they build their own folders to pin
 * down how the walk treats nesting, missing folders and a file that fails to open.
 */
#include "tests/layer_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/temp_dir.h"

namespace tests {
namespace {

std::string allFaults(const LayerReport& report) {
  std::string text;
  for (const IncludeFault& f : report.faults) text += faultText(f) + "\n";
  return text;
}

// A failed open gives an empty string, and a failed read gives what came before it; neither is
// reported to the caller.
std::string readFile(platform::FileSystem& fs, const std::string& path) {
  std::unique_ptr<platform::File> file;
  std::string text;
  if (fs.open(path, {platform::OpenMode::kRead, false}, &file) != 0) return text;
  char buf[4096];
  std::size_t got = 0;
  while (file->read(buf, sizeof buf, &got) == 0 && got > 0) text.append(buf, got);
  return text;
}

bool has(const std::vector<std::string>& files, const std::string& name) {
  return std::find(files.begin(), files.end(), name) != files.end();
}

// The check run over the source tree (FENNICK_SOURCE_DIR, set by ctest).
class LayerCheckOfTheTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("FENNICK_SOURCE_DIR");
    ASSERT_NE(dir, nullptr) << "FENNICK_SOURCE_DIR is not set: run the test through ctest";
    // checkLayers takes a root that ends in "/", and the tests append relative paths to it
    // directly.
    root = std::string(dir) + "/";
    // A fatal failure here keeps the test body from running, so the tests can rely on a complete
    // report.
    ASSERT_EQ(checkLayers(fs, root, &report), 0);
  }
  platform::PosixFileSystem fs;
  std::string root;
  LayerReport report;
};

TEST_F(LayerCheckOfTheTree, TheTreeKeepsItsLayers) {
  // The walk reached the top, the bottom, the helpers and the tests.
  for (const char* file :
       {"app/main.cc", "platform/file_system.h", "platform/testing/temp_dir.h", "tests/layer_check.cc"}) {
    EXPECT_TRUE(has(report.filesRead, file)) << file;
  }
  EXPECT_TRUE(report.faults.empty()) << allFaults(report);
}

// Copies the sources of platform/ and util/ into a scratch tree, then puts
// one wrong include into one file of the copy at a time.
TEST_F(LayerCheckOfTheTree, APlantedIncludeIsNamedByFileAndLine) {
  platform::testing::TempDir scratch;
  std::vector<std::string> copied;
  // A parent comes before its child, so "platform" exists when "platform/testing" is made.
  for (const char* dir : {"platform", "platform/testing", "util"}) fs.makeDir(scratch.file(dir));
  for (const std::string& file : report.filesRead) {
    // The part before the first slash: "platform/testing/temp_dir.h" gives "platform", so the
    // helpers are copied too.
    const std::string folder = file.substr(0, file.find('/'));
    if (folder != "platform" && folder != "util") continue;
    scratch.write(file, readFile(fs, root + file));
    copied.push_back(file);
  }
  LayerReport clean;
  ASSERT_EQ(checkLayers(fs, scratch.path(), &clean), 0);
  // Filtering kept the sorted order of filesRead, so the lists compare directly; the folders not
  // copied are passed over.
  ASSERT_EQ(clean.filesRead, copied);
  // The untouched copy must have no faults, or the single fault expected below could not be put
  // down to the plant.
  ASSERT_TRUE(clean.faults.empty()) << allFaults(clean);

  struct Plant {
    std::string file;
    std::string include;
    std::string why;
  };
  // Each why is only a part of the expected text. The tic/ headers named here are not in the copy,
  // so those rows are judged by the include's path alone.
  const Plant plants[] = {
      {"util/calendar.cc", "tic/store_paths.h", "util may include util, platform only"},
      {"platform/clock.cc", "util/log_file.h", "platform may include platform only"},
      {"util/text_util.cc", "platform/testing/temp_dir.h", "testing helpers are included by tests"},
      {"util/text_util_test.cc", "tic/testing/tic_fixture.h", "platform/testing and util/testing only"},
      {"util/calendar.h", "text_util.h", "written from the repository root"},
      {"platform/testing/temp_dir.cc", "util/line_reader.h", "platform may include platform only"},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.file + " <- " + plant.include);
    const std::string original = scratch.read(plant.file);
    const std::size_t firstLineEnd = original.find('\n') + 1;
    scratch.write(plant.file, original.substr(0, firstLineEnd) + "#include \"" + plant.include +
                                  "\"  // planted\n" + original.substr(firstLineEnd));
    LayerReport planted;
    ASSERT_EQ(checkLayers(fs, scratch.path(), &planted), 0);
    // Fatal, because faults[0] is read next.
    ASSERT_EQ(planted.faults.size(), 1u) << allFaults(planted);
    const std::string text = faultText(planted.faults[0]);
    // The 3 is the length of ":2:"; for "util/calendar.cc" the first 16 + 3 = 19 characters are
    // compared.
    EXPECT_EQ(text.substr(0, plant.file.size() + 3), plant.file + ":2:") << text;
    EXPECT_NE(text.find(plant.include), std::string::npos) << text;
    EXPECT_NE(text.find(plant.why), std::string::npos) << text;
    // Put back so that the next row again finds exactly one fault.
    scratch.write(plant.file, original);
  }
}

TEST(LayerCheck, FoldersAreWalkedToTheirDepthAndFilesInTheirPlacePassedOver) {
  platform::testing::TempDir scratch;
  platform::PosixFileSystem fs;
  scratch.write("util", "a file where the folder should be");
  ASSERT_EQ(fs.makeDir(scratch.file("tic")), 0);
  ASSERT_EQ(fs.makeDir(scratch.file("tic/sub")), 0);
  scratch.write("tic/sub/x.h", "#include \"post/post_run.h\"\n");
  LayerReport report;
  ASSERT_EQ(checkLayers(fs, scratch.path(), &report), 0);
  // The plain file named util and the folders that are missing add nothing and cause no error.
  EXPECT_EQ(report.filesRead, std::vector<std::string>{"tic/sub/x.h"});
  ASSERT_EQ(report.faults.size(), 1u);
  EXPECT_EQ(faultText(report.faults[0]),
            "tic/sub/x.h:1: post/post_run.h: tic may include tic, util, platform only");
}

TEST(LayerCheck, AFileThatDoesNotReadEndsTheCheckWithItsError) {
  platform::testing::TempDir scratch;
  platform::PosixFileSystem realFs;
  platform::testing::FaultyFileSystem fs(realFs);
  ASSERT_EQ(fs.makeDir(scratch.file("app")), 0);
  // app may include app, so the content breaks no rule and only the failed open can affect the
  // answer.
  scratch.write("app/a.cc", "#include \"app/a.h\"\n");
  fs.failOpen("app/a.cc", EACCES);
  LayerReport report;
  EXPECT_EQ(checkLayers(fs, scratch.path(), &report), EACCES);
}

}  // namespace
}  // namespace tests
