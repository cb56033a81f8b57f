#include "msgbase/squish_base.h"

#include <algorithm>
#include <array>
#include <climits>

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

// Points a list (its ends in the base header: first, last) past a frame:
// the frame before it, or first when there is none, at next; the one after
// it, or last, at prev.
void linkAround(uint32_t& first, uint32_t& last, SquishFrameHeader* before, SquishFrameHeader* after,
                uint32_t next, uint32_t prev) {
  (before ? before->nextFrame : first) = next;
  (after ? after->prevFrame : last) = prev;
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
  return !existingBaseFile(stem, "sqd").empty() || !existingBaseFile(stem, "sqi").empty();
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
  if (indexCount_ < h.messageCount) return kSquishErrIndexOpen;
  return 0;
}

int32_t SquishBase::create(std::string_view stem) {
  close();
  if (!existingBaseFile(stem, "sqd").empty()) return kSquishErrDataCreate;
  if (!existingBaseFile(stem, "sqi").empty()) return kSquishErrIndexCreate;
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

int32_t SquishBase::frame(FrameEdits& edits, uint32_t pos, uint16_t type, SquishFrameHeader** out) {
  auto it = edits.find(pos);
  if (it == edits.end()) {
    uint32_t size = dataSize();
    if (pos < header_.headerLength || pos > size || size - pos < kFrameHeaderSize) return kSquishErrFrame;
    std::array<uint8_t, kFrameHeaderSize> raw{};
    if (!readAt(*data_, pos, raw.data(), raw.size())) return kSquishErrFrame;
    SquishFrameHeader f;
    decodeSquishFrameHeader(raw, &f);
    if (f.frameId != kSquishFrameId || f.frameLength > size - pos - kFrameHeaderSize) return kSquishErrFrame;
    it = edits.emplace(pos, Frame{f, raw}).first;
  }
  if (it->second.header.frameType != type) return kSquishErrFrame;
  *out = &it->second.header;
  return 0;
}

int32_t SquishBase::takeFreeFrame(FrameEdits& edits, SquishBaseHeader& h, uint32_t length, uint32_t* found) {
  // The whole list is walked and checked, links both ways, before any of it
  // changes; a loop shows as a frame whose back link is not the frame before.
  *found = 0;
  uint32_t foundPrev = 0;
  uint32_t prev = 0;
  uint64_t steps = 0;
  uint64_t limit = dataSize() / kFrameHeaderSize;
  for (uint32_t pos = h.firstFreeFrame; pos != 0;) {
    SquishFrameHeader* f = nullptr;
    if (++steps > limit) return kSquishErrFrame;
    if (int32_t err = frame(edits, pos, kSquishFreeFrame, &f)) return err;
    if (f->prevFrame != prev) return kSquishErrFrame;
    if (*found == 0 && f->frameLength >= length) {
      *found = pos;
      foundPrev = prev;
    }
    prev = pos;
    pos = f->nextFrame;
  }
  if (prev != h.lastFreeFrame) return kSquishErrFrame;
  if (*found == 0) return 0;
  // Every frame of the list was loaded by the walk.
  uint32_t next = edits[*found].header.nextFrame;
  linkAround(h.firstFreeFrame, h.lastFreeFrame, foundPrev != 0 ? &edits[foundPrev].header : nullptr,
             next != 0 ? &edits[next].header : nullptr, next, foundPrev);
  return 0;
}

int32_t SquishBase::freeFrame(FrameEdits& edits, SquishBaseHeader& h, uint32_t pos) {
  SquishFrameHeader* f = nullptr;
  if (int32_t err = frame(edits, pos, kSquishMessageFrame, &f)) return err;
  SquishFrameHeader* last = nullptr;
  if (h.lastFreeFrame != 0) {
    if (int32_t err = frame(edits, h.lastFreeFrame, kSquishFreeFrame, &last)) return err;
    last->nextFrame = pos;
  } else {
    h.firstFreeFrame = pos;
  }
  f->frameType = kSquishFreeFrame;
  f->prevFrame = h.lastFreeFrame;
  f->nextFrame = 0;
  h.lastFreeFrame = pos;
  return 0;
}

int32_t SquishBase::neighbours(FrameEdits& edits, const SquishBaseHeader& h, uint32_t pos,
                               SquishFrameHeader** before, SquishFrameHeader** after) {
  SquishFrameHeader* f = nullptr;
  if (int32_t err = frame(edits, pos, kSquishMessageFrame, &f)) return err;
  *before = nullptr;
  *after = nullptr;
  if (f->prevFrame != 0 && frame(edits, f->prevFrame, kSquishMessageFrame, before) != 0) return kSquishErrFrame;
  if (f->nextFrame != 0 && frame(edits, f->nextFrame, kSquishMessageFrame, after) != 0) return kSquishErrFrame;
  if ((*before ? (*before)->nextFrame : h.firstFrame) != pos ||
      (*after ? (*after)->prevFrame : h.lastFrame) != pos)
    return kSquishErrFrame;
  // freeFrame links the frame after the last free one: that one is read now.
  SquishFrameHeader* lastFree = nullptr;
  if (h.lastFreeFrame != 0 && frame(edits, h.lastFreeFrame, kSquishFreeFrame, &lastFree) != 0)
    return kSquishErrFrame;
  return 0;
}

int32_t SquishBase::place(FrameEdits& edits, SquishBaseHeader& h, const SquishMessage& m, uint32_t prev,
                          uint32_t next, uint32_t* pos) {
  uint64_t length = messageLength(m);
  if (length > INT32_MAX) return kSquishErrFrame;
  uint32_t at = 0;
  if (int32_t err = takeFreeFrame(edits, h, static_cast<uint32_t>(length), &at)) return err;
  SquishFrameHeader f;
  if (at != 0) {
    f.frameLength = edits[at].header.frameLength;
  } else {
    at = dataSize();
    f.frameLength = static_cast<uint32_t>(length);
    if (uint64_t{at} + kFrameHeaderSize + length > INT32_MAX) return kSquishErrFrame;
    h.endOfFile = at + kFrameHeaderSize + f.frameLength;  // the file's size once it is written
  }
  f.nextFrame = next;
  f.prevFrame = prev;
  f.messageLength = static_cast<uint32_t>(length);
  f.controlLength = static_cast<uint32_t>(m.control.size() + 1);
  f.frameType = kSquishMessageFrame;
  // A frame taken from the free list keeps the bytes it was read with, so
  // that its header is written with the others; the message goes first, so
  // a failed write leaves the free frame's header as it was.
  edits[at].header = f;
  if (int32_t err = writeContent(at, m)) return err;
  *pos = at;
  return 0;
}

int32_t SquishBase::writeContent(uint32_t pos, const SquishMessage& m) {
  std::string bytes(kMsgHeaderSize, '\0');
  encodeSquishMsgHeader(
      m.header, std::span<uint8_t, kMsgHeaderSize>(reinterpret_cast<uint8_t*>(bytes.data()), kMsgHeaderSize));
  bytes.reserve(static_cast<std::size_t>(messageLength(m)));
  bytes += m.control;
  bytes += '\0';
  bytes += m.text;
  bytes += '\0';
  return writeAt(*data_, uint64_t{pos} + kFrameHeaderSize, bytes.data(), bytes.size()) ? 0 : kSquishErrFrame;
}

int32_t SquishBase::commitFrames(const FrameEdits& edits) {
  for (const auto& [pos, f] : edits) {
    std::array<uint8_t, kFrameHeaderSize> raw{};
    encodeSquishFrameHeader(f.header, raw);
    if (raw == f.read) continue;
    if (!writeAt(*data_, pos, raw.data(), raw.size())) return kSquishErrFrame;
  }
  return 0;
}

// --- Messages --------------------------------------------------------------------

int32_t SquishBase::append(SquishMessage& m, SquishIndexEntry* entry) {
  if (!data_) return kSquishErrFrame;
  FrameEdits edits;
  SquishBaseHeader h = header_;
  SquishFrameHeader* last = nullptr;
  if (h.lastFrame != 0) {
    if (int32_t err = frame(edits, h.lastFrame, kSquishMessageFrame, &last)) return err;
    if (last->nextFrame != 0) return kSquishErrFrame;  // not the end of the chain
  }
  m.header.uid = h.nextUid;
  uint32_t pos = 0;
  if (int32_t err = place(edits, h, m, h.lastFrame, 0, &pos)) return err;
  if (last != nullptr) {
    last->nextFrame = pos;
  } else {
    h.firstFrame = pos;
  }
  h.lastFrame = pos;
  ++h.nextUid;
  ++h.messageCount;
  ++h.highMessage;
  SquishIndexEntry e{pos, m.header.uid, squishNameHash(m.header.toName)};
  if (int32_t err = commitFrames(edits)) return err;
  if (int32_t err = writeIndexEntry(indexCount_, e)) return err;
  ++indexCount_;
  *entry = e;
  return writeHeader(h) ? 0 : kSquishErrFrame;
}

int32_t SquishBase::entryFrame(uint32_t n, FrameEdits& edits, SquishIndexEntry* e, SquishFrameHeader** f) {
  if (int32_t err = readIndexEntry(n, e)) return err;
  return frame(edits, e->framePos, kSquishMessageFrame, f);
}

int32_t SquishBase::rewrite(uint32_t n, const SquishMessage& m, SquishIndexEntry* entry) {
  SquishIndexEntry e;
  FrameEdits edits;
  SquishFrameHeader* f = nullptr;
  if (int32_t err = entryFrame(n, edits, &e, &f)) return err;
  SquishBaseHeader h = header_;
  uint64_t length = messageLength(m);
  uint32_t pos = e.framePos;
  if (length <= f->frameLength) {
    f->messageLength = static_cast<uint32_t>(length);
    f->controlLength = static_cast<uint32_t>(m.control.size() + 1);
    if (int32_t err = writeContent(pos, m)) return err;
    if (int32_t err = commitFrames(edits)) return err;
  } else {
    uint32_t prev = f->prevFrame;
    uint32_t next = f->nextFrame;
    SquishFrameHeader* before = nullptr;
    SquishFrameHeader* after = nullptr;
    if (int32_t err = neighbours(edits, h, pos, &before, &after)) return err;
    uint32_t moved = 0;
    if (int32_t err = place(edits, h, m, prev, next, &moved)) return err;
    linkAround(h.firstFrame, h.lastFrame, before, after, moved, moved);
    if (int32_t err = freeFrame(edits, h, pos)) return err;
    pos = moved;
    if (int32_t err = commitFrames(edits)) return err;
  }
  e.framePos = pos;
  e.nameHash = squishNameHash(m.header.toName);
  if (int32_t err = writeIndexEntry(n, e)) return err;
  *entry = e;
  return writeHeader(h) ? 0 : kSquishErrFrame;
}

int32_t SquishBase::rewriteHeader(uint32_t pos, const SquishMsgHeader& mh) {
  if (!data_) return kSquishErrFrame;
  FrameEdits edits;
  SquishFrameHeader* f = nullptr;
  if (int32_t err = frame(edits, pos, kSquishMessageFrame, &f)) return err;
  if (f->frameLength < kMsgHeaderSize) return kSquishErrFrame;
  std::array<uint8_t, kMsgHeaderSize> raw{};
  encodeSquishMsgHeader(mh, raw);
  return writeAt(*data_, uint64_t{pos} + kFrameHeaderSize, raw.data(), raw.size()) ? 0 : kSquishErrFrame;
}

int32_t SquishBase::read(uint32_t pos, bool withText, SquishMessage* out) {
  if (!data_) return kSquishErrRead;
  FrameEdits edits;
  SquishFrameHeader* f = nullptr;
  if (frame(edits, pos, kSquishMessageFrame, &f) != 0) return kSquishErrRead;
  if (f->messageLength > f->frameLength || f->messageLength < kMsgHeaderSize ||
      f->controlLength > f->messageLength - kMsgHeaderSize)
    return kSquishErrRead;
  std::string bytes(withText ? f->messageLength : kMsgHeaderSize + f->controlLength, '\0');
  if (!readAt(*data_, uint64_t{pos} + kFrameHeaderSize, bytes.data(), bytes.size())) return kSquishErrRead;
  SquishMessage m;
  decodeSquishMsgHeader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                        &m.header);
  // Both parts end at their zero byte, when they have one.
  std::string_view rest(bytes);
  rest.remove_prefix(kMsgHeaderSize);
  std::string_view control = rest.substr(0, f->controlLength);
  m.control = control.substr(0, control.find('\0'));
  if (withText) {
    std::string_view text = rest.substr(f->controlLength);
    m.text = text.substr(0, text.find('\0'));
  }
  *out = std::move(m);
  return 0;
}

