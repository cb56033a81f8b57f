#include "msgbase/squish_base.h"

#include <algorithm>
#include <array>
#include <climits>
#include <set>

#include "msgbase/base_files.h"
#include "msgbase/msg_util.h"
#include "msgbase/stream_providers.h"
#include "platform/coding.h"

namespace msgbase {

namespace {

constexpr uint32_t kFrameHeaderSize = SquishFrameHeader::kEncodedSize;
constexpr uint32_t kMsgHeaderSize = SquishMsgHeader::kEncodedSize;
constexpr uint32_t kIndexEntrySize = SquishIndexEntry::kEncodedSize;

bool readAt(ByteStream& s, uint64_t pos, void* buf, std::size_t n) {
  if (pos > INT32_MAX) return false;
  s.clearError();
  s.seek(static_cast<int32_t>(pos));
  s.read(buf, n);
  return !s.failed();
}

bool writeAt(ByteStream& s, uint64_t pos, const void* buf, std::size_t n) {
  if (pos + n > INT32_MAX) return false;
  s.clearError();
  s.seek(static_cast<int32_t>(pos));
  s.write(buf, n);
  return !s.failed();
}

uint64_t messageLength(const SquishMessage& m) {
  return uint64_t{kMsgHeaderSize} + m.control.size() + 1 + m.text.size() + 1;
}

}  // namespace

std::string SquishBase::fileName(std::string_view stem, std::string_view ext) {
  std::string name = existingBaseFile(stem, ext);
  return name.empty() ? std::string(stem) + std::string(ext) : name;
}

bool SquishBase::exists(std::string_view stem) {
  return !heldBaseFile(stem, "sqd").empty() || !heldBaseFile(stem, "sqi").empty();
}

void SquishBase::reset() {
  data_.reset();
  index_.reset();
  header_ = SquishBaseHeader{};
  headerDirty_ = false;
  indexCount_ = 0;
  stem_.clear();
}

// --- Opening and closing ---------------------------------------------------------

int32_t SquishBase::open(std::string_view stem) {
  close();
  std::string dataName = existingBaseFile(stem, "sqd");
  std::string indexName = existingBaseFile(stem, "sqi");
  if (dataName.empty()) return kSquishErrDataMissing;
  if (indexName.empty()) return kSquishErrIndexMissing;
  int waited = 0;  // one bound for both files
  data_ = openBaseFileLocked(dataName, &waited);
  if (!data_ || data_->failed()) {
    reset();
    return kSquishErrDataOpen;
  }
  index_ = openBaseFileLocked(indexName, &waited);
  if (!index_ || index_->failed()) {
    reset();
    return kSquishErrIndexOpen;
  }
  stem_ = stem;
  if (int32_t err = checkHeader()) {
    reset();
    return err;
  }
  return 0;
}

int32_t SquishBase::checkHeader() {
  std::array<uint8_t, SquishBaseHeader::kEncodedSize> raw{};
  uint32_t size = dataSize();
  if (size < raw.size() || !readAt(*data_, 0, raw.data(), raw.size()) || !decodeSquishBaseHeader(raw, &header_))
    return kSquishErrDataOpen;
  SquishBaseHeader& h = header_;
  if (h.headerLength < SquishBaseHeader::kEncodedSize || h.headerLength > size) return kSquishErrDataOpen;
  // Every frame the header names lies past the header, inside the file.
  for (uint32_t pos : {h.firstFrame, h.lastFrame, h.firstFreeFrame, h.lastFreeFrame}) {
    if (pos != 0 && (pos < h.headerLength || pos > size || size - pos < kFrameHeaderSize))
      return kSquishErrDataOpen;
  }
  int32_t indexSize = index_->getSize();
  if (indexSize < 0 || indexSize % kIndexEntrySize != 0) return kSquishErrIndexOpen;
  indexCount_ = static_cast<uint32_t>(indexSize) / kIndexEntrySize;
  // The index is the truth where a kill left the base between two writes:
  // the last entry twice (a delete had moved the entries up, not yet cut
  // the index), or one entry more than the counts (its header was still to
  // come). The next write puts the header right.
  std::array<uint8_t, 2 * kIndexEntrySize> last{};
  if (indexCount_ >= 2) {
    if (!readAt(*index_, uint64_t{indexCount_ - 2} * kIndexEntrySize, last.data(), last.size()))
      return kSquishErrIndexOpen;
    if (platform::getU32(last, 0) == platform::getU32(last, kIndexEntrySize)) --indexCount_;
  }
  if (indexCount_ < h.messageCount) return kSquishErrIndexOpen;
  h.highMessage += indexCount_ - h.messageCount;
  h.messageCount = indexCount_;
  SquishIndexEntry e;
  if (indexCount_ > 0 && readIndexEntry(indexCount_ - 1, &e) == 0 && e.uid >= h.nextUid && e.uid < UINT32_MAX)
    h.nextUid = e.uid + 1;
  return 0;
}

int32_t SquishBase::create(std::string_view stem) {
  close();
  if (!heldBaseFile(stem, "sqd").empty()) return kSquishErrDataCreate;
  if (!heldBaseFile(stem, "sqi").empty()) return kSquishErrIndexCreate;
  makeDirPath(dirPart(stem));
  std::string dataName = std::string(stem) + "sqd";
  std::string indexName = std::string(stem) + "sqi";
  // What this creates goes again when the base cannot be made whole: a data
  // file alone would be a base that never opens.
  data_ = openFileStream(dataName, kModeCreate | kShareDenyWrite);
  if (!data_ || data_->failed()) {
    data_.reset();
    deleteFile(dataName);
    return kSquishErrDataCreate;
  }
  index_ = openFileStream(indexName, kModeCreate | kShareDenyWrite);
  int32_t err = 0;
  if (!index_ || index_->failed()) {
    err = kSquishErrIndexCreate;
  } else {
    header_ = SquishBaseHeader{};
    std::string_view base = stem.substr(0, stem.size() - (stem.ends_with('.') ? 1 : 0));
    header_.baseName = base.substr(0, SquishBaseHeader::kNameWidth - 1);
    if (!writeHeader(header_)) err = kSquishErrDataCreate;
  }
  if (err != 0) {
    reset();
    deleteFile(dataName);
    deleteFile(indexName);
    return err;
  }
  stem_ = stem;
  return 0;
}

bool SquishBase::close() {
  if (!data_) return true;
  bool ok = !headerDirty_ || writeHeader(header_);
  ok = data_->close() && ok;
  ok = index_->close() && ok;
  reset();
  return ok;
}

bool SquishBase::writeHeader(const SquishBaseHeader& h) {
  std::array<uint8_t, SquishBaseHeader::kEncodedSize> raw{};
  encodeSquishBaseHeader(h, raw);
  header_ = h;
  headerDirty_ = !writeAt(*data_, 0, raw.data(), raw.size());
  return !headerDirty_;
}

uint32_t SquishBase::dataSize() {
  data_->clearError();
  int32_t size = data_->getSize();
  return size < 0 ? 0 : static_cast<uint32_t>(size);
}

// --- The index -------------------------------------------------------------------

int32_t SquishBase::readIndexEntry(uint32_t n, SquishIndexEntry* out) {
  std::array<uint8_t, kIndexEntrySize> raw{};
  if (!index_ || n >= indexCount_ || !readAt(*index_, uint64_t{n} * kIndexEntrySize, raw.data(), raw.size()))
    return kSquishErrFrame;
  decodeSquishIndexEntry(raw, out);
  return 0;
}

int32_t SquishBase::readIndex(std::vector<SquishIndexEntry>* out) {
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
  return writeAt(*index_, uint64_t{n} * kIndexEntrySize, raw.data(), raw.size()) ? 0 : kSquishErrFrame;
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
// names, a back link short of its frame, or counts below the index.

int32_t SquishBase::frame(Frames& frames, uint32_t pos, uint16_t type, SquishFrameHeader* out) {
  auto it = frames.find(pos);
  if (it == frames.end()) {
    uint32_t size = dataSize();
    if (pos < header_.headerLength || pos > size || size - pos < kFrameHeaderSize) return kSquishErrFrame;
    std::array<uint8_t, kFrameHeaderSize> raw{};
    if (!readAt(*data_, pos, raw.data(), raw.size())) return kSquishErrFrame;
    SquishFrameHeader f;
    decodeSquishFrameHeader(raw, &f);
    if (f.frameId != kSquishFrameId || f.frameLength > size - pos - kFrameHeaderSize) return kSquishErrFrame;
    it = frames.emplace(pos, f).first;
  }
  if (it->second.frameType != type) return kSquishErrFrame;
  *out = it->second;
  return 0;
}

int32_t SquishBase::putFrame(Frames& frames, uint32_t pos) {
  std::array<uint8_t, kFrameHeaderSize> raw{};
  encodeSquishFrameHeader(frames.at(pos), raw);
  return writeAt(*data_, pos, raw.data(), raw.size()) ? 0 : kSquishErrFrame;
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
  constexpr uint32_t kUidEnd = SquishMsgHeader::kUidOffset + 4;
  std::array<uint8_t, 4> raw{};
  if (frames.at(pos).frameLength < kUidEnd ||
      !readAt(*data_, uint64_t{pos} + kFrameHeaderSize + SquishMsgHeader::kUidOffset, raw.data(), raw.size()))
    return 0;
  return platform::getU32(raw, 0);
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
  return writeAt(*data_, pos, bytes.data(), bytes.size()) ? 0 : kSquishErrFrame;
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
  if (int32_t err = writeIndexEntry(indexCount_, e)) {
    // A full disk can put part of the entry; an index of a part entry would
    // never open again, so it is cut back to its whole entries.
    index_->clearError();
    index_->seek(static_cast<int32_t>(indexCount_ * kIndexEntrySize));
    index_->truncate();
    return err;
  }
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
  return writeAt(*data_, uint64_t{pos} + kFrameHeaderSize, raw.data(), raw.size()) ? 0 : kSquishErrFrame;
}

int32_t SquishBase::read(uint32_t pos, bool withText, SquishMessage* out) {
  if (!data_) return kSquishErrRead;
  Frames frames;
  SquishFrameHeader f;
  if (frame(frames, pos, kSquishMessageFrame, &f) != 0) return kSquishErrRead;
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
  if (!rest.empty() && !writeAt(*index_, uint64_t{n} * kIndexEntrySize, rest.data(), rest.size()))
    return kSquishErrFrame;
  index_->clearError();
  index_->seek(static_cast<int32_t>((indexCount_ - 1) * kIndexEntrySize));
  index_->truncate();
  if (index_->failed()) return kSquishErrFrame;
  --indexCount_;
  // Named by no entry now: off the message list, onto the free one.
  if (int32_t err = unlink(frames, h, kMessageList, at.before, f.nextFrame)) return err;
  if (int32_t err = addFree(frames, h, free, pos)) return err;
  return putHeader(h);
}

}  // namespace msgbase
