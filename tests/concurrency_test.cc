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

#include "msgbase/testing/crashmail_peer.h"
#include "msgbase/testing/jam_nntp_peer.h"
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

// Nodes in several working directories of dir (node1/, node2/, ...) that
// post FENNICK.TEST into the one base areasLine names by an absolute path,
// started together: the base of the first round is made by whichever run
// comes first, while the others open it. They share the machine's record
// of MSGID serials, dir's msgid.state. Every run ends normally; the number
// of posts their logs call "Ok".
int postFromSeveralDirectories(const TempDir& dir, const std::string& areasLine, int runs) {
  const std::string bin = platform::testing::builtProgram();
  std::vector<pid_t> pids;
  for (int i = 1; i <= runs; ++i) {
    const std::string node = "node" + std::to_string(i) + "/";
    std::filesystem::create_directories(dir.file(node));
    writePostNode([&](const std::string& name, const std::string& bytes) { dir.write(node + name, bytes); },
                  "FENNICK.TEST", areasLine, 40, dir.file("msgid.state"));
    std::filesystem::remove(dir.file(node + "f.log"));
  }
  for (int i = 1; i <= runs; ++i) {
    const std::string node = "node" + std::to_string(i);
    pids.push_back(startProgram(dir.file(node), {bin, "-R"}, dir.file(node + ".err")));
  }
  int claimed = 0;
  for (int i = 1; i <= runs; ++i) {
    const std::string node = "node" + std::to_string(i);
    EXPECT_EQ(waitFor(pids[static_cast<std::size_t>(i - 1)]), 0)
        << node << ": " << dir.read(node + ".err") << dir.read(node + "/f.log");
    claimed += static_cast<int>(countOf(dir.read(node + "/f.log"), "- Ok..."));
  }
  return claimed;
}

constexpr int kCreatingRuns = 4;

class CreateBesideCreate : public ConcurrencyTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CreateBesideCreate, NoPostIsLostWhileTheBaseIsMade) {
  const std::string word = GetParam();
  const std::string base = dir_.file("bases/r50");
  for (long round = 1; round <= rounds_ && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(dir_.file("bases"));
    const int claimed =
        postFromSeveralDirectories(dir_, "EchoArea FENNICK.TEST " + base + " -b " + word, kCreatingRuns);
    EXPECT_GT(claimed, kCreatingRuns);
    EXPECT_EQ(wholeMessages(fs_, word.substr(0, 1) + base), claimed) << "a message was lost or doubled";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CreateBesideCreate, ::testing::Values("Msg", "Squish", "Jam"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           return std::string(row.param);
                         });

// Runs in several working directories post into one echo at the same time,
// round after round with no pause between: the machine's record of MSGID
// serials keeps every MSGID apart, though the runs' clocks give them the
// same hundredths, and no run needs to warn of it.
TEST_F(ConcurrencyTest, PostsFromSeveralDirectoriesNeverRepeatAMsgid) {
  const std::string base = dir_.file("bases/r50");
  int claimed = 0;
  for (long round = 1; round <= rounds_ && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    claimed += postFromSeveralDirectories(dir_, "EchoArea FENNICK.TEST " + base + " -b Msg", kCreatingRuns);
    for (int i = 1; i <= kCreatingRuns; ++i) EXPECT_EQ(dir_.read("node" + std::to_string(i) + ".err"), "");
  }
  std::vector<std::string> msgids;
  EXPECT_EQ(wholeMessages(fs_, "M" + base, &msgids), claimed);
  std::vector<std::string> serials;
  for (const std::string& line : msgids) serials.push_back(line.substr(line.rfind(' ') + 1));
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end()) << "a MSGID repeats";
  ASSERT_FALSE(serials.empty());
  EXPECT_EQ(dir_.read("msgid.state"), serials.back() + "\n");
}

// The peers' view of an echo that runs in several directories made
// together: crashmail exports every message of the *.MSG echo, jamnntpd
// serves every message of the JAM echo (skipped without them).
class CreatedTogetherMsgPeer : public msgbase::testing::CrashmailPeerTest {};

TEST_F(CreatedTogetherMsgPeer, CrashmailExportsEveryPost) {
  std::filesystem::remove_all(path("a/echo"));
  const int claimed =
      postFromSeveralDirectories(dir_, "EchoArea FENNICK.TEST " + path("a/echo") + " -b Msg", kCreatingRuns);
  ASSERT_GT(claimed, 0);
  ASSERT_EQ(wholeMessages(posix(), "M" + path("a/echo")), claimed);
  install(posix());
  ASSERT_EQ(crashmail("a", {"SCANAREA", "FENNICK.TEST"}), 0) << log_;
  EXPECT_EQ(sentCount("a/echo"), claimed) << log_;
}

class CreatedTogetherJamPeer : public msgbase::testing::JamNntpPeerTest {};

TEST_F(CreatedTogetherJamPeer, JamnntpdServesEveryPost) {
  const int claimed =
      postFromSeveralDirectories(dir_, "EchoArea FENNICK.TEST " + path("echo") + " -b Jam", kCreatingRuns);
  ASSERT_GT(claimed, 0);
  ASSERT_EQ(wholeMessages(posix(), "J" + path("echo")), claimed);
  install(posix());
  serve({{"FENNICK.TEST", servedCopy("echo")}});
  const std::vector<msgbase::testing::Article> got = articles("FENNICK.TEST");
  ASSERT_EQ(static_cast<int>(got.size()), claimed) << dir_.read("log");
  for (const msgbase::testing::Article& a : got) {
    ASSERT_FALSE(a.body.empty());
    EXPECT_TRUE(a.body.back().starts_with(" * Origin: ")) << a.headers.at("Subject");
  }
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
