#include "tic/dupe_store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "util/text_util.h"
#include "platform/coding.h"
#include "platform/fatal_error.h"
#include "platform/str_n.h"
#include "tic/messages.h"
#include "tic/store_file.h"

namespace tic {

namespace {

// A stored name as a key: the length byte (at most 12) and the upper-cased
// name bytes, zeros after the name, in two words.
struct NameKey {
  uint64_t lo = 0;  // length byte, name bytes 1..7
  uint64_t hi = 0;  // name bytes 8..12
  bool operator==(const NameKey&) const = default;
};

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

// A cheap stand-in for a record's key that letter case does not change:
// the length and, of each name byte, its high bit and low nibble (in code
// page 866 a small letter and its capital differ only in the bits between).
// Reads 16 bytes from record: three past the record itself.
inline NameKey foldedKey(const uint8_t* record) {
  const std::size_t len = std::min<std::size_t>(record[0], kDupeNameLength);
  NameKey key;
  std::memcpy(&key.lo, record, 8);
  std::memcpy(&key.hi, record + 8, 8);
  constexpr uint64_t kFold = 0x8F8F8F8F8F8F8F8Full;
  key.lo = ((key.lo & kFold & ~0xFFull) | len) & kLoMask[len];
  key.hi = key.hi & kFold & kHiMask[len];
  return key;
}

inline uint64_t keyHash(const NameKey& key) {
  return ((key.lo * 0x9E3779B97F4A7C15ull) ^ std::rotl(key.hi * 0xC2B2AE3D27D4EB4Full, 29)) * 0xFF51AFD7ED558CCDull;
}

class NameKeyMaker {
 public:
  NameKeyMaker() {
    for (std::size_t c = 0; c < upper_.size(); ++c)
      upper_[c] = static_cast<uint8_t>(util::upperChar866(static_cast<char>(c)));
  }
  // record points at one 13-byte dupe record.
  NameKey ofRecord(const uint8_t* record) const {
    const std::size_t len = std::min<std::size_t>(record[0], kDupeNameLength);
    std::array<uint8_t, 16> k{};
    k[0] = static_cast<uint8_t>(len);
    for (std::size_t i = 0; i < kDupeNameLength; ++i) k[1 + i] = upper_[record[1 + i]];
    NameKey key;
    std::memcpy(&key.lo, k.data(), 8);
    std::memcpy(&key.hi, k.data() + 8, 8);
    key.lo &= kLoMask[len];  // the bytes after the name carry no meaning
    key.hi &= kHiMask[len];
    return key;
  }
  // The key a record holding name (at most 12 characters) would have.
  NameKey ofName(std::string_view name) const {
    std::array<uint8_t, 16> record{};
    record[0] = static_cast<uint8_t>(name.size());
    std::memcpy(record.data() + 1, name.data(), name.size());
    return ofRecord(record.data());
  }

 private:
  std::array<uint8_t, 256> upper_{};
};

// The names looked for during one read of the store: open addressing in a
// table kept at most a quarter full, so a name that is not looked for (the
// usual case, once per stored record) ends at the first or second slot.
class NameTable {
 public:
  NameTable(const std::vector<std::string>& upperNames, const NameKeyMaker& keys) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, upperNames.size() * 4));
    shift_ = 64 - std::countr_zero(capacity);
    keys_.resize(capacity);
    slot_.resize(capacity);
    tag_.assign(capacity, 0);
    const std::size_t bits = std::bit_ceil(std::max<std::size_t>(512, upperNames.size() * 16));
    filterShift_ = 64 - std::countr_zero(bits);
    filter_.assign(bits / 64, 0);
    for (std::size_t i = 0; i < upperNames.size(); ++i) {
      std::array<uint8_t, 16> record{};
      record[0] = static_cast<uint8_t>(upperNames[i].size());
      std::memcpy(record.data() + 1, upperNames[i].data(), upperNames[i].size());
      const std::size_t bit = filterBit(foldedKey(record.data()));
      filter_[bit / 64] |= 1ull << (bit % 64);
      const NameKey key = keys.ofName(upperNames[i]);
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
    const std::size_t bit = filterBit(foldedKey(record));
    return (filter_[bit / 64] >> (bit % 64) & 1) != 0;
  }
  // The index into upperNames of the name with this key, or -1.
  int64_t find(const NameKey& key) const {
    const uint64_t h = hash(key);
    const uint8_t tag = tagOf(h);
    for (std::size_t at = home(h);; at = (at + 1) & (tag_.size() - 1)) {
      if (tag_[at] == 0) return -1;
      if (tag_[at] == tag && keys_[at] == key) return slot_[at];
    }
  }

