// Two runs of the built program started together in one working directory,
// round after round: intake beside intake, intake beside a -L purge, post
// beside post. The run lock lets one work at a time, so no record, ticket,
// log line or message is lost or doubled, and both runs end normally.
// A run that cannot have the lock within a minute ends with status 201,
// its message on standard error and nothing changed: that wait is checked
// when FENNICK_STRESS_LOCK_WAIT is set (scripts/stress.sh sets it).
// FENNICK_STRESS_ROUNDS sets the rounds of each row.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/testing/built_program.h"
#include "platform/testing/temp_dir.h"
#include "tests/testing/child_process.h"
#include "tests/testing/node_checks.h"

namespace tests {
namespace {

using platform::testing::TempDir;
using namespace tests::testing;

constexpr int kTicketsPerRound = 60;

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = platform::testing::builtProgram();
    ASSERT_FALSE(bin_.empty());
    ASSERT_EQ(fs_.makeDir(dir_.file("in")), 0);
    rounds_ = envNumber("FENNICK_STRESS_ROUNDS", 4);
  }

  void addTickets() {
    for (int i = 0; i < kTicketsPerRound; ++i, ++tickets_)
      dir_.write("in/" + ticketName(tickets_), ticketText(tickets_));
  }

  // Starts both argument lists at once and waits for both: their statuses.
  std::pair<int, int> runTogether(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> argvA = {bin_}, argvB = {bin_};
    argvA.insert(argvA.end(), a.begin(), a.end());
    argvB.insert(argvB.end(), b.begin(), b.end());
    const pid_t pa = startProgram(dir_.path(), argvA, dir_.file("a.err"));
    const pid_t pb = startProgram(dir_.path(), argvB, dir_.file("b.err"));
    return {waitFor(pa), waitFor(pb)};
  }

  void expectBothEndedNormally(std::pair<int, int> statuses) {
    EXPECT_EQ(statuses.first, 0) << dir_.read("a.err");
    EXPECT_EQ(statuses.second, 0) << dir_.read("b.err");
  }

  platform::PosixFileSystem fs_;
  TempDir dir_;
  std::string bin_;
  long rounds_ = 0;
  int tickets_ = 0;
};

TEST_F(ConcurrencyTest, IntakeBesideIntakeRecordsEveryTicketOnce) {
  dir_.write("fennick.cfg", "LOGFILE f.log\nTICPATH in/\n");
  for (long round = 1; round <= rounds_ && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    addTickets();  // kept in the inbound: the later run finds them as dupes
    expectBothEndedNormally(runTogether({}, {}));
    const Stores s = readStores(fs_, dir_.path());
    ASSERT_EQ(s.records.size(), static_cast<std::size_t>(tickets_));
    for (const auto& [n, times] : recordedTickets(s)) EXPECT_EQ(times, 1) << ticketName(n);
    EXPECT_EQ(s.names.size(), static_cast<std::size_t>(tickets_));
    // Every line of both runs is in the log, none torn by the other.
    const std::string log = dir_.read("f.log");
    EXPECT_EQ(countOf(log, "End..\n"), static_cast<std::size_t>(2 * round));
    EXPECT_EQ(countOf(log, "\x80\xAD\xA0\xAB\xA8\xA7\xA8\xE0\xE3\xEE t"), static_cast<std::size_t>(tickets_));
  }
}

TEST_F(ConcurrencyTest, IntakeBesidePurgeLosesNoRecord) {
  dir_.write("fennick.cfg", "LOGFILE f.log\nKILLTIC Yes\nTICPATH in/\n");
  for (long round = 1; round <= rounds_ && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round starts from a store to purge, so that a long run's store
    // does not grow from round to round.
    std::string purged;
    dir_.write("stat.fk", storeToPurge(2000, &purged));
    const int first = tickets_;
    addTickets();
    const auto statuses = round % 2 == 0 ? runTogether({}, {"-L30"}) : runTogether({"-L30"}, {});
    expectBothEndedNormally(statuses);
    const Stores s = readStores(fs_, dir_.path());
    const std::map<int, int> recorded = recordedTickets(s);
    for (int n = first; n < tickets_; ++n) {
      EXPECT_EQ(recorded.count(n) ? recorded.at(n) : 0, 1) << ticketName(n);
      EXPECT_FALSE(dir_.exists("in/" + ticketName(n))) << ticketName(n);
    }
    std::size_t keptRecords = 0;
    for (const tic::TicRecord& r : s.records) {
      EXPECT_NE(r.area.str(), "DROPPED");
      if (r.area.str() == "KEPT") ++keptRecords;
    }
    EXPECT_EQ(keptRecords, 1000u);
    EXPECT_FALSE(dir_.exists("temp"));
  }
}

