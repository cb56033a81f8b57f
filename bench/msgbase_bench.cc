// Message-base speed: a post into a big base costs in proportion to the
// message, not to the base. For each kind of the table, a base of 10,000
// messages is made, then 1,000 posts are appended to it one by one, each
// the poster's whole round (open by identifier, compose, write, close); the
// time per post and the bytes read and written per post are printed.
//
//   cmake -DFENNICK_BENCH=ON ... && build/bench/msgbase_bench [base] [appends]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.h"
#include "msgbase/area_factory.h"
#include "msgbase/msg_area.h"
#include "msgbase/env.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/forwarding_file.h"
#include "platform/testing/temp_dir.h"

namespace {

using bench::maxRssKb;
using bench::secondsSince;

// Counts the bytes that go through read and write of every file it opens.
class CountingFileSystem final : public platform::testing::WrappingFileSystem {
 public:
  explicit CountingFileSystem(platform::FileSystem& base)
      : WrappingFileSystem(base, [this](std::unique_ptr<platform::File> file) {
          return std::make_unique<CountedFile>(std::move(file), *this);
        }) {}
  uint64_t bytesRead = 0;
  uint64_t bytesWritten = 0;

 private:
  class CountedFile final : public platform::testing::ForwardingFile {
   public:
    CountedFile(std::unique_ptr<platform::File> f, CountingFileSystem& fs)
        : ForwardingFile(std::move(f)), fs_(fs) {}
    int read(void* buf, std::size_t n, std::size_t* got) override {
      int err = base().read(buf, n, got);
      fs_.bytesRead += *got;
      return err;
    }
    int write(const void* buf, std::size_t n, std::size_t* put) override {
      int err = base().write(buf, n, put);
      fs_.bytesWritten += *put;
      return err;
    }
    int readAt(int64_t pos, void* buf, std::size_t n, std::size_t* got) override {
      int err = base().readAt(pos, buf, n, got);
      fs_.bytesRead += *got;
      return err;
    }
    int writeAt(int64_t pos, const void* buf, std::size_t n, std::size_t* put) override {
      int err = base().writeAt(pos, buf, n, put);
      fs_.bytesWritten += *put;
      return err;
    }

   private:
    CountingFileSystem& fs_;
  };
};

// One kind of base: the letter of its identifier and the path after it.
struct Kind {
  const char* name;
  const char* letter;
  const char* path;  // relative to the scratch directory
};

const Kind kKinds[] = {
    {"Squish", "S", "squish/bench"},
    {"JAM", "J", "jam/bench"},
};

// A report of about 1.2 KB, as the poster writes it.
void compose(msgbase::MsgArea& area, int i) {
  area.startMessage();
  area.setKindBits(msgbase::kKindEchomail, true);
  area.setFromAddress(platform::FidoAddr{2, 5020, 9999, 0}, true);
  area.setToAddress(platform::FidoAddr{2, 5020, 0, 0});
  area.setFromName(platform::Str255("Sysop"));
  area.setToName(platform::Str255("All"));
  area.setSubject(platform::Str255("File echo statistics " + std::to_string(i)));
  area.setAttribute(msgbase::kAttrLocal, true);
  area.body().writeLine(platform::Str255("\x01PID: Fennick {v4.5.Lnx.rc} [3.1.LNX]"));
  for (int l = 0; l < 20; ++l)
    area.body().writeLine(platform::Str255("    " + std::to_string(l) + " R50.AREA" + std::to_string(l) +
                                           "                  12    4615.1   98.5% ################"));
  area.body().writeLine(platform::Str255("--- Fennick {v4.5.Lnx.rc}"));
  area.body().writeLine(platform::Str255(" * Origin: Example node of Fennick (2:5020/9999)"));
}

bool post(const msgbase::Env& env, const std::string& id, int i) {
  std::unique_ptr<msgbase::MsgArea> area;
  if (!msgbase::openAreaById(&area, id, env)) return false;
  compose(*area, i);
  bool ok = area->writeMessage();
  ok = area->closeMessage() && ok;
  return msgbase::closeAreaById(&area) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int baseSize = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int appends = argc > 2 ? std::atoi(argv[2]) : 1000;
  platform::testing::TempDir dir;
  platform::PosixFileSystem posix;
  CountingFileSystem fs(posix);
  platform::testing::FakeClock clock;
  msgbase::MsgidSerials serials;
  const msgbase::Env env{fs, clock, serials};

  std::printf("%-6s %8s %8s %12s %14s %14s %14s\n", "kind", "base", "appends", "us/append", "read B/append",
              "written B/app", "max written B");
  for (const Kind& k : kKinds) {
    const std::string id = std::string(k.letter) + dir.file(k.path);
    {
      // The base: one open, baseSize messages, one close.
      std::unique_ptr<msgbase::MsgArea> area;
      if (!msgbase::openAreaById(&area, id, env)) std::abort();
      for (int i = 0; i < baseSize; ++i) {
        compose(*area, i);
        if (!area->writeMessage() || !area->closeMessage()) std::abort();
      }
      if (!msgbase::closeAreaById(&area)) std::abort();
    }
    uint64_t maxWritten = 0;
    const uint64_t read0 = fs.bytesRead, written0 = fs.bytesWritten;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < appends; ++i) {
      uint64_t before = fs.bytesWritten;
      if (!post(env, id, baseSize + i)) std::abort();
      maxWritten = std::max(maxWritten, fs.bytesWritten - before);
    }
    double seconds = secondsSince(t0);
    std::printf("%-6s %8d %8d %12.1f %14.0f %14.0f %14llu\n", k.name, baseSize, appends,
                seconds * 1e6 / appends, static_cast<double>(fs.bytesRead - read0) / appends,
                static_cast<double>(fs.bytesWritten - written0) / appends,
                static_cast<unsigned long long>(maxWritten));
  }
  std::printf("peak RSS %ld KB\n", maxRssKb());
  return 0;
}
