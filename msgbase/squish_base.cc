#include "msgbase/squish_base.h"

#include <algorithm>
#include <array>
#include <climits>
#include <set>

#include "msgbase/base_files.h"
#include "msgbase/msg_util.h"
#include "platform/coding.h"

namespace msgbase {

namespace {

constexpr uint32_t kFrameHeaderSize = SquishFrameHeader::kEncodedSize;
constexpr uint32_t kMsgHeaderSize = SquishMsgHeader::kEncodedSize;
constexpr uint32_t kIndexEntrySize = SquishIndexEntry::kEncodedSize;
// Where a message's unique id ends, from the start of its message header.
constexpr uint32_t kUidEnd = SquishMsgHeader::kUidOffset + 4;

uint64_t messageLength(const SquishMessage& m) {
  return uint64_t{kMsgHeaderSize} + m.control.size() + 1 + m.text.size() + 1;
}

}  // namespace

std::string SquishBase::fileName(platform::FileSystem& fs, std::string_view stem, std::string_view ext) {
  std::string name = existingBaseFile(fs, stem, ext);
  return name.empty() ? std::string(stem) + std::string(ext) : name;
}

bool SquishBase::exists(platform::FileSystem& fs, std::string_view stem) {
  return !heldBaseFile(fs, stem, "sqd").empty() || !heldBaseFile(fs, stem, "sqi").empty();
}

void SquishBase::reset() {
  data_.reset();
  index_.reset();
  header_ = SquishBaseHeader{};
  headerDirty_ = false;
  indexCount_ = 0;
  dataEnd_ = indexEnd_ = 0;
  undo_ = Undo{};
  unsound_ = false;
  headerKnown_ = false;
  forgetFrames();
  stem_.clear();
}

// --- File calls and their undo -------------------------------------------------------

bool SquishBase::readAt(ByteStream& s, uint64_t pos, void* buf, std::size_t n) {
  if (pos > INT32_MAX) return false;
  s.clearError();
  s.readAt(static_cast<int32_t>(pos), buf, n);
  if (s.failed()) systemError_ = s.errorInfo();
  return !s.failed();
}

bool SquishBase::writeAt(ByteStream& s, uint64_t pos, const void* buf, std::size_t n) {
  if (pos + n > INT32_MAX) return false;
  s.clearError();
  s.writeAt(static_cast<int32_t>(pos), buf, n);
  if (s.failed()) systemError_ = s.errorInfo();
  return !s.failed();
}

bool SquishBase::openSize(ByteStream& s, int64_t* size) {
  s.clearError();
  int32_t got = s.sizeAtOpen();
  if (got < 0 || s.failed()) {
    systemError_ = s.errorInfo();
    return false;
  }
  *size = got;
  return true;
}

bool SquishBase::put(bool index, uint64_t pos, const void* buf, std::size_t n, const void* held) {
  if (pos + n > INT32_MAX) return false;
  int64_t& e = end(index);
  const auto at = static_cast<int64_t>(pos);
  const int64_t stop = at + static_cast<int64_t>(n);
  const bool header = !index && pos == 0 && n == diskHeader_.size();
  if (undo_.active) {
    // What the write covers inside the file, then the end it may move
    // (a write that fails can still have put some of its bytes). Bytes
    // known to be what the file holds there are not read again.
    if (held != nullptr && stop <= e) {
      undo_.changes.push_back(Change{index, pos, std::string(static_cast<const char*>(held), n)});
    } else if (at < e) {
      Change c{index, pos, std::string(static_cast<std::size_t>(std::min<int64_t>(e - at, int64_t(n))), '\0')};
      if (!readAt(file(index), pos, c.bytes.data(), c.bytes.size())) return false;
      undo_.changes.push_back(std::move(c));
    }
    if (stop > e) undo_.changes.push_back(Change{index, static_cast<uint64_t>(e), {}});
  }
  if (!index) forgetFrames(at, stop);
  const bool written = writeAt(file(index), pos, buf, n);
  if (header || (!index && pos < diskHeader_.size())) {
    headerKnown_ = written && header;
    if (headerKnown_) std::copy_n(static_cast<const uint8_t*>(buf), n, diskHeader_.begin());
  }
  if (!written) return false;
  e = std::max<int64_t>(e, at + static_cast<int64_t>(n));
  return true;
}

bool SquishBase::cut(bool index, uint64_t pos) {
  int64_t& e = end(index);
  const auto at = static_cast<int64_t>(pos);
  if (undo_.active && at < e) {
    Change c{index, pos, std::string(static_cast<std::size_t>(e - at), '\0')};
    if (!readAt(file(index), pos, c.bytes.data(), c.bytes.size())) return false;
    undo_.changes.push_back(std::move(c));
  }
  // A frame may reach past the cut without its header doing so.
  if (!index) forgetFrames();
  ByteStream& s = file(index);
  s.clearError();
  s.seek(static_cast<int32_t>(pos));
  s.truncate();
  if (s.failed()) {
    systemError_ = s.errorInfo();
    return false;
  }
  e = at;
  return true;
}

bool SquishBase::beginChange() {
  systemError_ = 0;
  if (unsound_) {
    undoFailed_ = true;
    return false;
  }
  undoFailed_ = false;
  undo_ = Undo{true, {}, header_, headerDirty_, indexCount_};
  return true;
}

int32_t SquishBase::endChange(int32_t err) {
  if (err != 0) {
    const int cause = systemError_;
    undoFailed_ = !rollBack();
    systemError_ = cause;
  }
  undo_ = Undo{};
  return err;
}

bool SquishBase::rollBack() {
  // Each step back restores the state before one step forward, which the
  // write order keeps sound: a kill during the undo leaves what a kill
  // during the operation could have. So the undo stops at a step that
  // fails, leaving the state of the steps forward before it.
  undo_.active = false;
  bool ok = true;
  for (auto c = undo_.changes.rbegin(); ok && c != undo_.changes.rend(); ++c) {
    if (c->bytes.empty()) {
      ok = cut(c->index, c->pos);
    } else {
      ok = put(c->index, c->pos, c->bytes.data(), c->bytes.size());
    }
  }
  header_ = undo_.header;
  headerDirty_ = undo_.headerDirty;
  indexCount_ = undo_.indexCount;
  // The frames the operation changed were put back as bytes.
  forgetFrames();
  // Where the undo stopped, what the files hold is no state this object
  // knows: it writes no more (close neither), and the next open reads the
  // base afresh.
  unsound_ = !ok;
  data_->clearError();
  index_->clearError();
  return ok;
}

// --- Opening and closing ---------------------------------------------------------

int32_t SquishBase::open(std::string_view stem, bool mend) {
  close();
  systemError_ = 0;
  undoFailed_ = false;
  repairNote_.clear();
  int waited = 0;  // one bound for both files
  data_ = openExistingBaseFile(env_, stem, "sqd", true, &waited);
  if (!data_) return kSquishErrDataMissing;
  if (data_->failed()) {
    systemError_ = data_->errorInfo();
    reset();
    return kSquishErrDataOpen;
  }
  return openIndex(stem, &waited, mend);
}

int32_t SquishBase::openIndex(std::string_view stem, int* waited, bool mend) {
  // Looked for only now: a run that makes the base holds the data file's
  // lock until the index is there.
  index_ = openExistingBaseFile(env_, stem, "sqi", true, waited);
  if (!index_) {
    reset();
    return kSquishErrIndexMissing;
  }
  if (index_->failed()) {
    systemError_ = index_->errorInfo();
    reset();
    return kSquishErrIndexOpen;
  }
  stem_ = stem;
  int32_t err = checkHeader();
  if (err == 0 && mend) err = repairEnd();
  if (err != 0) reset();
  return err;
}

int32_t SquishBase::checkHeader() {
  std::array<uint8_t, SquishBaseHeader::kEncodedSize> raw{};
  if (!openSize(*data_, &dataEnd_)) return kSquishErrDataOpen;
  if (!openSize(*index_, &indexEnd_)) return kSquishErrIndexOpen;
  if (dataEnd_ < static_cast<int64_t>(raw.size()) || !readAt(*data_, 0, raw.data(), raw.size()) ||
      !decodeSquishBaseHeader(raw, &header_))
    return kSquishErrDataOpen;
  diskHeader_ = raw;
  headerKnown_ = true;
  const uint32_t size = dataSize();
  SquishBaseHeader& h = header_;
  if (h.headerLength < SquishBaseHeader::kEncodedSize || h.headerLength > size) return kSquishErrDataOpen;
  // Every frame the header names lies past the header, inside the file.
  for (uint32_t pos : {h.firstFrame, h.lastFrame, h.firstFreeFrame, h.lastFreeFrame}) {
    if (pos != 0 && (pos < h.headerLength || pos > size || size - pos < kFrameHeaderSize))
      return kSquishErrDataOpen;
  }
  if (indexEnd_ > INT32_MAX || indexEnd_ % kIndexEntrySize != 0) return kSquishErrIndexOpen;
  indexCount_ = static_cast<uint32_t>(indexEnd_ / kIndexEntrySize);
  // The index is the truth where a kill left the base between two writes:
  // the last entry twice (a delete had moved the entries up, not yet cut
  // the index), or one entry more than the counts (its header was still to
  // come). The next write puts the header right.
  // The last two entries in one read; the last one kept for repairEnd.
  std::array<uint8_t, 2 * kIndexEntrySize> last{};
  const uint32_t tail = std::min<uint32_t>(indexCount_, 2);
  if (tail > 0 &&
      !readAt(*index_, uint64_t{indexCount_ - tail} * kIndexEntrySize, last.data(), tail * kIndexEntrySize))
    return kSquishErrIndexOpen;
  const bool copy = tail == 2 && platform::getU32(last, 0) == platform::getU32(last, kIndexEntrySize);
  if (copy) --indexCount_;
  if (indexCount_ < h.messageCount) return kSquishErrIndexOpen;
  h.highMessage += indexCount_ - h.messageCount;
  h.messageCount = indexCount_;
  lastEntry_ = SquishIndexEntry{};
  if (indexCount_ > 0) {
    decodeSquishIndexEntry(std::span<const uint8_t>(last).subspan(tail == 2 && !copy ? kIndexEntrySize : 0),
                           &lastEntry_);
    if (lastEntry_.uid >= h.nextUid && lastEntry_.uid < UINT32_MAX) h.nextUid = lastEntry_.uid + 1;
  }
  return 0;
}

int32_t SquishBase::repairEnd() {
  // Only the shape a killed write of this kind leaves is touched: one
  // frame at the end of the message list, right after the frame of the
  // last index entry (the first frame, for an empty index), linked back to
  // it. (The header's last frame may lag behind.) Anything else is left to
  // the checks of the writes.
  SquishBaseHeader h = header_;
  const uint32_t indexed = indexCount_ > 0 ? lastEntry_.framePos : 0;
  // A frame that cannot be read for a failed file call is no damage.
  systemError_ = 0;
  Frames frames;
  SquishFrameHeader f;
  uint32_t pos = h.firstFrame;
  if (indexed != 0) {
    // Its message's unique id comes along, for the next append to check.
    if (frame(frames, indexed, kSquishMessageFrame, &f, true) != 0)
      return systemError_ != 0 ? kSquishErrFrame : 0;
    pos = f.nextFrame;
  }
  if (pos == 0) return 0;
  SquishFrameHeader x;
  bool whole = frame(frames, pos, kSquishMessageFrame, &x) == 0;
  if (systemError_ != 0) return kSquishErrFrame;
  if (whole && (x.nextFrame != 0 || x.prevFrame != indexed)) return 0;
  whole = whole && x.messageLength <= x.frameLength && x.messageLength >= kMsgHeaderSize &&
          x.controlLength <= x.messageLength - kMsgHeaderSize;
  SquishMsgHeader mh;
  if (whole) {
    std::array<uint8_t, kMsgHeaderSize> raw{};
    if (!readAt(*data_, uint64_t{pos} + kFrameHeaderSize, raw.data(), raw.size())) return kSquishErrFrame;
    decodeSquishMsgHeader(raw, &mh);
    // Not newer than the last indexed message: no leftover of a write,
    // but a list in an order of another writer's.
    if (indexCount_ > 0 && mh.uid <= lastEntry_.uid) return 0;
  }
  // A killed append left a message newer than all; a killed delete one the
  // index had let go, whose unique id the header has passed.
  const bool adopt = whole && mh.uid >= h.nextUid && mh.uid < UINT32_MAX;
  beginChange();  // a base just opened is sound
  int32_t err = 0;
  if (adopt) {
    SquishIndexEntry e{pos, mh.uid, squishNameHash(mh.toName)};
    err = writeIndexEntry(indexCount_, e);
    if (err == 0) {
      ++indexCount_;
      h.lastFrame = pos;
      h.messageCount = indexCount_;
      ++h.highMessage;
      h.nextUid = mh.uid + 1;
      h.endOfFile = std::max<uint32_t>(h.endOfFile, pos + kFrameHeaderSize + x.frameLength);
      err = putHeader(h);
    }
  } else {
    err = unlink(frames, h, kMessageList, indexed, 0);
  }
  if (int32_t failed = endChange(err)) return failed;
  repairNote_ = adopt ? "a message that a run stopped before indexing was indexed (unique id " +
                            std::to_string(mh.uid) + ")"
                      : std::string("a frame that a stopped run left linked but not indexed was unlinked");
  return 0;
}

int SquishBase::holdFile(std::string_view stem, std::string_view ext, std::unique_ptr<ByteStream>* out,
                         bool* made) {
  *made = false;
  int waited = 0;
  // A few rounds are plenty for names that come and go meanwhile.
  int err = EEXIST;
  for (int round = 0; round < 8; ++round) {
    std::string name = existingBaseFile(env_.fs, stem, ext);
    if (name.empty()) {
      *out = env_.openFileStream(std::string(stem) + std::string(ext), kModeCreateNew | kShareDenyWrite);
      if (*out && !(*out)->failed()) {
        *made = true;
        return 0;
      }
      err = *out ? (*out)->errorInfo() : EIO;
      out->reset();
      // Taken meanwhile by another run, which may hold its lock already.
      if (err != EEXIST && (err != EACCES || existingBaseFile(env_.fs, stem, ext).empty())) return err;
      continue;
    }
    *out = openBaseFileLocked(env_, name, &waited);
    if (!*out || (*out)->failed()) {
      err = *out ? (*out)->errorInfo() : EIO;
      out->reset();
      if (err == ENOENT) continue;  // removed while it was waited for
      return err != 0 ? err : EACCES;
    }
    // Its maker may have removed it before letting go.
    if (!existingBaseFile(env_.fs, stem, ext).empty()) return 0;
    out->reset();
  }
  return err;
}

int32_t SquishBase::create(std::string_view stem) {
  close();
  systemError_ = 0;
  undoFailed_ = false;
  repairNote_.clear();
  // An index without its data is a base with a file missing, never made
  // over; a data file that another run has filled since the caller looked
  // is opened below like one being made.
  if (heldBaseFile(env_.fs, stem, "sqd").empty() && !heldBaseFile(env_.fs, stem, "sqi").empty())
    return kSquishErrIndexCreate;
  makeDirPath(env_.fs, dirPart(env_.fs, stem));
  bool madeData = false;
  if (int err = holdFile(stem, "sqd", &data_, &madeData)) {
    reset();
    systemError_ = err;
    return kSquishErrDataCreate;
  }
  const std::string dataName = data_->name();
  int64_t size = 0;
  if (!openSize(*data_, &size)) {
    if (madeData) deleteFile(env_.fs, dataName);
    reset();
    return kSquishErrDataCreate;
  }
  if (size != 0) {
    // Another run made the base while this one waited for its lock.
    int waited = 0;
    return openIndex(stem, &waited);
  }
  // The data file is this run's to make; only what this run made goes
  // again when the base cannot be made whole (a data file alone would be
  // a base that never opens), and that before its lock is let go, so a run
  // waiting for it finds the name gone.
  bool madeIndex = false;
  int32_t err = 0;
  if (int held = holdFile(stem, "sqi", &index_, &madeIndex)) {
    systemError_ = held;
    err = kSquishErrIndexCreate;
  } else if (!openSize(*index_, &size) || size != 0) {
    err = kSquishErrIndexCreate;  // an index beside an empty data file: no base to make
  } else {
    header_ = SquishBaseHeader{};
    std::string_view base = stem.substr(0, stem.size() - (stem.ends_with('.') ? 1 : 0));
    header_.baseName = base.substr(0, SquishBaseHeader::kNameWidth - 1);
    if (!writeHeader(header_)) err = kSquishErrDataCreate;
  }
  if (err != 0) {
    const int cause = systemError_;
    if (madeIndex) deleteFile(env_.fs, index_->name());
    index_.reset();
    if (madeData) {
      deleteFile(env_.fs, dataName);
    } else {
      data_->clearError();
      data_->seek(0);
      data_->truncate();
    }
    reset();
    systemError_ = cause;
    return err;
  }
  dataEnd_ = SquishBaseHeader::kEncodedSize;
  indexEnd_ = 0;
  indexCount_ = 0;
  stem_ = stem;
  return 0;
}

bool SquishBase::close() {
  if (!data_) return true;
  bool ok = unsound_ ? false : !headerDirty_ || writeHeader(header_);
  ok = data_->close() && ok;
  ok = index_->close() && ok;
  reset();
  return ok;
}

bool SquishBase::writeHeader(const SquishBaseHeader& h) {
  std::array<uint8_t, SquishBaseHeader::kEncodedSize> raw{};
  encodeSquishBaseHeader(h, raw);
  header_ = h;
  headerDirty_ = !put(false, 0, raw.data(), raw.size(), headerKnown_ ? diskHeader_.data() : nullptr);
  return !headerDirty_;
}

// --- The index -------------------------------------------------------------------

int32_t SquishBase::readIndexEntry(uint32_t n, SquishIndexEntry* out) {
  systemError_ = 0;
  std::array<uint8_t, kIndexEntrySize> raw{};
  if (!index_ || n >= indexCount_ || !readAt(*index_, uint64_t{n} * kIndexEntrySize, raw.data(), raw.size()))
    return kSquishErrFrame;
  decodeSquishIndexEntry(raw, out);
  return 0;
}

int32_t SquishBase::readIndex(std::vector<SquishIndexEntry>* out) {
  systemError_ = 0;
  out->clear();
  if (!index_) return kSquishErrFrame;
  std::vector<uint8_t> raw(std::size_t{indexCount_} * kIndexEntrySize);
  if (!raw.empty() && !readAt(*index_, 0, raw.data(), raw.size())) return kSquishErrFrame;
  out->resize(indexCount_);
  for (std::size_t i = 0; i < indexCount_; ++i)
    decodeSquishIndexEntry(std::span<const uint8_t>(raw).subspan(i * kIndexEntrySize), &(*out)[i]);
  return 0;
}

int32_t SquishBase::writeIndexEntry(uint32_t n, const SquishIndexEntry& e) {
  std::array<uint8_t, kIndexEntrySize> raw{};
  encodeSquishIndexEntry(e, raw);
  return put(true, uint64_t{n} * kIndexEntrySize, raw.data(), raw.size()) ? 0 : kSquishErrFrame;
}

// --- Frames ----------------------------------------------------------------------
//
// How the writes keep a base whole when the program dies between any two of
// them: the forward links, from the header's first frame and first free
// frame, are what the lists hold; the back links and the header's last
// frame and last free frame only point at a frame of the same list at or
// before the one they should name (the last free frame may lag further:
// the free list is always walked whole). A frame leaves a list by its back
// side first and its forward link last, and joins one by its forward link
// first, so every write leaves that true. A message is written whole into a
// frame no list holds, then linked in, then named in the index, and the
// base header with the counts comes last; what a kill leaves is at worst a
// frame nothing holds, a frame in the message list that no index entry
// names, a back link short of its frame, or counts below the index. Of
// these, the open mends the frame an append left at the end of the list
// (repairEnd); the frame a delete or a move let go in the middle of the
// list stays there, named by no entry, until a scan of the list would find
// it. A failed write is undone in the reverse order of these steps, so the
// undo passes through the same states.

int32_t SquishBase::frame(Frames& frames, uint32_t pos, uint16_t type, SquishFrameHeader* out, bool withUid) {
  auto it = frames.find(pos);
  if (it == frames.end()) {
    auto known = diskFrames_.find(pos);
    if (known == diskFrames_.end()) {
      uint32_t size = dataSize();
      if (pos < header_.headerLength || pos > size || size - pos < kFrameHeaderSize) return kSquishErrFrame;
      std::array<uint8_t, kFrameHeaderSize + kUidEnd> raw{};
      const std::size_t n =
          withUid ? std::min<std::size_t>(kFrameHeaderSize + kUidEnd, size - pos) : kFrameHeaderSize;
      if (!readAt(*data_, pos, raw.data(), n)) return kSquishErrFrame;
      SquishFrameHeader f;
      decodeSquishFrameHeader(std::span<const uint8_t, kFrameHeaderSize>(raw.data(), kFrameHeaderSize), &f);
      if (f.frameId != kSquishFrameId || f.frameLength > size - pos - kFrameHeaderSize) return kSquishErrFrame;
      known = diskFrames_.emplace(pos, f).first;
      if (n == kFrameHeaderSize + kUidEnd && f.frameLength >= kUidEnd)
        diskUid_ = DiskUid{pos, platform::getU32(raw, kFrameHeaderSize + SquishMsgHeader::kUidOffset)};
    }
    it = frames.emplace(pos, known->second).first;
  }
  if (it->second.frameType != type) return kSquishErrFrame;
  *out = it->second;
  return 0;
}

void SquishBase::forgetFrames(int64_t from, int64_t to) {
  for (auto it =
           diskFrames_.lower_bound(static_cast<uint32_t>(std::max<int64_t>(0, from - kFrameHeaderSize + 1)));
       it != diskFrames_.end() && it->first < to;)
    it = diskFrames_.erase(it);
  const int64_t uid = int64_t{diskUid_.pos} + kFrameHeaderSize + SquishMsgHeader::kUidOffset;
  if (diskUid_.pos != 0 && uid < to && uid + 4 > from) diskUid_ = DiskUid{};
}

int32_t SquishBase::putFrame(Frames& frames, uint32_t pos) {
  std::array<uint8_t, kFrameHeaderSize> raw{};
  encodeSquishFrameHeader(frames.at(pos), raw);
  // What the file holds there, for the undo, when it is known.
  std::array<uint8_t, kFrameHeaderSize> was{};
  auto known = diskFrames_.find(pos);
  if (known != diskFrames_.end()) encodeSquishFrameHeader(known->second, was);
  if (!put(false, pos, raw.data(), raw.size(), known != diskFrames_.end() ? was.data() : nullptr))
    return kSquishErrFrame;
  diskFrames_[pos] = frames.at(pos);
  return 0;
}

int32_t SquishBase::freeList(Frames& frames, std::vector<uint32_t>* list) {
  list->clear();
  std::set<uint32_t> seen;
  for (uint32_t pos = header_.firstFreeFrame; pos != 0;) {
    SquishFrameHeader f;
    if (!seen.insert(pos).second) return kSquishErrFrame;  // the list loops
    if (int32_t err = frame(frames, pos, kSquishFreeFrame, &f)) return err;
    list->push_back(pos);
    pos = f.nextFrame;
  }
  return 0;
}

int32_t SquishBase::mendFreeLinks(Frames& frames, SquishBaseHeader& h, const std::vector<uint32_t>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    uint32_t prev = i == 0 ? 0 : list[i - 1];
    if (frames.at(list[i]).prevFrame == prev) continue;
    frames.at(list[i]).prevFrame = prev;
    if (int32_t err = putFrame(frames, list[i])) return err;
  }
  h.lastFreeFrame = list.empty() ? 0 : list.back();
  return 0;
}

