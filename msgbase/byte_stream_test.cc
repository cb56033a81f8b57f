#include "msgbase/byte_stream.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "msgbase/testing/library_env.h"
#include "platform/fatal_error.h"
#include "platform/testing/faulty_file_system.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

std::string readAll(ByteStream& s) {
  std::string out(static_cast<std::size_t>(s.getSize()), '\0');
  s.seek(0);
  s.read(out.data(), out.size());
  return out;
}

// --- TextBuffer ----------------------------------------------------------------

TEST(TextBuffer, GrowsInBlocksOfAtMost8192Bytes) {
  TextBuffer b;
  EXPECT_EQ(0, b.capacity());
  EXPECT_EQ(1u, b.blockCount());
  b.write("x", 1);
  EXPECT_EQ(1, b.getSize());
  EXPECT_EQ(8192, b.capacity());
  EXPECT_EQ(1u, b.blockCount());
  std::string more = pattern(8192);
  b.write(more.data(), more.size());
  EXPECT_EQ(8193, b.getSize());
  EXPECT_EQ(16384, b.capacity());
  ASSERT_EQ(2u, b.blockCount());
  EXPECT_EQ(8192u, b.blockSize(0));
  EXPECT_EQ(8192u, b.blockSize(1));
  EXPECT_EQ("x" + more, readAll(b));
}

TEST(TextBuffer, TruncateShrinksToTheRuleForThePosition) {
  struct Case {
    int32_t written, truncateAt, size, capacity;
  };
  const Case cases[] = {
      {16384, 0, 0, 8192},      // an emptied last block stays in the chain
      {16384, 8191, 8191, 8192},
      {16384, 8192, 8192, 16384},
      {30000, 10000, 10000, 16384},
      {100, 50, 50, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.written << " cut at " << c.truncateAt);
    TextBuffer b;
    std::string data = pattern(static_cast<std::size_t>(c.written));
    b.write(data.data(), data.size());
    b.seek(c.truncateAt);
    b.truncate();
    EXPECT_EQ(c.size, b.getSize());
    EXPECT_EQ(c.capacity, b.capacity());
    EXPECT_EQ(data.substr(0, static_cast<std::size_t>(c.size)), readAll(b));
    // It grows again from there and keeps what it held.
    b.seek(c.size);
    b.write("tail", 4);
    EXPECT_EQ(data.substr(0, static_cast<std::size_t>(c.size)) + "tail", readAll(b));
  }
}

TEST(TextBuffer, PositionsItCannotHoldChangeNothing) {
  for (int32_t at : {INT32_MAX, INT32_MAX - 100}) {
    SCOPED_TRACE(at);
    TextBuffer b;
    b.write("abc", 3);
    b.seek(at);
    b.write("xyz", 3);
    b.truncate();
    EXPECT_EQ(3, b.getSize());
    EXPECT_EQ(8192, b.capacity());
    EXPECT_EQ("abc", readAll(b));
  }
}

TEST(TextBuffer, ReadsAndWritesAcrossBlockBoundaries) {
  TextBuffer b;
  std::string data = pattern(30000);
  b.write(data.data(), data.size());
  b.seek(8190);
  b.write("ABCDE", 5);  // spans the first two blocks
  data.replace(8190, 5, "ABCDE");
  std::string got(9000, '\0');
  b.seek(8000);
  b.read(got.data(), got.size());
  EXPECT_EQ(data.substr(8000, 9000), got);
  EXPECT_EQ(17000, b.getPos());
  EXPECT_EQ(30000, b.getSize());
}

TEST(TextBuffer, ReadPastTheCapacityGivesZerosAndStops) {
  TextBuffer b;
  b.write("abc", 3);
  b.seek(8190);
  char got[4] = {'?', '?', '?', '?'};
  b.read(got, 4);
  EXPECT_EQ(std::string(4, '\0'), std::string(got, 4));
  EXPECT_EQ(8192, b.getPos());
}

TEST(TextBuffer, WritePastTheSizeExtendsIt) {
  TextBuffer b;
  b.seek(10);
  b.write("z", 1);
  EXPECT_EQ(11, b.getSize());
  EXPECT_EQ(std::string(10, '\0') + "z", readAll(b));
}

