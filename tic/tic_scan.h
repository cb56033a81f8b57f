// Intake of one inbound directory: every new ticket becomes one record in
// the statistics store and one name in the dupe store.
#pragma once

#include <string_view>

#include "util/log_file.h"
#include "platform/platform.h"
#include "tic/dupe_store.h"

namespace tic {

struct ScanSettings {
  bool dupeCheck = true;  // consult the dupe store (SKIPDUPECH, -J)
  bool killTic = false;   // delete each recorded ticket (KILLTIC, -F)
  // Threads that read the tickets ahead of the scan (and the dupe store in
  // parts): 0 or 1 reads all on the calling thread. The file system must
  // then serve calls from several threads at once. The scan's effects are
  // the same whatever the count.
  unsigned threads = 1;
};

// What one scan did, for the caller's curiosity and for tests.
struct ScanCounts {
  int found = 0;     // ordinary files matching the mask
  int dupes = 0;     // passed over as already processed
  int unopened = 0;  // could not be opened; tried again by the next scan
  int recorded = 0;  // record and name stored
  int noArea = 0;    // of those recorded, tickets without an Area line (never counted by a report)
  int deleted = 0;
  int listError = 0;  // the directory could not be listed (the error number); nothing was scanned
};

// Scans directory + mask (directory is a text prefix of the mask exactly as
// written, so it ends with "/"), ordinary files only, in the order the
// directory gives them. Opens statPath for appending first (creating it
// even when nothing matches). With dupeCheck the dupe store is read once,
// after the listing, for all its names. For each match: dupe check, "Анализирую"
// line, parse, record and name, close the ticket and, with killTic, delete
// it once record and name are on disk. Without killTic records and names
// are written in batches of many tickets, each batch's records before its
// names; every batch is written by the time the scan returns. The stamp is
// the ticket's modification time in local time. A directory that cannot be
// read is logged and scanned as empty. Store failures and a failing delete
// end the run (platform::FatalError); what was stored before stays, and the
// stores hold whole records, with no name whose record is missing.
ScanCounts scanTics(platform::Platform& platform, util::LogFile& log, DupeStore& dupes,
                    std::string_view statPath, std::string_view directory, std::string_view mask,
                    ScanSettings settings);

}  // namespace tic
