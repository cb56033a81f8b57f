#include "tic/record_file_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "platform/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/mem_file_system.h"
#include "platform/testing/temp_dir.h"
#include "tic/testing/short_reads.h"

namespace tic {
namespace {

using platform::testing::FsOp;

constexpr std::size_t kSize = 7;  // bytes a record

// n records of kSize bytes, record i holding the number i in its bytes.
std::string recordsText(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string r = std::to_string(i);
    r.resize(kSize, '.');
    out += r;
  }
  return out;
}

// What a read gave: each stretch's bytes in the order they came.
struct Read {
  std::vector<std::string> stretches;
  std::string all() const {
    std::string out;
    for (const std::string& s : stretches) out += s;
    return out;
  }
};

Read readAll(RecordFileReader& reader, std::size_t stretches, std::size_t blockRecords) {
  Read got;
  got.stretches.resize(stretches);
  std::mutex m;
  reader.read(blockRecords, [&](std::size_t stretch, std::span<uint8_t> block) {
    EXPECT_EQ(block.size() % kSize, 0u);
    EXPECT_LE(block.size(), blockRecords * kSize);
    // The slack after the block can be read.
    volatile uint8_t past = block.data()[block.size() + RecordFileReader::kBlockSlack - 1];
    (void)past;
    std::lock_guard lock(m);
    got.stretches[stretch].append(reinterpret_cast<const char*>(block.data()), block.size());
    return true;
  });
  return got;
}

class RecordFileReaderTest : public ::testing::Test {
 protected:
  platform::testing::TempDir dir;
  platform::PosixFileSystem fs;
};

// Every shape of share over stores around the block size, each with a torn
// tail, and reads that answer a few bytes at a time: each record comes once,
// whole, in the order of the file, stretch after stretch; the torn tail
// never does.
TEST_F(RecordFileReaderTest, EveryWholeRecordComesOnceInOrder) {
  tic::testing::ShortReadFileSystem shortReads(fs, 10);
  struct Case {
    std::size_t records;
    unsigned threads;
    uint64_t minRecords;
    std::size_t stretches;  // that the share gives
  };
  const Case cases[] = {
      {0, 4, 1, 1},    {1, 4, 1, 1},   {5, 1, 1, 1},    {99, 4, 10, 4},     {100, 3, 1, 3},
      {100, 8, 30, 3}, {101, 2, 1, 2}, {1000, 7, 1, 7}, {1000, 4, 2000, 1},
  };
  for (const Case& c : cases) {
    for (platform::FileSystem* through :
         {static_cast<platform::FileSystem*>(&fs), static_cast<platform::FileSystem*>(&shortReads)}) {
      SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.threads) + " threads" +
                   (through == &fs ? "" : ", short reads"));
      const std::string whole = recordsText(c.records);
      dir.write("store", whole + "torn");
      RecordFileReader reader(*through, dir.file("store"), kSize);
      ASSERT_TRUE(reader.open());
      EXPECT_EQ(reader.records(), c.records);
      EXPECT_EQ(reader.tornBytes(), 4);
      const std::size_t stretches = reader.share(c.threads, c.minRecords);
      // A file system that serves no threads is read in one stretch.
      EXPECT_EQ(stretches, through->servesThreads() ? c.stretches : 1u);
      const Read got = readAll(reader, stretches, 16);
      EXPECT_EQ(got.all(), whole);
      for (std::size_t i = 0; i < stretches; ++i)
        EXPECT_EQ(got.stretches[i].size() / kSize, c.records * (i + 1) / stretches - c.records * i / stretches);
    }
  }
}

TEST_F(RecordFileReaderTest, AStretchStopsWhenAskedAndWhenTheFileWasCutShort) {
  dir.write("store", recordsText(100));
  {
    RecordFileReader reader(fs, dir.file("store"), kSize);
    ASSERT_TRUE(reader.open());
    std::size_t blocks = 0;
    reader.read(10, [&](std::size_t, std::span<uint8_t>) { return ++blocks < 3; });
    EXPECT_EQ(blocks, 3u);
  }
  RecordFileReader reader(fs, dir.file("store"), kSize);
  ASSERT_TRUE(reader.open());
  dir.write("store", recordsText(100).substr(0, 23 * kSize + 3));  // cut after open
  EXPECT_EQ(readAll(reader, 1, 10).all(), recordsText(23));
}

TEST_F(RecordFileReaderTest, AFileThatDoesNotOpenAnswersFalseWithTheError) {
  RecordFileReader reader(fs, dir.file("none"), kSize);
  int err = 0;
  EXPECT_FALSE(reader.open(&err));
  EXPECT_EQ(err, ENOENT);
}

// The first failure, in the order of the stretches, ends the run once every
// thread has stopped; a handle that does not open makes a stretch fewer.
TEST_F(RecordFileReaderTest, AFailureInAnyStretchEndsTheRunAfterAll) {
  dir.write("store", recordsText(4000));
  platform::testing::FaultyFileSystem faulty(fs);
  faulty.serveThreads(true);
  struct Case {
    FsOp op;
    int nth;
    const char* failure;  // nullptr: every record comes
    std::size_t stretches;
  };
  const Case cases[] = {
      {FsOp::kRead, 1, "read ", 4}, {FsOp::kRead, 7, "read ", 4},  {FsOp::kSeek, 2, "seek ", 4},
      {FsOp::kOpen, 3, nullptr, 2}, {FsOp::kClose, 1, nullptr, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " " + std::to_string(c.nth));
    faulty.heal();
    faulty.failCall(c.op, c.nth, EIO);
    RecordFileReader reader(faulty, dir.file("store"), kSize);
    ASSERT_TRUE(reader.open());
    const std::size_t stretches = reader.share(4, 1);
    EXPECT_EQ(stretches, c.stretches);
    if (c.failure == nullptr) {
      EXPECT_EQ(readAll(reader, stretches, 64).all(), recordsText(4000));
      continue;
    }
    try {
      readAll(reader, stretches, 64);
      ADD_FAILURE() << "no failure";
    } catch (const platform::FatalError& e) {
      EXPECT_EQ(e.code, EIO);
      EXPECT_EQ(e.detail.rfind(c.failure + dir.file("store") + ": ", 0), 0u) << e.detail;
    }
  }
}

}  // namespace
}  // namespace tic