int32_t SquishBase::chainTail(Frames& frames, uint32_t* tail) {
  // From the header's last frame (its first, when it names no last one) on
  // to the frame without a successor; each frame on the way links back.
  *tail = 0;
  uint32_t pos = header_.lastFrame != 0 ? header_.lastFrame : header_.firstFrame;
  std::set<uint32_t> seen;
  while (pos != 0) {
    SquishFrameHeader f;
    if (!seen.insert(pos).second) return kSquishErrFrame;
    if (int32_t err = frame(frames, pos, kSquishMessageFrame, &f)) return err;
    if (f.nextFrame != 0) {
      SquishFrameHeader next;
      if (int32_t err = frame(frames, f.nextFrame, kSquishMessageFrame, &next)) return err;
      if (next.prevFrame != pos) return kSquishErrFrame;
    }
    *tail = pos;
    pos = f.nextFrame;
  }
  return 0;
}

int32_t SquishBase::predecessor(Frames& frames, uint32_t pos, const SquishFrameHeader& f, uint32_t* out) {
  // From the frame the back link names (the first frame, when it names
  // none) forward to the one whose forward link is pos.
  *out = 0;
  uint32_t at = f.prevFrame != 0 ? f.prevFrame : header_.firstFrame;
  if (at == pos && f.prevFrame == 0) return 0;
  std::set<uint32_t> seen;
  while (at != 0 && at != pos) {
    SquishFrameHeader g;
    if (!seen.insert(at).second) return kSquishErrFrame;
    if (int32_t err = frame(frames, at, kSquishMessageFrame, &g)) return err;
    if (g.nextFrame == pos) {
      *out = at;
      return 0;
    }
    at = g.nextFrame;
  }
  return kSquishErrFrame;  // pos is not in the list
}

