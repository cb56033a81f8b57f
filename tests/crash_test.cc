// Crash safety: the built program killed with SIGKILL at random moments,
// round after round, during a large scan with KILLTIC on, during a -L
// purge and during a posting run into each base kind. After each kill the
// stores lose no ticket (one deleted, or named in the dupe store, has its
// record) and every message in the base is whole; the next run completes
// normally and leaves whole stores and a whole base. The peers then read
// an echo killed over: crashmail exports a *.MSG echo, jamnntpd serves a
// JAM echo, each message whole. FENNICK_STRESS_ROUNDS
// sets the rounds of each row (scripts/stress.sh asks for many),
// FENNICK_STRESS_SEED the moments.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/jam_area.h"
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
using Clock = std::chrono::steady_clock;

enum class Job { kScan, kPurge, kPost };

uint32_t le32(const std::string& s, std::size_t at) {
  uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The frames of a Squish base's message list that no index entry names
// (the list walked by its forward links from the header's first frame;
// -1 for a list that leaves the file or loops).
long unindexedFrames(const std::string& data, const std::string& index) {
  if (data.size() < 256) return -1;
  long frames = 0;
  for (uint32_t pos = le32(data, 104); pos != 0; pos = le32(data, pos + 4)) {
    if (pos < 256 || pos > data.size() - 28 || ++frames > static_cast<long>(data.size() / 28)) return -1;
  }
  return frames - static_cast<long>(index.size() / 12);
}

struct CrashRow {
  const char* name;
  Job job;
  const char* baseWord = "Msg";
  const char* baseKind = "M";
};

void PrintTo(const CrashRow& row, std::ostream* os) { *os << row.name; }

const CrashRow kRows[] = {
    {"ScanWithKillTic", Job::kScan},         {"PurgeOfTheStatisticsStore", Job::kPurge},
    {"PostIntoMsg", Job::kPost, "Msg", "M"}, {"PostIntoSquish", Job::kPost, "Squish", "S"},
    {"PostIntoJam", Job::kPost, "Jam", "J"},
};

constexpr int kTicketsPerRound = 150;
constexpr int kPurgeRecords = 20000;

class CrashTest : public ::testing::TestWithParam<CrashRow> {
 protected:
  void SetUp() override {
    bin_ = platform::testing::builtProgram();
    ASSERT_FALSE(bin_.empty());
    const long seed = envNumber("FENNICK_STRESS_SEED", static_cast<long>(std::random_device()() & 0x7FFFFFFF));
    seedText_ = "FENNICK_STRESS_SEED=" + std::to_string(seed);
    random_.seed(static_cast<uint64_t>(seed));
    ASSERT_EQ(fs_.makeDir(dir_.file("in")), 0);
    switch (GetParam().job) {
      case Job::kScan: dir_.write("fennick.cfg", "LOGFILE f.log\nKILLTIC Yes\nTICPATH in/\n"); break;
      case Job::kPurge: {
        dir_.write("fennick.cfg", "LOGFILE f.log\n");
        unpurged_ = storeToPurge(kPurgeRecords, &purged_);
        break;
      }
      case Job::kPost: {
        writePostNode([this](const std::string& name, const std::string& bytes) { dir_.write(name, bytes); },
                      "R50.STAT", std::string("EchoArea R50.STAT msgbase/r50 -b ") + GetParam().baseWord, 400);
        break;
      }
    }
  }

  std::vector<std::string> args() const {
    switch (GetParam().job) {
      case Job::kScan: return {bin_};
      case Job::kPurge: return {bin_, "-L30"};
      case Job::kPost: return {bin_, "-R"};
    }
    return {bin_};
  }

  // What a round starts from: fresh tickets, the store before the purge,
  // or an empty base (so that each check reads one round's messages).
  void prepareRound() {
    if (GetParam().job == Job::kPost) {
      std::filesystem::remove_all(dir_.file("msgbase"));
      ASSERT_EQ(fs_.makeDir(dir_.file("msgbase")), 0);
      messages_ = 0;
    } else if (GetParam().job == Job::kScan) {
      for (int i = 0; i < kTicketsPerRound; ++i, ++tickets_)
        dir_.write("in/" + ticketName(tickets_), ticketText(tickets_));
    } else if (GetParam().job == Job::kPurge) {
      dir_.write("stat.fk", unpurged_);
    }
  }

  std::string baseId() const { return std::string(GetParam().baseKind) + dir_.file("msgbase/r50"); }
  bool ticketPresent(int n) const { return dir_.exists("in/" + ticketName(n)); }

  // What holds right after a kill.
  void expectSafeAfterKill() {
    if (GetParam().job == Job::kScan) {
      const Stores s = readStores(fs_, dir_.path(), true);
      expectNoTicketLost(s, tickets_, [this](int n) { return ticketPresent(n); });
    } else if (GetParam().job == Job::kPurge) {
      const std::string now = dir_.read("stat.fk");
      EXPECT_TRUE(now == unpurged_ || now == purged_) << "stat.fk holds " << now.size() << " bytes";
    } else {
      EXPECT_GE(wholeMessages(fs_, baseId()), messages_) << "the base does not open or lost a message";
    }
  }

  // The next run completes, and leaves everything whole and done.
  void expectNextRunCompletes() {
    ASSERT_EQ(waitFor(startProgram(dir_.path(), args())), 0);
    expectDone();
  }

  void expectDone() {
    if (GetParam().job == Job::kScan) {
      // Every ticket is recorded now; one left in the inbound was named in
      // the dupe store by a run killed before it deleted the ticket, and is
      // passed over as a dupe.
      const Stores s = readStores(fs_, dir_.path());
      expectNoTicketLost(s, tickets_, [](int) { return false; });
    } else if (GetParam().job == Job::kPurge) {
      EXPECT_EQ(dir_.read("stat.fk"), purged_);
      EXPECT_FALSE(dir_.exists("temp"));
    } else {
      const int whole = wholeMessages(fs_, baseId());
      EXPECT_GT(whole, messages_);
      messages_ = whole;
      // A JAM append killed before its base header is counted by the next
      // run's open.
      if (std::string(GetParam().baseKind) == "J") {
        EXPECT_EQ(countedMessages(fs_, baseId()), whole);
      }
      // A chain reader shows every message once: what a kill left linked
      // but not indexed was mended.
      if (GetParam().baseKind == std::string("S")) {
        EXPECT_EQ(unindexedFrames(dir_.read("msgbase/r50.sqd"), dir_.read("msgbase/r50.sqi")), 0);
      }
    }
  }

  // A whole run, not killed: the time its work takes, until its log's
  // "End.." line (a posting run without its record of MSGID serials then
  // waits past them, which is no moment worth a kill).
  Clock::duration timedRun() {
    prepareRound();
    const std::size_t logBefore = dir_.exists("f.log") ? dir_.read("f.log").size() : 0;
    const Clock::time_point start = Clock::now();
    const pid_t pid = startProgram(dir_.path(), args());
    Clock::duration work{};
    int status = -1;
    for (;;) {
      int raw = 0;
      if (::waitpid(pid, &raw, WNOHANG) == pid) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        break;
      }
      if (work == Clock::duration{} && dir_.exists("f.log") &&
          dir_.read("f.log").find("End..", logBefore) != std::string::npos)
        work = Clock::now() - start;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(status, 0);
    expectDone();
    return work != Clock::duration{} ? work : Clock::now() - start;
  }

  platform::PosixFileSystem fs_;
  TempDir dir_;
  std::string bin_;
  std::string seedText_;
  std::mt19937_64 random_;
  int tickets_ = 0;   // t00000.tic .. put into the inbound so far
  int messages_ = 0;  // whole messages in the base after the last finished run
  std::string unpurged_, purged_;
};

TEST_P(CrashTest, KilledAtRandomMomentsLosesNothing) {
  SCOPED_TRACE(seedText_);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(timedRun());
  ASSERT_FALSE(HasFailure());
  const long rounds = envNumber("FENNICK_STRESS_ROUNDS", 6);
  int killed = 0;
  for (long round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    prepareRound();
    std::uniform_int_distribution<long> moment(0, static_cast<long>(full.count()));
    const pid_t pid = startProgram(dir_.path(), args());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random_)));
    ::kill(pid, SIGKILL);
    if (waitFor(pid) == 128 + SIGKILL) ++killed;
    expectSafeAfterKill();
    expectNextRunCompletes();
  }
  RecordProperty("killed", killed);
}

