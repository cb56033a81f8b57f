#include "util/log_file.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/fatal_error.h"
#include "platform/charset.h"
#include "platform/code_page.h"

namespace util {

namespace {

// " DD.MM.YY HH:MM:SS " (every line has one: written out by hand).
constexpr std::size_t kStampSize = 19;
std::array<char, kStampSize> stamp(const platform::LocalTime& t) {
  std::array<char, kStampSize> out;
  std::memcpy(out.data(), " 00.00.00 00:00:00 ", kStampSize);
  const int parts[] = {t.day, t.month, t.year, t.hour, t.minute, t.second};
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    const int v = (parts[i] % 100 + 100) % 100;  // the last two digits (no field is negative)
    out[1 + 3 * i] = static_cast<char>('0' + v / 10);
    out[2 + 3 * i] = static_cast<char>('0' + v % 10);
  }
  return out;
}

std::string_view view(const std::array<char, kStampSize>& s) { return std::string_view(s.data(), s.size()); }

// Texts carry names from outside (ticket file names, tags): a line end there
// would forge log lines, an escape byte would drive the operator's terminal
// and a bell ring it. Control bytes and DEL show as "?", but for the tab.
// The line (head, then text) is cut at 255 and put into out, whose storage
// is reused; with ownBell the program's own bell ends it.
void cleanLine(std::string& out, std::string_view head, std::string_view text, bool ownBell = false) {
  out.reserve(platform::Str255::kMaxLen + 1);  // and the line end
  out.assign(head.substr(0, platform::Str255::kMaxLen));
  out.append(text.substr(0, platform::Str255::kMaxLen - out.size()));
  for (char& c : out)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F') c = '?';
  if (ownBell) {
    if (out.size() == platform::Str255::kMaxLen) out.pop_back();
    out += '\a';
  }
}

std::string cleanLine(std::string_view head, std::string_view text) {
  std::string out;
  cleanLine(out, head, text);
  return out;
}

}  // namespace

bool LogFile::setCharset(LogCharset charset) {
  if (logNamed_) return charset == charset_;
  charset_ = charset;
  return true;
}

int LogFile::writeFile(std::string_view cp866) {
  std::size_t put = 0;
  if (charset_ == LogCharset::kCp866) return file_->write(cp866.data(), cp866.size(), &put);
  const std::string utf8 = platform::cp866ToUtf8(cp866);
  return file_->write(utf8.data(), utf8.size(), &put);
}

void LogFile::openLog(std::string_view path) {
  logNamed_ = true;
  if (file_ != nullptr) {
    // Switching logs: the old one keeps what it has, and a failure to close
    // it ends the run like any other failure of the log.
    int err = file_->close();
    file_.reset();
    platform::requireIo(err, "close log file");
  }
  platform::FileSystem& fs = platform_.fs;
  std::unique_ptr<platform::File> file;
  bool created = false;
  // Appending: lines of another run writing the same log are never overwritten.
  int err = fs.open(path, {.mode = platform::OpenMode::kWrite, .append = true}, &file);
  if (err == 0) {
    err = file->seekEnd();
    if (err != 0) file.reset();
  } else {
    // Only a missing file is made anew; an existing one that would not open
    // is never emptied.
    platform::FileInfo info;
    if (fs.stat(path, &info) != 0 || !info.exists) {
      err = fs.open(path, {.mode = platform::OpenMode::kCreate, .append = true}, &file);
      created = err == 0;
      if (err != 0) file.reset();
    }
  }
  if (file == nullptr) {
    unavailable_ = true;
    emit(view(stamp(platform_.clock.now())), " ! I can't make log file!!!..", true, Target::kFileAndError);
    return;
  }
  unavailable_ = false;
  file_ = std::move(file);
  if (created) logLine(" * Made new log file");
  logLine(std::string(productName_.view()) + ": started..");
}

void LogFile::emit(std::string_view head, std::string_view text, bool lineEnd, Target target, bool ownBell) {
  std::string& out = line_;
  cleanLine(out, head, text, ownBell);
  if (lineEnd) out += '\n';
  lineOpen_ = !lineEnd;
  int err = 0;
  if (!unavailable_ && file_ != nullptr && target != Target::kErrorOnly) err = writeFile(out);
  if (target == Target::kFileAndOutput) {
    if (!quietOutput_) platform_.console.write(out);
  } else {
    platform_.console.writeError(out);
  }
  platform::requireIo(err, "write log file");
}

void LogFile::logLine(std::string_view text) { emit(view(stamp(platform_.clock.now())), text, true); }

void LogFile::logError(std::string_view text) {
  std::string head(view(stamp(platform_.clock.now())));
  emit(head + "[err] ", text, true, Target::kFileAndError);
}

void LogFile::logErrorMark(std::string_view text) {
  std::string head(view(stamp(platform_.clock.now())));
  emit(head + "[err] ", text, true, Target::kFileAndOutput);
}

void LogFile::logFailure(std::string_view text) {
  emit(view(stamp(platform_.clock.now())), text, true, Target::kFileAndError);
}

void LogFile::logWarning(std::string_view text) { logFailure(text); }

void LogFile::warn(std::string_view text) {
  const bool open = lineOpen_;
  emit({}, text, true, Target::kErrorOnly);
  lineOpen_ = open;
}

void LogFile::logAlarm(std::string_view text) {
  const bool bell = !text.empty() && text.back() == '\a';
  if (bell) text.remove_suffix(1);
  std::string head(view(stamp(platform_.clock.now())));
  emit(head + "[err] ", text, true, Target::kFileAndError, bell);
}

void LogFile::logOpenLine(std::string_view text) { emit(view(stamp(platform_.clock.now())), text, false); }

void LogFile::logBare(std::string_view text) { emit({}, text, true); }

void LogFile::setStatusTitle(std::string_view text) {
  platform::Str255 title(text);
  title += " - ";
  title += productName_.view();
  platform_.console.setTitle(platform::toTitleText(title.view()).view());
}

void LogFile::closeLog() {
  if (unavailable_ || file_ == nullptr) return;
  logLine("End..");
  int err = writeFile("\n");
  platform_.console.write("\n");
  platform::requireIo(err, "write log file");
  err = file_->close();
  file_.reset();
  platform::requireIo(err, "close log file");
}

void LogFile::closeAfterFailure(std::string_view message) {
  // The console ends a line left open on standard output by itself.
  const std::string lineEnd = lineOpen_ ? "\n" : "";
  std::string text = cleanLine(std::string(view(stamp(platform_.clock.now()))) + "[err] ", message);
  text += "\n";
  lineOpen_ = false;
  platform_.console.writeError(text);
  if (unavailable_ || file_ == nullptr) return;
  // The file may be what failed: from here on nothing may throw.
  std::string end = cleanLine(view(stamp(platform_.clock.now())), "End..") + "\n";
  for (const std::string& s : {lineEnd, text}) writeFile(s);
  for (const std::string& s : {end, std::string("\n")}) {
    writeFile(s);
    platform_.console.write(s);
  }
  file_->close();
  file_.reset();
}

}  // namespace util
