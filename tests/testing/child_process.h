// The built program started as a child that the test may kill (tests only),
// and the settings of the longer runs that scripts/stress.sh asks for.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tests::testing {

// Starts argv in dir, in the C locale, with standard output on /dev/null
// and standard error into errFile (a path; /dev/null when empty); gives the
// child's id (-1 when fork fails).
inline pid_t startProgram(const std::string& dir, const std::vector<std::string>& argv,
                          const std::string& errFile = "") {
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  char locale[] = "LC_ALL=C";
  char* env[] = {locale, nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    const int err = errFile.empty() ? null : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 1);
    ::dup2(err, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(cargs[0], cargs.data(), env);
    ::_exit(127);
  }
  return pid;
}

// Waits for the child: its exit status, or 128 + the signal that ended it.
inline int waitFor(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A whole number from the environment, or fallback when unset or not one.
inline long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return *end == '\0' && n > 0 ? n : fallback;
}

}  // namespace tests::testing
