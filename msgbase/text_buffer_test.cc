/*
 * Exercises a seekable byte buffer that keeps its content in blocks of at most 8192 bytes. The
 * tests drive a fresh TextBuffer through seek, write, truncate and read, then compare its size,
 * its capacity and the bytes from streamBytes with a std::string that holds the expected content.
 * Writes, reads, truncates and copies work from a current position, so the seek before a call
 * decides which bytes it touches.
 */
#include "msgbase/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "msgbase/testing/stream_bytes.h"
#include "platform/fatal_error.h"

namespace msgbase {
namespace {

using testing::patternBytes;
using testing::streamBytes;

// --- TextBuffer ----------------------------------------------------------------

TEST(TextBuffer, GrowsInBlocksOfAtMost8192Bytes) {
  TextBuffer b;
  EXPECT_EQ(0, b.capacity());
  EXPECT_EQ(1u, b.blockCount());
  b.write("x", 1);
  EXPECT_EQ(1, b.getSize());
  // One byte reserves a whole block; the block counted before the write had no capacity yet.
  EXPECT_EQ(8192, b.capacity());
  EXPECT_EQ(1u, b.blockCount());
  std::string more = patternBytes(8192);
  b.write(more.data(), more.size());
  EXPECT_EQ(8193, b.getSize());
  // 8193 / 8192 + 1 = 2 blocks, hence 16384 bytes.
  EXPECT_EQ(16384, b.capacity());
  ASSERT_EQ(2u, b.blockCount());
  EXPECT_EQ(8192u, b.blockSize(0));
  EXPECT_EQ(8192u, b.blockSize(1));
  EXPECT_EQ("x" + more, streamBytes(b));
}

TEST(TextBuffer, TruncateShrinksToTheRuleForThePosition) {
  struct Case {
    int32_t written, truncateAt, size, capacity;
  };
  // The expected capacity is (size / 8192 + 1) * 8192, so a size on a block boundary has a further
  // block: a cut at 8191 leaves 8192, a cut at 8192 leaves 16384.
  const Case cases[] = {
      {16384, 0, 0, 8192},  // an emptied last block stays in the chain
      {16384, 8191, 8191, 8192}, {16384, 8192, 8192, 16384}, {30000, 10000, 10000, 16384}, {100, 50, 50, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.written << " cut at " << c.truncateAt);
    TextBuffer b;
    std::string data = patternBytes(static_cast<std::size_t>(c.written));
    b.write(data.data(), data.size());
    // truncate cuts at the current position, so this seek picks the new size.
    b.seek(c.truncateAt);
    b.truncate();
    EXPECT_EQ(c.size, b.getSize());
    EXPECT_EQ(c.capacity, b.capacity());
    EXPECT_EQ(data.substr(0, static_cast<std::size_t>(c.size)), streamBytes(b));
    // It grows again from there and keeps what it held.
    b.seek(c.size);
    b.write("tail", 4);
    EXPECT_EQ(data.substr(0, static_cast<std::size_t>(c.size)) + "tail", streamBytes(b));
  }
}

TEST(TextBuffer, PositionsItCannotHoldChangeNothing) {
  // Three bytes at INT32_MAX overflow the 32-bit position. At INT32_MAX - 100 the end still fits,
  // but rounding the capacity up to a whole block gives 2^31, which does not.
  for (int32_t at : {INT32_MAX, INT32_MAX - 100}) {
    SCOPED_TRACE(at);
    TextBuffer b;
    b.write("abc", 3);
    b.seek(at);
    b.write("xyz", 3);
    b.truncate();
    EXPECT_EQ(3, b.getSize());
    EXPECT_EQ(8192, b.capacity());
    EXPECT_EQ("abc", streamBytes(b));
  }
}

TEST(TextBuffer, ReadsAndWritesAcrossBlockBoundaries) {
  TextBuffer b;
  std::string data = patternBytes(30000);
  b.write(data.data(), data.size());
  // Two bytes remain in the first block from 8190, so "AB" lands there and "CDE" starts the
  // second.
  b.seek(8190);
  b.write("ABCDE", 5);  // spans the first two blocks
  data.replace(8190, 5, "ABCDE");
  std::string got(9000, '\0');
  // The read covers 8000 to 16999, crossing the boundaries at 8192 and 16384.
  b.seek(8000);
  b.read(got.data(), got.size());
  EXPECT_EQ(data.substr(8000, 9000), got);
  EXPECT_EQ(17000, b.getPos());
  EXPECT_EQ(30000, b.getSize());
}

TEST(TextBuffer, ReadPastTheCapacityGivesZerosAndStops) {
  TextBuffer b;
  b.write("abc", 3);
  // Only two bytes of capacity remain for a read of four. The whole destination must still be
  // zeroed, which the '?' filling makes visible, and the position stops at 8192.
  b.seek(8190);
  char got[4] = {'?', '?', '?', '?'};
  b.read(got, 4);
  EXPECT_EQ(std::string(4, '\0'), std::string(got, 4));
  EXPECT_EQ(8192, b.getPos());
}

TEST(TextBuffer, WritePastTheSizeExtendsIt) {
  TextBuffer b;
  // Nothing was written before position 10, so the gap must read back as zeros.
  b.seek(10);
  b.write("z", 1);
  EXPECT_EQ(11, b.getSize());
  EXPECT_EQ(std::string(10, '\0') + "z", streamBytes(b));
}

TEST(TextBuffer, CopiesMoreThanOneChunk) {
  TextBuffer src;
  std::string data = patternBytes(5000);
  src.write(data.data(), data.size());
  src.seek(100);
  TextBuffer dst;
  dst.write("head", 4);
  // The copy starts at the source's position and lands at the destination's, after "head"; it
  // moves the source on to 100 + 4000 = 4100.
  dst.copyFrom(src, 4000);
  EXPECT_EQ("head" + data.substr(100, 4000), streamBytes(dst));
  EXPECT_EQ(4100, src.getPos());
}

TEST(TextBuffer, AgreesWithAPlainStringUnderMixedUse) {
  // Writes, seeks back and forth, truncates and reads in a fixed
  // pseudo-random order, checked against a std::string model.
  TextBuffer b;
  std::string model;
  uint32_t seed = 12345;
  auto next = [&](uint32_t bound) {
    // Unsigned wraparound is part of this generator. The low eight bits are dropped because they
    // repeat with short periods; the fixed seed makes a failing step reproducible.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 2000; ++step) {
    // The bound is size + 1, so the position may be the very end but never leaves a gap.
    auto pos = static_cast<int32_t>(next(static_cast<uint32_t>(model.size()) + 1));
    b.seek(pos);
    switch (next(4)) {
      case 0:
      case 1: {
        std::string data = patternBytes(next(20000));
        // The shift by step % 7 makes nearby writes differ, so stale bytes from an earlier one
        // show up.
        for (char& c : data) c = static_cast<char>(c + step % 7);
        b.write(data.data(), data.size());
        // A write overwrites and grows the buffer only when it ends past the size, so the model is
        // lengthened first and then replaced byte for byte.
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
        // Capped at the bytes left after pos, so the read stays inside the size; at the end n is
        // 0.
        std::size_t n = std::min<std::size_t>(next(30000), model.size() - static_cast<std::size_t>(pos));
        std::string got(n, '\0');
        b.read(got.data(), n);
        ASSERT_EQ(model.substr(static_cast<std::size_t>(pos), n), got) << "step " << step;
      }
    }
    ASSERT_EQ(static_cast<int32_t>(model.size()), b.getSize());
    // An empty buffer is skipped because its capacity may be 0 (never written) or 8192 (truncated
    // to nothing).
    if (!model.empty()) {  // reserved in 8192-byte steps, never more than the rule asks
      ASSERT_GT(b.capacity(), b.getSize());
      ASSERT_LE(b.capacity(), (b.getSize() / 8192 + 1) * 8192);
    }
    for (std::size_t i = 0; i < b.blockCount(); ++i) ASSERT_LE(b.blockSize(i), 8192u);
  }
  EXPECT_EQ(model, streamBytes(b));
}

// A normal return reaches FAIL, and an exception of another type escapes the catch and fails the
// test as well.
TEST(TextBuffer, ClearErrorIsFatal217) {
  TextBuffer b;
  try {
    b.clearError();
    FAIL() << "clearError returned";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(217, e.code);
  }
}

}  // namespace
}  // namespace msgbase