int32_t SquishBase::remove(uint32_t n) {
  SquishIndexEntry e;
  FrameEdits edits;
  SquishFrameHeader* f = nullptr;
  if (int32_t err = entryFrame(n, edits, &e, &f)) return err;
  SquishBaseHeader h = header_;
  uint32_t pos = e.framePos;
  uint32_t prev = f->prevFrame;
  uint32_t next = f->nextFrame;
  SquishFrameHeader* before = nullptr;
  SquishFrameHeader* after = nullptr;
  if (int32_t err = neighbours(edits, h, pos, &before, &after)) return err;
  // The index entries after this one move up by one entry.
  std::vector<uint8_t> tail(std::size_t{indexCount_ - n - 1} * kIndexEntrySize);
  if (!tail.empty() && !readAt(*index_, uint64_t{n + 1} * kIndexEntrySize, tail.data(), tail.size()))
    return kSquishErrFrame;
  linkAround(h.firstFrame, h.lastFrame, before, after, next, prev);
  if (int32_t err = freeFrame(edits, h, pos)) return err;
  if (h.messageCount > 0) --h.messageCount;
  if (h.highMessage > 0) --h.highMessage;
  if (int32_t err = commitFrames(edits)) return err;
  if (!tail.empty() && !writeAt(*index_, uint64_t{n} * kIndexEntrySize, tail.data(), tail.size()))
    return kSquishErrFrame;
  index_->clearError();
  index_->seek(static_cast<int32_t>((indexCount_ - 1) * kIndexEntrySize));
  index_->truncate();
  if (index_->failed()) return kSquishErrFrame;
  --indexCount_;
  return writeHeader(h) ? 0 : kSquishErrFrame;
}

}  // namespace msgbase