int32_t SquishBase::surroundings(Frames& frames, uint32_t pos, const SquishFrameHeader& f, Surroundings* out) {
  SquishFrameHeader next;
  if (int32_t err = predecessor(frames, pos, f, &out->before)) return err;
  if (f.nextFrame != 0)
    if (int32_t err = frame(frames, f.nextFrame, kSquishMessageFrame, &next)) return err;
  if (int32_t err = chainTail(frames, &out->tail)) return err;
  return freeList(frames, &out->free);
}

uint32_t SquishBase::uidAt(const Frames& frames, uint32_t pos) {
  std::array<uint8_t, 4> raw{};
  if (frames.at(pos).frameLength < kUidEnd) return 0;
  if (diskUid_.pos == pos) return diskUid_.uid;
  if (!readAt(*data_, uint64_t{pos} + kFrameHeaderSize + SquishMsgHeader::kUidOffset, raw.data(), raw.size()))
    return 0;
  diskUid_ = DiskUid{pos, platform::getU32(raw, 0)};
  return diskUid_.uid;
}

int32_t SquishBase::unlink(Frames& frames, SquishBaseHeader& h, ListEnds ends, uint32_t before,
                           uint32_t after) {
  // The back side first: the frame after it, or the header's last frame,
  // is pointed at the one before it.
  if (after != 0) {
    frames.at(after).prevFrame = before;
    if (int32_t err = putFrame(frames, after)) return err;
  } else {
    h.*ends.last = before;
    // The header goes now when the forward link below is a frame's: the
    // header must not name the frame as the list's last once it is off it.
    if (before != 0)
      if (int32_t err = putHeader(h)) return err;
  }
  // The forward link last: from this write on the frame is off the list.
  if (before != 0) {
    frames.at(before).nextFrame = after;
    return putFrame(frames, before);
  }
  h.*ends.first = after;
  return putHeader(h);
}

