// Test fixture of the message library: a fresh directory on disk, the POSIX
// file system (optionally behind a wrapper the test chooses), a clock that
// stands still and the serials of one run, given to areas as their Env.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "msgbase/msg_date.h"
#include "msgbase/env.h"
#include "msgbase/msg_util.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/temp_dir.h"

namespace msgbase::testing {

inline MsgDateTime dateTime(int year, int month, int day, int hour, int minute, int second) {
  MsgDateTime d;
  d.year = static_cast<int16_t>(year);
  d.month = static_cast<int16_t>(month);
  d.day = static_cast<int16_t>(day);
  d.hour = static_cast<int16_t>(hour);
  d.minute = static_cast<int16_t>(minute);
  d.second = static_cast<int16_t>(second);
  return d;
}

class LibraryTest : public ::testing::Test {
 protected:
  // What an area made now works with: the file system last put under the
  // library (install), the clock and the serials.
  Env env() { return Env{*under_, clock_, serials_}; }
  // Puts another file system (usually a wrapper of posix()) under the areas
  // made from here on; fs outlives them.
  void install(platform::FileSystem& fs) { under_ = &fs; }
  platform::FileSystem& posix() { return fs_; }
  void setClock(int year, int month, int day, int hour, int minute, int second, int hundredths = 0) {
    platform::LocalTime t = platform::testing::FakeClock::at(year, month, day, hour, minute, second);
    t.hundredths = hundredths;
    clock_.set(t);
  }
  std::string path(const std::string& name = "") const { return dir_.file(name); }

  platform::testing::TempDir dir_;
  platform::PosixFileSystem fs_;
  platform::testing::FakeClock clock_;
  MsgidSerials serials_;

 private:
  platform::FileSystem* under_ = &fs_;
};

}  // namespace msgbase::testing
