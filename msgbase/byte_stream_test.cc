/*
 * Checks file streams against real files in a temporary directory: what the access values allow,
 * how errors stick and clear, how short reads and negative positions end, and how the deny-write
 * lock holds between processes. The tests open streams through the Env and then compare the bytes
 * left on disk, so a stream that reports success without writing is caught too. One test puts a
 * faulty file system in between to make a write fail, and one forks a child to play the other
 * program.
 */
#include "msgbase/byte_stream.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "msgbase/testing/library_env.h"
#include "msgbase/text_buffer.h"
#include "msgbase/testing/stream_bytes.h"
#include "platform/fatal_error.h"
#include "platform/testing/faulty_file_system.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

using testing::patternBytes;
using testing::streamBytes;

// --- FileStream ----------------------------------------------------------------

class FileStreamTest : public LibraryTest {};

// The object exists although the open failed. clearError() wipes the status but cannot supply a
// file, so the next query has to set an error again instead of using a null file.
TEST_F(FileStreamTest, MissingFileFailsToOpenAndStaysInError) {
  std::unique_ptr<ByteStream> s = env().openFileStream(path("none.dat"), kModeReadWrite);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(kStreamOpenFailed, s->status());
  EXPECT_EQ(ENOENT, s->errorInfo());
  EXPECT_EQ(-1, s->getSize());
  EXPECT_EQ(-1, s->getPos());
  s->clearError();
  EXPECT_FALSE(s->failed());
  // There is still no file: the next operation fails again, without a crash.
  EXPECT_EQ(-1, s->getSize());
  EXPECT_TRUE(s->failed());
}

// Tries a write and then a read in each mode that opens, and afterwards compares the file. The
// content column tells emptying from overwriting: "XY" over "abcdef" leaves "XY" after a create
// but "XYcdef" after a plain write.
TEST_F(FileStreamTest, AccessValuesMapToTheirOpenModes) {
  struct Case {
    int32_t mode;
    bool existing;
    bool opens;
    bool canRead;
    bool canWrite;
    std::string contentAfter;  // after writing "XY" at 0 into "abcdef"
  };
  const Case cases[] = {
      {kModeCreate, true, true, true, true, "XY"},  // emptied, then written
      {kModeCreate, false, true, true, true, "XY"},
      {kModeReadWrite, true, true, true, true, "XYcdef"},
      {kModeRead, true, true, true, false, "abcdef"},
      {kModeWrite, true, true, false, true, "XYcdef"},
      {kModeRead | kShareDenyWrite, true, true, true, false, "abcdef"},
      {kModeReadWrite, false, false, false, false, ""},
      {kModeCreateNew, false, true, true, true, "XY"},
      {kModeCreateNew, true, false, false, false, "abcdef"},  // an existing file is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.existing ? " existing" : " new"));
    if (c.existing) {
      dir_.write("f.dat", "abcdef");
    } else {
      posix().remove(path("f.dat"));
    }
    {
      std::unique_ptr<ByteStream> s = env().openFileStream(path("f.dat"), c.mode);
      ASSERT_NE(nullptr, s);
      EXPECT_EQ(c.mode, s->mode());
      EXPECT_EQ(path("f.dat"), s->name());
      ASSERT_EQ(c.opens, !s->failed());
      // A refused open leaves nothing to write or read, and the loop goes on without looking at
      // the file.
      if (!c.opens) continue;
      s->write("XY", 2);
      EXPECT_EQ(c.canWrite, !s->failed());
      // In a read-only mode the write has just failed; without this the sticky error would make
      // the read below fail as well.
      s->clearError();
      s->seek(0);
      char buf[2] = {};
      s->read(buf, 1);
      EXPECT_EQ(c.canRead, !s->failed());
    }
    EXPECT_EQ(c.contentAfter, dir_.read("f.dat"));
  }
}

TEST_F(FileStreamTest, OtherAccessValuesGiveNoObject) {
  // 3 is two access bits at once, 0x20 is no access value, and the sharing flag alone leaves the
  // low byte 0.
  for (int32_t mode : {int32_t{0}, int32_t{3}, int32_t{0x20}, int32_t{kShareDenyWrite}}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(nullptr, env().openFileStream(path("f.dat"), mode));
  }
}

