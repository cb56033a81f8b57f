#include "msgbase/msgid_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "msgbase/msg_util.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/mem_file_system.h"

namespace msgbase {
namespace {

using platform::testing::FakeClock;
using platform::testing::FaultyFileSystem;
using platform::testing::FsOp;
using platform::testing::MemFileSystem;

constexpr const char* kState = "/var/msgid.state";

class MsgidStateTest : public ::testing::Test {
 protected:
  MsgidStateTest() { fs_.makeDirs("/var"); }
  std::string recorded() const { return fs_.file(kState).value_or("<none>"); }

  MemFileSystem fs_;
  FakeClock clock_;
};

TEST_F(MsgidStateTest, TheSerialIsTheClockOrOneAboveTheMachinesLast) {
  struct Case {
    const char* file;  // nullptr: no file yet
    uint32_t floor;
    uint32_t want;
  };
  const Case cases[] = {
      {nullptr, 0x1000, 0x1000},           // the first serial on the machine
      {"", 0x1000, 0x1000},                // made empty by a lock
      {"00000fff\n", 0x1000, 0x1000},      // the clock has passed the last one
      {"00001000\n", 0x1000, 0x1001},      // another run took this hundredth
      {"0000abcd\n", 0x1000, 0xabce},      // runs ahead of the clock
      {"0000ABCD", 0x1000, 0xabce},        // capitals, no line end
      {"ffffffff\n", 0x1000, 0x00000001},  // the serials wrap round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file == nullptr ? "no file" : c.file);
    MemFileSystem fs;
    fs.makeDirs("/var");
    if (c.file != nullptr) fs.setFile(kState, c.file);
    MsgidState state(fs, clock_, kState);
    uint32_t serial = 0;
    ASSERT_TRUE(state.next(c.floor, &serial));
    EXPECT_EQ(serial, c.want);
    EXPECT_EQ(fs.file(kState), MsgidState::serialText(c.want) + "\n");  // recorded before it is used
    EXPECT_FALSE(state.foundGarbled());
    EXPECT_TRUE(state.recordsAll());
  }
}

// Two runs that share the file, each with its own clock floor, never get
// one serial twice, also when their clocks stand still.
TEST_F(MsgidStateTest, RunsSharingTheFileNeverRepeatASerial) {
  MsgidState a(fs_, clock_, kState);
  MsgidState b(fs_, clock_, kState);
  std::set<uint32_t> seen;
  for (int i = 0; i < 100; ++i) {
    uint32_t s = 0;
    ASSERT_TRUE((i % 3 == 0 ? b : a).next(0x5000, &s));
    EXPECT_TRUE(seen.insert(s).second) << s;
  }
  EXPECT_EQ(*seen.rbegin(), 0x5000u + 99);
}

TEST_F(MsgidStateTest, AGarbledFileIsWrittenAnewFromTheClock) {
  const std::string cases[] = {"zz\n",       "1234567\n",          "123456789\n",
                               "1234 678\n", std::string(64, '1'), std::string("\0\0\0\0\0\0\0\0\n", 9)};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    fs_.setFile(kState, bytes);
    MsgidState state(fs_, clock_, kState);
    uint32_t serial = 0;
    ASSERT_TRUE(state.next(0x2000, &serial));
    EXPECT_EQ(serial, 0x2000u);
    EXPECT_TRUE(state.foundGarbled());
    EXPECT_EQ(recorded(), "00002000\n");  // the longer garbage is cut off
    EXPECT_TRUE(state.recordsAll());
  }
}

// A file that cannot be used ends its use for the run at the first serial,
// leaves the serial alone, and is not asked again.
TEST_F(MsgidStateTest, AFileThatCannotBeUsedFailsOnceAndForGood) {
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  fs_.makeDirs("/var/dir.state");
  const Case cases[] = {
      {"directory missing", "/nowhere/msgid.state", ENOENT},
      {"a directory", "/var/dir.state", EISDIR},
      {"no path", "", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsgidState state(fs_, clock_, c.path);
    uint32_t serial = 77;
    EXPECT_FALSE(state.next(0x3000, &serial));
    EXPECT_EQ(serial, 77u);
    EXPECT_EQ(state.error(), c.error);
    EXPECT_FALSE(state.recordsAll());
  }

  FaultyFileSystem faulty(fs_);
  MsgidState state(faulty, clock_, kState);
  uint32_t serial = 0;
  ASSERT_TRUE(state.next(0x3000, &serial));
  faulty.failCall(FsOp::kWrite, 1, ENOSPC);  // once: the next write would succeed
  EXPECT_FALSE(state.next(0x3000, &serial));
  EXPECT_EQ(serial, 0x3000u);
  EXPECT_EQ(state.error(), ENOSPC);
  const int locks = faulty.calls(FsOp::kLock);
  EXPECT_FALSE(state.next(0x3000, &serial));
  EXPECT_EQ(faulty.calls(FsOp::kLock), locks);  // given up: the file is not tried again
}

// A lock that another run keeps is waited for, on the clock, for
// kLockWaitMs; one that is let go within that time is taken.
TEST_F(MsgidStateTest, ALockHeldByAnotherRunIsWaitedForThenGivenUp) {
  std::unique_ptr<platform::FileLock> other;
  ASSERT_EQ(fs_.tryLock(kState, &other), 0);
  clock_.onSleep([&](int slept) {
    if (slept == 40) other.reset();
  });
  MsgidState state(fs_, clock_, kState);
  uint32_t serial = 0;
  ASSERT_TRUE(state.next(0x4000, &serial));
  EXPECT_EQ(clock_.sleptMs(), 40);

  FakeClock clock;
  ASSERT_EQ(fs_.tryLock(kState, &other), 0);
  MsgidState blocked(fs_, clock, kState);
  EXPECT_FALSE(blocked.next(0x4000, &serial));
  EXPECT_EQ(blocked.error(), EWOULDBLOCK);
  EXPECT_EQ(clock.sleptMs(), MsgidState::kLockWaitMs);
}

TEST_F(MsgidStateTest, ReadOnlyReadsTheRecordAndNeverWritesIt) {
  FaultyFileSystem faulty(fs_);
  MsgidState none(faulty, clock_, kState, MsgidState::Access::kReadOnly);
  uint32_t serial = 0;
  ASSERT_TRUE(none.next(0x6000, &serial));
  EXPECT_EQ(serial, 0x6000u);
  EXPECT_FALSE(fs_.file(kState).has_value());  // not made

  fs_.setFile(kState, "00007000\n");
  MsgidState state(faulty, clock_, kState, MsgidState::Access::kReadOnly);
  ASSERT_TRUE(state.next(0x6000, &serial));
  EXPECT_EQ(serial, 0x7001u);
  ASSERT_TRUE(state.next(0x6000, &serial));
  EXPECT_EQ(serial, 0x7001u);  // nothing was recorded
  EXPECT_EQ(recorded(), "00007000\n");
  EXPECT_FALSE(state.recordsAll());  // the run still waits past its serials
  for (FsOp op : {FsOp::kWrite, FsOp::kTruncate, FsOp::kLock}) EXPECT_EQ(faulty.calls(op), 0);
}

// The run's serials: with the machine's record they continue another
// run's, and the end of the run needs no wait; after a failure of the
// record the run waits past its serials as without one.
class MsgidSerialsTest : public MsgidStateTest {
 protected:
  MsgidSerials serials_;
};

TEST_F(MsgidSerialsTest, TheRunsSerialsComeFromTheMachinesRecord) {
  clock_.set(FakeClock::at(2002, 1, 5, 13, 7, 9));
  fs_.setFile(kState, "fffffff0\n");  // another run's, far ahead
  serials_.useRecord(std::make_unique<MsgidState>(fs_, clock_, kState));
  EXPECT_EQ(serials_.next(clock_).str(), "fffffff1");
  EXPECT_EQ(serials_.next(clock_).str(), "fffffff2");
  EXPECT_EQ(recorded(), "fffffff2\n");
  serials_.waitPastLast(clock_);
  EXPECT_EQ(clock_.sleptMs(), 0);

  fs_.setFile(kState, "fffffff0\n");  // a serial the record gave the run already
  EXPECT_EQ(serials_.next(clock_).str(), "fffffff3") << "a run's own serials only ever increase";

  FaultyFileSystem faulty(fs_);
  serials_.useRecord(std::make_unique<MsgidState>(faulty, clock_, kState));
  faulty.failCall(FsOp::kOpen, 1, EACCES, true);
  EXPECT_EQ(serials_.next(clock_).str(), "fffffff4");  // from the run's own last one
  EXPECT_EQ(serials_.record()->error(), EACCES);
  clock_.set(FakeClock::at(2002, 1, 5, 13, 7, 9));
  serials_.waitPastLast(clock_);
  EXPECT_GT(clock_.sleptMs(), 0);
}

}  // namespace
}  // namespace msgbase
