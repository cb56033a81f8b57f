// The run's log: every line goes to the log file (code page 866 or, when
// asked before the first log is opened, UTF-8; LF; flushed at once) and to
// the console. Before a log file is opened, or when it could
// not be made, lines reach the console only. On the console, error lines
// ("[err]", the fatal line, a log file that cannot be made, and failures
// the exit status reports) go to standard error, the others to standard
// output.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/str_n.h"

namespace util {

// The character set of the log file; the console has its own.
enum class LogCharset { kCp866, kUtf8 };

class LogFile {
 public:
  explicit LogFile(platform::Platform& platform) : platform_(platform) {}
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void setProductName(std::string_view name) { productName_ = name; }

  // Sets the log file's character set. A run's whole log is in one set: once
  // openLog has been called, the set stays and this answers false.
  bool setCharset(LogCharset charset);
  LogCharset charset() const { return charset_; }

  // Opens (appends to) or creates the log at path; logs the new-file and
  // start lines. A second call closes the old file (a failure to close it
  // throws FatalError) and switches to the new one.
  void openLog(std::string_view path);
  // " DD.MM.YY HH:MM:SS text", cut at 255 characters.
  void logLine(std::string_view text);
  void logError(std::string_view text);  // as logLine, "[err] " before the text
  // As logError in the file, its console copy on standard output: a line
  // marked "[err]" since the log has always had it so, that is no failure.
  void logErrorMark(std::string_view text);
  // As logLine (the same line in the file), its console copy on standard
  // error: a failure that the run's exit status reports.
  void logFailure(std::string_view text);
  // A warning to standard error only, never to the log file.
  void warn(std::string_view text);
  // A warning that cron must see and the log keep: as logFailure (the
  // stamped line in the file, its console copy on standard error), for
  // something that does not change the exit status.
  void logWarning(std::string_view text);
  // As logError, for the program's own messages that end with a bell: that
  // last byte rings; a bell anywhere else (in a name from outside) shows as
  // "?" as in every other line.
  void logAlarm(std::string_view text);
  void logOpenLine(std::string_view text);  // stamp and text, line left open
  void logBare(std::string_view text);      // text and line end, no stamp
  // Sets the console title (nothing is logged): text + " - " + productName,
  // converted to code page 1251.
  void setStatusTitle(std::string_view text);
  // "End..", the empty line, close. Does nothing when no file is open.
  void closeLog();
  // For a run ended by a FatalError: the error line (file and console) on
  // a line of its own (a line left open is ended first), then the closing
  // lines as closeLog writes them; write failures are ignored, nothing
  // throws. Without a log file the line goes to the console.
  void closeAfterFailure(std::string_view message);

  // From now on the lines bound for standard output reach it no more (the
  // file, when one is open, still gets them); error lines and warnings
  // still go to standard error. For runs whose standard output is a
  // document of their own.
  void keepOffStandardOutput() { quietOutput_ = true; }

  bool unavailable() const { return unavailable_; }
  bool isOpen() const { return file_ != nullptr; }

 private:
  enum class Target { kFileAndOutput, kFileAndError, kErrorOnly };
  // Writes head and text as one line (cut at 255 and cleaned) to the targets.
  void emit(std::string_view head, std::string_view text, bool lineEnd, Target target = Target::kFileAndOutput,
            bool ownBell = false);
  // Writes bytes (code page 866) to the file in the log's set.
  int writeFile(std::string_view cp866);
  platform::Platform& platform_;
  std::unique_ptr<platform::File> file_;
  LogCharset charset_ = LogCharset::kCp866;
  bool logNamed_ = false;  // openLog has been called
  bool unavailable_ = false;
  bool lineOpen_ = false;  // the last output was a logOpenLine
  bool quietOutput_ = false;
  platform::Str255 productName_;
  std::string line_;  // the line being written: its storage serves every line
};

}  // namespace util
