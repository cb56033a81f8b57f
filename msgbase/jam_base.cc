#include "msgbase/jam_base.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <span>
#include <string>

#include "msgbase/msg_date.h"
#include "msgbase/msg_util.h"

namespace msgbase {

namespace {

constexpr std::array<std::string_view, 4> kExtensions = {"jhr", "jdx", "jdt", "jlr"};

int32_t i32(int64_t v) { return static_cast<int32_t>(v); }

}  // namespace

int32_t JamBase::recordOffset(uint32_t n) { return i32(int64_t{n} * JamIndexRecord::kEncodedSize); }

int32_t JamBase::fail(int32_t code, int systemError) {
  systemError_ = systemError;
  return code;
}

// --- Files ---------------------------------------------------------------------------

bool JamBase::exists(platform::FileSystem& fs, std::string_view stem) {
  return std::any_of(kExtensions.begin(), kExtensions.end(),
                     [&](std::string_view ext) { return !heldBaseFile(fs, stem, ext).empty(); });
}

bool JamBase::isOpen() const {
  return std::all_of(files_.begin(), files_.end(), [](const auto& f) { return f != nullptr; });
}

void JamBase::reset() {
  for (auto& f : files_) f.reset();
}

void JamBase::clearStreamErrors() {
  for (auto& f : files_)
    if (f) f->clearError();
}

bool JamBase::filesFailed() const {
  return std::any_of(files_.begin(), files_.end(), [](const auto& f) { return f && f->failed(); });
}

int JamBase::filesError() const {
  for (const auto& f : files_)
    if (f && f->failed()) return f->errorInfo();
  return 0;
}

bool JamBase::writeBaseHeader() {
  std::array<uint8_t, JamBaseHeader::kEncodedSize> image{};
  encodeJamBaseHeader(header_, image);
  files_[kHdr]->writeAt(0, image.data(), image.size());
  headerDirty_ = files_[kHdr]->failed();
  if (!headerDirty_) hdrSize_ = std::max<int64_t>(hdrSize_, JamBaseHeader::kEncodedSize);
  return !headerDirty_;
}

bool JamBase::loadBase() {
  // The sizes the opens found under the locks, which only this object's
  // writes change while the files are held.
  ByteStream& hdr = *files_[kHdr];
  hdrSize_ = hdr.sizeAtOpen();
  txtSize_ = files_[kTxt]->sizeAtOpen();
  std::array<uint8_t, JamBaseHeader::kEncodedSize> image{};
  if (hdrSize_ < static_cast<int32_t>(image.size())) return false;
  hdr.readAt(0, image.data(), image.size());
  if (hdr.failed() || !decodeJamBaseHeader(image, &header_)) return false;
  headerDirty_ = false;
  int32_t indexSize = files_[kIdx]->sizeAtOpen();
  constexpr auto kRecord = static_cast<int32_t>(JamIndexRecord::kEncodedSize);
  if (indexSize < 0 || txtSize_ < 0 || indexSize % kRecord != 0) return false;
  indexCount_ = static_cast<uint32_t>(indexSize / kRecord);
  if (int64_t{header_.baseMsgNum} + indexCount_ > INT32_MAX) return false;
  // The last message must lie inside the files: a base cut short would
  // have old messages read what is appended after the cut.
  JamIndexRecord last;
  uint32_t lastAt = 0;
  JamMsgHeader h;
  if (!findLastNamed(&last, &lastAt)) return false;
  if (lastAt < indexCount_ && !readHeaderAt(last.hdrOffset, &h)) return false;
  mendCount(lastAt);
  // More records than active messages is normal (deleted ones); fewer is not.
  return indexCount_ >= header_.activeMsgs;
}

bool JamBase::findLastNamed(JamIndexRecord* rec, uint32_t* at) {
  // The last record alone first (it names a header nearly always), then
  // up to kChunk records at a time from the end back.
  constexpr uint32_t kChunk = 64;
  std::array<uint8_t, kChunk * JamIndexRecord::kEncodedSize> chunk{};
  ByteStream& idx = *files_[kIdx];
  for (uint32_t end = indexCount_, records = 1; end > 0; records = kChunk) {
    const uint32_t start = end > records ? end - records : 0;
    const std::size_t bytes = std::size_t{end - start} * JamIndexRecord::kEncodedSize;
    idx.readAt(recordOffset(start), chunk.data(), bytes);
    if (idx.failed()) return false;
    for (uint32_t i = end; i > start; --i) {
      *rec = decodeJamIndexRecord(std::span<const uint8_t, JamIndexRecord::kEncodedSize>(
          chunk.data() + std::size_t{i - 1 - start} * JamIndexRecord::kEncodedSize,
          JamIndexRecord::kEncodedSize));
      if (rec->hdrOffset != kJamDeletedOffset) {
        *at = i - 1;
        return true;
      }
    }
    end = start;
  }
  *at = indexCount_;
  return true;
}

bool JamBase::readHeaderAt(uint32_t offset, JamMsgHeader* h) {
  ByteStream& hdr = *files_[kHdr];
  std::array<uint8_t, JamMsgHeader::kEncodedSize> image{};
  if (offset < JamBaseHeader::kEncodedSize || int64_t{offset} + int64_t{JamMsgHeader::kEncodedSize} > hdrSize_)
    return false;
  hdr.readAt(static_cast<int32_t>(offset), image.data(), image.size());
  return !hdr.failed() && decodeJamMsgHeader(image, h) &&
         int64_t{offset} + int64_t{JamMsgHeader::kEncodedSize} + h->subfieldLen <= hdrSize_ &&
         int64_t{h->textOffset} + h->textLength <= txtSize_;
}

void JamBase::mendCount(uint32_t lastNamed) {
  JamCountMark mark;
  if (!getJamCountMark(header_, &mark) || mark.modCounter != header_.modCounter ||
      mark.indexRecords > indexCount_)
    return;
  const uint32_t before = header_.activeMsgs;
  if (mark.deleting != 0) {
    // A delete killed before its base header: finished now.
    if (mark.indexRecords != indexCount_ || mark.deleting < header_.baseMsgNum ||
        mark.deleting - header_.baseMsgNum >= indexCount_ ||
        finishDelete(mark.deleting, mark.deletingHeader) != 0)
      return;
    repairNote_ = "message " + std::to_string(mark.deleting) +
                  " deleted, as the run cut short meant; ActiveMsgs " + std::to_string(before) + " -> " +
                  std::to_string(header_.activeMsgs);
    return;
  }
  // The append that was killed after its index record and before its base
  // header: one record past the mark, and that record names a message
  // (which loadBase has found whole). It is counted now.
  if (int64_t{mark.indexRecords} + 1 != indexCount_ || lastNamed + 1 != indexCount_ ||
      header_.activeMsgs >= indexCount_)
    return;
  ++header_.activeMsgs;
  ++header_.modCounter;
  markCount();
  if (!writeBaseHeader()) {
    // Left as it was found: the next open tries again.
    clearStreamErrors();
    --header_.activeMsgs;
    --header_.modCounter;
    markCount();
    return;
  }
  repairNote_ = "ActiveMsgs " + std::to_string(before) + " -> " + std::to_string(header_.activeMsgs) +
                ": the last message was indexed but not counted";
}

bool JamBase::markCount(uint32_t deleting, uint32_t deletingHeader) {
  return putJamCountMark(JamCountMark{header_.modCounter, indexCount_, deleting, deletingHeader}, &header_);
}

int32_t JamBase::open(std::string_view stem) {
  reset();
  stem_ = stem;
  systemError_ = 0;
  repairNote_.clear();
  int waited = 0;
  return openFiles(&waited);
}

int32_t JamBase::openFiles(int* waited) {
  static constexpr int32_t kMissing[] = {kJamErrNoHeaderFile, kJamErrNoIndexFile, kJamErrNoTextFile};
  static constexpr int32_t kUnopened[] = {kJamErrHeaderOpen, kJamErrIndexOpen, kJamErrTextOpen};
  auto refuse = [&](int32_t code, int err) {
    reset();
    return fail(code, err);
  };
  // Each file is looked for once the one before it is held: the maker of a
  // base holds its header file until every file is there.
  for (std::size_t i = kHdr; i <= kTxt; ++i) {
    if (files_[i]) continue;
    files_[i] = openExistingBaseFile(env_, stem_, kExtensions[i], true, waited);
    if (!files_[i]) return refuse(kMissing[i], 0);
    if (files_[i]->failed()) return refuse(kUnopened[i], files_[i]->errorInfo());
  }
  if (!loadBase()) return refuse(kJamErrDamaged, filesError());
  // A base without its last-read file gets an empty one; one that is there
  // but does not open is never emptied.
  files_[kLr] = openExistingBaseFile(env_, stem_, kExtensions[kLr], false, waited);
  if (!files_[kLr]) files_[kLr] = env_.openFileStream(stem_ + std::string(kExtensions[kLr]), kModeCreate);
  if (!files_[kLr] || files_[kLr]->failed())
    return refuse(kJamErrLastReadFile, files_[kLr] ? files_[kLr]->errorInfo() : 0);
  return 0;
}

int32_t JamBase::holdHeaderFile(int* waited, bool* made) {
  *made = false;
  for (int tries = 0; tries < kHeaderTries; ++tries) {
    // Made here, under the lock from the moment it exists...
    std::string name = existingBaseFile(env_.fs, stem_, kExtensions[kHdr]);
    if (name.empty()) {
      files_[kHdr] =
          env_.openFileStream(stem_ + std::string(kExtensions[kHdr]), kModeCreateNew | kShareDenyWrite);
      if (files_[kHdr] && !files_[kHdr]->failed()) {
        *made = true;
        return 0;
      }
      const int err = files_[kHdr] ? files_[kHdr]->errorInfo() : 0;
      files_[kHdr].reset();
      if (err != EEXIST) return fail(kJamErrHeaderCreate, err);
      continue;  // another run made it first
    }
    // ...or made by another run, and held once that run lets go of it.
    files_[kHdr] = openBaseFileLocked(env_, name, waited);
    if (files_[kHdr] && !files_[kHdr]->failed()) return 0;
    const int err = files_[kHdr] ? files_[kHdr]->errorInfo() : 0;
    files_[kHdr].reset();
    if (err != ENOENT) return fail(kJamErrHeaderOpen, err);
    // Removed by its maker's failed creation while it was waited for.
  }
  return fail(kJamErrHeaderCreate, EEXIST);
}

int32_t JamBase::create(std::string_view stem, std::string_view path) {
  reset();
  stem_ = stem;
  systemError_ = 0;
  repairNote_.clear();
  int waited = 0;
  if (exists(env_.fs, stem_)) {
    // Made by another run since the caller looked: opened as it stands.
    if (!heldBaseFile(env_.fs, stem_, kExtensions[kHdr]).empty()) return openFiles(&waited);
    return fail(kJamErrBaseExists, 0);
  }
  makeDirPath(env_.fs, dirPart(env_.fs, path));
  // The header file is made first and held from the moment it exists: its
  // holder makes the rest and writes the base header last. A run that
  // finds it made waits for it, then opens the base that run made; a
  // header file still empty once held is a creation that was cut short,
  // and the holder makes the base anew.
  bool madeHeader = false;
  if (int32_t err = holdHeaderFile(&waited, &madeHeader)) {
    reset();
    return err;
  }
  if (files_[kHdr]->sizeAtOpen() != 0) return openFiles(&waited);
  std::array<bool, kFileCount> made{};
  made[kHdr] = madeHeader;
  // Only the files made here are removed again, while they are still held.
  auto undo = [&](int32_t code, int err) {
    fail(code, err);
    for (std::size_t i = kFileCount; i-- > 0;)
      if (made[i]) deleteFile(env_.fs, stem_ + std::string(kExtensions[i]));
    reset();
    return code;
  };
  static constexpr int32_t kUnmade[] = {kJamErrHeaderCreate, kJamErrIndexCreate, kJamErrTextCreate,
                                        kJamErrLastReadFile};
  for (std::size_t i = kIdx; i < kFileCount; ++i) {
    const int32_t share = i == kLr ? 0 : kShareDenyWrite;
    const std::string name = existingBaseFile(env_.fs, stem_, kExtensions[i]);
    if (name.empty()) {
      files_[i] = env_.openFileStream(stem_ + std::string(kExtensions[i]), kModeCreateNew | share);
      made[i] = files_[i] && !files_[i]->failed();
    } else {
      // Left empty by the creation that was cut short.
      files_[i] =
          i == kLr ? env_.openFileStream(name, kModeReadWrite) : openBaseFileLocked(env_, name, &waited);
    }
    if (!files_[i] || files_[i]->failed()) return undo(kUnmade[i], files_[i] ? files_[i]->errorInfo() : 0);
    if (i != kLr && files_[i]->sizeAtOpen() != 0) return undo(kJamErrBaseExists, 0);
  }
  hdrSize_ = txtSize_ = 0;
  header_ = JamBaseHeader{};
  MsgDateTime now;
  nowDateTime(env_.clock, &now);
  header_.dateCreated = static_cast<uint32_t>(toUnixTime(now));
  indexCount_ = 0;
  markCount();
  if (!writeBaseHeader()) return undo(kJamErrWriteFailed, filesError());
  return 0;
}

bool JamBase::close() {
  if (!isOpen()) return true;
  clearStreamErrors();
  bool written = !headerDirty_ || writeBaseHeader();
  written = !filesFailed() && written;
  int err = filesError();
  for (auto& f : files_) {
    written = f->close() && written;
    if (err == 0) err = filesError();
  }
  if (!written) fail(kJamErrWriteFailed, err);
  reset();
  return written;
}

// --- Messages ------------------------------------------------------------------------

bool JamBase::recordNamed(uint32_t n) {
  if (!isOpen() || n >= indexCount_) return false;
  ByteStream& idx = *files_[kIdx];
  std::array<uint8_t, JamIndexRecord::kEncodedSize> image{};
  idx.clearError();
  idx.readAt(recordOffset(n), image.data(), image.size());
  if (idx.failed()) {
    idx.clearError();
    return false;
  }
  return decodeJamIndexRecord(image).hdrOffset != kJamDeletedOffset;
}

int32_t JamBase::readMessage(uint32_t n, JamIndexRecord* rec, JamMsgHeader* h,
                             std::vector<JamSubfield>* subfields) {
  clearStreamErrors();
  std::array<uint8_t, JamIndexRecord::kEncodedSize> entry{};
  files_[kIdx]->readAt(recordOffset(n), entry.data(), entry.size());
  *rec = decodeJamIndexRecord(entry);
  ByteStream& hdr = *files_[kHdr];
  bool fits = readHeaderAt(rec->hdrOffset, h);
  std::vector<uint8_t> sf;
  if (fits) {
    // The subfields follow the header (readHeaderAt found them inside the file).
    sf.resize(h->subfieldLen);
    hdr.readAt(static_cast<int32_t>(rec->hdrOffset + JamMsgHeader::kEncodedSize), sf.data(), sf.size());
    fits = !hdr.failed() && decodeJamSubfields(sf, subfields);
  }
  if (!fits) {
    clearStreamErrors();
    return fail(kJamErrDamaged, 0);
  }
  return 0;
}

int32_t JamBase::readText(const JamMsgHeader& h, TextBuffer& out) {
  files_[kTxt]->seek(static_cast<int32_t>(h.textOffset));
  out.copyFrom(*files_[kTxt], static_cast<int32_t>(h.textLength));
  if (files_[kTxt]->failed()) {
    clearStreamErrors();
    return fail(kJamErrDamaged, 0);
  }
  return 0;
}

int32_t JamBase::append(JamMsgHeader& h, std::vector<uint8_t>& record, const std::string& text, uint32_t toCrc,
                        uint32_t* headerAt) {
  clearStreamErrors();
  // A mark that another writer's change left behind is brought up to date
  // first, so that a kill before this message's base header is found.
  JamCountMark mark;
  if (!getJamCountMark(header_, &mark) || mark.modCounter != header_.modCounter ||
      mark.indexRecords != indexCount_) {
    if (markCount() && !writeBaseHeader()) {
      const int32_t err = fail(kJamErrWriteFailed, filesError());
      clearStreamErrors();
      return err;
    }
  }
  const JamBaseHeader before = header_;
  const int64_t hdrSize = hdrSize_;
  const int64_t txtSize = txtSize_;
  if (hdrSize < 0 || txtSize < 0 || hdrSize + int64_t(record.size()) > INT32_MAX ||
      txtSize + int64_t(text.size()) > INT32_MAX) {
    return fail(kJamErrWriteFailed, filesFailed() ? filesError() : EFBIG);
  }
  h.subfieldLen = static_cast<uint32_t>(record.size() - JamMsgHeader::kEncodedSize);
  h.textOffset = static_cast<uint32_t>(txtSize);
  h.textLength = static_cast<uint32_t>(text.size());
  encodeJamMsgHeader(h,
                     std::span<uint8_t, JamMsgHeader::kEncodedSize>(record.data(), JamMsgHeader::kEncodedSize));

  // Text and header first, the index record after them: until the record
  // is there, nothing points at what was appended.
  files_[kTxt]->writeAt(i32(txtSize), text.data(), text.size());
  files_[kHdr]->writeAt(i32(hdrSize), record.data(), record.size());
  std::array<uint8_t, JamIndexRecord::kEncodedSize> entry{};
  encodeJamIndexRecord(JamIndexRecord{toCrc, static_cast<uint32_t>(hdrSize)}, entry);
  files_[kIdx]->writeAt(recordOffset(indexCount_), entry.data(), entry.size());
  ++header_.activeMsgs;
  ++header_.modCounter;
  ++indexCount_;
  markCount();
  writeBaseHeader();
  --indexCount_;
  if (filesFailed()) {
    const int32_t err = fail(kJamErrWriteFailed, filesError());
    rollBack(before, i32(hdrSize), i32(txtSize));
    return err;
  }
  ++indexCount_;
  hdrSize_ = hdrSize + int64_t(record.size());
  txtSize_ = txtSize + int64_t(text.size());
  *headerAt = static_cast<uint32_t>(hdrSize);
  return 0;
}

void JamBase::rollBack(const JamBaseHeader& before, int32_t hdrSize, int32_t txtSize) {
  clearStreamErrors();
  const std::pair<FileIx, int32_t> sizes[] = {
      {kTxt, txtSize}, {kHdr, hdrSize}, {kIdx, recordOffset(indexCount_)}};
  for (const auto& [ix, size] : sizes) {
    files_[ix]->seek(size);
    files_[ix]->truncate();
  }
  header_ = before;
  writeBaseHeader();
  clearStreamErrors();
  // A cut that failed leaves a file longer than it was: the sizes are asked
  // again (-1 when they cannot be: the next append fails).
  hdrSize_ = files_[kHdr]->getSize();
  txtSize_ = files_[kTxt]->getSize();
  clearStreamErrors();
}

int32_t JamBase::rewriteHeader(uint32_t headerAt, const JamMsgHeader& h) {
  clearStreamErrors();
  std::array<uint8_t, JamMsgHeader::kEncodedSize> image{};
  encodeJamMsgHeader(h, image);
  files_[kHdr]->writeAt(static_cast<int32_t>(headerAt), image.data(), image.size());
  if (files_[kHdr]->failed()) return fail(kJamErrWriteFailed, files_[kHdr]->errorInfo());
  return 0;
}

int32_t JamBase::remove(uint32_t number, uint32_t headerAt) {
  // The delete is noted in the mark first: a kill before it is done is
  // finished by the next open.
  clearStreamErrors();
  if (markCount(number, headerAt) && !writeBaseHeader()) {
    const int32_t err = fail(kJamErrWriteFailed, filesError());
    markCount();
    clearStreamErrors();
    return err;
  }
  return finishDelete(number, headerAt);
}

int32_t JamBase::finishDelete(uint32_t number, uint32_t headerAt) {
  clearStreamErrors();
  // The index record first: readers go by the index, so that the message
  // is gone for all of them once it is written.
  std::array<uint8_t, JamIndexRecord::kEncodedSize> entry{};
  encodeJamIndexRecord(JamIndexRecord{kJamDeletedOffset, kJamDeletedOffset}, entry);
  files_[kIdx]->writeAt(recordOffset(number - header_.baseMsgNum), entry.data(), entry.size());
  JamMsgHeader h;
  if (!files_[kIdx]->failed() && readHeaderAt(headerAt, &h)) {
    h.attribute |= kJamAttrDeleted;
    std::array<uint8_t, JamMsgHeader::kEncodedSize> image{};
    encodeJamMsgHeader(h, image);
    files_[kHdr]->writeAt(static_cast<int32_t>(headerAt), image.data(), image.size());
  }
  if (filesFailed()) {
    const int32_t err = fail(kJamErrWriteFailed, filesError());
    clearStreamErrors();
    return err;
  }
  const JamBaseHeader before = header_;
  if (header_.activeMsgs > 0) --header_.activeMsgs;
  ++header_.modCounter;
  markCount();
  if (!writeBaseHeader()) {
    const int32_t err = fail(kJamErrWriteFailed, filesError());
    clearStreamErrors();
    header_ = before;
    return err;
  }
  return 0;
}

// --- Last-read records -----------------------------------------------------------------

int32_t JamBase::lastRead(int32_t user) {
  ByteStream& lr = *files_[kLr];
  lr.clearError();
  int32_t count = lr.getSize() / static_cast<int32_t>(JamLastRead::kEncodedSize);
  std::array<uint8_t, JamLastRead::kEncodedSize> image{};
  lr.seek(0);
  for (int32_t i = 0; i < count; ++i) {
    lr.read(image.data(), image.size());
    if (lr.failed()) break;
    JamLastRead r = decodeJamLastRead(image);
    if (r.userId == static_cast<uint32_t>(user)) return static_cast<int32_t>(r.highReadMsg);
  }
  lr.clearError();
  return 0;
}

int32_t JamBase::setLastRead(int32_t user, int32_t number) {
  ByteStream& lr = *files_[kLr];
  lr.clearError();
  int32_t size = lr.getSize();
  if (size < 0) return fail(kJamErrWriteFailed, 0);
  int32_t count = size / static_cast<int32_t>(JamLastRead::kEncodedSize);
  std::array<uint8_t, JamLastRead::kEncodedSize> image{};
  lr.seek(0);
  int32_t at = -1;
  JamLastRead r;
  for (int32_t i = 0; i < count && at < 0; ++i) {
    lr.read(image.data(), image.size());
    if (lr.failed()) return fail(kJamErrWriteFailed, 0);
    r = decodeJamLastRead(image);
    if (r.userId == static_cast<uint32_t>(user)) at = i;
  }
  if (at < 0) {
    // A file with a partial record at its end is not added to.
    if (size % static_cast<int32_t>(JamLastRead::kEncodedSize) != 0) return fail(kJamErrWriteFailed, 0);
    at = count;
    r = JamLastRead{static_cast<uint32_t>(user), static_cast<uint32_t>(user), 0, 0};
  }
  r.lastReadMsg = r.highReadMsg = static_cast<uint32_t>(number);
  encodeJamLastRead(r, image);
  lr.seek(at * static_cast<int32_t>(JamLastRead::kEncodedSize));
  lr.write(image.data(), image.size());
  if (lr.failed()) return fail(kJamErrWriteFailed, lr.errorInfo());
  return 0;
}

}  // namespace msgbase
