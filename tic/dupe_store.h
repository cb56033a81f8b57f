// The dupe store, dupes.fk: the names of the tickets already recorded, one
// 13-byte record each (a length byte 0..12, then 12 bytes of name), no
// header, no trailer. It only grows, until -K removes it.
//
// A DupeStore answers for one run and holds only the names it was asked
// about, never the whole store. A scan lists its directory first and hands
// the names to expect, which reads the file once for all of them; a name
// asked about without expect costs a read of its own. A remembered name
// counts at once, so each answer is the one a read of the whole file would
// give once the names remembered so far are written: rememberTic writes at
// once, rememberLater keeps names for one write of many (flushAppends).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/log_file.h"
#include "platform/file_system.h"
#include "tic/store_paths.h"

namespace tic {

inline constexpr std::size_t kDupeNameLength = 12;
inline constexpr std::size_t kDupeRecordSize = 1 + kDupeNameLength;
static_assert(kDupeRecordSize == 13, "dupes.fk records are 13 bytes");

// A name of at most 12 characters as the store compares it: the length
// byte and the name's bytes in capitals (upperCase866), zeros after them,
// little-endian in two words.
struct DupeKey {
  uint64_t lo = 0;  // length byte, name bytes 1..7
  uint64_t hi = 0;  // name bytes 8..12
  bool operator==(const DupeKey&) const = default;
};

class DupeStore {
 public:
  // readThreads: how many threads may read a large store at once (each
  // through a handle of its own, and only when fs serves threads; 0: as
  // util::workerThreads says); the answers are the same whatever the count.
  DupeStore(platform::FileSystem& fs, util::LogFile& log, std::string path, unsigned readThreads = 1);
  DupeStore(const DupeStore&) = delete;
  DupeStore& operator=(const DupeStore&) = delete;

  // The names about to be checked: reads the store once, in large blocks,
  // and settles the answer for each of them not settled before. Memory
  // grows with the names, not with the store. Names longer than 12
  // characters need no read (they are never found).
  void expect(std::span<const std::string> names);
  // Whether the ticket is to be processed. With dupeCheck off: yes, and the
  // store is not read. A store that cannot be read: yes. A name stored
  // before, in any letter case: no, logged as already processed. A name
  // longer than 12 characters is never found (the store keeps 12); that is
  // logged as well.
  bool isNewTic(std::string_view name, bool dupeCheck);
  // Whether name is known to be in the store (settled by expect, or
  // remembered); false for a name not settled. Reads no file, logs nothing.
  bool isStored(std::string_view name) const;
  // Appends name to the store, creating it when missing; a torn tail is cut
  // off first. A name longer than 12 characters is not stored: a record
  // holds 12, and cut to them it would make the ticket of those 12
  // characters a dupe (such a ticket is counted by every run that finds
  // it). The store stays open for the appends that follow until
  // closeAppends. Each name is written whole when this returns, with
  // durable on the disk as well. A failure ends the run.
  void rememberTic(std::string_view name, bool durable);
  // As rememberTic, but the name is only kept for the next flushAppends
  // (names kept when the store is destroyed are dropped, never written).
  void rememberLater(std::string_view name);
  // Writes the names kept by rememberLater in one go, opening the store as
  // rememberTic does; a failure ends the run, and none of them stays in the
  // file. Nothing happens when none is kept.
  void flushAppends();
  // Flushes, then closes the store after the appends of one scan (nothing
  // when none was made); a failure ends the run. The destructor closes it
  // as well, for a run that ends early.
  void closeAppends();

 private:
  platform::FileSystem& fs_;
  util::LogFile& log_;
  std::string path_;
  unsigned threads_;
  std::unique_ptr<platform::File> append_;  // open from the first write to closeAppends
  int64_t end_ = 0;                         // append_'s length: whole records only
  std::vector<uint8_t> pending_;            // records of names kept, not yet written
  // Reads the store once for the keys (none of them settled yet) and
  // settles each: in the store or not.
  void settle(const std::vector<DupeKey>& keys);

  // The names whose answer is settled, true for those in the store: one
  // flat table, at most half full, so that a lookup reads one slot or two
  // side by side.
  class KnownKeys {
   public:
    // The answer kept for key, or nullptr (valid until the next set or add).
    const bool* find(const DupeKey& key) const;
    // Keeps key with the answer unless it is kept already; true when it was new.
    bool add(const DupeKey& key, bool answer);
    // Keeps key with the answer, replacing the one kept.
    void set(const DupeKey& key, bool answer);
    // Room for n keys in all without growing.
    void reserve(std::size_t n);
    std::size_t size() const { return used_; }

   private:
    struct Slot {
      DupeKey key;
      bool used = false;
      bool answer = false;
    };
    std::size_t slotOf(const DupeKey& key) const;  // the key's slot, or the free one where it goes
    // The key's slot, made with the answer when the key was not kept (*added).
    Slot& slotFor(const DupeKey& key, bool answer, bool* added);
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };
  KnownKeys known_;
};

// The -K job: deletes the dupe store when it exists. A failing delete ends
// the run as an I/O failure; otherwise the run ends with closeLog.
util::RunEnd purgeDupes(platform::FileSystem& fs, util::LogFile& log, std::string_view path);

}  // namespace tic