int32_t SquishBase::addFree(Frames& frames, SquishBaseHeader& h, const std::vector<uint32_t>& list,
                            uint32_t pos) {
  uint32_t last = list.empty() ? 0 : list.back();
  SquishFrameHeader& f = frames.at(pos);
  f.frameType = kSquishFreeFrame;
  f.prevFrame = last;
  f.nextFrame = 0;
  if (int32_t err = putFrame(frames, pos)) return err;
  h.lastFreeFrame = pos;
  if (last == 0) {
    // The header's first free frame links it; the caller's header write
    // that ends the operation is that link.
    h.firstFreeFrame = pos;
    return 0;
  }
  frames.at(last).nextFrame = pos;
  return putFrame(frames, last);
}

int32_t SquishBase::takeFrame(Frames& frames, SquishBaseHeader& h, std::vector<uint32_t>& list, uint64_t length,
                              uint32_t* pos, uint32_t* frameLength) {
  if (length > INT32_MAX) return kSquishErrFrame;
  auto fit =
      std::find_if(list.begin(), list.end(), [&](uint32_t at) { return frames.at(at).frameLength >= length; });
  if (fit == list.end()) {
    *pos = dataSize();
    *frameLength = static_cast<uint32_t>(length);
    return uint64_t{*pos} + kFrameHeaderSize + length > INT32_MAX ? kSquishErrFrame : 0;
  }
  // Off the free list before a byte of the message goes into it.
  auto i = static_cast<std::size_t>(fit - list.begin());
  *pos = *fit;
  *frameLength = frames.at(*pos).frameLength;
  int32_t err = unlink(frames, h, kFreeList, i == 0 ? 0 : list[i - 1], i + 1 < list.size() ? list[i + 1] : 0);
  list.erase(fit);
  return err;
}

