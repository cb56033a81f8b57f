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

// Fills the result file of one job from its template, whole or not at all.
bool replaceResultFile(ReportRun& run, const util::TemplateJob& job) {
  const std::string& name = job.outputFile.str();
  return replaceFile(
      run.platform.fs, run.log, name,
      [&](platform::File& file) {
        ResultWriter writer(file);
        const bool filled = runTemplate(run, job.templateFile.view(),
                                        [&writer](std::string_view line) { writer.writeLine(line); });
        writer.flush();
        return FillResult{filled, writer.error()};
      },
      std::string(msg::kKeptHead) + name + msg::kKeptTail);
}

}  // namespace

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
