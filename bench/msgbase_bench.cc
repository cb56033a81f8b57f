// Appending to a large message base: for each kind of base in the table, a
// base of 10,000 messages is built, then 1,000 more are appended one post
// at a time (open, start, header, body, write, close, as the poster does).
// Each append should cost in proportion to the message, not to the base:
// the figures are the time and the bytes read and written per append.
//
//   cmake -DFENNICK_BENCH=ON ... && build/bench/msgbase_bench [base] [appends]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.h"
#include "msgbase/area_factory.h"
#include "msgbase/msg_area.h"
#include "msgbase/stream_providers.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/forwarding_file_system.h"
#include "platform/testing/temp_dir.h"

namespace {

using bench::maxRssKb;
using bench::secondsSince;

// Counts the bytes that go through the files it opens.
class CountingFileSystem final : public platform::testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  int open(std::string_view path, platform::OpenOptions options,
           std::unique_ptr<platform::File>* out) override {
    std::unique_ptr<platform::File> file;
    int err = ForwardingFileSystem::open(path, options, &file);
    if (err == 0) *out = std::make_unique<CountingFile>(std::move(file), *this);
    return err;
  }
  void reset() { read_ = written_ = 0; }
  long long bytesRead() const { return read_; }
  long long bytesWritten() const { return written_; }

 private:
  class CountingFile final : public platform::File {
   public:
    CountingFile(std::unique_ptr<platform::File> base, CountingFileSystem& fs)
        : base_(std::move(base)), fs_(fs) {}
    int read(void* buf, std::size_t n, std::size_t* got) override {
      int err = base_->read(buf, n, got);
      fs_.read_ += static_cast<long long>(*got);
      return err;
    }
    int write(const void* buf, std::size_t n, std::size_t* put) override {
      int err = base_->write(buf, n, put);
      fs_.written_ += static_cast<long long>(*put);
      return err;
    }
    int seek(int64_t pos) override { return base_->seek(pos); }
    int seekEnd() override { return base_->seekEnd(); }
    int tell(int64_t* pos) override { return base_->tell(pos); }
    int size(int64_t* size) override { return base_->size(size); }
    int truncate() override { return base_->truncate(); }
    int sync() override { return base_->sync(); }
    int close() override { return base_->close(); }

   private:
    std::unique_ptr<platform::File> base_;
    CountingFileSystem& fs_;
  };

  long long read_ = 0;
  long long written_ = 0;
};

// The kinds measured: the letter of their area identifiers.
struct Kind {
  const char* name;
  const char* letter;
};
const Kind kKinds[] = {
    {"Squish", "S"},
};

// One report line of about 70 bytes per line, as the poster writes them.
std::string bodyLine(int i) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "R50.AREA%03d   %8d bytes  %4d files  ##########......", i % 200, 1000 + i,
                i % 50);
  return buf;
}

// One post into the base: 20 lines of text under the usual kludges.
void post(msgbase::MsgArea& area, int n) {
  if (!area.startMessage()) std::abort();
  area.setKindBits(msgbase::kKindEchomail, true);
  area.setFromAddress(platform::FidoAddr{2, 5020, 9999, 0}, true);
  area.setToAddress(platform::FidoAddr{2, 5020, 0, 0});
  area.setFromName(platform::Str255("Sysop"));
  area.setToName(platform::Str255("All"));
  area.setSubject(platform::Str255("File echo statistics"));
  area.setAttribute(msgbase::kAttrLocal, true);
  area.body().writeLine(platform::Str255("\x01PID: Fennick {v4.5.Lnx.rc} [3.1.LNX]"));
  for (int i = 0; i < 20; ++i) area.body().writeLine(platform::Str255(bodyLine(n + i)));
  area.body().writeLine(platform::Str255("--- Fennick"));
  area.body().writeLine(platform::Str255(" * Origin: Bench (2:5020/9999)"));
  if (!area.writeMessage() || !area.closeMessage()) std::abort();
}

void runKind(const Kind& kind, int baseSize, int appends) {
  platform::testing::TempDir dir;
  platform::PosixFileSystem posix;
  CountingFileSystem fs(posix);
  platform::testing::FakeClock clock;
  msgbase::installStreamProviders(fs, clock);
  std::string id = std::string(kind.letter) + dir.file("echo");

  auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<msgbase::MsgArea> area;
  if (!msgbase::openAreaById(&area, id)) std::abort();
  for (int i = 0; i < baseSize; ++i) post(*area, i);
  if (!msgbase::closeAreaById(&area)) std::abort();
  double buildSeconds = secondsSince(t0);

  fs.reset();
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < appends; ++i) {
    if (!msgbase::openAreaById(&area, id)) std::abort();
    post(*area, baseSize + i);
    if (!msgbase::closeAreaById(&area)) std::abort();
  }
  double seconds = secondsSince(t0);
  std::printf(
      "%-8s base of %d built in %.2f s; %d appends: %.1f us, %lld bytes read, %lld bytes written per append\n",
      kind.name, baseSize, buildSeconds, appends, seconds * 1e6 / appends, fs.bytesRead() / appends,
      fs.bytesWritten() / appends);
  msgbase::resetStreamProviders();
}

}  // namespace

int main(int argc, char** argv) {
  int baseSize = argc > 1 ? std::atoi(argv[1]) : 10000;
  int appends = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (baseSize < 0 || appends <= 0) return 2;
  for (const Kind& kind : kKinds) runKind(kind, baseSize, appends);
  std::printf("peak resident memory: %ld kB\n", maxRssKb());
  return 0;
}
