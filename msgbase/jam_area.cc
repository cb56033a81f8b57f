/*
 * Stores and reads messages in a JAM base: a header file, an index with one record per number, a
 * text file and a last-read file. A message number maps to index slot number - baseMsgNum; that
 * record gives the header's offset, and the header gives the place of the text. openArea or
 * createArea must succeed first. Then startMessage and writeMessage append, while loadCurrent
 * serves reads and deletes. base_ and indexCount_ mirror the files, and a mark kept inside the
 * base header lets loadBase finish an append or a delete that was cut short.
 */
#include "msgbase/jam_area.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "msgbase/base_files.h"
#include "msgbase/msg_addr.h"
#include "msgbase/msg_date.h"
#include "msgbase/msg_util.h"
#include "msgbase/stream_providers.h"

namespace msgbase {

namespace {

// Indexed by the same positions as files_, so the order must stay header, index, text, last-read.
constexpr std::array<std::string_view, 4> kExtensions = {"jhr", "jdx", "jdt", "jlr"};
constexpr std::size_t kLineCapacity = 16384;
constexpr uint32_t kTypeLocal = 0x800000;
constexpr uint32_t kTypeEcho = 0x1000000;
constexpr uint32_t kTypeNet = 0x2000000;

// Body lines that become subfields of their own, tried in this order; the
// text after the prefix is the subfield's data. Other kludges go into
// FTSKLUDGE without their 0x01; INTL, FMPT and TOPT are dropped (the
// address subfields carry what they say).
struct LineRule {
  std::string_view prefix;
  uint16_t id;
  bool drop;
};
// FLAGS and FMPT are split from their 0x01 because F is a hex digit: "\x01F" in one literal would
// be read as the single character 0x1F.
constexpr LineRule kLineRules[] = {
    {"\x01MSGID: ", kJamSfMsgId, false},
    {"\x01REPLY: ", kJamSfReplyId, false},
    {"\x01PID: ", kJamSfPid, false},
    {"\x01"
     "FLAGS: ",
     kJamSfFlags, false},
    {"\x01Via ", kJamSfTrace, false},
    {"SEEN-BY: ", kJamSfSeenBy2D, false},
    {"\x01PATH: ", kJamSfPath2D, false},
    {"\x01INTL", 0, true},
    {"\x01"
     "FMPT",
     0, true},
    {"\x01TOPT", 0, true},
};

// What a read makes of a subfield: the line prefix it gets back.
std::string_view kludgePrefix(uint16_t id) {
  switch (id) {
    case kJamSfMsgId: return "\x01MSGID: ";
    case kJamSfReplyId: return "\x01REPLY: ";
    case kJamSfPid: return "\x01PID: ";
    case kJamSfFlags:
      return "\x01"
             "FLAGS: ";
    case kJamSfTrace: return "\x01Via ";
    case kJamSfSeenBy2D: return "SEEN-BY: ";
    case kJamSfPath2D: return "\x01PATH: ";
    // No line rule writes this id. A TZUTC line written here is stored under FTSKLUDGE as "TZUTC:
    // ..." and gets its 0x01 back from the case below; this case serves bases where the subfield
    // is present.
    case kJamSfTzUtcInfo: return "\x01TZUTC: ";
    case kJamSfFtsKludge: return "\x01";
    default: return {};
  }
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int32_t i32(int64_t v) { return static_cast<int32_t>(v); }

}  // namespace

// An open message is dropped unwritten, then the base is closed. The result of closeArea is lost
// here, so a caller that must know whether the base header was written calls closeArea itself.
JamArea::~JamArea() {
  if (body().stream() != nullptr) closeMessage();
  closeArea();
}

// --- Files ---------------------------------------------------------------------------

bool JamArea::areaExists(std::string_view path) {
  std::string base(path);
  if (base.empty()) return false;
  if (base.back() != '.') base += '.';
  return std::any_of(kExtensions.begin(), kExtensions.end(),
                     [&](std::string_view ext) { return !heldBaseFile(base, ext).empty(); });
}

bool JamArea::storePath(std::string_view path) {
  // An empty path, or one that ends in a directory, would name hidden
  // files (".jhr") in that directory.
  std::string p(path);
  if (p.empty() || isPathSeparator(p.back())) return false;
  if (p.back() != '.') p += '.';
  // The length is tested after the dot is added and before the Str255 is built, so an overlong
  // path is refused as a whole. "echo/r50" is kept as "echo/r50.", and a path that already ends in
  // a dot is kept unchanged.
  if (p.size() > platform::Str255::kMaxLen) return false;
  setAreaPath(Str255(p));
  return true;
}

// Lets go of the files and their locks without writing the base header. closeArea writes it first;
// a failed open uses this alone, so that a base it could not accept stays as it was.
void JamArea::dropFiles() {
  for (auto& f : files_) f.reset();
  setAreaPath(Str255());
  setOpen(false);
}

void JamArea::clearStreamErrors() {
  for (auto& f : files_)
    if (f) f->clearError();
}

bool JamArea::filesFailed() const {
  return std::any_of(files_.begin(), files_.end(), [](const auto& f) { return f && f->failed(); });
}

// Gives the number of the first file in error. It can be 0 although a file failed, as a short read
// or write carries a status but no number, so filesFailed is the test and this is the detail.
int JamArea::filesError() const {
  for (const auto& f : files_)
    if (f && f->failed()) return f->errorInfo();
  return 0;
}

bool JamArea::writeBaseHeader() {
  std::array<uint8_t, JamBaseHeader::kEncodedSize> image{};
  encodeJamBaseHeader(base_, image);
  files_[kHdr]->seek(0);
  files_[kHdr]->write(image.data(), image.size());
  return !files_[kHdr]->failed();
}

bool JamArea::loadBase() {
  ByteStream& hdr = *files_[kHdr];
  std::array<uint8_t, JamBaseHeader::kEncodedSize> image{};
  // A size of -1 from a failed query is also below the header's size and is refused here.
  if (hdr.getSize() < static_cast<int32_t>(image.size())) return false;
  hdr.seek(0);
  hdr.read(image.data(), image.size());
  if (hdr.failed() || !decodeJamBaseHeader(image, &base_)) return false;
  int32_t indexSize = files_[kIdx]->getSize();
  constexpr auto kRecord = static_cast<int32_t>(JamIndexRecord::kEncodedSize);
  // The index must be a whole number of records; a partial one at the end would put the next
  // append out of step with its number.
  if (indexSize < 0 || files_[kTxt]->getSize() < 0 || indexSize % kRecord != 0) return false;
  indexCount_ = static_cast<uint32_t>(indexSize / kRecord);
  if (int64_t{base_.baseMsgNum} + indexCount_ > INT32_MAX) return false;
  // The last message must lie inside the files: a base cut short would
  // have old messages read what is appended after the cut.
  JamIndexRecord last;
  uint32_t lastAt = 0;
  JamMsgHeader h;
  if (!findLastNamed(&last, &lastAt)) return false;
  // When no record names a message, lastAt equals indexCount_ and there is no header to check. An
  // empty base, or one with everything deleted, passes this way.
  if (lastAt < indexCount_ && !readHeaderAt(last.hdrOffset, &h)) return false;
  // Runs after the last header is proved whole, as it may count that message, and before the
  // comparison below, which needs the mended count.
  mendCount(lastAt);
  // More records than active messages is normal (deleted ones); fewer is not.
  return indexCount_ >= base_.activeMsgs;
}

// Finds the highest index record that is not a deleted one. With 100 records it reads record 99,
// then 35 to 98, then 0 to 34, stopping at the first hit. When there is none it still returns
// true, with *at equal to indexCount_; false means that a read failed.
bool JamArea::findLastNamed(JamIndexRecord* rec, uint32_t* at) {
  // The last record alone first (it names a header nearly always), then
  // up to kChunk records at a time from the end back.
  constexpr uint32_t kChunk = 64;
  std::array<uint8_t, kChunk * JamIndexRecord::kEncodedSize> chunk{};
  ByteStream& idx = *files_[kIdx];
  for (uint32_t end = indexCount_, records = 1; end > 0; records = kChunk) {
    const uint32_t start = end > records ? end - records : 0;
    const std::size_t bytes = std::size_t{end - start} * JamIndexRecord::kEncodedSize;
    idx.seek(i32(int64_t{start} * JamIndexRecord::kEncodedSize));
    idx.read(chunk.data(), bytes);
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

// Accepts a header only when its fixed part, its subfields and its text all lie inside the files.
// The sums are 64-bit, so large stored lengths cannot wrap past the checks. On success the header
// file stands right behind the fixed part, and loadCurrent reads the subfields from there without
// a seek.
bool JamArea::readHeaderAt(uint32_t offset, JamMsgHeader* h) {
  ByteStream& hdr = *files_[kHdr];
  const int64_t hdrSize = hdr.getSize();
  const int64_t txtSize = files_[kTxt]->getSize();
  std::array<uint8_t, JamMsgHeader::kEncodedSize> image{};
  if (offset < JamBaseHeader::kEncodedSize || int64_t{offset} + int64_t{JamMsgHeader::kEncodedSize} > hdrSize)
    return false;
  hdr.seek(static_cast<int32_t>(offset));
  hdr.read(image.data(), image.size());
  return !hdr.failed() && decodeJamMsgHeader(image, h) &&
         int64_t{offset} + int64_t{JamMsgHeader::kEncodedSize} + h->subfieldLen <= hdrSize &&
         int64_t{h->textOffset} + h->textLength <= txtSize;
}

// Compares the mark with the base as found and finishes the one step that was cut short. A mark
// whose modCounter differs from the header's is stale, because the base was changed without
// updating it, and nothing can be concluded from it.
void JamArea::mendCount(uint32_t lastNamed) {
  JamCountMark mark;
  if (!getJamCountMark(base_, &mark) || mark.modCounter != base_.modCounter || mark.indexRecords > indexCount_)
    return;
  const uint32_t before = base_.activeMsgs;
  if (mark.deleting != 0) {
    // A delete killed before its base header: finished now.
    if (mark.indexRecords != indexCount_ || mark.deleting < base_.baseMsgNum ||
        mark.deleting - base_.baseMsgNum >= indexCount_ || !finishDelete(mark.deleting, mark.deletingHeader))
      return;
    setRepairNote("message " + std::to_string(mark.deleting) +
                  " deleted, as the run cut short meant; ActiveMsgs " + std::to_string(before) + " -> " +
                  std::to_string(base_.activeMsgs));
    return;
  }
  // The append that was killed after its index record and before its base
  // header: one record past the mark, and that record names a message
  // (which loadBase has found whole). It is counted now.
  if (int64_t{mark.indexRecords} + 1 != indexCount_ || lastNamed + 1 != indexCount_ ||
      base_.activeMsgs >= indexCount_)
    return;
  ++base_.activeMsgs;
  ++base_.modCounter;
  // The mark copies modCounter, so it is renewed after the increment; otherwise it would look
  // stale at the next open.
  markCount();
  if (!writeBaseHeader()) {
    // Left as it was found: the next open tries again.
    clearStreamErrors();
    --base_.activeMsgs;
    --base_.modCounter;
    markCount();
    return;
  }
  setRepairNote("ActiveMsgs " + std::to_string(before) + " -> " + std::to_string(base_.activeMsgs) +
                ": the last message was indexed but not counted");
}

// Sets the mark in memory only; it reaches the disk with the next writeBaseHeader. It must follow
// a change to modCounter or indexCount_, since it records both. Called without arguments it also
// takes back a delete noted before. Callers write the header for the mark's sake only when this
// gives true.
bool JamArea::markCount(uint32_t deleting, uint32_t deletingHeader) {
  return putJamCountMark(JamCountMark{base_.modCounter, indexCount_, deleting, deletingHeader}, &base_);
}

bool JamArea::openArea(std::string_view path) {
  if (files_[kHdr]) closeArea();
  dropFiles();
  if (!storePath(path)) {
    setError(kErrNoHeaderFile);
    return false;
  }
  // One budget for the whole open: the time spent waiting for the header file is gone for the
  // index and text files.
  int waited = 0;
  return openFiles(&waited);
}

bool JamArea::openFiles(int* waited) {
  const std::string base = areaPath().str();
  static constexpr int32_t kMissing[] = {kErrNoHeaderFile, kErrNoIndexFile, kErrNoTextFile};
  static constexpr int32_t kUnopened[] = {kErrHeaderOpen, kErrIndexOpen, kErrTextOpen};
  std::array<std::string, kFileCount> names;
  // Each file is looked for once the one before it is held: the maker of a
  // base holds its header file until every file is there.
  for (std::size_t i = kHdr; i <= kTxt; ++i) {
    // createArea comes here with the header file already held. Opening it a second time would give
    // up the hold that keeps other creators out.
    if (files_[i]) continue;
    names[i] = existingBaseFile(base, kExtensions[i]);
    if (names[i].empty()) {
      setError(kMissing[i]);
      dropFiles();
      return false;
    }
    files_[i] = openBaseFileLocked(names[i], waited);
    if (!files_[i] || files_[i]->failed()) {
      setError(kUnopened[i], files_[i] ? files_[i]->errorInfo() : 0);
      dropFiles();
      return false;
    }
  }
  if (!loadBase()) {
    setError(kErrDamaged, filesError());
    dropFiles();
    return false;
  }
  // A base without its last-read file gets an empty one; one that is there
  // but does not open is never emptied.
  names[kLr] = existingBaseFile(base, kExtensions[kLr]);
  // The last-read file is opened without the deny-write lock, unlike the other three, and only
  // after loadBase has accepted the base, so a refused base does not gain a new file.
  files_[kLr] = names[kLr].empty() ? openFileStream(base + std::string(kExtensions[kLr]), kModeCreate)
                                   : openFileStream(names[kLr], kModeReadWrite);
  if (!files_[kLr] || files_[kLr]->failed()) {
    setError(kErrLastReadFile, files_[kLr] ? files_[kLr]->errorInfo() : 0);
    dropFiles();
    return false;
  }
  composing_ = false;
  hdrOffset_ = 0;
  setOpen(true);
  return true;
}

// Ends with the header file held under the lock, or with the error set and no header file. *made
// tells createArea whether the file is its own to delete again. Two races send the loop round:
// another run creates the file between the look and the create (EEXIST), or removes it between the
// look and the open (ENOENT).
bool JamArea::holdHeaderFile(int* waited, bool* made) {
  const std::string base = areaPath().str();
  *made = false;
  for (int tries = 0; tries < kHeaderTries; ++tries) {
    // Made here, under the lock from the moment it exists...
    std::string name = existingBaseFile(base, kExtensions[kHdr]);
    if (name.empty()) {
      files_[kHdr] = openFileStream(base + std::string(kExtensions[kHdr]), kModeCreateNew | kShareDenyWrite);
      if (files_[kHdr] && !files_[kHdr]->failed()) {
        *made = true;
        return true;
      }
      // The number is taken before the reset, which destroys the stream that holds it.
      const int err = files_[kHdr] ? files_[kHdr]->errorInfo() : 0;
      files_[kHdr].reset();
      if (err != EEXIST) {
        setError(kErrHeaderCreate, err);
        return false;
      }
      continue;  // another run made it first
    }
    // ...or made by another run, and held once that run lets go of it.
    files_[kHdr] = openBaseFileLocked(name, waited);
    if (files_[kHdr] && !files_[kHdr]->failed()) return true;
    const int err = files_[kHdr] ? files_[kHdr]->errorInfo() : 0;
    files_[kHdr].reset();
    if (err != ENOENT) {
      setError(kErrHeaderOpen, err);
      return false;
    }
    // Removed by its maker's failed creation while it was waited for.
  }
  // Reached when each try lost one of the two races.
  setError(kErrHeaderCreate, EEXIST);
  return false;
}

bool JamArea::createArea(std::string_view path) {
  if (files_[kHdr]) closeArea();
  dropFiles();
  if (!storePath(path)) {
    setError(kErrHeaderCreate);
    return false;
  }
  const std::string base = areaPath().str();
  int waited = 0;
  if (areaExists(path)) {
    // Made by another run since the caller looked: opened as it stands.
    if (!heldBaseFile(base, kExtensions[kHdr]).empty()) return openFiles(&waited);
    setError(kErrBaseExists);
    dropFiles();
    return false;
  }
  makeDirPath(dirPart(path));
  // The header file is made first and held from the moment it exists: its
  // holder makes the rest and writes the base header last. A run that
  // finds it made waits for it, then opens the base that run made; a
  // header file still empty once held is a creation that was cut short,
  // and the holder makes the base anew.
  bool madeHeader = false;
  if (!holdHeaderFile(&waited, &madeHeader)) {
    dropFiles();
    return false;
  }
  // A header file with content belongs to a finished base, so it is opened with the hold kept and
  // the same waiting budget.
  if (files_[kHdr]->getSize() != 0) return openFiles(&waited);
  std::array<bool, kFileCount> made{};
  made[kHdr] = madeHeader;
  // Only the files made here are removed again, while they are still held.
  auto undo = [&](int32_t code, int err) {
    setError(code, err);
    // Counts down from the last-read file to the header, so the header file, which keeps other
    // creators waiting, is the last to go. The made flags stand for files created under exactly
    // this spelling.
    for (std::size_t i = kFileCount; i-- > 0;)
      if (made[i]) deleteFile(base + std::string(kExtensions[i]));
    dropFiles();
    return false;
  };
  static constexpr int32_t kUnmade[] = {kErrHeaderCreate, kErrIndexCreate, kErrTextCreate, kErrLastReadFile};
  for (std::size_t i = kIdx; i < kFileCount; ++i) {
    const int32_t share = i == kLr ? 0 : kShareDenyWrite;
    const std::string name = existingBaseFile(base, kExtensions[i]);
    if (name.empty()) {
      // Creating only a file that is not there means that one which appeared since the look is not
      // emptied; the create fails and the files made so far are removed.
      files_[i] = openFileStream(base + std::string(kExtensions[i]), kModeCreateNew | share);
      made[i] = files_[i] && !files_[i]->failed();
    } else {
      // Left empty by the creation that was cut short.
      files_[i] = i == kLr ? openFileStream(name, kModeReadWrite) : openBaseFileLocked(name, &waited);
    }
    if (!files_[i] || files_[i]->failed()) return undo(kUnmade[i], files_[i] ? files_[i]->errorInfo() : 0);
    // Content in an index or text file beside an empty header belongs to something else than a
    // creation cut short, so it is kept and the creation is refused.
    if (i != kLr && files_[i]->getSize() != 0) return undo(kErrBaseExists, 0);
  }
  base_ = JamBaseHeader{};
  MsgDateTime now;
  nowDateTime(&now);
  base_.dateCreated = static_cast<uint32_t>(toUnixTime(now));
  indexCount_ = 0;
  // The first header already carries a mark for zero records, so a kill during the very first
  // append can be recognized.
  markCount();
  if (!writeBaseHeader()) return undo(kErrWriteFailed, filesError());
  composing_ = false;
  hdrOffset_ = 0;
  setOpen(true);
  return true;
}

// Writes the base header, closes the files and forgets them, whatever fails on the way. A base
// that is not completely open counts as closed and gives true.
bool JamArea::closeArea() {
  if (!std::all_of(files_.begin(), files_.end(), [](const auto& f) { return f != nullptr; })) return true;
  if (body().stream() != nullptr) closeMessage();
  // An error left over from an earlier read would turn the header write below into a no-op.
  clearStreamErrors();
  bool written = writeBaseHeader();
  written = !filesFailed() && written;
  int err = filesError();
  for (auto& f : files_) {
    // close() stands before written in the expression, so a file is closed even after another one
    // failed. The error number kept is the first one found.
    written = f->close() && written;
    if (err == 0) err = filesError();
  }
  if (!written) setError(kErrWriteFailed, err);
  dropFiles();
  return written;
}

// --- Numbers -------------------------------------------------------------------------

int32_t JamArea::highNumber() {
  if (!isOpen()) return 0;
  return i32(int64_t{base_.baseMsgNum} + indexCount_ - 1);
}

bool JamArea::messageExists(int32_t number) {
  // The negative test comes before the casts, as -1 turned unsigned would be a very large number.
  if (!isOpen() || number < 0 || static_cast<uint32_t>(number) < base_.baseMsgNum ||
      static_cast<uint32_t>(number) - base_.baseMsgNum >= indexCount_)
    return false;
  ByteStream& idx = *files_[kIdx];
  std::array<uint8_t, JamIndexRecord::kEncodedSize> image{};
  idx.clearError();
  idx.seek(i32(int64_t{static_cast<uint32_t>(number) - base_.baseMsgNum} * JamIndexRecord::kEncodedSize));
  idx.read(image.data(), image.size());
  if (idx.failed()) {
    idx.clearError();
    return false;
  }
  return decodeJamIndexRecord(image).hdrOffset != kJamDeletedOffset;
}

// Moves to the next message that is not deleted, or to 0 when there is none. From 0 the search
// starts at the base's first number. Number 0 means no message, so the search starts at 1 even if
// baseMsgNum is 0. The 64-bit counter keeps current + 1 from overflowing.
void JamArea::seekNext() {
  const int64_t high = highNumber();
  for (int64_t n = std::max<int64_t>({int64_t{currentNumber()} + 1, base_.baseMsgNum, 1});
       isOpen() && n <= high; ++n) {
    if (messageExists(i32(n))) {
      setCurrentNumber(i32(n));
      return;
    }
  }
  setCurrentNumber(0);
}

void JamArea::seekPrev() {
  const int64_t low = std::max<int64_t>(base_.baseMsgNum, 1);
  // A current number beyond the end starts at the last record, and a current number of 0 finds
  // nothing and stays 0.
  for (int64_t n = std::min<int64_t>(int64_t{currentNumber()} - 1, highNumber()); isOpen() && n >= low; --n) {
    if (messageExists(i32(n))) {
      setCurrentNumber(i32(n));
      return;
    }
  }
  setCurrentNumber(0);
}

// --- Writing -------------------------------------------------------------------------

bool JamArea::startMessage() {
  if (!isOpen()) {
    setError(kErrNotOpen);
    return false;
  }
  int64_t number = int64_t{base_.baseMsgNum} + indexCount_;
  if (number > INT32_MAX) {
    setError(kErrNoNumberLeft);
    return false;
  }
  clearStreamErrors();
  msg_ = JamMsgHeader{};
  msg_.messageNumber = static_cast<uint32_t>(number);
  subfields_.clear();
  sender_ = receiver_ = subject_ = Str255();
  hdrOffset_ = 0;
  composing_ = true;
  setCurrentNumber(i32(number));
  setBody(newTextBuffer());
  setDatesToNow();
  return true;
}

void JamArea::setAttribute(uint32_t value, bool on) {
  uint32_t bit = mapJamAttribute(value);
  // A value without a JAM counterpart is ignored here, and hasAttribute answers false for it.
  if (bit == 0) return;
  msg_.attribute = on ? (msg_.attribute | bit) : (msg_.attribute & ~bit);
}

bool JamArea::hasAttribute(uint32_t value) {
  uint32_t bit = mapJamAttribute(value);
  return bit != 0 && (msg_.attribute & bit) != 0;
}

void JamArea::setDateWritten(const MsgDateTime& d) { msg_.dateWritten = static_cast<uint32_t>(toUnixTime(d)); }

void JamArea::setDateArrived(const MsgDateTime& d) {
  msg_.dateProcessed = static_cast<uint32_t>(toUnixTime(d));
}

void JamArea::dateWritten(MsgDateTime* out) { fromUnixTime(static_cast<int32_t>(msg_.dateWritten), out); }

void JamArea::dateArrived(MsgDateTime* out) { fromUnixTime(static_cast<int32_t>(msg_.dateProcessed), out); }

// Splits the message into subfields, appended to sf, and plain text. sf may already hold bytes,
// and writeMessage uses this to keep room for the fixed header in front. Subfields that are
// derived from the message's fields come first, those from body lines after them in the order of
// the lines.
void JamArea::composeParts(std::vector<uint8_t>* sf, std::string* text) {
  platform::FidoAddr from, to, none;
  addresses(&from, &to);
  clearAddr(&none);
  appendJamSubfield(kJamSfSenderName, sender_.view(), sf);
  appendJamSubfield(kJamSfOAddress, addrText4D(from).view(), sf);
  appendJamSubfield(kJamSfReceiverName, receiver_.view(), sf);
  // A message without a destination, such as an echomail one, gets the sender's address here.
  appendJamSubfield(kJamSfDAddress, addrText4D(compareAddr(to, none) != 0 ? to : from).view(), sf);
  if (!subject_.empty()) appendJamSubfield(kJamSfSubject, subject_.view(), sf);
  // For an attached or requested file the subject carries the file name, so it is stored a second
  // time under the id for that purpose.
  if (hasAttribute(kAttrFileAttached)) appendJamSubfield(kJamSfEnclosedFile, subject_.view(), sf);
  if (hasAttribute(kAttrFileRequest)) appendJamSubfield(kJamSfEnclosedFreq, subject_.view(), sf);
  // The leading kludges, then every line after them: control lines such as
  // SEEN-BY, PATH and Via follow the text.
  std::vector<std::string> kludges;
  int32_t textStart = 0;
  body().splitLeadingKludges(kLineCapacity, &kludges, &textStart);
  for (const std::string& k : kludges) composeLine(k, sf, text);
  body().seek(textStart);
  std::string line;
  while (!body().atEnd()) {
    body().readTextLine(&line, kLineCapacity);
    composeLine(line, sf, text);
  }
}

// Sends one body line to its place: a rule's subfield, FTSKLUDGE, or the text. The rules go first
// because SEEN-BY has no 0x01 and would otherwise end up in the text. "\x01CHRS: X" matches no
// rule and becomes FTSKLUDGE "CHRS: X". A text line, even an empty one, gets a CR in place of its
// old ending.
void JamArea::composeLine(std::string_view s, std::vector<uint8_t>* sf, std::string* text) {
  const LineRule* rule = std::find_if(std::begin(kLineRules), std::end(kLineRules),
                                      [&](const LineRule& r) { return startsWith(s, r.prefix); });
  if (rule != std::end(kLineRules)) {
    if (rule->drop) return;
    std::string_view rest = s.substr(rule->prefix.size());
    // The CRC covers the id without its prefix, the same bytes that the subfield stores.
    if (rule->id == kJamSfMsgId) msg_.msgIdCrc = jamCrc(rest);
    if (rule->id == kJamSfReplyId) msg_.replyCrc = jamCrc(rest);
    appendJamSubfield(rule->id, rest, sf);
  } else if (!s.empty() && s[0] == kKludge) {
    appendJamSubfield(kJamSfFtsKludge, s.substr(1), sf);
  } else {
    text->append(s);
    text->push_back('\r');
  }
}

bool JamArea::writeMessage() {
  if (!isOpen() || !composing_ || body().stream() == nullptr) {
    setError(kErrNotOpen);
    return false;
  }
  clearStreamErrors();
  // Reset at each write, since composeLine sets a CRC only when the body has the matching line.
  msg_.msgIdCrc = msg_.replyCrc = kJamNoCrc;
  // The fixed header's bytes are left blank in front of the subfields and filled in once the
  // lengths are known, so that header and subfields go out in a single write.
  std::vector<uint8_t> record(JamMsgHeader::kEncodedSize);
  std::string text;
  composeParts(&record, &text);
  setAttribute(kTypeEcho, hasKindBits(kKindEchomail));
  setAttribute(kTypeNet, hasKindBits(kKindNetmail));
  setAttribute(kTypeLocal, hasKindBits(kKindLocal));

  // A mark that another writer's change left behind is brought up to date
  // first, so that a kill before this message's base header is found.
  JamCountMark mark;
  if (!getJamCountMark(base_, &mark) || mark.modCounter != base_.modCounter ||
      mark.indexRecords != indexCount_) {
    // When the mark cannot be set, nothing is written and the message is appended without that
    // protection.
    if (markCount() && !writeBaseHeader()) {
      setError(kErrWriteFailed, filesError());
      clearStreamErrors();
      return false;
    }
  }
  const JamBaseHeader before = base_;
  const int32_t hdrSize = files_[kHdr]->getSize();
  const int32_t txtSize = files_[kTxt]->getSize();
  // Offsets are signed 32-bit, so an append that would take either file past 2147483647 bytes is
  // refused with EFBIG before anything is written.
  if (hdrSize < 0 || txtSize < 0 || int64_t{hdrSize} + int64_t(record.size()) > INT32_MAX ||
      int64_t{txtSize} + int64_t(text.size()) > INT32_MAX) {
    setError(kErrWriteFailed, filesFailed() ? filesError() : EFBIG);
    return false;
  }
  msg_.subfieldLen = static_cast<uint32_t>(record.size() - JamMsgHeader::kEncodedSize);
  msg_.textOffset = static_cast<uint32_t>(txtSize);
  msg_.textLength = static_cast<uint32_t>(text.size());
  encodeJamMsgHeader(msg_,
                     std::span<uint8_t, JamMsgHeader::kEncodedSize>(record.data(), JamMsgHeader::kEncodedSize));

  // Text and header first, the index record after them: until the record
  // is there, nothing points at what was appended.
  files_[kTxt]->seek(txtSize);
  files_[kTxt]->write(text.data(), text.size());
  files_[kHdr]->seek(hdrSize);
  files_[kHdr]->write(record.data(), record.size());
  std::array<uint8_t, JamIndexRecord::kEncodedSize> entry{};
  encodeJamIndexRecord(JamIndexRecord{jamCrc(receiver_.view()), static_cast<uint32_t>(hdrSize)}, entry);
  files_[kIdx]->seek(i32(int64_t{indexCount_} * JamIndexRecord::kEncodedSize));
  files_[kIdx]->write(entry.data(), entry.size());
  ++base_.activeMsgs;
  ++base_.modCounter;
  // Raised just for the mark, which must name the new index length, and lowered again at once,
  // because rollBack cuts the index at the old count. It rises for good once all the writes have
  // succeeded.
  ++indexCount_;
  markCount();
  writeBaseHeader();
  --indexCount_;
  // Sticky errors make this one test cover the whole run of seeks and writes above.
  if (filesFailed()) {
    setError(kErrWriteFailed, filesError());
    rollBack(before, hdrSize, txtSize);
    return false;
  }
  decodeJamSubfields(std::span<const uint8_t>(record).subspan(JamMsgHeader::kEncodedSize), &subfields_);
  ++indexCount_;
  // From here rewriteHeader can change the stored message. composing_ goes false, so a second
  // writeMessage is refused instead of appending a copy.
  hdrOffset_ = static_cast<uint32_t>(hdrSize);
  composing_ = false;
  return true;
}

// Cuts the three files back to their lengths before the append and restores the base header.
// indexCount_ must still be the old count: with 10 records the index is cut after the tenth. The
// caller sets its error first, as the streams' errors are cleared here.
void JamArea::rollBack(const JamBaseHeader& before, int32_t hdrSize, int32_t txtSize) {
  clearStreamErrors();
  const std::pair<FileIx, int32_t> sizes[] = {
      {kTxt, txtSize}, {kHdr, hdrSize}, {kIdx, i32(int64_t{indexCount_} * JamIndexRecord::kEncodedSize)}};
  for (const auto& [ix, size] : sizes) {
    files_[ix]->seek(size);
    files_[ix]->truncate();
  }
  base_ = before;
  writeBaseHeader();
  clearStreamErrors();
}

// Overwrites the fixed header of the message last read or written, for instance after an attribute
// change. Subfields and text stay as they are, so names and subject do not change. An hdrOffset_
// of 0 means no stored message, as the base header lies at that offset.
bool JamArea::rewriteHeader() {
  if (!isOpen() || hdrOffset_ == 0) {
    setError(kErrNotOpen);
    return false;
  }
  clearStreamErrors();
  std::array<uint8_t, JamMsgHeader::kEncodedSize> image{};
  encodeJamMsgHeader(msg_, image);
  files_[kHdr]->seek(static_cast<int32_t>(hdrOffset_));
  files_[kHdr]->write(image.data(), image.size());
  if (files_[kHdr]->failed()) {
    setError(kErrWriteFailed, files_[kHdr]->errorInfo());
    return false;
  }
  return true;
}

bool JamArea::closeMessage() {
  composing_ = false;
  if (body().stream() == nullptr) {
    setError(kErrNotOpen);
    return false;
  }
  setBody(nullptr);
  return true;
}

// --- Reading -------------------------------------------------------------------------

bool JamArea::loadCurrent(JamIndexRecord* rec) {
  if (!isOpen()) {
    setError(kErrNotOpen);
    return false;
  }
  int32_t n = currentNumber();
  if (!messageExists(n)) {
    setError(kErrNotInBase);
    return false;
  }
  // A message being composed is given up here; writeMessage refuses after this until startMessage
  // is called again.
  composing_ = false;
  clearStreamErrors();
  std::array<uint8_t, JamIndexRecord::kEncodedSize> entry{};
  files_[kIdx]->seek(i32(int64_t{static_cast<uint32_t>(n) - base_.baseMsgNum} * JamIndexRecord::kEncodedSize));
  files_[kIdx]->read(entry.data(), entry.size());
  *rec = decodeJamIndexRecord(entry);
  ByteStream& hdr = *files_[kHdr];
  JamMsgHeader h;
  bool fits = readHeaderAt(rec->hdrOffset, &h);
  std::vector<uint8_t> sf;
  if (fits) {
    // readHeaderAt has checked this length against the file, so a damaged header cannot ask for a
    // huge buffer.
    sf.resize(h.subfieldLen);
    hdr.read(sf.data(), sf.size());
    fits = !hdr.failed() && decodeJamSubfields(sf, &subfields_);
  }
  if (!fits) {
    setError(kErrDamaged);
    clearStreamErrors();
    return false;
  }
  msg_ = h;
  hdrOffset_ = rec->hdrOffset;
  sender_ = receiver_ = subject_ = Str255();
  for (const JamSubfield& s : subfields_) {
    if (s.loId == kJamSfSenderName) sender_ = Str255(s.data);
    if (s.loId == kJamSfReceiverName) receiver_ = Str255(s.data);
    if (s.loId == kJamSfSubject) subject_ = Str255(s.data);
  }
  return true;
}

// Rebuilds the body from the subfields and, when wanted, the text. Ids without a line prefix, such
// as names and addresses, are left out. SEEN-BY, PATH and Via come back in front of the text,
// although they may have followed it when the message was written.
bool JamArea::buildBody(bool withText) {
  std::unique_ptr<TextBuffer> out = newTextBuffer();
  for (const JamSubfield& s : subfields_) {
    std::string_view prefix = kludgePrefix(s.loId);
    if (prefix.empty()) continue;
    out->write(prefix.data(), prefix.size());
    out->write(s.data.data(), s.data.size());
    out->write("\r", 1);
  }
  if (withText) {
    files_[kTxt]->seek(static_cast<int32_t>(msg_.textOffset));
    out->copyFrom(*files_[kTxt], static_cast<int32_t>(msg_.textLength));
  }
  out->seek(0);
  setBody(std::move(out));
  // copyFrom does not report errors, so the text file is asked afterwards. On failure the body is
  // set all the same, with zeros for what could not be read.
  if (files_[kTxt]->failed()) {
    setError(kErrDamaged);
    clearStreamErrors();
    return false;
  }
  return true;
}

bool JamArea::readMessage() {
  JamIndexRecord rec;
  return loadCurrent(&rec) && buildBody(true);
}

bool JamArea::readMessageHeader() {
  JamIndexRecord rec;
  return loadCurrent(&rec) && buildBody(false);
}

// Notes the delete in the base header, then has finishDelete carry it out. The text and the header
// stay in their files; the index slot is marked as deleted and keeps its number, so later messages
// are not renumbered.
bool JamArea::deleteMessage() {
  JamIndexRecord rec;
  if (!loadCurrent(&rec)) return false;
  const int32_t n = currentNumber();
  // The delete is noted in the mark first: a kill before it is done is
  // finished by the next open.
  clearStreamErrors();
  if (markCount(static_cast<uint32_t>(n), rec.hdrOffset) && !writeBaseHeader()) {
    setError(kErrWriteFailed, filesError());
    // Takes the note back in memory, so that a later header write does not announce a delete that
    // was not begun.
    markCount();
    clearStreamErrors();
    return false;
  }
  if (!finishDelete(static_cast<uint32_t>(n), rec.hdrOffset)) return false;
  msg_.attribute |= kJamAttrDeleted;
  hdrOffset_ = 0;
  // With message 5 deleted the current number becomes 4, and seekNext goes on to 6, as slot 5 no
  // longer names a message.
  setCurrentNumber(n - 1);
  return true;
}

// Serves deleteMessage and, after a kill, mendCount. Repeating it over a half-done delete is
// harmless: the index record and the attribute get the same values again, and the count drops only
// together with the header write that replaces the note.
bool JamArea::finishDelete(uint32_t number, uint32_t headerAt) {
  clearStreamErrors();
  // The index record first: readers go by the index, so that the message
  // is gone for all of them once it is written.
  std::array<uint8_t, JamIndexRecord::kEncodedSize> entry{};
  encodeJamIndexRecord(JamIndexRecord{kJamDeletedOffset, kJamDeletedOffset}, entry);
  files_[kIdx]->seek(i32(int64_t{number - base_.baseMsgNum} * JamIndexRecord::kEncodedSize));
  files_[kIdx]->write(entry.data(), entry.size());
  JamMsgHeader h;
  // A header that does not pass the checks is left unflagged; the delete still counts, because the
  // index decides.
  if (!files_[kIdx]->failed() && readHeaderAt(headerAt, &h)) {
    h.attribute |= kJamAttrDeleted;
    std::array<uint8_t, JamMsgHeader::kEncodedSize> image{};
    encodeJamMsgHeader(h, image);
    files_[kHdr]->seek(static_cast<int32_t>(headerAt));
    files_[kHdr]->write(image.data(), image.size());
  }
  if (filesFailed()) {
    setError(kErrWriteFailed, filesError());
    clearStreamErrors();
    return false;
  }
  const JamBaseHeader before = base_;
  // A count of 0 stays 0 instead of wrapping to the largest unsigned value.
  if (base_.activeMsgs > 0) --base_.activeMsgs;
  ++base_.modCounter;
  markCount();
  if (!writeBaseHeader()) {
    setError(kErrWriteFailed, filesError());
    clearStreamErrors();
    // Puts back the count, modCounter and mark together, as they have to agree with each other.
    base_ = before;
    return false;
  }
  return true;
}

// --- Last-read records -----------------------------------------------------------------

int32_t JamArea::lastRead(int32_t user) {
  if (!isOpen()) return 0;
  ByteStream& lr = *files_[kLr];
  lr.clearError();
  // A partial record at the end is left out by the division, and a size of -1 gives a count of 0.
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

// Overwrites the user's record in place or adds one at the end. The last-read and highest-read
// numbers are both set to number, so a lower value than before also lowers what lastRead returns.
bool JamArea::setLastRead(int32_t user, int32_t number) {
  if (!isOpen()) {
    setError(kErrNotOpen);
    return false;
  }
  ByteStream& lr = *files_[kLr];
  lr.clearError();
  int32_t size = lr.getSize();
  if (size < 0) {
    setError(kErrWriteFailed);
    return false;
  }
  int32_t count = size / static_cast<int32_t>(JamLastRead::kEncodedSize);
  std::array<uint8_t, JamLastRead::kEncodedSize> image{};
  lr.seek(0);
  int32_t at = -1;
  JamLastRead r;
  // On a hit r keeps the record found, so its fields other than the two numbers are written back
  // unchanged.
  for (int32_t i = 0; i < count && at < 0; ++i) {
    lr.read(image.data(), image.size());
    if (lr.failed()) {
      setError(kErrWriteFailed);
      return false;
    }
    r = decodeJamLastRead(image);
    if (r.userId == static_cast<uint32_t>(user)) at = i;
  }
  if (at < 0) {
    // A file with a partial record at its end is not added to.
    if (size % static_cast<int32_t>(JamLastRead::kEncodedSize) != 0) {
      setError(kErrWriteFailed);
      return false;
    }
    // The new record goes right behind the last whole one; with 3 records it is written at slot 3.
    at = count;
    r = JamLastRead{static_cast<uint32_t>(user), static_cast<uint32_t>(user), 0, 0};
  }
  r.lastReadMsg = r.highReadMsg = static_cast<uint32_t>(number);
  encodeJamLastRead(r, image);
  lr.seek(at * static_cast<int32_t>(JamLastRead::kEncodedSize));
  lr.write(image.data(), image.size());
  if (lr.failed()) {
    setError(kErrWriteFailed, lr.errorInfo());
    return false;
  }
  return true;
}

}  // namespace msgbase
