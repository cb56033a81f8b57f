// Ends the test program with a message when the code under test has not
// come back within a time (tests only), so that a regression that blocks
// (a read of a FIFO, a file that never ends) fails instead of hanging.
//
//   { Watchdog dog(10, "reading a FIFO"); ...code that must not block...; }
#pragma once

#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace platform::testing {

class Watchdog {
 public:
  Watchdog(unsigned seconds, const char* what) {
    what_ = what;
    struct sigaction sa {};
    sa.sa_handler = &Watchdog::bark;
    ::sigaction(SIGALRM, &sa, nullptr);
    ::alarm(seconds);
  }
  ~Watchdog() { ::alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  static void say(const char* text) {
    ssize_t r = ::write(2, text, ::strlen(text));
    (void)r;  // nothing to be done about a failed write of the last words
  }
  static void bark(int) {
    say("watchdog: still blocked: ");
    say(what_);
    say("\n");
    ::_exit(1);
  }
  static inline const char* what_ = "";
};

}  // namespace platform::testing
