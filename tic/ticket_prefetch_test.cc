#include "tic/ticket_prefetch.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "util/text_util.h"
#include "platform/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/watchdog.h"

namespace tic {
namespace {

using platform::testing::FsOp;

class TicketPrefetchTest : public ::testing::Test {
 protected:
  platform::testing::TempDir dir;
  platform::PosixFileSystem fs;

  static platform::DirEntry entry(const std::string& name) {
    platform::DirEntry e;
    e.name = name;
    return e;
  }
  void add(const std::string& name, const std::string& text) {
    dir.write(name, text);
    dir.setModTime(name, 2002, 12, 20, 13, 14, 16);
    entries.push_back(entry(name));
  }
  std::function<std::unique_ptr<platform::Directory>()> opener(platform::FileSystem& through) {
    return [&through, path = dir.path()] {
      std::unique_ptr<platform::Directory> d;
      EXPECT_EQ(through.openDir(path, &d), 0);
      return d;
    };
  }
  // The whole ticket as the line reader reads it: blocks until a short one.
  static int readAll(platform::File& file, std::string* out, std::size_t block = 7000) {
    out->clear();
    std::string buf(block, '\0');
    for (;;) {
      std::size_t got = 0;
      if (int err = file.read(buf.data(), buf.size(), &got); err != 0) return err;
      out->append(buf, 0, got);
      if (got < buf.size()) return 0;
    }
  }
  // The process's open file descriptors: none of the tickets may stay open.
  static std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }
  std::vector<platform::DirEntry> entries;
  const std::size_t descriptorsBefore = openDescriptors();
};

// Every size around the read-ahead block, a directory and a vanished entry
// among them, read through every number of workers: the bytes, the stamp
// and the answers are those of the file itself.
TEST_F(TicketPrefetchTest, EachTicketReadsAsTheFileItselfWithAnyNumberOfWorkers) {
  const std::size_t sizes[] = {0, 1, 300, 16383, 16384, 16385, 50000};
  std::vector<std::string> texts;
  for (int round = 0; round < 30; ++round)
    for (std::size_t size : sizes) {
      std::string text(size, '\0');
      for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + size + round) % 26);
      texts.push_back(text);
      add("t" + std::to_string(texts.size()) + ".tic", text);
    }
  ASSERT_EQ(::mkdir(dir.file("sub.tic").c_str(), 0755), 0);
  entries.push_back(entry("sub.tic"));
  entries.push_back(entry("gone.tic"));

  for (unsigned workers : {0u, 1u, 4u, 8u}) {
    SCOPED_TRACE(workers);
    TicketPrefetch prefetch(opener(fs), entries, {}, workers);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(entries[i].name);
      PrefetchedTicket& ticket = prefetch.take(i);
      std::unique_ptr<platform::File> direct;
      const int openErr = util::openTextFile(fs, dir.file(entries[i].name), &direct);
      ASSERT_EQ(ticket.openError(), openErr);
      if (openErr != 0) continue;
      std::string text;
      ASSERT_EQ(readAll(ticket, &text), 0);
      EXPECT_EQ(text, texts[i]);
      platform::LocalTime stamp, want;
      ASSERT_EQ(ticket.modifiedAtOpen(&stamp), 0);
      ASSERT_EQ(direct->modifiedAtOpen(&want), 0);
      EXPECT_EQ(stamp.year, want.year);
      EXPECT_EQ(stamp.second, want.second);
      EXPECT_EQ(ticket.close(), 0);
    }
  }
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

// Directories that keep the names opened through them, from any thread.
class RecordingDirectory final : public platform::Directory {
 public:
  RecordingDirectory(std::unique_ptr<platform::Directory> inner, std::mutex& m,
                     std::multiset<std::string>& names)
      : inner_(std::move(inner)), m_(m), names_(names) {}
  int open(std::string_view name, platform::OpenOptions options,
           std::unique_ptr<platform::File>* out) override {
    {
      std::lock_guard lock(m_);
      names_.emplace(name);
    }
    return inner_->open(name, options, out);
  }

