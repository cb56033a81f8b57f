#include "util/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/temp_dir.h"

namespace util {
namespace {

std::vector<std::string> readAll(const std::string& bytes) {
  platform::testing::TempDir dir;
  dir.write("t.txt", bytes);
  platform::PosixFileSystem fs;
  std::unique_ptr<platform::File> file;
  EXPECT_EQ(fs.open(dir.file("t.txt"), {platform::OpenMode::kRead, false}, &file), 0);
  LineReader reader(*file, "t.txt");
  std::vector<std::string> lines;
  platform::Str255 line;
  while (reader.next(&line)) lines.push_back(line.str());
  // The views give the same lines, whether they lie in the buffer or span reads.
  EXPECT_EQ(file->seek(0), 0);
  LineReader again(*file, "t.txt");
  std::vector<std::string> viewed;
  std::string_view view;
  while (again.next(&view)) viewed.emplace_back(view);
  EXPECT_EQ(viewed, lines);
  return lines;
}

TEST(LineReader, LineEnds) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& [bytes, want] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(readAll(bytes), want);
  }
}

TEST(LineReader, LongLinesKeepTheirFirst255Characters) {
  // Lines of 254..256 characters, one far beyond the read buffer, and CR LF
  // split across buffer ends.
  std::string bytes = std::string(254, 'a') + "\n" + std::string(255, 'b') + "\r\n" + std::string(256, 'c') +
                      "\r" + std::string(10000, 'd') + "\r\nend";
  auto lines = readAll(bytes);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string(254, 'a'));
  EXPECT_EQ(lines[1], std::string(255, 'b'));
  EXPECT_EQ(lines[2], std::string(255, 'c'));
  EXPECT_EQ(lines[3], std::string(255, 'd'));
  EXPECT_EQ(lines[4], "end");
  for (std::size_t pad = LineReader::kBufferSize - 6; pad < LineReader::kBufferSize + 4; ++pad) {
    SCOPED_TRACE(pad);
    EXPECT_EQ(readAll(std::string(pad, 'x') + "\r\ny\r\n").size(), 2u);
  }
}

// A file that fits the buffer costs one read: the short read is its end.
// One that fills the buffer exactly needs a second read to find the end.
TEST(LineReader, ReadsASmallFileInOneCall) {
  const std::pair<std::size_t, int> cases[] = {{0, 1},
                                               {400, 1},
                                               {LineReader::kBufferSize - 1, 1},
                                               {LineReader::kBufferSize, 2},
                                               {LineReader::kBufferSize + 1, 2},
                                               {3 * LineReader::kBufferSize + 5, 4}};
  for (const auto& [size, reads] : cases) {
    SCOPED_TRACE(size);
    platform::testing::TempDir dir;
    std::string bytes;
    while (bytes.size() < size) bytes += "Seenby 2:5020/1042 2:5020/52\r\n";
    bytes.resize(size);
    dir.write("t.tic", bytes);
    platform::PosixFileSystem posix;
    platform::testing::FaultyFileSystem fs(posix);
    std::unique_ptr<platform::File> file;
    ASSERT_EQ(fs.open(dir.file("t.tic"), {platform::OpenMode::kRead, false}, &file), 0);
    LineReader reader(*file, "t.tic");
    platform::Str255 line;
    std::size_t bytesSeen = 0;
    while (reader.next(&line)) bytesSeen += line.size();
    EXPECT_EQ(fs.calls(platform::testing::FsOp::kRead), reads);
    // The whole file went through.
    EXPECT_EQ(bytesSeen, static_cast<std::size_t>(std::count_if(
                             bytes.begin(), bytes.end(), [](char c) { return c != '\r' && c != '\n'; })));
  }
}

// One reader kept for many files starts over on each: a CR that ended the
// first file does not swallow an LF that begins the next, and nothing read
// ahead from one file shows up in the next.
TEST(LineReader, AReusedReaderStartsOverOnEachFile) {
  platform::testing::TempDir dir;
  dir.write("a.txt", "one\r");
  dir.write("b.txt", "\ntwo\nthree");
  platform::PosixFileSystem fs;
  LineReader reader;
  std::vector<std::string> lines;
  for (const char* name : {"a.txt", "b.txt", "a.txt"}) {
    std::unique_ptr<platform::File> file;
    ASSERT_EQ(fs.open(dir.file(name), {platform::OpenMode::kRead, false}, &file), 0);
    reader.reset(*file, name);
    std::string_view line;
    while (reader.next(&line)) lines.emplace_back(line);
    lines.push_back("|");
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "|", "", "two", "three", "|", "one", "|"}));
}

}  // namespace
}  // namespace util