INSTANTIATE_TEST_SUITE_P(Jobs, CrashTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CrashRow>& row) {
                           return std::string(row.param.name);
                         });

// A node in dir posting FENNICK.TEST into the base of areasLine: posting
// runs killed at random moments round after round, then a run that
// completes.
void postKilledOver(const TempDir& dir, const std::string& areasLine) {
  writePostNode([&dir](const std::string& name, const std::string& bytes) { dir.write(name, bytes); },
                "FENNICK.TEST", areasLine, 200);
  const std::string bin = platform::testing::builtProgram();
  ASSERT_FALSE(bin.empty());
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(waitFor(startProgram(dir.path(), {bin, "-R"})), 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::mt19937_64 random(static_cast<uint64_t>(envNumber("FENNICK_STRESS_SEED", 1)));
  std::uniform_int_distribution<long> moment(0, static_cast<long>(full.count()));
  const long rounds = envNumber("FENNICK_STRESS_ROUNDS", 6);
  for (long round = 0; round < rounds; ++round) {
    const pid_t pid = startProgram(dir.path(), {bin, "-R"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    waitFor(pid);
  }
  ASSERT_EQ(waitFor(startProgram(dir.path(), {bin, "-R"})), 0);
}

// The peer's view of a *.MSG echo the program was killed over, round after
// round: crashmail exports every message left in it, the downlink's
// crashmail tosses them, and each arrives whole (skipped without crashmail).
class CrashPeerTest : public msgbase::testing::CrashmailPeerTest {};

TEST_F(CrashPeerTest, AMsgEchoKilledOverIsExportedWhole) {
  postKilledOver(dir_, "EchoArea FENNICK.TEST a/echo -b Msg");
  ASSERT_FALSE(HasFatalFailure());
  const int whole = wholeMessages(posix(), "M" + path("a/echo"));
  install(posix());
  ASSERT_GT(whole, 0);
  ASSERT_EQ(crashmail("a", {"SCANAREA", "FENNICK.TEST"}), 0) << log_;
  ASSERT_EQ(crashmail("b", {"TOSSDIR", path("a/pkt")}), 0) << log_;
  // Every message was read and sent, and each arrived in the echo: the
  // runs, killed or not, take their MSGID serials from the node's record,
  // so the tosser finds no dupe among them.
  EXPECT_EQ(sentCount("a/echo"), whole);
  const std::vector<msgbase::testing::Stored> arrived = readAll("b/echo");
  EXPECT_EQ(readAll("b/bad").size(), 0u) << "a MSGID repeats";
  EXPECT_EQ(static_cast<int>(arrived.size()), whole) << log_;
  for (const msgbase::testing::Stored& m : arrived) {
    EXPECT_NE(m.body.find("\r * Origin: "), std::string::npos) << m.subject;
    EXPECT_EQ(m.subject.substr(0, 1), "[") << "a section of the report";
  }
}

// The reader's view of a JAM echo the program was killed over, round after
// round: jamnntpd serves every message our reader finds in it, each with
// the subject, sender and text our reader reads (skipped without
// jamnntpd).
class CrashNntpTest : public msgbase::testing::JamNntpPeerTest {};

TEST_F(CrashNntpTest, AJamEchoKilledOverIsServedWhole) {
  postKilledOver(dir_, "EchoArea FENNICK.TEST echo -b Jam");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GT(wholeMessages(posix(), "J" + path("echo")), 0);
  install(posix());
  struct Read {
    std::string from, subject;
    std::vector<std::string> lines;  // the text without kludge lines
  };
  std::vector<Read> ours;
  msgbase::JamArea area(env());
  ASSERT_TRUE(area.openArea(path("echo")));
  for (int32_t n = 1; n <= area.highNumber(); ++n) {
    if (!area.messageExists(n)) continue;
    area.seekNumber(n);
    ASSERT_TRUE(area.readMessage()) << n;
    Read r{area.fromName().str(), area.subject().str(), {}};
    std::string line;
    while (!area.body().atEnd()) {
      area.body().readTextLine(&line, 256);
      // jamnntpd sends lines without their trailing spaces.
      if (!line.starts_with('\x01')) r.lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    ours.push_back(r);
    area.closeMessage();
  }
  ASSERT_TRUE(area.closeArea());
  serve({{"FENNICK.TEST", servedCopy("echo")}});
  const std::vector<msgbase::testing::Article> got = articles("FENNICK.TEST");
  ASSERT_EQ(got.size(), ours.size()) << dir_.read("log");
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(ours[i].subject);
    EXPECT_EQ(got[i].headers.at("Subject"), ours[i].subject);
    EXPECT_EQ(got[i].headers.at("X-JAM-From"), ours[i].from + " <2:5020/1.0>");
    EXPECT_EQ(got[i].body, ours[i].lines);
    ASSERT_FALSE(got[i].body.empty());
    EXPECT_TRUE(got[i].body.back().starts_with(" * Origin: ")) << "the message ends with its origin line";
  }
}

}  // namespace
}  // namespace tests
