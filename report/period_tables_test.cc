/*
 * Checks the tables that leave the program: the share arithmetic on its own, then tables built
 * from records, then their console and JSON forms. The fixture tests go through tablesOf, which
 * collects the records and builds the tables at once, so a period other than the default is set
 * before it is called. The expected figures can be worked out from the records by hand.
 */
#include "report/period_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "report/testing/report_fixture.h"

namespace report {
namespace {

using testing::addr;
using testing::stampOf;
using testing::ticRecord;

TEST(PeriodTablesTest, SharesAreExactAndRoundHalfUp) {
  // The largest value makes value * 10000 overflow 64 bits, so the three cases with it pass only
  // with wider arithmetic.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t value, total, share;
    std::string_view text;
  };
  // 1 of 20000 is exactly half a hundredth of a percent and rounds up to 1; 1 of 20001 falls just
  // short and gives 0. A total of 0 or less gives 0 whatever the value.
  const Case cases[] = {
      {1, 3, 3333, "33.33"},
      {2, 3, 6667, "66.67"},
      {3, 3, 10000, "100.00"},
      {0, 0, 0, "0.00"},
      {5, 0, 0, "0.00"},
      {5, -1, 0, "0.00"},
      {1, 20000, 1, "0.01"},
      {1, 20001, 0, "0.00"},
      {kMax, kMax, 10000, "100.00"},
      {kMax / 2, kMax, 5000, "50.00"},
      {kMax / 3, kMax, 3333, "33.33"},
      {-1, 3, -3333, "-33.33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.total));
    EXPECT_EQ(shareOf(c.value, c.total), c.share);
    EXPECT_EQ(shareText(shareOf(c.value, c.total)), c.text);
  }
}

class PeriodTablesFixture : public testing::ReportFixture {
 protected:
  // Nothing sorts stats between the two steps, which keeps the first-seen order that
  // makePeriodTables requires and breaks ties by.
  PeriodTables tablesOf(const std::vector<tic::TicRecord>& records) {
    collect(records);
    return makePeriodTables(stats, period, today);
  }
};

TEST_F(PeriodTablesFixture, TablesSortByBytesTiesInFirstSeenOrder) {
  period = util::makePeriod(today, 2, 0);
  std::vector<tic::TicRecord> records = {
      ticRecord("SMALL", addr(2, 5020, 10), addr(2, 5020, 10), addr(2, 5020, 1), 100, stampOf(2002, 12, 19)),
      ticRecord("TIE.A", addr(2, 5020, 20), addr(2, 5020, 10), addr(2, 5020, 1), 300),
      ticRecord("BIG", addr(2, 5020, 1), addr(2, 5020, 1), addr(2, 5020, 30), 900),
      ticRecord("TIE.B", addr(2, 5020, 20), addr(2, 5020, 10), addr(2, 5020, 1), 300),
  };
  // Only the second record, TIE.A, gets a description, so the check below also shows that it moves
  // with its row in the sort.
  records[1].areaDesc = "\x94\xA0\xA9\xAB";
  PeriodTables t = tablesOf(records);
  const std::vector<TableRow>& areas = t.tables[0].rows;
  ASSERT_EQ(areas.size(), 4u);
  EXPECT_EQ(areas[0].name, "BIG");
  // Both ties have 300 bytes; TIE.A stays ahead because its record came first.
  EXPECT_EQ(areas[1].name, "TIE.A");
  EXPECT_EQ(areas[1].description, "\x94\xA0\xA9\xAB");
  EXPECT_EQ(areas[2].name, "TIE.B");
  EXPECT_EQ(areas[3].name, "SMALL");
  // BIG comes from 2:5020/1, an own address here, so its bytes are outgoing.
  EXPECT_EQ(areas[0].bytesOut, 900);
  EXPECT_EQ(areas[0].filesOut, 1);
  EXPECT_EQ(areas[0].bytesShare, 5625);  // 900 of 1600
  // One file of four.
  EXPECT_EQ(areas[0].filesShare, 2500);

  const std::vector<TableRow>& links = t.tables[1].rows;
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].name, "2:5020/1");
  EXPECT_EQ(links[1].name, "2:5020/20");
  // The two tied records share the link 2:5020/20, 300 + 300.
  EXPECT_EQ(links[1].bytesIn, 600);
  EXPECT_EQ(links[2].name, "2:5020/10");

  const FigureTable& down = t.tables[3];
  EXPECT_FALSE(down.directions);
  ASSERT_EQ(down.rows.size(), 2u);
  EXPECT_EQ(down.rows[0].name, "2:5020/30");  // 900 against 700
  // 100 + 300 + 300, the three records sent to 2:5020/1.
  EXPECT_EQ(down.rows[1].bytes, 700);
  EXPECT_EQ(down.rows[1].files, 3);
  EXPECT_EQ(down.rows[1].filesShare, 7500);

  // From 2 days back to today makes three rows, the oldest first. No record falls on the 20th, but
  // its row is still there with zeros.
  ASSERT_EQ(t.days.size(), 3u);
  EXPECT_EQ(isoDate(t.days[0].date), "2002-12-19");
  EXPECT_EQ(t.days[0].bytes, 100);
  EXPECT_EQ(t.days[1].files, 0);
  EXPECT_EQ(isoDate(t.days[2].date), "2002-12-21");
  // The three records given without a stamp land on today: 300 + 900 + 300 bytes.
  EXPECT_EQ(t.days[2].files, 3);
  EXPECT_EQ(t.days[2].bytes, 1500);
}