TEST(TextBuffer, CopiesMoreThanOneChunk) {
  TextBuffer src;
  std::string data = pattern(5000);
  src.write(data.data(), data.size());
  src.seek(100);
  TextBuffer dst;
  dst.write("head", 4);
  dst.copyFrom(src, 4000);
  EXPECT_EQ("head" + data.substr(100, 4000), readAll(dst));
  EXPECT_EQ(4100, src.getPos());
}

TEST(TextBuffer, AgreesWithAPlainStringUnderMixedUse) {
  // Writes, seeks back and forth, truncates and reads in a fixed
  // pseudo-random order, checked against a std::string model.
  TextBuffer b;
  std::string model;
  uint32_t seed = 12345;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 2000; ++step) {
    auto pos = static_cast<int32_t>(next(static_cast<uint32_t>(model.size()) + 1));
    b.seek(pos);
    switch (next(4)) {
      case 0:
      case 1: {
        std::string data = pattern(next(20000));
        for (char& c : data) c = static_cast<char>(c + step % 7);
        b.write(data.data(), data.size());
        if (model.size() < static_cast<std::size_t>(pos) + data.size())
          model.resize(static_cast<std::size_t>(pos) + data.size());
        model.replace(static_cast<std::size_t>(pos), data.size(), data);
        break;
      }
      case 2:
        b.truncate();
        model.resize(static_cast<std::size_t>(pos));
        break;
      default: {
        std::size_t n = std::min<std::size_t>(next(30000), model.size() - static_cast<std::size_t>(pos));
        std::string got(n, '\0');
        b.read(got.data(), n);
        ASSERT_EQ(model.substr(static_cast<std::size_t>(pos), n), got) << "step " << step;
      }
    }
    ASSERT_EQ(static_cast<int32_t>(model.size()), b.getSize());
    if (!model.empty()) {  // reserved in 8192-byte steps, never more than the rule asks
      ASSERT_GT(b.capacity(), b.getSize());
      ASSERT_LE(b.capacity(), (b.getSize() / 8192 + 1) * 8192);
    }
    for (std::size_t i = 0; i < b.blockCount(); ++i) ASSERT_LE(b.blockSize(i), 8192u);
  }
  EXPECT_EQ(model, readAll(b));
}

TEST(TextBuffer, ClearErrorIsFatal217) {
  TextBuffer b;
  try {
    b.clearError();
    FAIL() << "clearError returned";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(217, e.code);
  }
}

// --- Providers -----------------------------------------------------------------

TEST(StreamProviders, EveryProviderIsFatal217BeforeInstallation) {
  resetStreamProviders();
  const std::vector<std::pair<const char*, void (*)()>> uses = {
      {"openFileStream", [] { openFileStream("x", kModeRead); }},
      {"newTextBuffer", [] { newTextBuffer(); }},
      {"newDirSearch", [] { newDirSearch(); }},
      {"clock", [] { libraryClock(); }},
  };
  for (const auto& [name, use] : uses) {
    SCOPED_TRACE(name);
    try {
      use();
      ADD_FAILURE() << "no fatal error";
    } catch (const platform::FatalError& e) {
      EXPECT_EQ(217, e.code);
    }
  }
}

// --- FileStream ----------------------------------------------------------------

class FileStreamTest : public LibraryTest {};

TEST_F(FileStreamTest, MissingFileFailsToOpenAndStaysInError) {
  std::unique_ptr<ByteStream> s = openFileStream(path("none.dat"), kModeReadWrite);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.existing ? " existing" : " new"));
    if (c.existing) {
      dir_.write("f.dat", "abcdef");
    } else {
      posix().remove(path("f.dat"));
    }
    {
      std::unique_ptr<ByteStream> s = openFileStream(path("f.dat"), c.mode);
      ASSERT_NE(nullptr, s);
      EXPECT_EQ(c.mode, s->mode());
      EXPECT_EQ(path("f.dat"), s->name());
      ASSERT_EQ(c.opens, !s->failed());
      if (!c.opens) continue;
      s->write("XY", 2);
      EXPECT_EQ(c.canWrite, !s->failed());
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
  for (int32_t mode : {int32_t{0}, int32_t{3}, int32_t{0x10}, int32_t{kShareDenyWrite}}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(nullptr, openFileStream(path("f.dat"), mode));
  }
}

