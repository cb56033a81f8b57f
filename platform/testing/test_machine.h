// The machine seam for a test: a fresh directory on disk, the real file
// system, a clock standing at 21.12.2002 12:00 and a console that keeps what
// it is given (tests only). Fixtures derive from it.
#pragma once

#include "platform/platform.h"
#include "platform/posix_file_system.h"
#include "platform/testing/capture_console.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/temp_dir.h"

namespace platform::testing {

struct TestMachine {
  TempDir dir;
  PosixFileSystem fs;
  FakeClock clock;
  CaptureConsole console;
  Platform platform{fs, clock, console};
};

}  // namespace platform::testing
