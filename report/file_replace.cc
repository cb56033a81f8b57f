#include "report/file_replace.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "report/messages.h"

namespace report {

namespace {

// Removes the new file unless it was renamed into place, also when a
// FatalError ends the run in the middle of the filling.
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

}  // namespace

std::string replacementName(std::string_view file) {
  const std::size_t slash = file.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(file.substr(0, base)) + "." + std::string(file.substr(base)) +
         std::string(kReplacementSuffix);
}

bool replaceFile(platform::FileSystem& fs, util::LogFile& log, const std::string& name, const FileFiller& fill,
                 std::string_view keptLine) {
  std::string target;
  int err = fs.followLinks(name, &target);
  const std::string temp = err == 0 ? replacementName(target) : std::string();
  if (err == 0) fs.remove(temp);  // a killed run's, if any
  platform::FileInfo old;
  const bool hadOld = err == 0 && fs.stat(target, &old) == 0 && old.exists;
  // Only a regular file is written: a FIFO would block the run once its
  // buffer filled, and a result file is read back for -I and the post.
  if (err == 0 && hadOld && !old.isRegular) err = old.isDirectory ? EISDIR : EPERM;
  std::unique_ptr<platform::File> file;
  if (err == 0) err = fs.open(temp, {.mode = platform::OpenMode::kCreateNew}, &file);
  if (err != 0) {
    log.logFailure(withReason(std::string(msg::kCannotCreate) + name, err));
    log.logFailure(keptLine);
    return false;
  }
  NewFileGuard guard(fs, temp);
  const FillResult filled = fill(*file);
  err = filled.error;
  if (err == 0 && filled.complete && hadOld) err = fs.copyMode(target, temp);
  if (err == 0 && filled.complete) err = file->sync();
  const int closeErr = file->close();
  file.reset();
  if (err == 0) err = closeErr;
  if (err == 0 && filled.complete) err = fs.rename(temp, target);
  if (err == 0 && filled.complete) {
    guard.placed();
    return true;
  }
  if (err != 0) log.logFailure(withReason(std::string(msg::kCannotWrite) + name, err));
  log.logFailure(keptLine);
  return false;
}

}  // namespace report
