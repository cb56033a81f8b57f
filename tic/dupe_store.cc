#include "tic/dupe_store.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "util/text_util.h"
#include "platform/coding.h"
#include "platform/fatal_error.h"
#include "platform/str_n.h"
#include "tic/messages.h"
#include "tic/record_file_reader.h"
#include "tic/store_file.h"

namespace tic {

namespace {

// Little-endian masks keeping the length byte and len name bytes of a key.
constexpr uint64_t lowBytes(std::size_t bytes) { return bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1; }
constexpr std::array<uint64_t, kDupeNameLength + 1> keyMasks(bool hi) {
  std::array<uint64_t, kDupeNameLength + 1> m{};
  for (std::size_t len = 0; len <= kDupeNameLength; ++len)
    m[len] = hi ? (len + 1 > 8 ? lowBytes(len + 1 - 8) : 0) : lowBytes(len + 1);
  return m;
}
constexpr std::array<uint64_t, kDupeNameLength + 1> kLoMask = keyMasks(false);
constexpr std::array<uint64_t, kDupeNameLength + 1> kHiMask = keyMasks(true);

// Of each name byte its high bit and low nibble: in code page 866 a small
// letter and its capital differ only in the bits between.
constexpr uint64_t kFold = 0x8F8F8F8F8F8F8F8Full;
constexpr bool foldKeepsCase() {
  for (std::size_t b = 0; b < util::kUpper866.size(); ++b)
    if (((b ^ util::kUpper866[b]) & kFold & 0xFF) != 0) return false;
  return true;
}
static_assert(foldKeepsCase(), "a byte and its capital agree in the bits the filter keeps");

// What foldedKey keeps of a record, by its raw length byte (a length above
// 12 reads 12): the masks of the two words, the length byte to put in.
struct FoldMask {
  uint64_t lo = 0;
  uint64_t hi = 0;
  uint64_t len = 0;
};
constexpr std::array<FoldMask, 256> foldMasks() {
  std::array<FoldMask, 256> m{};
  for (std::size_t b = 0; b < m.size(); ++b) {
    const std::size_t len = std::min<std::size_t>(b, kDupeNameLength);
    m[b] = FoldMask{kLoMask[len] & kFold & ~0xFFull, kHiMask[len] & kFold, len};
  }
  return m;
}
constexpr std::array<FoldMask, 256> kFoldMasks = foldMasks();

// A cheap stand-in for a record's key that letter case does not change:
// the length and the folded name bytes. Reads 16 bytes from record: three
// past the record itself.
inline DupeKey foldedKey(const uint8_t* record) {
  const FoldMask& m = kFoldMasks[record[0]];
  DupeKey key;
  std::memcpy(&key.lo, record, 8);
  std::memcpy(&key.hi, record + 8, 8);
  key.lo = (key.lo & m.lo) | m.len;
  key.hi &= m.hi;
  return key;
}

// foldedKey of any record whose name has this key (letter case aside).
inline DupeKey foldedOfKey(const DupeKey& key) {
  return DupeKey{(key.lo & kFold & ~0xFFull) | (key.lo & 0xFF), key.hi & kFold};
}

// The hash of a folded key for the filter, checked once for every stored
// record: two products are enough to spread a name over the filter's bits.
inline uint64_t foldedHash(const DupeKey& folded) {
  return (folded.lo * 0x9E3779B97F4A7C15ull) ^ (folded.hi * 0xC2B2AE3D27D4EB4Full);
}

inline uint64_t keyHash(const DupeKey& key) {
  return ((key.lo * 0x9E3779B97F4A7C15ull) ^ std::rotl(key.hi * 0xC2B2AE3D27D4EB4Full, 29)) *
         0xFF51AFD7ED558CCDull;
}

// The key of one 13-byte dupe record at record.
DupeKey keyOfRecord(const uint8_t* record) {
  const std::size_t len = std::min<std::size_t>(record[0], kDupeNameLength);
  std::array<uint8_t, 16> k{};
  k[0] = static_cast<uint8_t>(len);
  for (std::size_t i = 0; i < kDupeNameLength; ++i) k[1 + i] = util::kUpper866[record[1 + i]];
  DupeKey key;
  std::memcpy(&key.lo, k.data(), 8);
  std::memcpy(&key.hi, k.data() + 8, 8);
  key.lo &= kLoMask[len];  // the bytes after the name carry no meaning
  key.hi &= kHiMask[len];
  return key;
}

// The key a record holding name (at most 12 characters) would have.
DupeKey keyOfName(std::string_view name) {
  std::array<uint8_t, 16> record{};
  record[0] = static_cast<uint8_t>(name.size());
  std::memcpy(record.data() + 1, name.data(), name.size());
  return keyOfRecord(record.data());
}

// The names looked for during one read of the store: open addressing in a
// table kept at most a quarter full, so a name that is not looked for (the
// usual case, once per stored record) ends at the first or second slot.
class NameTable {
 public:
  explicit NameTable(const std::vector<DupeKey>& keys) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, keys.size() * 4));
    shift_ = 64 - std::countr_zero(capacity);
    keys_.resize(capacity);
    slot_.resize(capacity);
    tag_.assign(capacity, 0);
    const std::size_t bits = std::bit_ceil(std::max<std::size_t>(512, keys.size() * 16));
    filterShift_ = 64 - std::countr_zero(bits);
    filter_.assign(bits / 64, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const DupeKey& key = keys[i];
      const std::size_t bit =
          (key.lo & 0xFF) >= kHeadBytes ? headBit((key.lo >> 8) | (key.hi << 56)) : filterBit(foldedOfKey(key));
      filter_[bit / 64] |= 1ull << (bit % 64);
      const uint64_t h = hash(key);
      std::size_t at = home(h);
      while (tag_[at] != 0 && !(keys_[at] == key)) at = (at + 1) & (capacity - 1);
      tag_[at] = tagOf(h);
      keys_[at] = key;
      slot_[at] = static_cast<uint32_t>(i);
    }
  }
  // False when no name looked for can be in the record (most records);
  // reads 16 bytes from record, as foldedKey does.
  bool mayHold(const uint8_t* record) const {
    std::size_t bit;
    if (record[0] >= kHeadBytes) {  // the usual 8.3 name: its first eight bytes tell it well enough
      uint64_t head;
      std::memcpy(&head, record + 1, sizeof head);
      bit = headBit(head);
    } else {
      bit = filterBit(foldedKey(record));
    }
    return (filter_[bit / 64] >> (bit % 64) & 1) != 0;
  }
  // The index into the keys of the one equal to key, or -1.
  int64_t find(const DupeKey& key) const {
    const uint64_t h = hash(key);
    const uint8_t tag = tagOf(h);
    for (std::size_t at = home(h);; at = (at + 1) & (tag_.size() - 1)) {
      if (tag_[at] == 0) return -1;
      if (tag_[at] == tag && keys_[at] == key) return slot_[at];
    }
  }

 private:
  static uint64_t hash(const DupeKey& key) { return keyHash(key); }
  std::size_t filterBit(const DupeKey& folded) const {
    return static_cast<std::size_t>(foldedHash(folded) >> filterShift_);
  }
  // A name of eight characters or more goes into the filter by its first
  // eight bytes alone, folded: one load and one product a stored record.
  static constexpr uint64_t kHeadBytes = 8;
  std::size_t headBit(uint64_t head) const {
    return static_cast<std::size_t>(((head & kFold) * 0x9E3779B97F4A7C15ull) >> filterShift_);
  }
  int filterShift_ = 55;
  std::vector<uint64_t> filter_;  // one bit per folded key's hash, about 16 per name
  std::size_t home(uint64_t h) const { return static_cast<std::size_t>(h >> shift_); }
  static uint8_t tagOf(uint64_t h) { return static_cast<uint8_t>(1 + (h & 0x7F)); }  // never 0
  int shift_ = 60;
  // Slots side by side: a small tag (0 for a free slot) read first, so a
  // record whose name is not looked for seldom touches the keys.
  std::vector<uint8_t> tag_;
  std::vector<DupeKey> keys_;
  std::vector<uint32_t> slot_;  // index into the keys
};

}  // namespace

