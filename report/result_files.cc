#include "report/result_files.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "report/messages.h"

namespace report {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// Result lines collected and written in large blocks, each line ended by LF.
class ResultWriter {
 public:
  ResultWriter(platform::File& file, std::string_view name) : file_(file), name_(name) {
    buf_.reserve(kBufferSize);
  }
  void writeLine(std::string_view line) {
    buf_.append(line);
    buf_ += '\n';
    if (buf_.size() >= kBufferSize) flush();
  }
  void flush() {
    if (buf_.empty()) return;
    std::size_t put = 0;
    platform::requireIo(file_.write(buf_.data(), buf_.size(), &put), "write " + name_);
    buf_.clear();
  }

 private:
  platform::File& file_;
  std::string name_;
  std::string buf_;
};

// Writes the result file as written, from its beginning, to the console.
void echoFile(platform::File& file, platform::Console& console, const std::string& name) {
  platform::requireIo(file.seek(0), "seek " + name);
  std::vector<char> buf(kBufferSize);
  char last = '\n';
  for (;;) {
    std::size_t got = 0;
    platform::requireIo(file.read(buf.data(), buf.size(), &got), "read " + name);
    if (got == 0) break;
    console.write(std::string_view(buf.data(), got));
    last = buf[got - 1];
  }
  if (last != '\n') console.write("\n");
}

}  // namespace

bool generateReports(ReportRun& run, const PostStep& post) {
  bool allOpened = true;
  for (const util::TemplateJob& job : run.config.templateJobs) {
    if (job.outputFile.empty()) continue;
    const std::string& name = job.outputFile.str();
    run.log.logLine(std::string(msg::kGenerating) + name);
    std::unique_ptr<platform::File> file;
    // Only a regular file is written: a FIFO would block the run once its
    // buffer filled, and the file is read back for -I and the post.
    if (run.platform.fs.open(name, {.mode = platform::OpenMode::kCreate, .regularOnly = true}, &file) != 0) {
      run.log.logFailure(std::string(msg::kCannotCreate) + name);
      allOpened = false;
      continue;
    }
    ResultWriter writer(*file, name);
    if (!runTemplate(run, job.templateFile.view(), [&](std::string_view line) { writer.writeLine(line); })) {
      allOpened = false;
    }
    writer.flush();
    if (run.config.showResult) echoFile(*file, run.platform.console, name);
    platform::requireIo(file->close(), "close " + name);
    file.reset();
    if (run.config.makeAnnounce && !job.postTarget.empty() && post) post(job.postTarget.view(), name);
  }
  return allOpened;
}

}  // namespace report