int32_t SquishBase::writeFrame(Frames& frames, uint32_t pos, const SquishFrameHeader& f,
                               const SquishMessage& m) {
  std::string bytes(kFrameHeaderSize + kMsgHeaderSize, '\0');
  auto* raw = reinterpret_cast<uint8_t*>(bytes.data());
  encodeSquishFrameHeader(f, std::span<uint8_t, kFrameHeaderSize>(raw, kFrameHeaderSize));
  encodeSquishMsgHeader(m.header, std::span<uint8_t, kMsgHeaderSize>(raw + kFrameHeaderSize, kMsgHeaderSize));
  bytes.reserve(static_cast<std::size_t>(kFrameHeaderSize + messageLength(m)));
  bytes += m.control;
  bytes += '\0';
  bytes += m.text;
  bytes += '\0';
  frames[pos] = f;
  if (!put(false, pos, bytes.data(), bytes.size())) return kSquishErrFrame;
  diskFrames_[pos] = f;
  diskUid_ = DiskUid{pos, m.header.uid};
  return 0;
}

// --- Messages --------------------------------------------------------------------

namespace {

SquishFrameHeader messageFrame(const SquishMessage& m, uint32_t frameLength, uint32_t prev, uint32_t next) {
  SquishFrameHeader f;
  f.nextFrame = next;
  f.prevFrame = prev;
  f.frameLength = frameLength;
  f.messageLength = static_cast<uint32_t>(messageLength(m));
  f.controlLength = static_cast<uint32_t>(m.control.size() + 1);
  f.frameType = kSquishMessageFrame;
  return f;
}

}  // namespace

