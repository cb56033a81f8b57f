/*
 * Builds bases with the library, inspects them and compares the directory tree before and after,
 * so that a look which touches the files is noticed. The fixture's makeBase writes the messages
 * and tree takes the snapshot. Missing, damaged and unknown bases follow, each with the fields it
 * must fill. The last test does without the fixture and runs over a file system in memory, where a
 * lock held by another program can be played.
 */
#include "msgbase/area_inspection.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/testing/library_env.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/mem_file_system.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

class InspectAreaTest : public LibraryTest {
 protected:
  // A base of the kind with n messages, written by the library.
  void makeBase(const std::string& id, int n) {
    std::unique_ptr<MsgArea> area;
    ASSERT_TRUE(openAreaById(&area, id));
    for (int i = 0; i < n; ++i) {
      // A message goes through start, fields, write and close in this order. A failed ASSERT
      // leaves only makeBase, not the test that called it; the counts checked there then fail.
      ASSERT_TRUE(area->startMessage());
      area->setSubject("s");
      area->body().writeLine("text");
      ASSERT_TRUE(area->writeMessage());
      area->closeMessage();
    }
    ASSERT_TRUE(closeAreaById(&area));
  }
  // Every file below the directory: name, bytes and stamp.
  std::map<std::string, std::string> tree() {
    std::map<std::string, std::string> all;
    std::vector<std::string> dirs = {path()};
    while (!dirs.empty()) {
      std::string d = dirs.back();
      dirs.pop_back();
      std::vector<platform::DirEntry> entries;
      posix().findFiles(d + "*", platform::kAttrAny, &entries);
      for (const platform::DirEntry& e : entries) {
        // Following these two entries would lead the walk back to directories already seen, and it
        // would not end.
        if (e.name == "." || e.name == "..") continue;
        if (e.attributes & platform::kAttrDirectory) {
          dirs.push_back(d + e.name + "/");
          all[d + e.name] = "<dir>";
          continue;
        }
        // dir_.read takes names relative to the test directory, so the front part is cut off: with
        // path() "/t/" and d "/t/msg/", "msg/" remains. The stamp can show a rewrite that left the
        // bytes equal.
        all[d + e.name] = std::to_string(e.dosTime) + ":" + dir_.read(d.substr(path().size()) + e.name);
      }
    }
    return all;
  }
};

TEST_F(InspectAreaTest, EachKindIsCountedAndLeftAsItWas) {
  ASSERT_EQ(0, posix().makeDir(path("msg")));
  struct Row {
    std::string id;
    AreaType kind;
    int32_t next;
  };
  const Row rows[] = {
      {"M" + path("msg"), AreaType::kMsgDir, 4},  // 1.msg is left to the tossers
      {"S" + path("sq"), AreaType::kSquish, 3},
      {"J" + path("jam"), AreaType::kJam, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    makeBase(row.id, 2);
    // Taken after makeBase, so the snapshot also covers the bases of the earlier rows.
    const auto before = tree();
    AreaInspection found = inspectArea(row.id);
    EXPECT_EQ(row.kind, found.kind);
    EXPECT_EQ(row.id.substr(1), found.path.str());
    EXPECT_TRUE(found.exists);
    EXPECT_TRUE(found.opens);
    EXPECT_FALSE(found.readTwice);
    EXPECT_TRUE(found.wouldChange.empty());
    EXPECT_EQ(2, found.count);
    EXPECT_EQ(row.next, found.nextNumber);
    std::vector<MessageSummary> messages = inspectMessages(row.id, 1);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("s", messages[0].subject.str());
    // The message directory numbers its two messages 2 and 3, the other kinds 1 and 2, so next - 1
    // is the last message: 3 or 2. Reading from that number on must give just that one.
    EXPECT_EQ(row.next - 1, messages[1].number);
    EXPECT_EQ(1u, inspectMessages(row.id, row.next - 1).size());
    EXPECT_EQ(before, tree());
    // The library's own file system is back in place.
    EXPECT_EQ(&posix(), &libraryFileSystem());
  }
}

TEST_F(InspectAreaTest, MissingDamagedAndUnknownBases) {
  AreaInspection missing = inspectArea("J" + path("none"));
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(missing.opens);
  EXPECT_EQ(1, missing.nextNumber);
  // A new message directory begins at 2, as 1.msg is not used for messages. Finding the number
  // creates new/echo in the shadow, and the next check shows that nothing of it reached the disk.
  EXPECT_EQ(2, inspectArea("M" + path("new/echo")).nextNumber);
  EXPECT_FALSE(dir_.exists("new"));

  // All three files of a JAM base are there, so it counts as existing, but a header of x's lacks
  // the JAM signature and the open fails. That is the case which is read twice.
  dir_.write("bad.jhr", std::string(1024, 'x'));
  dir_.write("bad.jdx", "");
  dir_.write("bad.jdt", "");
  const auto before = tree();
  AreaInspection damaged = inspectArea("J" + path("bad"));
  EXPECT_TRUE(damaged.exists);
  EXPECT_FALSE(damaged.opens);
  EXPECT_TRUE(damaged.readTwice);
  EXPECT_NE(0, damaged.error);
  EXPECT_EQ(before, tree());

  // inspectArea returns right after the split here, so the remaining fields keep their defaults.
  AreaInspection unknown = inspectArea("X" + path("msg"));
  EXPECT_EQ(AreaType::kNone, unknown.kind);
  EXPECT_EQ("unknown", areaKindName(unknown.kind));
  EXPECT_FALSE(unknown.opens);
  EXPECT_TRUE(inspectMessages("J" + path("bad"), 1).empty());
}

// A tosser holding the base's files under its deny-write lock: the look
// opens the base all the same (it takes no lock) and names the files a
// real open would wait for.
TEST(InspectAreaOverMemory, FilesAnotherProgramHoldsAreNamed) {
  platform::testing::MemFileSystem mem;
  platform::testing::FakeClock clock;
  resetStreamProviders();
  installStreamProviders(mem, clock);
  {
    std::unique_ptr<MsgArea> area;
    ASSERT_TRUE(openAreaById(&area, "S/sq"));
    // Closed before the tosser's open below, so that the only hold on the files is the tosser's.
    ASSERT_TRUE(closeAreaById(&area));
  }
  std::unique_ptr<platform::File> tosser;  // a deny-write open of MemFileSystem stands for another process
  ASSERT_EQ(0, mem.open("/sq.sqd", {.mode = platform::OpenMode::kReadWrite, .denyWrite = true}, &tosser));
  AreaInspection held = inspectArea("S/sq");
  EXPECT_TRUE(held.opens);
  // Only the file opened with denyWrite is named, not the base's other files.
  EXPECT_EQ((std::vector<std::string>{"/sq.sqd"}), held.heldByOthers);
  tosser.reset();
  EXPECT_TRUE(inspectArea("S/sq").heldByOthers.empty());
  // mem and clock end with this test, so the library must not keep providers over them.
  resetStreamProviders();
}

}  // namespace
}  // namespace msgbase
