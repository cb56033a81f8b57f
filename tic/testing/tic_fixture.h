// Shared fixture of the tic/ tests: a scratch directory on disk reached
// through a FaultyFileSystem over the real one, a clock fixed at 21.12.2002
// and a console that keeps every log line (the log writes to it always).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/log_file.h"
#include "platform/platform.h"
#include "platform/posix_file_system.h"
#include "platform/testing/capture_console.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/temp_dir.h"
#include "tic/stat_store.h"
#include "tic/store_paths.h"
#include "tic/testing/stored_records.h"

namespace tic::testing {

class TicFixture : public ::testing::Test {
 protected:
  platform::testing::TempDir dir;
  platform::PosixFileSystem realFs;
  platform::testing::FaultyFileSystem fs{realFs};
  platform::testing::FakeClock clock;
  platform::testing::CaptureConsole console;
  platform::Platform platform{fs, clock, console};
  util::LogFile log{platform};
  StorePaths paths = StorePaths::in(dir.path());

  // Every whole record of the file at path, in order.
  std::vector<TicRecord> records(const std::string& path) { return storedRecords(fs, path); }
  // Ends every fault armed on fs.
  void healFileSystem() { fs.heal(); }
  bool logged(std::string_view text) const { return console.output().find(text) != std::string::npos; }
};

}  // namespace tic::testing
