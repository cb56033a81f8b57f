#include "report/result_files.h"

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "report/messages.h"

namespace report {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// Result lines collected and written in large blocks, each line ended by
// LF. The first failing write is kept (error()) and ends the writing.
class ResultWriter {
 public:
  explicit ResultWriter(platform::File& file) : file_(file) { buf_.reserve(kBufferSize); }
  void writeLine(std::string_view line) {
    if (err_ != 0) return;
    buf_.append(line);
    buf_ += '\n';
    if (buf_.size() >= kBufferSize) flush();
  }
  void flush() {
    if (buf_.empty() || err_ != 0) return;
    std::size_t put = 0;
    err_ = file_.write(buf_.data(), buf_.size(), &put);
    buf_.clear();
  }
  int error() const { return err_; }

 private:
  platform::File& file_;
  std::string buf_;
  int err_ = 0;
};

// Writes the result file as written, from its beginning, to the console.
void echoFile(platform::FileSystem& fs, platform::Console& console, const std::string& name) {
  std::unique_ptr<platform::File> file;
  platform::requireIo(fs.open(name, {.mode = platform::OpenMode::kRead}, &file), "open " + name);
  std::vector<char> buf(kBufferSize);
  char last = '\n';
  for (;;) {
    std::size_t got = 0;
    platform::requireIo(file->read(buf.data(), buf.size(), &got), "read " + name);
    if (got == 0) break;
    console.write(std::string_view(buf.data(), got));
    last = buf[got - 1];
  }
  if (last != '\n') console.write("\n");
  platform::requireIo(file->close(), "close " + name);
}

// Removes the new file of a job unless it was renamed into place, also
// when a FatalError ends the run in the middle of the job.
class NewFileGuard {
 public:
  NewFileGuard(platform::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  NewFileGuard(const NewFileGuard&) = delete;
  NewFileGuard& operator=(const NewFileGuard&) = delete;
  ~NewFileGuard() {
    if (!placed_) fs_.remove(path_);
  }
  void placed() { placed_ = true; }

 private:
  platform::FileSystem& fs_;
  std::string path_;
  bool placed_ = false;
};

std::string withReason(std::string_view text, int err) {
  return std::string(text) + " (" + platform::systemErrorText(err) + ")";
}

// Fills the result file of one job: the template's lines go to a new file
// beside it, which is renamed over the old one only when it is whole. Any
// failure leaves the old file as it was and no new one behind. Answers
// whether the result file was replaced.
bool replaceResultFile(ReportRun& run, const util::TemplateJob& job) {
  platform::FileSystem& fs = run.platform.fs;
  const std::string& name = job.outputFile.str();
  std::string target;
  int err = fs.followLinks(name, &target);
  const std::string temp = err == 0 ? replacementName(target) : std::string();
  if (err == 0) fs.remove(temp);  // a killed run's, if any
  platform::FileInfo old;
  const bool hadOld = err == 0 && fs.stat(target, &old) == 0 && old.exists;
  // Only a regular file is written: a FIFO would block the run once its
  // buffer filled, and the file is read back for -I and the post.
  if (err == 0 && hadOld && !old.isRegular) err = old.isDirectory ? EISDIR : EPERM;
  std::unique_ptr<platform::File> file;
  if (err == 0) err = fs.open(temp, {.mode = platform::OpenMode::kCreateNew}, &file);
  if (err != 0) {
    run.log.logFailure(withReason(std::string(msg::kCannotCreate) + name, err));
    run.log.logFailure(std::string(msg::kKeptHead) + name + msg::kKeptTail);
    return false;
  }
  NewFileGuard guard(fs, temp);
  ResultWriter writer(*file);
  const bool filled =
      runTemplate(run, job.templateFile.view(), [&writer](std::string_view line) { writer.writeLine(line); });
  writer.flush();
  err = writer.error();
  if (err == 0 && filled && hadOld) err = fs.copyMode(target, temp);
  if (err == 0 && filled) err = file->sync();
  const int closeErr = file->close();
  file.reset();
  if (err == 0) err = closeErr;
  if (err == 0 && filled) err = fs.rename(temp, target);
  if (err == 0 && filled) {
    guard.placed();
    return true;
  }
  if (err != 0) run.log.logFailure(withReason(std::string(msg::kCannotWrite) + name, err));
  run.log.logFailure(std::string(msg::kKeptHead) + name + msg::kKeptTail);
  return false;
}

}  // namespace

std::string replacementName(std::string_view resultFile) {
  const std::size_t slash = resultFile.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(resultFile.substr(0, base)) + "." + std::string(resultFile.substr(base)) +
         std::string(kReplacementSuffix);
}

bool generateReports(ReportRun& run, const PostStep& post) {
  bool allDone = true;
  for (const util::TemplateJob& job : run.config.templateJobs) {
    if (job.outputFile.empty()) continue;
    const std::string& name = job.outputFile.str();
    run.log.logLine(std::string(msg::kGenerating) + name);
    if (!replaceResultFile(run, job)) {
      allDone = false;
      continue;
    }
    if (run.config.showResult) echoFile(run.platform.fs, run.platform.console, name);
    if (run.config.makeAnnounce && !job.postTarget.empty() && post) post(job.postTarget.view(), name);
  }
  return allDone;
}

}  // namespace report