DupeStore::DupeStore(platform::FileSystem& fs, util::LogFile& log, std::string path, unsigned readThreads)
    : fs_(fs), log_(log), path_(std::move(path)), threads_(readThreads) {}

std::size_t DupeStore::KnownKeys::slotOf(const DupeKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  // The product's top bits are the well mixed ones.
  std::size_t at = static_cast<std::size_t>(keyHash(key) >> (64 - std::countr_zero(slots_.size())));
  while (slots_[at].used && !(slots_[at].key == key)) at = (at + 1) & mask;
  return at;
}

const bool* DupeStore::KnownKeys::find(const DupeKey& key) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[slotOf(key)];
  return slot.used ? &slot.answer : nullptr;
}

DupeStore::KnownKeys::Slot& DupeStore::KnownKeys::slotFor(const DupeKey& key, bool answer, bool* added) {
  reserve(used_ + 1);
  Slot& slot = slots_[slotOf(key)];
  *added = !slot.used;
  if (*added) {
    slot = Slot{key, true, answer};
    ++used_;
  }
  return slot;
}

bool DupeStore::KnownKeys::add(const DupeKey& key, bool answer) {
  bool added = false;
  slotFor(key, answer, &added);
  return added;
}

void DupeStore::KnownKeys::set(const DupeKey& key, bool answer) {
  bool added = false;
  slotFor(key, answer, &added).answer = answer;
}