TEST_F(FileStreamTest, ShortReadGivesCodeMinus3AndZeros) {
  dir_.write("f.dat", "abc");
  std::unique_ptr<ByteStream> s = openFileStream(path("f.dat"), kModeRead);
  char buf[5] = {'?', '?', '?', '?', '?'};
  s->read(buf, 5);
  EXPECT_EQ(kStreamShortRead, s->status());
  EXPECT_EQ(std::string(5, '\0'), std::string(buf, 5));
}

TEST_F(FileStreamTest, ErrorIsStickyUntilCleared) {
  platform::testing::FaultyFileSystem faulty(posix());
  install(faulty);
  std::unique_ptr<ByteStream> s = openFileStream(path("f.dat"), kModeCreate);
  s->write("abc", 3);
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
  s->truncate();
  EXPECT_EQ("XY", dir_.read("f.dat"));
}

TEST_F(FileStreamTest, NegativeSeekGoesToTheStart) {
  dir_.write("f.dat", "abc");
  std::unique_ptr<ByteStream> s = openFileStream(path("f.dat"), kModeRead);
  s->seek(2);
  s->seek(-5);
  EXPECT_EQ(0, s->getPos());
  EXPECT_FALSE(s->failed());
}

TEST_F(FileStreamTest, CopiesBetweenFileAndBuffer) {
  std::string data = pattern(3000);
  dir_.write("src.dat", data);
  std::unique_ptr<ByteStream> src = openFileStream(path("src.dat"), kModeRead);
  std::unique_ptr<TextBuffer> mem = newTextBuffer();
  mem->copyFrom(*src, 3000);
  EXPECT_EQ(data, readAll(*mem));
  std::unique_ptr<ByteStream> dst = openFileStream(path("dst.dat"), kModeCreate);
  mem->seek(0);
  dst->copyFrom(*mem, 3000);
  EXPECT_FALSE(dst->failed());
  EXPECT_EQ(data, dir_.read("dst.dat"));
}

TEST_F(FileStreamTest, DenyWriteKeepsOtherProgramsFromWriting) {
  dir_.write("base.sqd", "x");
  std::unique_ptr<ByteStream> held = openFileStream(path("base.sqd"), kModeReadWrite | kShareDenyWrite);
  ASSERT_FALSE(held->failed());
  pid_t pid = fork();
  if (pid == 0) {
    platform::PosixFileSystem childFs;
    installStreamProviders(childFs, clock_);
    std::unique_ptr<ByteStream> w = openFileStream(path("base.sqd"), kModeReadWrite | kShareDenyWrite);
    std::unique_ptr<ByteStream> c = openFileStream(path("base.sqd"), kModeCreate | kShareDenyWrite);
    std::unique_ptr<ByteStream> r = openFileStream(path("base.sqd"), kModeRead);
    bool ok = w->status() == kStreamOpenFailed && w->errorInfo() == EACCES &&
              c->status() == kStreamOpenFailed && !r->failed();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("x", dir_.read("base.sqd"));  // the refused create emptied nothing
}

// --- DirSearch -----------------------------------------------------------------

class DirSearchTest : public LibraryTest {};

TEST_F(DirSearchTest, FindsNamesWhateverTheirCase) {
  dir_.write("1.msg", "a");
  dir_.write("22.MSG", "bb");
  dir_.write("note.txt", "c");
  posix().makeDir(path("sub.msg"));
  std::unique_ptr<DirSearch> s = newDirSearch();
  std::vector<std::pair<std::string, uint32_t>> found;
  for (bool more = s->findFirst(path("*.MSG"), platform::kAttrArchive); more; more = s->findNext())
    found.emplace_back(s->name().str(), s->size());
  std::sort(found.begin(), found.end());
  EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{{"1.msg", 1}, {"22.MSG", 2}}), found);
  EXPECT_EQ(0, s->error());
  EXPECT_FALSE(s->findNext());
}

TEST_F(DirSearchTest, NoMatchAndMissingDirectoryAreBothFalse) {
  std::unique_ptr<DirSearch> s = newDirSearch();
  EXPECT_FALSE(s->findFirst(path("*.msg"), platform::kAttrAny));
  EXPECT_EQ(0, s->error());
  EXPECT_FALSE(s->findFirst(path("gone/*.msg"), platform::kAttrAny));
  EXPECT_EQ(ENOENT, s->error());
}

}  // namespace
}  // namespace msgbase
