// Tickets from far nodes: the input's files are put into an inbound that one
// intake scans with the dupe check and KILLTIC on. The stores must then hold
// whole records that decode, one for every ticket the scan deleted.
#include <string>
#include <vector>

#include "fuzz/sandbox.h"
#include "fuzz/targets.h"
#include "platform/fatal_error.h"
#include "tic/dupe_store.h"
#include "tic/tic_record.h"
#include "tic/tic_scan.h"
#include "util/log_file.h"

namespace fuzz {

void fuzzTicket(std::span<const uint8_t> data) {
  Sandbox box;
  std::vector<InputFile> files = splitInput(data, "a.tic");
  box.put(files, "inbound/");
  std::vector<std::string> present;
  for (const InputFile& f : files) {
    platform::FileInfo info;
    std::string name = "inbound/" + f.name;
    if (box.fs.stat(name, &info) == 0 && info.isRegular) present.push_back(name);
  }
  util::LogFile log(box.platform);
  try {
    tic::DupeStore dupes(box.fs, log, "dupes.fk");
    tic::scanTics(box.platform, log, dupes, "stat.fk", "inbound/", "*.tic",
                  {.dupeCheck = true, .killTic = true});
  } catch (const platform::FatalError&) {
    return;
  }
  std::size_t deleted = 0;
  for (const std::string& name : present) {
    platform::FileInfo info;
    if (box.fs.stat(name, &info) != 0 || !info.exists) ++deleted;
  }
  std::string store = box.read("stat.fk");
  if (store.size() % tic::kTicRecordSize != 0) fuzzFinding("stat.fk holds a torn record");
  std::size_t records = store.size() / tic::kTicRecordSize;
  for (std::size_t i = 0; i < records; ++i) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(store.data()) + i * tic::kTicRecordSize;
    tic::TicRecord record;
    if (!tic::decodeTicRecord({bytes, tic::kTicRecordSize}, &record))
      fuzzFinding("a stored record does not decode");
  }
  if (records != deleted) fuzzFinding("the tickets deleted and the records stored differ in number");
}

}  // namespace fuzz
