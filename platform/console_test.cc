#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <string>
#include <thread>

namespace platform {
namespace {

// A pipe whose read end gives back everything written once the console is gone.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    closeWriter();
    ::close(fds_[0]);
  }
  int writer() const { return fds_[1]; }
  void closeWriter() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    // Marks the end as closed, so that drain followed by the destructor does not close the same
    // descriptor number twice.
    fds_[1] = -1;
  }
  std::string drain() {
    // read reports the end of the data only once the write end is closed; otherwise the loop below
    // would block.
    closeWriter();
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
};

// The program's own bytes, unconverted.
ConsoleCharset cp866() {
  ConsoleCharset set;
  EXPECT_TRUE(ConsoleCharset::forName("CP866", &set));
  return set;
}

// "abc" leaves the line open, so the first error must end it on standard output. The second error
// follows a finished line and adds nothing.
void writeSome(Console& console) {
  console.write("abc");
  console.writeError("E\n");
  console.write("x\n");
  console.writeError("\xC4\n");
}

TEST(PosixConsoleTest, ErrorsGoToTheirOwnStreamAfterTheOpenLineIsEnded) {
  Pipe out, err;
  {
    PosixConsole console(out.writer(), cp866(), err.writer());
    writeSome(console);
  }
  EXPECT_EQ(out.drain(), "abc\nx\n");
  EXPECT_EQ(err.drain(), "E\n\xC4\n");
}

TEST(PosixConsoleTest, OneStreamForBothKeepsTheOrder) {
  Pipe both;
  {
    PosixConsole console(both.writer(), ConsoleCharset(), both.writer());
    writeSome(console);
  }
  EXPECT_EQ(both.drain(), "abc\nE\nx\n\xE2\x94\x80\n");  // UTF-8 on both
}

// A non-blocking descriptor whose pipe is full is waited on, not given up:
// every byte arrives once the reader reads.
TEST(PosixConsoleTest, ANonBlockingOutputIsWaitedOn) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string text(1 << 20, 'x');  // more than a pipe holds
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  });
  {
    PosixConsole console(fds[1], cp866(), 2);
    console.write(text);
    EXPECT_EQ(console.outputError(), 0);
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got.size(), text.size());
}

// Standard output that cannot be written is told by outputError, the first
// failure kept; the writes go on without failing, standard error still
// gets its lines.
TEST(PosixConsoleTest, AFailingStandardOutputIsToldAndPassedOver) {
  std::signal(SIGPIPE, SIG_IGN);  // as the program runs
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  struct Case {
    const char* name;
    int fd;
    int error;
  };
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);  // nobody reads any more
  const Case cases[] = {{"full disk", full, ENOSPC}, {"closed pipe", pipeFds[1], EPIPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe err;
    {
      PosixConsole console(c.fd, cp866(), err.writer());
      EXPECT_EQ(console.outputError(), 0);
      writeSome(console);
      EXPECT_EQ(console.outputError(), c.error);
      console.write("more\n");
      EXPECT_EQ(console.outputError(), c.error);
    }
    EXPECT_EQ(err.drain(), "E\n\xC4\n");
  }
  ::close(pipeFds[1]);
}

// A write to standard output that fails is passed over but kept, the first
// one's error; standard error's failures are not standard output's.
TEST(PosixConsoleTest, AFailedWriteToStandardOutputIsKept) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Pipe err;
  {
    PosixConsole console(full, cp866(), err.writer());
    EXPECT_EQ(console.outputError(), 0);
    console.writeError("e\n");
    EXPECT_EQ(console.outputError(), 0);
    console.write("tables\n");
    EXPECT_EQ(console.outputError(), ENOSPC);
  }
  Pipe out;
  {
    PosixConsole console(out.writer(), cp866(), full);
    console.writeError("e\n");
    EXPECT_EQ(console.outputError(), 0);
  }
  ::close(full);
}

}  // namespace
}  // namespace platform
