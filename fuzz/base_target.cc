// An existing message base built from the input: its files are written into
// the base's directory, the base is opened and every message read, then a
// report is posted into it through the posting run and the base is read
// again. One target per base kind, each a row of kBaseKinds.
#include <algorithm>
#include <memory>
#include <string>

#include "fuzz/sandbox.h"
#include "fuzz/targets.h"
#include "msgbase/area_factory.h"
#include "msgbase/msg_area.h"
#include "msgbase/msg_body.h"
#include "msgbase/stream_providers.h"
#include "platform/fatal_error.h"
#include "post/post_config.h"
#include "post/post_run.h"
#include "util/log_file.h"

namespace fuzz {

namespace {

struct BaseKind {
  std::string_view name;       // the target is "base_" + name
  std::string_view typeWord;   // the base type of an area line (-b)
  char idLetter;               // the kind letter of an area identifier
  std::string_view basePath;   // the base's path, inside dir
  std::string_view dir;        // where the input's files go
  std::string_view firstFile;  // the name of the input's first file
};

constexpr BaseKind kBaseKinds[] = {
    {"msg", "Msg", 'M', "echo", "echo/", "1.msg"},
    {"squish", "Squish", 'S', "echo", "", "echo.sqd"},
    {"jam", "Jam", 'J', "echo", "", "echo.jhr"},
};

// Messages above this number are not visited (a single fuzzed name can say
// 2147483647.msg); the walk stays bounded.
constexpr int32_t kMaxVisitedNumber = 512;
constexpr int kMaxLinesPerMessage = 4096;

// Posted when the input brings no "@report" of its own: a SEEN-BY line, a
// long line, a tab and bytes of code page 866.
constexpr std::string_view kDefaultReport =
    "File echo statistics\r\n"
    "SEEN-BY: 5020/1\r\n"
    "\tAREA:R50.STAT\r\n"
    "\x8F\xE0\xA8\xA2\xA5\xE2 "
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901\r\n"
    "last line";

void readBase(const BaseKind& kind) {
  std::unique_ptr<msgbase::MsgArea> area;
  std::string id = std::string(1, kind.idLetter) + std::string(kind.basePath);
  if (!msgbase::createAreaObject(&area, id)) return;
  if (area->openArea(kind.basePath)) {
    area->messageCount();
    const int32_t high = std::min(area->highNumber(), kMaxVisitedNumber);
    for (int32_t n = 1; n <= high; ++n) {
      if (!area->messageExists(n)) continue;
      area->seekNumber(n);
      if (!area->readMessage()) continue;
      area->fromName();
      area->toName();
      area->subject();
      platform::FidoAddr from;
      platform::FidoAddr to;
      area->addresses(&from, &to);
      area->hasAttribute(msgbase::kAttrLocal);
      msgbase::MsgDateTime when;
      area->dateWritten(&when);
      area->dateArrived(&when);
      platform::Str255 line;
      for (int i = 0; i < kMaxLinesPerMessage && !area->body().atEnd(); ++i) area->body().readLine(&line);
      area->closeMessage();
    }
  }
  msgbase::closeAreaById(&area);
}

void fuzzBase(const BaseKind& kind, std::span<const uint8_t> data) {
  Sandbox box;
  msgbase::resetStreamProviders();
  msgbase::installStreamProviders(box.fs, box.clock);
  std::vector<InputFile> files = splitInput(data, kind.firstFile);
  box.put(files, kind.dir);
  std::string report(kDefaultReport);
  for (const InputFile& f : files) {
    if (f.name == "@report") report = f.bytes;
  }
  box.put("report.txt", report);
  box.put("areas.cfg",
          "EchoArea FUZZ " + std::string(kind.basePath) + " -b " + std::string(kind.typeWord) + "\n");

  util::LogFile log(box.platform);
  post::PostConfig config = post::initPostConfig();
  util::ConfigKeys keys;
  post::registerPostingKeys(keys, config, log);
  for (std::string_view line : {"FROMADDR 2:5020/9999", "AREADEFINECFG Hareas.cfg", "SECTIONSIZE 200",
                                "PATHTOECHOTOSSLOG echotoss.log", "TEARLINE fuzz"}) {
    keys.apply(line);
  }
  post::PostRun run;
  run.providersInstalled = true;
  post::PostContext posting{box.platform, log, config, run};
  try {
    readBase(kind);
    post::postResultFile(posting, "FUZZ", "report.txt");
    readBase(kind);
  } catch (const platform::FatalError&) {
  }
  msgbase::resetStreamProviders();
}

template <std::size_t I>
void runKind(std::span<const uint8_t> data) {
  fuzzBase(kBaseKinds[I], data);
}

template <std::size_t... I>
void appendKinds(std::vector<Target>* targets, std::index_sequence<I...>) {
  static const std::string names[] = {("base_" + std::string(kBaseKinds[I].name))...};
  (targets->push_back({names[I], runKind<I>}), ...);
}

}  // namespace

void appendBaseTargets(std::vector<Target>* targets) {
  appendKinds(targets, std::make_index_sequence<std::size(kBaseKinds)>{});
}

}  // namespace fuzz
