// The dupe store, dupes.fk: the names of the tickets already recorded, one
// 13-byte record each (a length byte 0..12, then 12 bytes of name), no
// header, no trailer. It only grows, until -K removes it.
//
// A DupeStore answers for one run. On the first check it reads the file
// once into a set of upper-cased names; every rememberTic appends to the
// file and to the set, so each answer is the one a read of the whole file
// would give at that moment.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "util/log_file.h"
#include "platform/file_system.h"
#include "tic/store_paths.h"

namespace tic {

inline constexpr std::size_t kDupeNameLength = 12;
inline constexpr std::size_t kDupeRecordSize = 1 + kDupeNameLength;
static_assert(kDupeRecordSize == 13, "dupes.fk records are 13 bytes");

class DupeStore {
 public:
  DupeStore(platform::FileSystem& fs, util::LogFile& log, std::string path);
  DupeStore(const DupeStore&) = delete;
  DupeStore& operator=(const DupeStore&) = delete;

  // Whether the ticket is to be processed. With dupeCheck off: yes, and the
  // store is not read. A store that cannot be read: yes. A name stored
  // before, in any letter case: no, logged as already processed. A name
  // longer than 12 characters is never found (the store keeps 12); that is
  // logged as well.
  bool isNewTic(std::string_view name, bool dupeCheck);
  // Appends the first 12 characters of name to the store, creating it when
  // missing; a torn tail is cut off first. With durable the store is on
  // disk when this returns. A failure ends the run.
  void rememberTic(std::string_view name, bool durable);

 private:
  void load();
  platform::FileSystem& fs_;
  util::LogFile& log_;
  std::string path_;
  bool loaded_ = false;
  std::unordered_set<std::string> names_;  // upper-cased, as stored (at most 12)
};

// The -K job: deletes the dupe store when it exists. A failing delete ends
// the run as an I/O failure; otherwise the run ends with closeLog.
util::RunEnd purgeDupes(platform::FileSystem& fs, util::LogFile& log, std::string_view path);

}  // namespace tic