 private:
  static uint64_t hash(const NameKey& key) { return keyHash(key); }
  std::size_t filterBit(const NameKey& folded) const { return static_cast<std::size_t>(keyHash(folded) >> filterShift_); }
  int filterShift_ = 55;
  std::vector<uint64_t> filter_;  // one bit per folded key's hash, about 16 per name
  std::size_t home(uint64_t h) const { return static_cast<std::size_t>(h >> shift_); }
  static uint8_t tagOf(uint64_t h) { return static_cast<uint8_t>(1 + (h & 0x7F)); }  // never 0
  int shift_ = 60;
  // Slots side by side: a small tag (0 for a free slot) read first, so a
  // record whose name is not looked for seldom touches the keys.
  std::vector<uint8_t> tag_;
  std::vector<NameKey> keys_;
  std::vector<uint32_t> slot_;  // index into the names
};

}  // namespace

DupeStore::DupeStore(platform::FileSystem& fs, util::LogFile& log, std::string path)
    : fs_(fs), log_(log), path_(std::move(path)) {}

void DupeStore::expect(std::span<const std::string> names) {
  std::vector<std::string> wanted;
  for (const std::string& name : names) {
    if (name.size() > kDupeNameLength) continue;
    std::string upper = util::upperCase866(name).str();
    if (settled_.insert(upper).second) wanted.push_back(std::move(upper));
  }
  if (wanted.empty()) return;

  std::unique_ptr<platform::File> file;
  if (fs_.open(path_, {platform::OpenMode::kRead}, &file) != 0) return;  // every one of them is new
  int64_t size = 0;
  platform::requireIo(file->size(&size), "size of " + path_);
  int64_t left = size / static_cast<int64_t>(kDupeRecordSize);  // a torn tail is no name
  const NameKeyMaker keys;
  const NameTable table(wanted, keys);
  std::vector<bool> found(wanted.size(), false);
  std::size_t unfound = wanted.size();
  constexpr std::size_t kChunkRecords = 80660;  // about 1 MB a read
  std::vector<uint8_t> buf(kChunkRecords * kDupeRecordSize + 3);  // foldedKey reads past the last record
  while (left > 0 && unfound > 0) {
    const auto want = static_cast<std::size_t>(std::min<int64_t>(left, kChunkRecords));
    std::size_t got = 0;
    platform::requireIo(file->read(buf.data(), want * kDupeRecordSize, &got), "read " + path_);
    const std::size_t records = got / kDupeRecordSize;
    if (records == 0) break;  // cut short meanwhile
    for (std::size_t i = 0; i < records; ++i) {
      const uint8_t* rec = buf.data() + i * kDupeRecordSize;
      if (!table.mayHold(rec)) continue;
      const int64_t at = table.find(keys.ofRecord(rec));
      if (at < 0 || found[static_cast<std::size_t>(at)]) continue;
      found[static_cast<std::size_t>(at)] = true;
      --unfound;
    }
    left -= static_cast<int64_t>(records);
  }
  file->close();  // read only: nothing to lose
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (found[i]) stored_.insert(std::move(wanted[i]));
}

bool DupeStore::isNewTic(std::string_view name, bool dupeCheck) {
  if (!dupeCheck) return true;
  if (name.size() > kDupeNameLength) {
    platform::Str255 text = msg::kLongNameHead;
    log_.logLine(text + name + msg::kLongNameTail);
    return true;
  }
  const std::string upper = util::upperCase866(name).str();
  if (!settled_.contains(upper)) expect(std::span<const std::string>(&upper, 1));
  if (!stored_.contains(upper)) return true;
  platform::Str255 text = msg::kDupeHead;
  log_.logLine(text + name + msg::kDupeTail);
  return false;
}

void DupeStore::rememberTic(std::string_view name, bool durable) {
  const platform::StrN<kDupeNameLength> stored(name);
  std::array<uint8_t, kDupeRecordSize> record{};
  platform::ByteWriter w(record);
  w.strN(stored);

  if (!append_) {
    append_ = openOrCreateStore(fs_, path_);
    seekAfterWholeRecords(*append_, kDupeRecordSize, log_, path_);
  }
  std::size_t put = 0;
  platform::requireIo(append_->write(record.data(), record.size(), &put), "write " + path_);
  if (durable) platform::requireIo(append_->sync(), "sync " + path_);
  std::string upper = util::upperCase866(stored.view()).str();
  settled_.insert(upper);
  stored_.insert(std::move(upper));
}

void DupeStore::closeAppends() {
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