int32_t SquishBase::append(SquishMessage& m, SquishIndexEntry* entry) {
  if (!data_) return kSquishErrFrame;
  if (!beginChange()) return kSquishErrFrame;
  return endChange(appendSteps(m, entry));
}

int32_t SquishBase::appendSteps(SquishMessage& m, SquishIndexEntry* entry) {
  Frames frames;
  SquishBaseHeader h = header_;
  uint32_t tail = 0;
  std::vector<uint32_t> free;
  if (int32_t err = chainTail(frames, &tail)) return err;
  if (int32_t err = freeList(frames, &free)) return err;
  // A frame a kill linked in after the last indexed one keeps its unique id.
  if (tail != 0) h.nextUid = std::max(h.nextUid, uidAt(frames, tail) + 1);
  if (int32_t err = mendFreeLinks(frames, h, free)) return err;

  m.header.uid = h.nextUid;
  uint32_t pos = 0;
  uint32_t frameLength = 0;
  if (int32_t err = takeFrame(frames, h, free, messageLength(m), &pos, &frameLength)) return err;
  if (int32_t err = writeFrame(frames, pos, messageFrame(m, frameLength, tail, 0), m)) return err;
  h.endOfFile = std::max<uint32_t>(h.endOfFile, pos + kFrameHeaderSize + frameLength);
  if (tail != 0) {
    frames.at(tail).nextFrame = pos;
    if (int32_t err = putFrame(frames, tail)) return err;
  } else {
    // An empty list: the header is the link, and goes before the index
    // entry, so that no entry names a frame outside the list.
    h.firstFrame = pos;
    h.lastFrame = pos;
    if (int32_t err = putHeader(h)) return err;
  }
  SquishIndexEntry e{pos, m.header.uid, squishNameHash(m.header.toName)};
  if (int32_t err = writeIndexEntry(indexCount_, e)) return err;
  ++indexCount_;
  *entry = e;
  h.lastFrame = pos;
  ++h.nextUid;
  ++h.messageCount;
  ++h.highMessage;
  return putHeader(h);
}

