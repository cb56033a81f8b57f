#include "platform/testing/faulty_file_system.h"

namespace platform::testing {

namespace {

class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> base, FaultyFileSystem& fs) : base_(std::move(base)), fs_(fs) {}
  int read(void* buf, std::size_t n, std::size_t* got) override { return base_->read(buf, n, got); }
  int write(const void* buf, std::size_t n, std::size_t* put) override {
    if (int err = fs_.nextWriteError()) {
      *put = 0;
      return err;
    }
    return base_->write(buf, n, put);
  }
  int seek(int64_t pos) override { return base_->seek(pos); }
  int seekEnd() override { return base_->seekEnd(); }
  int tell(int64_t* pos) override { return base_->tell(pos); }
  int size(int64_t* size) override { return base_->size(size); }
  int truncate() override { return base_->truncate(); }
  int sync() override { return fs_.syncError() ? fs_.syncError() : base_->sync(); }
  int close() override { return base_->close(); }

 private:
  std::unique_ptr<File> base_;
  FaultyFileSystem& fs_;
};

}  // namespace

int FaultyFileSystem::open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) {
  if (openErr_ != 0 && path.size() >= openFail_.size() &&
      path.substr(path.size() - openFail_.size()) == openFail_)
    return openErr_;
  std::unique_ptr<File> file;
  int err = ForwardingFileSystem::open(path, options, &file);
  if (err != 0) return err;
  *out = std::make_unique<FaultyFile>(std::move(file), *this);
  return 0;
}

int FaultyFileSystem::nextWriteError() {
  if (writeFailing_) return writeErr_;
  if (writeCountdown_ > 0 && --writeCountdown_ == 0) {
    writeFailing_ = writeSticky_;
    return writeErr_;
  }
  return 0;
}

}  // namespace platform::testing
