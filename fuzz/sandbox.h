// The machine one fuzz input runs on: a fresh directory that is the whole
// file system the program sees (a JailFileSystem over it), a clock standing
// at 21.12.2002 12:00 and a console that keeps what it is given. Everything
// is removed when the sandbox goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/jail_file_system.h"
#include "platform/platform.h"
#include "platform/posix_file_system.h"
#include "platform/testing/capture_console.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/temp_dir.h"

namespace fuzz {

class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Writes each file (settings, whose names begin with "@", left out)
  // under the folder below ("" or a path ending in "/"), making the
  // directories its name needs. A file that cannot be written (its name
  // clashes with a directory) is left out.
  void put(const std::vector<InputFile>& files, std::string_view below = "");
  // Writes one file, as put does.
  void put(std::string_view name, std::string_view bytes);
  // The whole file, or empty when it cannot be read.
  std::string read(std::string_view name);

  platform::testing::TempDir dir;
  platform::PosixFileSystem posixFs;
  JailFileSystem fs{posixFs, dir.path()};
  platform::testing::FakeClock clock;
  platform::testing::CaptureConsole console;
  platform::Platform platform{fs, clock, console};
};

}  // namespace fuzz