 private:
  std::unique_ptr<platform::Directory> inner_;
  std::mutex& m_;
  std::multiset<std::string>& names_;
};

TEST_F(TicketPrefetchTest, SkippedEntriesAreNeverOpenedAndTheRestOnceEach) {
  std::vector<char> skip;
  std::multiset<std::string> wanted;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "n" + std::to_string(i) + ".tic";
    add(name, "Area A" + std::to_string(i) + "\r\n");
    skip.push_back(i % 3 == 0 ? 1 : 0);
    if (i % 3 != 0) wanted.insert(name);
  }
  std::mutex m;
  std::multiset<std::string> opened;
  {
    TicketPrefetch prefetch([&] { return std::make_unique<RecordingDirectory>(opener(fs)(), m, opened); },
                            entries, skip, 6);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (skip[i] != 0) continue;
      std::string text;
      ASSERT_EQ(readAll(prefetch.take(i), &text), 0);
      EXPECT_EQ(text, "Area A" + std::to_string(i) + "\r\n");
    }
  }
  EXPECT_EQ(opened, wanted);
}

// The scan passes over entries that were read all the same (a dupe found
// in the same listing) and over long runs of skipped ones; every ticket it
// does take is still its own, however far the workers have run ahead.
TEST_F(TicketPrefetchTest, TicketsTakenFarApartAreTheirOwn) {
  for (int i = 0; i < 400; ++i) add("n" + std::to_string(i) + ".tic", "Area A" + std::to_string(i));
  std::vector<char> skip(entries.size(), 0);
  for (std::size_t i = 100; i < 300; ++i) skip[i] = 1;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    TicketPrefetch prefetch(opener(fs), entries, skip, 4);
    for (std::size_t i = static_cast<std::size_t>(round % 7); i < entries.size(); i += 7 + round % 5) {
      if (skip[i] != 0) continue;
      std::string text;
      ASSERT_EQ(readAll(prefetch.take(i), &text), 0);
      ASSERT_EQ(text, "Area A" + std::to_string(i));
    }
  }
}