class PostBesidePost : public ConcurrencyTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PostBesidePost, EveryMessageTakesANumberOfItsOwn) {
  const std::string word = GetParam();  // the area configuration's -b value
  writePostNode([this](const std::string& name, const std::string& bytes) { dir_.write(name, bytes); },
                "R50.STAT", "EchoArea R50.STAT msgbase/r50 -b " + word, 60);
  const std::string id = word.substr(0, 1) + dir_.file("msgbase/r50");
  int perRun = 0;
  for (long round = 1; round <= rounds_ && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round starts from an empty base and log, so that each check reads
    // one round's messages.
    std::filesystem::remove_all(dir_.file("msgbase"));
    ASSERT_EQ(fs_.makeDir(dir_.file("msgbase")), 0);
    std::filesystem::remove(dir_.file("f.log"));
    expectBothEndedNormally(runTogether({"-R"}, {"-R"}));
    const std::string log = dir_.read("f.log");
    const int claimed = static_cast<int>(countOf(log, "- Ok..."));
    if (perRun == 0) perRun = claimed / 2;
    ASSERT_GT(perRun, 1);
    EXPECT_EQ(claimed, 2 * perRun);
    std::vector<std::string> msgids;
    EXPECT_EQ(wholeMessages(fs_, id, &msgids), claimed) << "a message was lost or doubled";
    // A repeated MSGID would be dropped by the tossers as a dupe.
    std::sort(msgids.begin(), msgids.end());
    EXPECT_EQ(std::adjacent_find(msgids.begin(), msgids.end()), msgids.end()) << "a MSGID repeats";
    EXPECT_EQ(msgids.size(), static_cast<std::size_t>(claimed));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PostBesidePost, ::testing::Values("Msg", "Squish", "Jam"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           return std::string(row.param);
                         });

// Runs in several working directories post at the same time, round after
// round with no pause between: the machine's record of MSGID serials keeps
// every MSGID apart, though the runs' clocks give them the same hundredths.
TEST_F(ConcurrencyTest, PostsFromSeveralDirectoriesNeverRepeatAMsgid) {
  constexpr int kNodes = 3;
  const std::string state = dir_.file("machine/msgid.state");
  ASSERT_EQ(fs_.makeDir(dir_.file("machine")), 0);
  std::vector<std::unique_ptr<TempDir>> nodes;
  for (int i = 0; i < kNodes; ++i) {
    nodes.push_back(std::make_unique<TempDir>());
    const TempDir& node = *nodes.back();
    writePostNode([&node](const std::string& name, const std::string& bytes) { node.write(name, bytes); },
                  "R50.STAT", "EchoArea R50.STAT msgbase/r50 -b Msg", 100, state);
  }
  for (long round = 1; round <= rounds_ && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<pid_t> runs;
    for (const auto& node : nodes)
      runs.push_back(startProgram(node->path(), {bin_, "-R"}, node->file("run.err")));
    for (int i = 0; i < kNodes; ++i) EXPECT_EQ(waitFor(runs[i]), 0) << nodes[i]->read("run.err");
  }
  std::vector<std::string> msgids;
  for (const auto& node : nodes) {
    EXPECT_EQ(node->read("run.err"), "");  // no warning: the record served every serial
    EXPECT_GT(wholeMessages(fs_, "M" + node->file("msgbase/r50"), &msgids), 0);
  }
  std::vector<std::string> serials;
  for (const std::string& line : msgids) serials.push_back(line.substr(line.rfind(' ') + 1));
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end()) << "a MSGID repeats";
  EXPECT_EQ(dir_.read("machine/msgid.state"), serials.back() + "\n");
}

TEST_F(ConcurrencyTest, ARunThatWaitsAMinuteInVainChangesNothing) {
  if (envNumber("FENNICK_STRESS_LOCK_WAIT", 0) == 0)
    GTEST_SKIP() << "a minute's wait: set FENNICK_STRESS_LOCK_WAIT";
  dir_.write("fennick.cfg", "LOGFILE f.log\nKILLTIC Yes\nTICPATH in/\n");
  addTickets();
  std::unique_ptr<platform::FileLock> holder;
  ASSERT_EQ(fs_.tryLock(dir_.file("fennick.lock"), &holder), 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = startProgram(dir_.path(), {bin_}, dir_.file("a.err"));
  EXPECT_EQ(waitFor(pid), 201);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // "Рабочий каталог занят другим запуском (fennick.lock)"
  EXPECT_NE(
      dir_.read("a.err").find("\x90\xA0\xA1\xAE\xE7\xA8\xA9 \xAA\xA0\xE2\xA0\xAB\xAE\xA3 \xA7\xA0\xAD\xEF\xE2 "
                              "\xA4\xE0\xE3\xA3\xA8\xAC \xA7\xA0\xAF\xE3\xE1\xAA\xAE\xAC (fennick.lock)"),
      std::string::npos)
      << dir_.read("a.err");
  EXPECT_FALSE(dir_.exists("f.log"));
  EXPECT_FALSE(dir_.exists("stat.fk"));
  for (int n = 0; n < tickets_; ++n) EXPECT_TRUE(dir_.exists("in/" + ticketName(n)));
}

}  // namespace
}  // namespace tests
