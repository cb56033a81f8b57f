/*
 * Maps the message area interface onto a Squish base: positions are index entries, messages are
 * frames, and a separate file holds each user's last-read number. The seek methods end in
 * makeCurrent, which sets the entry number and the current message number together; a current
 * number of 0 means no message. Reading copies a frame into msg_ and a new body. Writing splits
 * that body back into control information and text, then appends or rewrites depending on
 * newMessage_. startMessage or a read therefore has to come before writeMessage, and an area must
 * be open before either.
 */
#include "msgbase/squish_area.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "msgbase/msg_util.h"
#include "msgbase/stream_providers.h"
#include "platform/coding.h"

namespace msgbase {

namespace {

// Bytes per user in the last-read file: the entry of user 3 starts at byte 12, so the file must
// hold at least 16 bytes for it to be read.
constexpr int32_t kLastReadEntry = 4;

// Cuts the text to one byte less than the field's width, so a name never fills its fixed-width
// field completely.
std::string textOf(const Str255& s, std::size_t width) { return s.str().substr(0, width - 1); }

}  // namespace

// "echo" becomes "echo." and "echo." stays as it is, so both spellings name the same base.
std::string SquishArea::stemOf(std::string_view path) {
  std::string stem(path);
  if (stem.empty() || stem.back() != '.') stem += '.';
  return stem;
}

bool SquishArea::refuse(int32_t code) {
  setError(code);
  return false;
}

bool SquishArea::fail(int32_t code) {
  setError(code, base_.systemError(), base_.undoFailed());
  return false;
}

// --- The base ----------------------------------------------------------------------

bool SquishArea::namesFiles(std::string_view path) {
  // An empty path, or one that ends in a directory, would name hidden
  // files (".sqd") in that directory.
  return !path.empty() && !isPathSeparator(path.back());
}

bool SquishArea::areaExists(std::string_view path) {
  return namesFiles(path) && SquishBase::exists(stemOf(path));
}

// An area that is still open is closed first, even when the new path is then refused. The area
// path is set before the base opens and emptied again if that fails.
bool SquishArea::openArea(std::string_view path) {
  if (isOpen()) closeArea();
  if (!namesFiles(path)) return refuse(kSquishErrDataMissing);
  std::string stem = stemOf(path);
  setAreaPath(Str255(stem));
  if (int32_t err = base_.open(stem)) {
    setAreaPath(Str255());
    return fail(err);
  }
  setRepairNote(base_.repairNote());
  setCurrentNumber(0);
  setOpen(true);
  return true;
}

bool SquishArea::createArea(std::string_view path) {
  if (isOpen()) closeArea();
  setOpen(false);
  if (!namesFiles(path)) return refuse(kSquishErrDataCreate);
  std::string stem = stemOf(path);
  setAreaPath(Str255(stem));
  if (int32_t err = base_.create(stem)) {
    setAreaPath(Str255());
    return fail(err);
  }
  setRepairNote(base_.repairNote());
  setCurrentNumber(0);
  setOpen(true);
  return true;
}

// A second call does nothing and answers true, which lets the destructor call it unconditionally.
// The open flag is cleared before the base closes, so a close that fails is not tried again.
bool SquishArea::closeArea() {
  if (!isOpen()) return true;
  setOpen(false);
  return base_.close();
}

// --- Moving between messages ---------------------------------------------------------

void SquishArea::makeCurrent(int64_t n) {
  // n is signed and 64 bits wide so that one step before entry 0 (-1) or past the last entry
  // arrives here as a plain out-of-range value. In that case only the current number is cleared
  // and indexNo_ keeps its old value.
  SquishIndexEntry e;
  if (n < 0 || n >= base_.indexCount() || base_.readIndexEntry(static_cast<uint32_t>(n), &e) != 0) {
    setCurrentNumber(0);
    return;
  }
  indexNo_ = static_cast<uint32_t>(n);
  setCurrentNumber(static_cast<int32_t>(e.uid));
}

// Reads the whole index and leaves the current position alone.
bool SquishArea::messageExists(int32_t number) {
  std::vector<SquishIndexEntry> index;
  if (number <= 0 || base_.readIndex(&index) != 0) return false;
  for (const SquishIndexEntry& e : index)
    if (e.uid == static_cast<uint32_t>(number)) return true;
  return false;
}

// With unique ids 3, 7 and 9, number 5 selects entry 1 (id 7) and number 10 selects nothing. A
// negative number counts as 0; cast directly to unsigned it would exceed the ids instead.
void SquishArea::seekNumber(int32_t number) {
  std::vector<SquishIndexEntry> index;
  base_.readIndex(&index);
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (index[i].uid >= static_cast<uint32_t>(std::max(number, 0))) {
      makeCurrent(static_cast<int64_t>(i));
      return;
    }
  }
  indexNo_ = 0;
  setCurrentNumber(0);
}

// Running off the end clears the current number, so one more call starts again at the first entry.
// Callers have to check seekFound after each step.
void SquishArea::seekNext() { makeCurrent(currentNumber() == 0 ? 0 : int64_t{indexNo_} + 1); }