// What fails in a worker's calls is answered where the scan makes the call
// itself: a read when it reads, the stamp when it asks, a close when it
// closes; a ticket longer than the block goes on from the ticket itself.
TEST_F(TicketPrefetchTest, AFailingCallIsAnsweredWhereTheScanMakesIt) {
  struct Row {
    const char* name;
    std::size_t size;
    FsOp op;
    int nth;
    std::size_t bytesBeforeError;  // read fails after these; SIZE_MAX: reads whole
    bool closeFails;
  };
  const Row rows[] = {
      {"first read of a small ticket", 500, FsOp::kRead, 1, 0, false},
      {"read after the block of a long ticket", 20000, FsOp::kRead, 2, 16384, false},
      {"close of a small ticket", 500, FsOp::kClose, 1, SIZE_MAX, true},
      {"close of a long ticket", 20000, FsOp::kClose, 1, SIZE_MAX, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    entries.clear();
    const std::string text(row.size, 'x');
    add("a.tic", text);
    add("b.tic", "after");
    platform::testing::FaultyFileSystem faulty(fs);
    TicketPrefetch prefetch(opener(faulty), entries, {}, 0);
    faulty.failCall(row.op, row.nth, EIO);
    PrefetchedTicket& ticket = prefetch.take(0);
    ASSERT_EQ(ticket.openError(), 0);
    std::string got;
    const int readErr = readAll(ticket, &got, 16384);
    if (row.bytesBeforeError == SIZE_MAX) {
      EXPECT_EQ(readErr, 0);
      EXPECT_EQ(got, text);
    } else {
      EXPECT_EQ(readErr, EIO);
      EXPECT_EQ(got.size(), row.bytesBeforeError);
    }
    EXPECT_EQ(ticket.close(), row.closeFails ? EIO : 0);
    faulty.heal();
    std::string next;
    ASSERT_EQ(readAll(prefetch.take(1), &next), 0);
    EXPECT_EQ(next, "after");
  }
}

// Workers reading through a file system that fails one call: the ticket
// whose call failed, whichever a worker read it for, answers the failure
// where the scan makes the call (the open, a read, the close); every other
// ticket reads whole.
TEST_F(TicketPrefetchTest, AFailingCallOfAWorkerIsAnsweredAtItsOwnTicket) {
  struct Row {
    const char* name;
    std::size_t size;
    FsOp op;
  };
  const Row rows[] = {
      {"open", 500, FsOp::kOpen},
      {"read of a small ticket", 500, FsOp::kRead},
      {"read after the block of a long ticket", 20000, FsOp::kRead},
      {"close", 500, FsOp::kClose},
  };
  platform::testing::FaultyFileSystem faulty(fs);
  faulty.serveThreads(true);
  for (const Row& row : rows) {
    for (int nth : {1, 5, 12}) {
      SCOPED_TRACE(std::string(row.name) + " " + std::to_string(nth));
      entries.clear();
      const std::string text(row.size, 'x');
      for (int i = 0; i < 12; ++i) add("t" + std::to_string(i) + ".tic", text);
      faulty.heal();
      faulty.failCall(row.op, nth, EIO);
      int failed = 0;
      {
        TicketPrefetch prefetch(opener(faulty), entries, {}, 4);
        for (std::size_t i = 0; i < entries.size(); ++i) {
          PrefetchedTicket& ticket = prefetch.take(i);
          if (ticket.openError() != 0) {
            EXPECT_EQ(ticket.openError(), EIO);
            ++failed;
            continue;
          }
          std::string got;
          const int readErr = readAll(ticket, &got, 16384);
          const int closeErr = ticket.close();
          if (readErr == 0 && closeErr == 0) {
            EXPECT_EQ(got, text);
            continue;
          }
          EXPECT_EQ(readErr != 0 ? readErr : closeErr, EIO);
          ++failed;
        }
      }
      EXPECT_EQ(failed, 1);
    }
  }
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

// A scan that ends early (a failure ends the run) leaves workers waiting
// and tickets read ahead: the prefetch stops them and closes every one.
TEST_F(TicketPrefetchTest, StopsAtOnceWithTicketsReadAhead) {
  for (int i = 0; i < 500; ++i) add("n" + std::to_string(i) + ".tic", std::string(100 + i, 'y'));
  for (int round = 0; round < 20; ++round) {
    TicketPrefetch prefetch(opener(fs), entries, {}, 8);
    std::string text;
    ASSERT_EQ(readAll(prefetch.take(static_cast<std::size_t>(round)), &text), 0);
    EXPECT_EQ(text.size(), 100u + static_cast<unsigned>(round));
  }
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

// The process's address space as /proc/self/status gives it, in bytes.
std::size_t addressSpace() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

// A worker that cannot be started (no room for its stack) ends the
// construction with the error, and the workers already started, which run
// a window ahead and wait there, are stopped rather than waited for.
TEST_F(TicketPrefetchTest, AWorkerThatCannotStartStopsTheOthers) {
  for (int i = 0; i < 3 * 64; ++i) add("n" + std::to_string(i) + ".tic", "Area A");
  // Stacks of 256 MB in an address space with room for one more of them.
  constexpr std::size_t kStack = std::size_t{256} << 20;
  pthread_attr_t saved, big;
  ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
  ASSERT_EQ(pthread_attr_init(&big), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&big, kStack), 0);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  const rlimit before = limit;
  limit.rlim_cur = addressSpace() + kStack + kStack / 4;
  if (limit.rlim_cur > limit.rlim_max) GTEST_SKIP() << "the address space is limited already";
  bool threw = false;
  {
    platform::testing::Watchdog dog(20, "a prefetch whose second worker does not start");
    ASSERT_EQ(pthread_setattr_default_np(&big), 0);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    try {
      TicketPrefetch prefetch(opener(fs), entries, {}, 4);
    } catch (const std::system_error&) {
      threw = true;
    }
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    ASSERT_EQ(pthread_setattr_default_np(&saved), 0);
  }
  pthread_attr_destroy(&big);
  pthread_attr_destroy(&saved);
  EXPECT_TRUE(threw);
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

}  // namespace
}  // namespace tic
