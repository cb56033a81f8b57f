#include "tic/tic_parse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/posix_file_system.h"
#include "platform/testing/temp_dir.h"

namespace tic {
namespace {

using platform::FidoAddr;

TEST(TicParseTest, AppliesTheKeptKeysInAnyCase) {
  struct Row {
    const char* line;
    FidoAddr from, origin, to;
    const char* area;
    const char* areaDesc;
    int32_t size;
  };
  const FidoAddr z{};
  const Row rows[] = {
      {"From 2:5023/24", {2, 5023, 24, 0}, z, z, "", "", 0},
      {"FROM 1:2/3.4@fidonet", {1, 2, 3, 4}, z, z, "", "", 0},
      {"origin 1:153/757", z, {1, 153, 757, 0}, z, "", "", 0},
      {"To 2:5023/24.3752", z, z, {2, 5023, 24, 3752}, "", "", 0},
      {"Area NASA", z, z, z, "NASA", "", 0},
      {"AREA    R50STAT  ", z, z, z, "R50STAT  ", "", 0},
      {"area [HNET] INFO", z, z, z, "[HNET] INFO", "", 0},
      {"Areadesc Weekly Infopacks (fsxNet, etc.)", z, z, z, "", "Weekly Infopacks (fsxNet, etc.)", 0},
      {"AREADESC x", z, z, z, "", "x", 0},
      {"Size 125210", z, z, z, "", "", 125210},
      {"SIZE -5", z, z, z, "", "", -5},
      {"Size 12k", z, z, z, "", "", 0},
      {"Size 99999999999", z, z, z, "", "", 0},
      {"Size 123 ", z, z, z, "", "", 0},
      {"Area\tNASA", z, z, z, "", "", 0},  // a tab is no separator
      {" Area NASA", z, z, z, "", "", 0},  // starts with a space: empty key
      {"Area", z, z, z, "", "", 0},        // no space: empty key
      {"Areas NASA", z, z, z, "", "", 0},
      {"aReA NASA", z, z, z, "NASA", "", 0},
      {"sIzE 5", z, z, z, "", "", 5},
      {"tO 1:2/3", z, z, {1, 2, 3, 0}, "", "", 0},
      {"AREADESCX x", z, z, z, "", "", 0},  // longer than any kept key word
      {"AREADESK x", z, z, z, "", "", 0},
      {"ARE\xC1 x", z, z, z, "", "", 0},  // a byte beyond ASCII is no letter of the key
      {"Area   ", z, z, z, "", "", 0},    // spaces only: an empty tag
      {"File AP200111.ZIP", z, z, z, "", "", 0},
      {"Area a\x01"
       "b\rc\td\x7F\xE0",
       z, z, z, "a?b?c\td\x7F\xE0", "", 0},
      {"From Me, 954:895/1", {954, 895, 1, 0}, z, z, "", "", 0},
      {"To Morgul, 954:895/5@hobbynet", z, z, {954, 895, 5, 0}, "", "", 0},
      {"From 2:5023/24 ", {2, 5023, 0, 0}, z, z, "", "", 0},  // trailing blank: node is no number
      {"From nobody", z, z, z, "", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    TicRecord r;
    applyTicLine(row.line, r);
    EXPECT_EQ(r.from, row.from);
    EXPECT_EQ(r.origin, row.origin);
    EXPECT_EQ(r.to, row.to);
    EXPECT_EQ(r.area.str(), row.area);
    EXPECT_EQ(r.areaDesc.str(), row.areaDesc);
    EXPECT_EQ(r.size, row.size);
  }
}

TEST(TicParseTest, ControlBytesOtherThanTabBecomeQuestionMarks) {
  std::string raw;
  for (int b = 0; b < 0x20; ++b) raw += static_cast<char>(b);
  std::string want(0x20, '?');
  want[9] = '\t';
  EXPECT_EQ(cleanTicText(raw).str(), want);
  EXPECT_EQ(cleanTicText("\x8D\x8A\xFF R50").str(), "\x8D\x8A\xFF R50");  // code page 866 letters stay
}

class TicFileTest : public ::testing::Test {
 protected:
  TicRecord parse(const std::string& bytes) {
    dir.write("t.tic", bytes);
    std::unique_ptr<platform::File> f;
    EXPECT_EQ(fs.open(dir.file("t.tic"), {platform::OpenMode::kRead}, &f), 0);
    TicRecord r;
    parser.parse(*f, "t.tic", r);  // one parser for every ticket of a test, as a scan has
    return r;
  }
  TicParser parser;
  platform::testing::TempDir dir;
  platform::PosixFileSystem fs;
};

TEST_F(TicFileTest, ReadsEveryLineEndAndTheLastKeyWins) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  const Row rows[] = {
      {"LF", "Area A\nSize 10\nArea NASA\nSize 20\n"},
      {"CR LF", "Area A\r\nSize 10\r\nArea NASA\r\nSize 20\r\n"},
      {"CR only", "Area A\rSize 10\rArea NASA\rSize 20\r"},
      {"no final line end", "Area A\nSize 10\nArea NASA\nSize 20"},
      {"blank lines", "\n\r\nArea A\n\n\nSize 10\r\rArea NASA\nSize 20\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TicRecord r = parse(row.bytes);
    EXPECT_EQ(r.area.str(), "NASA");
    EXPECT_EQ(r.size, 20);
  }
}

TEST_F(TicFileTest, BadInputGivesWhatTheLinesSayAndNoMore) {
  // An empty ticket: nothing set.
  TicRecord empty = parse("");
  EXPECT_TRUE(empty.area.empty());
  EXPECT_EQ(empty.size, 0);

  // A line of 100,000 characters keeps its first 255; the next line counts.
  std::string longLine = "Area " + std::string(100000, 'X');
  TicRecord longer = parse(longLine + "\nSize 7\n");
  EXPECT_EQ(longer.area.str(), std::string(250, 'X'));
  EXPECT_EQ(longer.size, 7);

  // NUL bytes and binary garbage: values keep their place, controls become "?".
  std::string garbage = std::string("Area R\0S\n", 9) + std::string("\xFF\xFE\x01\x02\x00\x00\x80\n", 8) +
                        std::string("Areadesc \x01PID\0x\n", 16) + "From 2:5020/1042\n";
  TicRecord g = parse(garbage);
  EXPECT_EQ(g.area.str(), "R?S");
  EXPECT_EQ(g.areaDesc.str(), "?PID?x");
  EXPECT_EQ(g.from, (FidoAddr{2, 5020, 1042, 0}));

  std::string noise;
  for (int i = 0; i < 20000; ++i) noise += static_cast<char>((i * 131 + 7) & 0xFF);
  TicRecord n = parse(noise);  // must not crash; what it yields is the lines' business
  EXPECT_LE(n.area.size(), 255u);
}

}  // namespace
}  // namespace tic