void SquishArea::seekPrev() {
  if (currentNumber() == 0) return;
  makeCurrent(int64_t{indexNo_} - 1);
}

// Entry 5 is saved as 60, and restorePosition divides by the same entry size to get 5 back. The
// product is computed in 64 bits and capped to fit the result.
int32_t SquishArea::savePosition() {
  return static_cast<int32_t>(
      std::min<uint64_t>(uint64_t{indexNo_} * SquishIndexEntry::kEncodedSize, INT32_MAX));
}

void SquishArea::restorePosition(int32_t position) {
  makeCurrent(position < 0 ? -1 : position / static_cast<int32_t>(SquishIndexEntry::kEncodedSize));
}

int32_t SquishArea::highNumber() {
  return static_cast<int32_t>(std::min<uint32_t>(base_.header().nextUid, INT32_MAX));
}

int32_t SquishArea::messageCount() {
  return static_cast<int32_t>(std::min<uint32_t>(base_.header().messageCount, INT32_MAX));
}

// --- Reading -------------------------------------------------------------------------

bool SquishArea::load(bool withText) {
  // The old body goes before anything is read, so a failed load leaves no body, while msg_ keeps
  // the previous message until the new one has been read.
  if (body().stream() != nullptr) closeMessage();
  SquishIndexEntry e;
  if (currentNumber() == 0 || base_.readIndexEntry(indexNo_, &e) != 0) return fail(kSquishErrRead);
  SquishMessage m;
  if (int32_t err = base_.read(e.framePos, withText, &m)) return fail(err);
  msg_ = std::move(m);
  framePos_ = e.framePos;
  newMessage_ = false;
  // Each kludge of the control information becomes one body line.
  std::unique_ptr<TextBuffer> text = newTextBuffer();
  std::string_view control = msg_.control;
  while (!control.empty()) {
    // The search starts at 1 to skip the marker that opens the current piece. It also means each
    // pass removes at least one character, so the loop ends.
    std::size_t end = control.find(kKludge, 1);
    std::string_view kludge = control.substr(0, end);
    // Pieces that are only a marker are dropped. Text ahead of the first marker is given one, so
    // that it too reads as a kludge line.
    if (!kludge.empty() && kludge != std::string_view(&kKludge, 1)) {
      if (kludge.front() != kKludge) text->write(&kKludge, 1);
      text->write(kludge.data(), kludge.size());
      text->write("\r", 1);
    }
    control.remove_prefix(end == std::string_view::npos ? control.size() : end);
  }
  text->write(msg_.text.data(), msg_.text.size());
  text->seek(0);
  setBody(std::move(text));
  return true;
}

bool SquishArea::readMessage() { return load(true); }

bool SquishArea::readMessageHeader() { return load(false); }

bool SquishArea::closeMessage() {
  if (body().stream() == nullptr) return false;
  setBody(nullptr);
  return true;
}

// A value without a Squish bit reads as not set here, and setAttribute ignores it.
bool SquishArea::hasAttribute(uint32_t value) {
  uint32_t bit = attributeBit(AttributeColumn::kSquish, value);
  return bit != 0 && (msg_.header.attributes & bit) != 0;
}

void SquishArea::dateWritten(MsgDateTime* out) { unpackStamp(msg_.header.dateWritten, out); }

void SquishArea::dateArrived(MsgDateTime* out) { unpackStamp(msg_.header.dateArrived, out); }

// --- Writing -------------------------------------------------------------------------

bool SquishArea::startMessage() {
  if (!isOpen()) {
    setError(kSquishErrNotOpen);
    return false;
  }
  msg_ = SquishMessage{};
  msg_.header.attributes = kSquishAttrUidValid;
  // This id is provisional: writeMessage replaces the current number with the one in the entry the
  // base answers.
  msg_.header.uid = base_.header().nextUid;
  setCurrentNumber(static_cast<int32_t>(std::min<uint32_t>(msg_.header.uid, INT32_MAX)));
  // One past the last entry, where nothing is stored yet. The frame position of 0 makes
  // rewriteHeader refuse until the message is written.
  indexNo_ = base_.indexCount();
  framePos_ = 0;
  newMessage_ = true;
  setBody(newTextBuffer());
  setDatesToNow();
  return true;
}

void SquishArea::setFromName(const Str255& name) {
  msg_.header.fromName = textOf(name, SquishMsgHeader::kFromWidth);
}

void SquishArea::setToName(const Str255& name) { msg_.header.toName = textOf(name, SquishMsgHeader::kToWidth); }

void SquishArea::setSubject(const Str255& subject) {
  msg_.header.subject = textOf(subject, SquishMsgHeader::kSubjectWidth);
}

void SquishArea::setAttribute(uint32_t value, bool on) {
  uint32_t bit = attributeBit(AttributeColumn::kSquish, value);
  if (bit == 0) return;
  msg_.header.attributes = on ? (msg_.header.attributes | bit) : (msg_.header.attributes & ~bit);
}

void SquishArea::setDateWritten(const MsgDateTime& d) { msg_.header.dateWritten = packStamp(d); }