int32_t SquishBase::entryFrame(uint32_t n, Frames& frames, SquishIndexEntry* e, SquishFrameHeader* f) {
  if (int32_t err = readIndexEntry(n, e)) return err;
  return frame(frames, e->framePos, kSquishMessageFrame, f);
}

int32_t SquishBase::rewrite(uint32_t n, const SquishMessage& m, SquishIndexEntry* entry) {
  if (!data_) return kSquishErrFrame;
  if (!beginChange()) return kSquishErrFrame;
  return endChange(rewriteSteps(n, m, entry));
}

int32_t SquishBase::rewriteSteps(uint32_t n, const SquishMessage& m, SquishIndexEntry* entry) {
  SquishIndexEntry e;
  Frames frames;
  SquishFrameHeader f;
  if (int32_t err = entryFrame(n, frames, &e, &f)) return err;
  SquishBaseHeader h = header_;
  uint64_t length = messageLength(m);
  uint32_t old = e.framePos;
  e.nameHash = squishNameHash(m.header.toName);
  if (length <= f.frameLength) {
    // In place, the frame header and the message in one write.
    if (int32_t err = writeFrame(frames, old, messageFrame(m, f.frameLength, f.prevFrame, f.nextFrame), m))
      return err;
    if (int32_t err = writeIndexEntry(n, e)) return err;
    *entry = e;
    return 0;
  }
  // Another frame: the message goes in right after the old one, the index
  // entry moves to it, then the old frame leaves the list for the free one.
  Surroundings at;
  if (int32_t err = surroundings(frames, old, f, &at)) return err;
  uint32_t before = at.before;
  uint32_t after = f.nextFrame;
  std::vector<uint32_t>& free = at.free;
  h.lastFrame = at.tail;
  if (int32_t err = mendFreeLinks(frames, h, free)) return err;

  uint32_t pos = 0;
  uint32_t frameLength = 0;
  if (int32_t err = takeFrame(frames, h, free, length, &pos, &frameLength)) return err;
  if (int32_t err = writeFrame(frames, pos, messageFrame(m, frameLength, old, after), m)) return err;
  h.endOfFile = std::max<uint32_t>(h.endOfFile, pos + kFrameHeaderSize + frameLength);
  frames.at(old).nextFrame = pos;
  if (int32_t err = putFrame(frames, old)) return err;
  if (after != 0) {
    frames.at(after).prevFrame = pos;
    if (int32_t err = putFrame(frames, after)) return err;
  } else {
    // The header goes now: once the old frame leaves the list, the header
    // must name as the last frame one that stays on it.
    h.lastFrame = pos;
    if (int32_t err = putHeader(h)) return err;
  }
  e.framePos = pos;
  if (int32_t err = writeIndexEntry(n, e)) return err;
  *entry = e;
  if (int32_t err = unlink(frames, h, kMessageList, before, pos)) return err;
  if (int32_t err = addFree(frames, h, free, old)) return err;
  return putHeader(h);
}

