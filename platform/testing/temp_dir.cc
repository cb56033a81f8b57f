/*
 * Gives tests a throw-away directory and a way to run a program and collect its output. The
 * constructor makes the directory and stores its path with a closing slash, so the file helpers
 * form names by plain joining; the destructor removes the tree. Set-up failures are thrown as
 * std::runtime_error, while a program's own failure comes back as a number.
 */
#include "platform/testing/temp_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace platform::testing {

namespace {
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// End of file comes only once every write end of the pipe is closed, so the parent has to close
// its own copies before calling this.
std::string slurp(int fd) {
  std::string s;
  char buf[4096];
  ssize_t r;
  while ((r = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(r));
  return s;
}
}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X in place, hence the writable string.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/fennick-test-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl + "/";
}

// Mode 0700 lets the walk in even after a test has taken the directory's rights away. FTW_DEPTH
// hands over contents before their directory, which remove() needs empty, and FTW_PHYS keeps
// symbolic links from being followed out of the tree.
TempDir::~TempDir() {
  ::chmod(path_.c_str(), 0700);
  ::nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream f(file(name), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + file(name));
}

// A missing file reads as an empty string; exists() tells the two apart.
std::string TempDir::read(std::string_view name) const {
  std::ifstream f(file(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::exists(std::string_view name) const {
  struct stat st {};
  return ::stat(file(name).c_str(), &st) == 0;
}

void TempDir::setModTime(std::string_view name, int year, int month, int day, int hour, int minute,
                         int second) const {
  struct tm tm {};
  // struct tm counts years from 1900 and months from 0: December 2002 becomes 102 and 11.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 leaves it to mktime to decide whether daylight saving time held on that date.
  tm.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ::mktime(&tm);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, file(name).c_str(), times, 0) != 0) throw std::runtime_error("utimensat failed");
}

// execv does no PATH search, so argv[0] must be a path, and a relative one is taken from dir
// because chdir comes first. The result is 126 when chdir fails, 127 when the program can't be
// started, and 128 plus the signal number for a killed child: SIGKILL (9) gives 137.
int runProgram(const std::string& dir, const std::vector<std::string>& argv, std::string* out, std::string* err,
               const std::vector<std::string>& env) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const auto& kv : env) ::putenv(const_cast<char*>(kv.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // Standard error is small; read stdout first, then stderr.
  std::string o = slurp(outPipe[0]);
  std::string e = slurp(errPipe[0]);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = o;
  if (err) *err = e;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace platform::testing