TEST_F(PeriodTablesFixture, TextAndJsonOfTheSmallStore) {
  PeriodTables t = tablesOf(testing::smallStore());
  t.tables[0].rows[0].description = "Say \"hi\" \\ \x94\xA0\xA9\xAB\x07";
  // The whole text is compared, so column widths count as well. Names stand left and figures
  // right, and a row without a description ends at its last figure, with no trailing blanks.
  EXPECT_EQ(tablesText(t),
            "Period 2002-11-20 .. 2002-12-21 (-D31/0)\n"
            "\n"
            "Areas\n"
            "Name      Files in  Files out  Files  Files %  Bytes in  Bytes out  Bytes  Bytes %  Description\n"
            "R50.STAT         2          0      2    66.67      4096          0   4096    66.67  Say \"hi\" \\ "
            "\x94\xA0\xA9\xAB?\n"
            "SU.FILES         0          1      1    33.33         0       2048   2048    33.33\n"
            "\n"
            "Links\n"
            "Name       Files in  Files out  Files  Files %  Bytes in  Bytes out  Bytes  Bytes %\n"
            "2:5020/20         1          0      1    33.33      3072          0   3072    50.00\n"
            "2:5020/1          0          1      1    33.33         0       2048   2048    33.33\n"
            "2:5020/10         1          0      1    33.33      1024          0   1024    16.67\n"
            "\n"
            "Origins\n"
            "Name       Files in  Files out  Files  Files %  Bytes in  Bytes out  Bytes  Bytes %\n"
            "2:5020/10         2          0      2    66.67      4096          0   4096    66.67\n"
            "2:5020/1          0          1      1    33.33         0       2048   2048    33.33\n"
            "\n"
            "Downlinks\n"
            "Name       Files  Files %  Bytes  Bytes %\n"
            "2:5020/1       2    66.67   4096    66.67\n"
            "2:5020/30      1    33.33   2048    33.33\n"
            "\n"
            "Totals\n"
            "     Files in  Files out  Files  Bytes in  Bytes out  Bytes\n"
            "All         2          1      3      4096       2048   6144\n");
  const std::string json = tablesJson(t);
  // Everything before the days is compared exactly, which fixes the order of the keys too.
  EXPECT_EQ(json.substr(0, json.find("\"days\"")),
            "{\"schema\":1,\"period\":{\"start\":\"2002-11-20\",\"end\":\"2002-12-21\",\"startDaysBack\":31,"
            "\"endDaysBack\":0},\"totals\":{\"filesIn\":2,\"filesOut\":1,\"files\":3,\"bytesIn\":4096,"
            "\"bytesOut\":2048,\"bytes\":6144},");
  // The closing bracket in the pattern shows that today is the last day listed.
  EXPECT_NE(json.find("{\"date\":\"2002-12-21\",\"files\":3,\"bytes\":6144}]"), std::string::npos);
  EXPECT_NE(
      json.find("\"areas\":[\n{\"name\":\"R50.STAT\",\"description\":\"Say \\\"hi\\\" \\\\ "
                "\\u0424\\u0430\\u0439\\u043b?\",\"filesIn\":2,\"filesOut\":0,\"files\":2,\"bytesIn\":4096,"
                "\"bytesOut\":0,\"bytes\":4096,\"filesShare\":66.67,\"bytesShare\":66.67},\n"),
      std::string::npos);
  // Downlink entries carry no in or out keys, and shares are bare numbers, not strings.
  EXPECT_NE(json.find("\"downlinks\":[\n{\"name\":\"2:5020/1\",\"files\":2,\"bytes\":4096,\"filesShare\":66.67,"
                      "\"bytesShare\":66.67},\n{\"name\":\"2:5020/30\",\"files\":1,\"bytes\":2048,"
                      "\"filesShare\":33.33,\"bytesShare\":33.33}]}\n"),
            std::string::npos);
  // Without the cast, a byte past ASCII would be negative where char is signed and would pass the
  // check.
  for (char c : json) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

TEST_F(PeriodTablesFixture, EmptyPeriodGivesEmptyTablesAndZeroDays) {
  // One day back to today, so two day rows exist even though no record was collected.
  period = util::makePeriod(today, 1, 0);
  PeriodTables t = tablesOf({});
  for (const FigureTable& table : t.tables) EXPECT_TRUE(table.rows.empty());
  ASSERT_EQ(t.days.size(), 2u);
  EXPECT_EQ(t.days[1].files, 0);
  // An empty table shows (none) right under its title, without a column header.
  EXPECT_NE(tablesText(t).find("Areas\n(none)\n"), std::string::npos);
  // Empty lists close at once, while filled ones start their entries on a new line.
  EXPECT_NE(tablesJson(t).find("\"areas\":[],\"links\":[],\"origins\":[],\"downlinks\":[]}"),
            std::string::npos);
}

}  // namespace
}  // namespace report