TEST_F(FileStreamTest, ShortReadGivesCodeMinus3AndZeros) {
  dir_.write("f.dat", "abc");
  std::unique_ptr<ByteStream> s = env().openFileStream(path("f.dat"), kModeRead);
  char buf[5] = {'?', '?', '?', '?', '?'};
  s->read(buf, 5);
  EXPECT_EQ(kStreamShortRead, s->status());
  // The two missing bytes and the three that were read all come back as zeros, and none of the '?'
  // filling is left.
  EXPECT_EQ(std::string(5, '\0'), std::string(buf, 5));
}

TEST_F(FileStreamTest, ErrorIsStickyUntilCleared) {
  platform::testing::FaultyFileSystem faulty(posix());
  install(faulty);
  std::unique_ptr<ByteStream> s = env().openFileStream(path("f.dat"), kModeCreate);
  s->write("abc", 3);
  // Makes the write of "def" fail with ENOSPC; the writes after clearError() go through again.
  faulty.failWrite(1, ENOSPC);
  s->write("def", 3);
  EXPECT_EQ(kStreamIoFailed, s->status());
  EXPECT_EQ(ENOSPC, s->errorInfo());
  s->seek(0);
  s->write("XYZ", 3);  // does nothing while in error
  s->truncate();
  EXPECT_EQ(-1, s->getPos());
  EXPECT_EQ("abc", dir_.read("f.dat"));
  s->clearError();
  s->seek(0);
  s->write("XY", 2);
  EXPECT_FALSE(s->failed());
  EXPECT_EQ("XYc", dir_.read("f.dat"));
  // The position is 2 after "XY", so the cut drops the old "c".
  s->truncate();
  EXPECT_EQ("XY", dir_.read("f.dat"));
}

TEST_F(FileStreamTest, NegativeSeekGoesToTheStart) {
  dir_.write("f.dat", "abc");
  std::unique_ptr<ByteStream> s = env().openFileStream(path("f.dat"), kModeRead);
  s->seek(2);
  s->seek(-5);
  EXPECT_EQ(0, s->getPos());
  EXPECT_FALSE(s->failed());
}

TEST_F(FileStreamTest, CopiesBetweenFileAndBuffer) {
  // 3000 bytes need several copy chunks with a partial one at the end, in both directions.
  std::string data = patternBytes(3000);
  dir_.write("src.dat", data);
  std::unique_ptr<ByteStream> src = env().openFileStream(path("src.dat"), kModeRead);
  std::unique_ptr<TextBuffer> mem = std::make_unique<TextBuffer>();
  mem->copyFrom(*src, 3000);
  EXPECT_EQ(data, streamBytes(*mem));
  std::unique_ptr<ByteStream> dst = env().openFileStream(path("dst.dat"), kModeCreate);
  // copyFrom reads from the source's current position, so the buffer is rewound first.
  mem->seek(0);
  dst->copyFrom(*mem, 3000);
  EXPECT_FALSE(dst->failed());
  EXPECT_EQ(data, dir_.read("dst.dat"));
}

TEST_F(FileStreamTest, DenyWriteKeepsOtherProgramsFromWriting) {
  dir_.write("base.sqd", "x");
  std::unique_ptr<ByteStream> held = env().openFileStream(path("base.sqd"), kModeReadWrite | kShareDenyWrite);
  ASSERT_FALSE(held->failed());
  // The child opens the file through a file system of its own, as a separate program would. Its
  // result can reach the parent only as an exit code.
  pid_t pid = fork();
  if (pid == 0) {
    platform::PosixFileSystem childFs;
    const Env child{childFs, clock_, serials_};
    std::unique_ptr<ByteStream> w = child.openFileStream(path("base.sqd"), kModeReadWrite | kShareDenyWrite);
    std::unique_ptr<ByteStream> c = child.openFileStream(path("base.sqd"), kModeCreate | kShareDenyWrite);
    std::unique_ptr<ByteStream> r = child.openFileStream(path("base.sqd"), kModeRead);
    bool ok = w->status() == kStreamOpenFailed && w->errorInfo() == EACCES &&
              c->status() == kStreamOpenFailed && !r->failed();
    // _exit ends the child at once, so it does not go on to run the parent's remaining tests or
    // cleanup.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("x", dir_.read("base.sqd"));  // the refused create emptied nothing
}

}  // namespace
}  // namespace msgbase