int32_t SquishBase::rewriteHeader(uint32_t pos, const SquishMsgHeader& mh) {
  if (!data_) return kSquishErrFrame;
  Frames frames;
  SquishFrameHeader f;
  if (int32_t err = frame(frames, pos, kSquishMessageFrame, &f)) return err;
  if (f.frameLength < kMsgHeaderSize) return kSquishErrFrame;
  std::array<uint8_t, kMsgHeaderSize> raw{};
  encodeSquishMsgHeader(mh, raw);
  if (!beginChange()) return kSquishErrFrame;
  return endChange(put(false, uint64_t{pos} + kFrameHeaderSize, raw.data(), raw.size()) ? 0 : kSquishErrFrame);
}

int32_t SquishBase::read(uint32_t pos, bool withText, SquishMessage* out) {
  systemError_ = 0;
  if (!data_) return kSquishErrRead;
  Frames frames;
  SquishFrameHeader f;
  // A reader walking the base keeps no frame header it read (only the
  // writes need them again).
  const bool known = diskFrames_.count(pos) != 0;
  const int32_t err = frame(frames, pos, kSquishMessageFrame, &f);
  if (!known) diskFrames_.erase(pos);
  if (err != 0) return kSquishErrRead;
  if (f.messageLength > f.frameLength || f.messageLength < kMsgHeaderSize ||
      f.controlLength > f.messageLength - kMsgHeaderSize)
    return kSquishErrRead;
  std::string bytes(withText ? f.messageLength : kMsgHeaderSize + f.controlLength, '\0');
  if (!readAt(*data_, uint64_t{pos} + kFrameHeaderSize, bytes.data(), bytes.size())) return kSquishErrRead;
  SquishMessage m;
  decodeSquishMsgHeader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                        &m.header);
  // Both parts end at their zero byte, when they have one.
  std::string_view rest(bytes);
  rest.remove_prefix(kMsgHeaderSize);
  std::string_view control = rest.substr(0, f.controlLength);
  m.control = control.substr(0, control.find('\0'));
  if (withText) {
    std::string_view text = rest.substr(f.controlLength);
    m.text = text.substr(0, text.find('\0'));
  }
  *out = std::move(m);
  return 0;
}

int32_t SquishBase::remove(uint32_t n) {
  if (!data_) return kSquishErrFrame;
  if (!beginChange()) return kSquishErrFrame;
  return endChange(removeSteps(n));
}

int32_t SquishBase::removeSteps(uint32_t n) {
  SquishIndexEntry e;
  Frames frames;
  SquishFrameHeader f;
  if (int32_t err = entryFrame(n, frames, &e, &f)) return err;
  SquishBaseHeader h = header_;
  uint32_t pos = e.framePos;
  Surroundings at;
  if (int32_t err = surroundings(frames, pos, f, &at)) return err;
  std::vector<uint32_t>& free = at.free;
  // The index entries after this one move up by one entry.
  std::vector<uint8_t> rest(std::size_t{indexCount_ - n - 1} * kIndexEntrySize);
  if (!rest.empty() && !readAt(*index_, uint64_t{n + 1} * kIndexEntrySize, rest.data(), rest.size()))
    return kSquishErrFrame;
  h.lastFrame = at.tail;
  if (int32_t err = mendFreeLinks(frames, h, free)) return err;

  // The counts drop before the index does: an index shorter than the
  // counts is a damaged base, one longer is what a kill leaves.
  if (h.messageCount > 0) --h.messageCount;
  if (h.highMessage > 0) --h.highMessage;
  if (int32_t err = putHeader(h)) return err;
  // Moving the entries up leaves the last one twice until the index is cut
  // (open drops such a copy).
  if (!rest.empty() && !put(true, uint64_t{n} * kIndexEntrySize, rest.data(), rest.size()))
    return kSquishErrFrame;
  if (!cut(true, uint64_t{indexCount_ - 1} * kIndexEntrySize)) return kSquishErrFrame;
  --indexCount_;
  // Named by no entry now: off the message list, onto the free one.
  if (int32_t err = unlink(frames, h, kMessageList, at.before, f.nextFrame)) return err;
  if (int32_t err = addFree(frames, h, free, pos)) return err;
  return putHeader(h);
}

}  // namespace msgbase