void DupeStore::KnownKeys::reserve(std::size_t n) {
  if (2 * n <= slots_.size()) return;
  std::vector<Slot> old =
      std::exchange(slots_, std::vector<Slot>(std::bit_ceil(std::max<std::size_t>(16, 2 * n))));
  for (const Slot& slot : old)
    if (slot.used) slots_[slotOf(slot.key)] = slot;
}

void DupeStore::expect(std::span<const std::string> names) {
  std::vector<DupeKey> wanted;
  known_.reserve(known_.size() + names.size());  // buckets for all: no rehash while the scan goes on
  for (const std::string& name : names) {
    if (name.size() > kDupeNameLength) continue;
    const DupeKey key = keyOfName(name);
    if (known_.add(key, false)) wanted.push_back(key);
  }
  settle(wanted);
}

void DupeStore::settle(const std::vector<DupeKey>& wanted) {
  if (wanted.empty()) return;
  RecordFileReader reader(fs_, path_, kDupeRecordSize);
  if (!reader.open()) return;  // every one of them is new
  // A large store is read in stretches of some 4 MB at least, each on a
  // thread of its own.
  constexpr std::size_t kChunkRecords = 10082;  // about 128 KB a read, as a plain copy reads
  reader.share(threads_, 32 * kChunkRecords);
  const NameTable table(wanted);
  std::vector<std::atomic<bool>> found(wanted.size());
  std::atomic<std::size_t> unfound = wanted.size();
  // foldedKey reads past the last record: the reader's slack is there.
  static_assert(RecordFileReader::kBlockSlack >= 16 - kDupeRecordSize);
  reader.read(kChunkRecords, [&](std::size_t, std::span<const uint8_t> block) {
    for (std::size_t at = 0; at < block.size(); at += kDupeRecordSize) {
      const uint8_t* rec = block.data() + at;
      if (!table.mayHold(rec)) continue;
      const int64_t i = table.find(keyOfRecord(rec));
      if (i >= 0 && !found[static_cast<std::size_t>(i)].exchange(true)) unfound.fetch_sub(1);
    }
    return unfound.load(std::memory_order_relaxed) > 0;  // stops once every name is found
  });
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (found[i].load()) known_.set(wanted[i], true);
}

bool DupeStore::isNewTic(std::string_view name, bool dupeCheck) {
  if (!dupeCheck) return true;
  if (name.size() > kDupeNameLength) {
    platform::Str255 text = msg::kLongNameHead;
    // Counted again on every run: cron must see it.
    log_.logWarning(text + name + msg::kLongNameTail);
    return true;
  }
  const DupeKey key = keyOfName(name);
  const bool* stored = known_.find(key);
  if (stored == nullptr) {
    known_.add(key, false);
    settle({key});
    stored = known_.find(key);
  }
  if (!*stored) return true;
  platform::Str255 text = msg::kDupeHead;
  log_.logLine(text + name + msg::kDupeTail);
  return false;
}

bool DupeStore::isStored(std::string_view name) const {
  if (name.size() > kDupeNameLength) return false;
  const bool* stored = known_.find(keyOfName(name));
  return stored != nullptr && *stored;
}

void DupeStore::rememberTic(std::string_view name, bool durable) {
  rememberLater(name);
  flushAppends();
  if (durable && append_) platform::requireIo(append_->sync(), "sync " + path_);
}

void DupeStore::rememberLater(std::string_view name) {
  if (name.size() > kDupeNameLength) return;  // cut, it would name another ticket
  const platform::StrN<kDupeNameLength> stored(name);
  std::array<uint8_t, kDupeRecordSize> record{};
  platform::ByteWriter w(record);
  w.strN(stored);
  pending_.insert(pending_.end(), record.begin(), record.end());
  known_.set(keyOfName(stored.view()), true);
}

void DupeStore::flushAppends() {
  if (pending_.empty()) return;
  const std::vector<uint8_t> names = std::exchange(pending_, {});  // a failure drops them
  if (!append_) {
    std::unique_ptr<platform::File> file = openOrCreateStore(fs_, path_);
    end_ = seekAfterWholeRecords(*file, kDupeRecordSize, log_, path_) * static_cast<int64_t>(kDupeRecordSize);
    append_ = std::move(file);
  }
  appendRecords(*append_, &end_, names.data(), names.size(), path_);
}

void DupeStore::closeAppends() {
  flushAppends();
  if (!append_) return;
  std::unique_ptr<platform::File> file = std::move(append_);
  closeStore(*file, path_);
}

util::RunEnd purgeDupes(platform::FileSystem& fs, util::LogFile& log, std::string_view path) {
  platform::FileInfo info;
  if (fs.stat(path, &info) == 0 && info.exists) {
    log.logLine(msg::kRemovingDupes);
    platform::requireIo(fs.remove(path), "delete " + std::string(path));
  } else {
    log.logLine(msg::kNoDupes);
  }
  return util::RunEnd{};
}

}  // namespace tic
