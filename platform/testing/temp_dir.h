// A fresh directory on disk, removed with everything in it when the object
// goes (tests only).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, ending in "/".
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + std::string(name); }

  // Whole-file helpers for fixtures.
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Sets a file's modification time to the given local date and time.
  void setModTime(std::string_view name, int year, int month, int day, int hour, int minute, int second) const;

 private:
  std::string path_;
};

// Runs the shell-free command line argv in dir and gives its exit status;
// standard output and error are captured into *out and *err when given.
int runProgram(const std::string& dir, const std::vector<std::string>& argv, std::string* out,
               std::string* err = nullptr, const std::vector<std::string>& env = {});

}  // namespace platform::testing