void SquishArea::setDateArrived(const MsgDateTime& d) { msg_.header.dateArrived = packStamp(d); }

bool SquishArea::writeMessage() {
  if (!isOpen() || body().stream() == nullptr) return refuse(kSquishErrFrame);
  // The leading kludge lines, without their line ends, are the control
  // information, as far as it holds them whole; the text is the rest.
  MsgBody& text = body();
  std::vector<std::string> kludges;
  int32_t textStart = 0;
  text.splitLeadingKludges(kSquishMaxControl + 1, &kludges, &textStart);
  msg_.control.clear();
  std::size_t fit = 0;
  // Stops at the first kludge that does not fit, even if a later one would, so the order is kept.
  // With room for 10 bytes and kludges of 4, 5 and 3, the first two are taken and the third begins
  // the text.
  while (fit < kludges.size() && msg_.control.size() + kludges[fit].size() <= kSquishMaxControl)
    msg_.control += kludges[fit++];
  if (fit < kludges.size()) {
    // The text begins with the first kludge that does not fit.
    std::string line;
    // Reads past the lines already taken to find the byte offset at which the text now begins.
    text.seek(0);
    for (std::size_t i = 0; i < fit; ++i) text.readTextLine(&line, 2);
    textStart = text.pos();
  }
  msg_.text.assign(static_cast<std::size_t>(text.size() - textStart), '\0');
  text.seek(textStart);
  text.read(msg_.text.data(), msg_.text.size());
  text.seek(text.size());

  addresses(&msg_.header.origin, &msg_.header.destination);
  msg_.header.utcOffset = 0;
  MsgDateTime written;
  dateWritten(&written);
  // Derived from the packed written date, so the header's two forms of it agree.
  msg_.header.dateText = msgDateText(written);

  SquishIndexEntry entry;
  int32_t err = newMessage_ ? base_.append(msg_, &entry) : base_.rewrite(indexNo_, msg_, &entry);
  if (err != 0) return fail(err);
  if (newMessage_) indexNo_ = base_.indexCount() - 1;
  framePos_ = entry.framePos;
  // From here on another writeMessage rewrites this entry instead of appending a second copy.
  // After a failure the flag is untouched, so a repeated call appends again.
  newMessage_ = false;
  setCurrentNumber(static_cast<int32_t>(std::min<uint32_t>(entry.uid, INT32_MAX)));
  return true;
}

bool SquishArea::rewriteHeader() {
  if (framePos_ == 0) return refuse(kSquishErrFrame);
  if (int32_t err = base_.rewriteHeader(framePos_, msg_.header)) return fail(err);
  return true;
}

bool SquishArea::deleteMessage() {
  // A message started but not written has no index entry to remove.
  if (currentNumber() == 0 || newMessage_) return refuse(kSquishErrRead);
  if (int32_t err = base_.remove(indexNo_)) return fail(err);
  if (body().stream() != nullptr) closeMessage();
  framePos_ = 0;
  // With no current message, seekNext goes to the first entry, not to the one after the deleted
  // message.
  setCurrentNumber(0);
  return true;
}

// --- Last-read pointers ------------------------------------------------------------

int32_t SquishArea::lastRead(int32_t user) {
  // The upper bound keeps the offset arithmetic within 32 bits: the largest user, 536870910, gives
  // 4 * (user + 1) = 2147483644.
  if (user < 0 || user > INT32_MAX / kLastReadEntry - 1 || !isOpen()) return 0;
  std::unique_ptr<ByteStream> file = openFileStream(SquishBase::fileName(base_.stem(), "sql"), kModeRead);
  if (!file || file->failed() || file->getSize() < kLastReadEntry * (user + 1)) return 0;
  uint8_t entry[kLastReadEntry] = {};
  file->seek(kLastReadEntry * user);
  file->read(entry, sizeof entry);
  return file->failed() ? 0 : static_cast<int32_t>(platform::getU32(entry, 0));
}

bool SquishArea::setLastRead(int32_t user, int32_t number) {
  if (user < 0 || user > INT32_MAX / kLastReadEntry - 1 || !isOpen()) return refuse(kSquishErrFrame);
  std::string existing = SquishBase::fileName(base_.stem(), "sql");
  // Only a file that is not there is created: one that does not open is
  // never emptied.
  std::unique_ptr<ByteStream> file = openFileStream(existing, kModeReadWrite);
  if ((!file || file->failed()) && !fileExists(existing)) file = openFileStream(existing, kModeCreate);
  if (!file || file->failed()) {
    setError(kSquishErrFrame, file ? file->errorInfo() : 0);
    return false;
  }
  uint8_t entry[kLastReadEntry] = {};
  platform::putU32(entry, 0, static_cast<uint32_t>(number));
  file->seek(kLastReadEntry * user);
  file->write(entry, sizeof entry);
  bool written = !file->failed();
  // close stands first in the condition so that it runs even after a failed write, and its own
  // failure counts as well.
  written = file->close() && written;
  if (!written) setError(kSquishErrFrame, file->errorInfo());
  return written;
}

}  // namespace msgbase
