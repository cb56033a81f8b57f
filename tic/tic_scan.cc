#include "tic/tic_scan.h"

#include <memory>
#include <string>
#include <vector>

#include "util/text_util.h"
#include "platform/fatal_error.h"
#include "util/calendar.h"
#include "tic/messages.h"
#include "tic/stat_store.h"
#include "tic/tic_parse.h"
#include "tic/ticket_prefetch.h"

namespace tic {

namespace {

// Tickets whose records and names go out in one write each when killTic is
// off: about 70 KB of records.
constexpr std::size_t kBatchTickets = 128;

}  // namespace

ScanCounts scanTics(platform::Platform& platform, util::LogFile& log, DupeStore& dupes,
                    std::string_view statPath, std::string_view directory, std::string_view mask,
                    ScanSettings settings) {
  ScanCounts counts;
  StatAppender stats(platform.fs, log, statPath);

  const std::string dir(directory);
  // The directory is a text prefix of the mask; without a separator at its
  // end the search looks for names beginning with its last part instead.
  const bool separated = dir.empty() || dir.back() == '/' || dir.back() == '\\';
  if (!separated) {
    platform::Str255 text = msg::kNoSeparatorHead;
    text += dir;
    text += msg::kNoSeparatorMid;
    text += dir + std::string(mask) + "..";
    log.logError(text);
  }
  std::vector<platform::DirEntry> entries;
  // Names and kinds only: each ticket's stamp comes from its own open.
  if (int err = platform.fs.findNames(dir + std::string(mask), 0, &entries); err != 0) {
    platform::Str255 text = msg::kNoDirHead;
    text += dir;
    text += " (";
    text += platform::systemErrorText(err);
    text += ")..";
    log.logError(text);
    counts.listError = err;
    entries.clear();
  }

  // The entries the dupe store held before the scan are not read ahead.
  std::vector<char> stored;
  if (settings.dupeCheck) {  // one read of the dupe store answers for the whole listing
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const platform::DirEntry& entry : entries) names.push_back(entry.name);
    dupes.expect(names);
    stored.reserve(entries.size());
    for (const platform::DirEntry& entry : entries) stored.push_back(dupes.isStored(entry.name) ? 1 : 0);
  }

  // Tickets are opened by name in the directory held open, without a walk
  // of its path for each. A directory given without "/" at its end is a
  // text prefix of the names, so its tickets go by path text; so do all when
  // the directory cannot be held open (each open then fails as it would).
  const auto openInbound = [&platform, &dir, separated] {
    std::unique_ptr<platform::Directory> inbound;
    if (!separated || platform.fs.openDir(dir, &inbound) != 0)
      inbound = platform::pathDirectory(platform.fs, dir);
    return inbound;
  };
  TicketPrefetch tickets(openInbound, entries, stored, settings.threads > 1 ? settings.threads : 0);

  // Without killTic the records and names of several tickets go out
  // together, the records first: a run that ends in between leaves whole
  // records, and no name without its record (those tickets are counted
  // again by the next scan, never lost). With killTic each ticket's record
  // and name are on the disk before the ticket is deleted.
  std::size_t batched = 0;
  TicRecord record;
  TicParser parser;
  std::string path;  // directory + name, and the log line: one storage each for all tickets
  std::string line;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ++counts.found;
    const std::string& name = entries[i].name;
    if (!dupes.isNewTic(name, settings.dupeCheck)) {
      ++counts.dupes;
      continue;
    }
    clearTicRecord(record);
    path.assign(dir).append(name);
    PrefetchedTicket& ticket = tickets.take(i);
    if (ticket.openError() != 0) {
      // The reason goes to the console only; the log names the ticket.
      util::reportOpenError(ticket.openError(), platform.fs, platform.console, path);
      platform::Str255 text = msg::kNoTicketHead;
      log.logError(text + path + "..");
      ++counts.unopened;
      continue;
    }
    log.logLine(line.assign(msg::kAnalysing).append(name));
    parser.parse(ticket, path, record);
    platform::LocalTime modified;
    platform::requireIo(ticket.modifiedAtOpen(&modified), "stamp of", path);
    record.stamp = util::dateTimeRecOf(modified);
    if (settings.killTic) {
      stats.append(record);
      stats.sync();
      dupes.rememberTic(name, true);
    } else {
      stats.add(record);
      dupes.rememberLater(name);
      if (++batched == kBatchTickets) {
        stats.flush();
        dupes.flushAppends();
        batched = 0;
      }
    }
    ++counts.recorded;
    if (record.area.empty()) ++counts.noArea;
    platform::requireIo(ticket.close(), "close", path);
    if (settings.killTic) {
      platform::requireIo(platform.fs.remove(path), "delete", path);
      log.logLine(msg::kDeleted);
      ++counts.deleted;
    }
  }
  stats.close();         // the last batch's records,
  dupes.closeAppends();  // then their names
  return counts;
}

}  // namespace tic
