#include "msgbase/msg_dir_area.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "msgbase/msg_addr.h"
#include "msgbase/msg_util.h"
#include "msgbase/stream_providers.h"
#include "platform/coding.h"
#include "platform/process.h"

namespace msgbase {

namespace {

constexpr std::string_view kMsgMask = "*.msg";
constexpr std::string_view kLastReadName = "lastread";
// The literal is split because a hex escape takes in the hex digits that follow: in "\x01FLAGS"
// the F would become part of the character.
constexpr std::string_view kFlagsName =
    "\x01"
    "FLAGS";
constexpr std::size_t kMaxKludgeLine = 65536;
constexpr int16_t kDefaultZone = 2;
constexpr uint32_t kOrdinaryFiles = platform::kAttrArchive | platform::kAttrReadOnly;
// Temporary message files: hidden, and not *.msg, so no tosser takes them.
constexpr std::string_view kTempPrefix = ".fennick-";
constexpr std::string_view kTempMask = "*.tmp";
constexpr uint32_t kTempFiles = kOrdinaryFiles | platform::kAttrHidden;
// Tries at a free temporary name, and numbers tried past the current one
// when names are taken: bounds against a directory full of planted names.
constexpr int kTempTries = 100;
constexpr int kNumberTries = 1000;

// Net and node as the header stores them, and back.
int16_t signedField(uint16_t v) { return static_cast<int16_t>(v); }
// The casts keep the 16 bits as they are: -1 is stored as 65535 and signedField gives -1 back.
uint16_t headerField(int16_t v) { return static_cast<uint16_t>(v); }

// Reads "D", "D:M" and "D:M:S" style groups of numbers; false for anything
// that is not digits and separators.
bool numberGroup(std::string_view s, char sep, int* out, int count) {
  // Parts the text leaves out stay 0, so "13:07" read with a count of 3 gives 13, 7 and 0.
  for (int i = 0; i < count; ++i) out[i] = 0;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    Str255 w = wordAt(i + 1, s, std::string_view(&sep, 1));
    if (w.empty()) break;
    int32_t v = 0;
    if (!parseInt32(w, &v) || v < 0 || v > 9999) return false;
    out[i] = v;
    ++n;
  }
  return n >= 2;
}

// The year of a date text: two digits through fourDigitYear; three digits
// are what twoDigitYear makes of the years from 2100 on; four are the year.
int fullYear(int value) {
  if (value < 100) return fourDigitYear(value);
  return value < 1000 ? value + 2000 : value;
}

}  // namespace

// --- The base ----------------------------------------------------------------------

MsgDirArea::~MsgDirArea() {
  if (msgFile_) closeMessage();
  closeArea();
}

bool MsgDirArea::storePath(std::string_view path) {
  // An empty path would name the root directory; it names no base. A path
  // that does not fit the stored path would be cut to another directory.
  std::string p(path);
  if (!p.empty() && !isPathSeparator(p.back())) p += '/';
  // The length counts the separator just added: 254 characters without one still fit, 255 do not.
  if (p.empty() || p.size() > platform::Str255::kMaxLen) {
    setError(kErrDirMissing);
    return false;
  }
  setAreaPath(Str255(p));
  return true;
}

bool MsgDirArea::openScanned() {
  // Numbering needs a directory that exists and can be listed; without one
  // a new message could overwrite one that is there.
  if (!dirExists(areaPath())) {
    setError(kErrDirMissing);
    return false;
  }
  if (!rescanNumbers()) {
    setError(kErrDirUnreadable);
    return false;
  }
  removeLeftovers();
  // The area is marked open last, so a failed scan leaves it closed and startMessage refuses to
  // work in it.
  setOpen(true);
  return true;
}

void MsgDirArea::removeLeftovers() {
  std::unique_ptr<platform::DirSearch> search = newDirSearch();
  // The names are gathered first, so that no file is deleted while the search is still running
  // over the directory.
  std::vector<std::string> names;
  for (bool more = search->findFirst(areaPath().str() + std::string(kTempMask), kTempFiles); more;
       more = search->findNext())
    if (search->name().view().starts_with(kTempPrefix))
      names.push_back(areaPath().str() + search->name().str());
  search->findClose();
  for (const std::string& name : names) {
    // A run that is still writing holds its file: the lock is refused.
    std::unique_ptr<ByteStream> file = openFileStream(name, kModeReadWrite | kShareDenyWrite);
    if (file && !file->failed()) deleteFile(name);
  }
}

bool MsgDirArea::openArea(std::string_view path) {
  setOpen(false);
  return storePath(path) && openScanned();
}

bool MsgDirArea::createArea(std::string_view path) {
  setOpen(false);
  if (!storePath(path)) return false;
  // The outcome is not looked at here: if the directory could not be made, openScanned finds it
  // missing and records kErrDirMissing.
  makeDirPath(areaPath());
  return openScanned();
}

bool MsgDirArea::closeArea() {
  setAreaPath(Str255());
  setOpen(false);
  return true;
}

bool MsgDirArea::rescanNumbers() {
  usedNumbers_.fill(0);
  usedCount_ = 0;
  highestNo_ = 0;
  std::unique_ptr<platform::DirSearch> search = newDirSearch();
  bool more = search->findFirst(areaPath().str() + std::string(kMsgMask), kOrdinaryFiles);
  // An empty base and a failed listing both find nothing. The error tells them apart: 0 means
  // there was no match, which is no failure.
  if (search->error() != 0) return false;
  for (; more; more = search->findNext()) {
    std::string_view name = search->name().view();
    int32_t n = 0;
    // The number is the text before the first dot. "12A.MSG" and ".9.msg" do not parse, and 0.MSG
    // is below the first valid number, so such files are passed over.
    if (!parseInt32(name.substr(0, name.find('.')), &n) || n <= 0) continue;
    markNumber(n, true);
    // markNumber ignores numbers above the bit map, so the highest is raised here too: 70000.msg
    // makes it 70000 without being counted.
    highestNo_ = std::max(highestNo_, n);
  }
  search->findClose();
  return true;
}

void MsgDirArea::markNumber(int32_t number, bool on) {
  if (number < 0 || number >= kMarkedNumbers) return;
  // Clearing a bit does not lower the highest number, so a deleted last message leaves its number
  // unused until the next scan.
  highestNo_ = std::max(highestNo_, number);
  // Eight numbers share a byte: number 10 is bit 2 of byte 1.
  auto byte = static_cast<std::size_t>(number / 8);
  auto bit = static_cast<uint8_t>(1u << (number % 8));
  if (((usedNumbers_[byte] & bit) != 0) == on) return;
  if (on) {
    usedNumbers_[byte] = static_cast<uint8_t>(usedNumbers_[byte] | bit);
    ++usedCount_;
  } else {
    usedNumbers_[byte] = static_cast<uint8_t>(usedNumbers_[byte] & ~bit);
    --usedCount_;
  }
}

bool MsgDirArea::messageExists(int32_t number) {
  // A number above the map counts as absent even when its file is there, so openForReading and
  // deleteMessage refuse it.
  if (number < 0 || number >= kMarkedNumbers) return false;
  return (usedNumbers_[static_cast<std::size_t>(number / 8)] & (1u << (number % 8))) != 0;
}

void MsgDirArea::seekNext() {
  int32_t last = std::min(highestNo_, kMarkedNumbers - 1);
  // Worked out in 64 bits, because adding 1 to INT32_MAX would overflow. A negative position
  // starts the walk at 1.
  int64_t from = std::max<int64_t>(int64_t{currentNumber()} + 1, 1);
  for (auto n = static_cast<int32_t>(std::min<int64_t>(from, kMarkedNumbers)); n <= last; ++n) {
    if (messageExists(n)) {
      setCurrentNumber(n);
      return;
    }
  }
  setCurrentNumber(0);
}

void MsgDirArea::seekPrev() {
  // From 70000 the walk starts at 61439, the top of the map; from 1 or below it starts at 0 and
  // the loop does not run.
  int64_t from = std::min<int64_t>(int64_t{currentNumber()} - 1, kMarkedNumbers - 1);
  for (auto n = static_cast<int32_t>(std::max<int64_t>(from, 0)); n >= 1; --n) {
    if (messageExists(n)) {
      setCurrentNumber(n);
      return;
    }
  }
  setCurrentNumber(0);
}

std::string MsgDirArea::existingFile(std::string_view name) {
  std::string wanted = areaPath().str() + std::string(name);
  std::unique_ptr<platform::DirSearch> search = newDirSearch();
  std::string found =
      search->findFirst(wanted, kOrdinaryFiles) ? areaPath().str() + search->name().str() : wanted;
  search->findClose();
  return found;
}

// --- Writing -----------------------------------------------------------------------

bool MsgDirArea::startMessage() {
  // A closed area has no directory: its file would land in the working one.
  if (!isOpen()) {
    setError(kErrNotOpen);
    return false;
  }
  if (highestNo_ == INT32_MAX) {
    setError(kErrNoNumberLeft);
    return false;
  }
  int32_t n = std::max(highestNo_, 1) + 1;
  setCurrentNumber(n);
  highestNo_ = n;
  if (msgFile_) closeMessage();
  std::string name;
  int err = 0;
  std::unique_ptr<ByteStream> file = createTempFile(&name, &err);
  std::unique_ptr<TextBuffer> text = file ? newTextBuffer() : nullptr;
  if (!text || text->failed()) {
    if (file) deleteFile(name);
    setError(kErrCreateFailed, err);
    return false;
  }
  msgFile_ = std::move(file);
  tempName_ = name;
  setBody(std::move(text));
  header_ = StoredMsgHeader{};
  setDatesToNow();
  return true;
}

std::unique_ptr<ByteStream> MsgDirArea::createTempFile(std::string* name, int* err) {
  // The process id keeps running programs apart and the serial keeps the messages of one area
  // apart, as in ".fennick-4711-1.tmp". Two areas in one process can meet at a name; the second
  // then gets EEXIST and goes on to its next serial.
  const std::string stem =
      areaPath().str() + std::string(kTempPrefix) + intToText(platform::processId()).str() + "-";
  *err = EEXIST;
  for (int i = 0; i < kTempTries; ++i) {
    *name = stem + intToText(++tempSerial_).str() + ".tmp";
    std::unique_ptr<ByteStream> file = openFileStream(*name, kModeCreateNew | kShareDenyWrite);
    if (file && !file->failed()) return file;
    *err = file ? file->errorInfo() : 0;
    // Another name helps when this one is taken; an error such as a missing permission would meet
    // the next name too.
    if (*err != EEXIST) break;
  }
  return nullptr;
}

bool MsgDirArea::numberTaken(int32_t number) {
  std::unique_ptr<platform::DirSearch> search = newDirSearch();
  // The search finds 2.MSG as well, which a rename to 2.msg would not run into on a file system
  // that tells case apart.
  bool found = search->findFirst(areaPath().str() + intToText(number).str() + ".msg", platform::kAttrAny);
  search->findClose();
  return found;
}

bool MsgDirArea::numberNewMessage() {
  platform::FileSystem& fs = libraryFileSystem();
  for (int tries = 0;; ++tries) {
    const int32_t n = currentNumber();
    // A file can still appear between the search and the rename, so the rename must itself refuse
    // an existing name. Both answers are handled as EEXIST.
    int err =
        numberTaken(n) ? EEXIST : fs.renameNoReplace(tempName_, areaPath().str() + intToText(n).str() + ".msg");
    if (err == 0) break;
    // tempName_ is still set after this return, so the message can be written again, or is deleted
    // by closeMessage.
    if (err != EEXIST) {
      setError(kErrWriteFailed, err);
      return false;
    }
    // Taken since the scan (by a tosser, or a planted link): the next one.
    if (n == INT32_MAX || tries == kNumberTries) {
      setError(kErrNoNumberLeft);
      return false;
    }
    // The current number moves along, so the caller finds the message under it: with 2 and 3 taken
    // it ends at 4.
    setCurrentNumber(n + 1);
    highestNo_ = std::max(highestNo_, n + 1);
  }
  // From here the file is a stored message: closeMessage keeps it and writeMessage rewrites it in
  // place.
  tempName_.clear();
  markNumber(currentNumber(), true);
  // The number is marked before this sync, so a message whose directory sync fails is still known
  // and can be deleted.
  if (int err = fs.syncDir(areaPath().view()); err != 0) {
    setError(kErrWriteFailed, err);
    return false;
  }
  return true;
}

void MsgDirArea::setFromName(const Str255& name) {
  header_.fromUserName = fieldText(name.str(), StoredMsgHeader::kFromWidth);
}

void MsgDirArea::setToName(const Str255& name) {
  header_.toUserName = fieldText(name.str(), StoredMsgHeader::kToWidth);
}

void MsgDirArea::setSubject(const Str255& subject) {
  header_.subjectText = fieldText(subject.str(), StoredMsgHeader::kSubjectWidth);
}

void MsgDirArea::setFromAddress(const platform::FidoAddr& addr, bool freshId) {
  MsgArea::setFromAddress(addr, freshId);
  // The header gets net and node; zone and point travel in the kludges, so 2:5020/1.5 stores 5020
  // and 1 here.
  header_.origNet = headerField(addr.net);
  header_.origNode = headerField(addr.node);
}

void MsgDirArea::setToAddress(const platform::FidoAddr& addr) {
  MsgArea::setToAddress(addr);
  header_.destNet = headerField(addr.net);
  header_.destNode = headerField(addr.node);
}

void MsgDirArea::setAttribute(uint32_t value, bool on) {
  auto bit = static_cast<uint16_t>(attributeBit(AttributeColumn::kMsg, value));
  if (bit == 0) return;
  header_.attrWord = static_cast<uint16_t>(on ? (header_.attrWord | bit) : (header_.attrWord & ~bit));
}

void MsgDirArea::setDateWritten(const MsgDateTime& d) {
  // The text keeps the exact second, while the stamp counts in steps of two: second 9 reads back
  // from the stamp as 8.
  header_.dateText = msgDateText(d);
  header_.writtenStamp = packStamp(d);
}

void MsgDirArea::setDateArrived(const MsgDateTime& d) { header_.arrivedStamp = packStamp(d); }

bool MsgDirArea::putHeader() {
  if (!msgFile_) {
    setError(kErrNoMessageFile);
    return false;
  }
  msgFile_->clearError();
  msgFile_->seek(0);
  std::array<uint8_t, StoredMsgHeader::kEncodedSize> head{};
  encodeStoredMsgHeader(header_, head);
  // A failed write is not reported here. The stream keeps its error until fileWritten asks for it,
  // after the caller's last write.
  msgFile_->write(head.data(), head.size());
  return true;
}

bool MsgDirArea::fileWritten() {
  if (!msgFile_->failed()) return true;
  setError(kErrWriteFailed, msgFile_->errorInfo());
  return false;
}

bool MsgDirArea::writeMessage() {
  if (!putHeader()) return false;
  if (ByteStream* text = body().stream()) {
    text->seek(0);
    msgFile_->copyFrom(*text, text->getSize());
  }
  // An empty literal still holds its NUL, and that one byte is what is written.
  msgFile_->write("", 1);
  msgFile_->truncate();
  // Without a temporary name the message has its number already, so neither a sync nor a rename
  // follows.
  if (tempName_.empty()) return fileWritten();
  // The sync comes before the rename, or a crash could leave a numbered file whose text had not
  // reached the disk.
  msgFile_->sync();
  return fileWritten() && numberNewMessage();
}

// The body in the file stays untouched. After readMessageHeader this is the way to store a changed
// header: the body then holds the kludges alone, and writeMessage would cut off the text.
bool MsgDirArea::rewriteHeader() { return putHeader() && fileWritten(); }

bool MsgDirArea::closeMessage() {
  if (!msgFile_) {
    setError(kErrNoMessageFile);
    return false;
  }
  bool closed = msgFile_->close();
  const int err = msgFile_->errorInfo();
  msgFile_.reset();
  setBody(nullptr);
  if (!tempName_.empty()) {
    // Never numbered: no part of it stays in the base.
    deleteFile(tempName_);
    tempName_.clear();
  }
  if (!closed) setError(kErrCloseFailed, err);
  return closed;
}

// --- Reading -----------------------------------------------------------------------

bool MsgDirArea::openForReading() {
  if (!messageExists(currentNumber())) {
    setError(kErrNotInBase);
    return false;
  }
  if (msgFile_) closeMessage();
  // Opened for writing too, so that rewriteHeader and writeMessage can work on a message that was
  // read.
  std::unique_ptr<ByteStream> file =
      openFileStream(existingFile(intToText(currentNumber()).str() + ".msg"), kModeReadWrite);
  if (!file || file->failed()) {
    setError(kErrMessageOpen);
    return false;
  }
  if (file->getSize() < static_cast<int32_t>(StoredMsgHeader::kEncodedSize)) {
    setError(kErrShortMessage);
    return false;
  }
  std::array<uint8_t, StoredMsgHeader::kEncodedSize> head{};
  file->seek(0);
  file->read(head.data(), head.size());
  if (file->failed()) {
    setError(kErrMessageOpen);
    return false;
  }
  header_ = decodeStoredMsgHeader(head);
  msgFile_ = std::move(file);
  return true;
}

bool MsgDirArea::readMessage() {
  if (!openForReading()) return false;
  int32_t count = msgFile_->getSize() - static_cast<int32_t>(StoredMsgHeader::kEncodedSize);
  // With a count of 0 the last byte belongs to the header; taking it for the terminator would make
  // the count -1.
  if (count > 0) {
    // The terminating NUL is not text; a file without one loses nothing.
    char last = 0;
    msgFile_->seek(msgFile_->getSize() - 1);
    msgFile_->read(&last, 1);
    if (last == '\0') --count;
  }
  std::unique_ptr<TextBuffer> text = newTextBuffer();
  msgFile_->seek(static_cast<int32_t>(StoredMsgHeader::kEncodedSize));
  text->copyFrom(*msgFile_, count);
  text->seek(0);
  setBody(std::move(text));
  if (msgFile_->failed()) {
    setError(kErrMessageOpen);
    return false;
  }
  return true;
}

bool MsgDirArea::readMessageHeader() {
  if (!openForReading()) return false;
  msgFile_->seek(static_cast<int32_t>(StoredMsgHeader::kEncodedSize));
  // The stream is lent to the reader for its line reading, and msgFile_ is empty until takeStream
  // gives it back.
  MsgBody reader(std::move(msgFile_));
  std::unique_ptr<TextBuffer> kludges = newTextBuffer();
  std::string line;
  while (!reader.atEnd()) {
    reader.readTextLine(&line, kMaxKludgeLine);
    if (line.empty() || line[0] != kKludge) break;
    kludges->write(line.data(), line.size());
    // The line comes without its CR, which is put back to keep the stored form.
    kludges->write("\r", 1);
  }
  msgFile_ = reader.takeStream();
  kludges->seek(0);
  setBody(std::move(kludges));
  return true;
}

void MsgDirArea::dirHeaderAddress(bool origin, platform::FidoAddr* out) const {
  clearAddr(out);
  out->net = signedField(origin ? header_.origNet : header_.destNet);
  out->node = signedField(origin ? header_.origNode : header_.destNode);
}

void MsgDirArea::fromAddress(platform::FidoAddr* out) {
  dirHeaderAddress(true, out);
  body().scanAddressKludges(out, nullptr);
  if (out->zone == 0) out->zone = kDefaultZone;
}

void MsgDirArea::toAddress(platform::FidoAddr* out) {
  dirHeaderAddress(false, out);
  body().scanAddressKludges(nullptr, out);
  if (out->zone == 0) out->zone = kDefaultZone;
}

void MsgDirArea::addresses(platform::FidoAddr* from, platform::FidoAddr* to) {
  dirHeaderAddress(true, from);
  dirHeaderAddress(false, to);
  body().scanAddressKludges(from, to);
  if (from->zone == 0) from->zone = kDefaultZone;
  if (to->zone == 0) to->zone = kDefaultZone;
}

bool MsgDirArea::hasAttribute(uint32_t value) {
  if (uint32_t bit = attributeBit(AttributeColumn::kMsg, value)) return (header_.attrWord & bit) != 0;
  std::string_view word = attributeWord(value);
  if (word.empty()) return false;
  Str255 flags;
  if (!body().findKludge(Str255(kFlagsName), &flags)) return false;
  // Word 1 is the name of the kludge itself, so the flags begin at 2.
  for (int i = 2;; ++i) {
    Str255 w = wordAt(i, flags, " ");
    if (w.empty()) return false;
    // The sizes must match first: std::equal takes its length from the first range and would read
    // past a shorter second one.
    if (w.size() == word.size() && std::equal(word.begin(), word.end(), w.view().begin(), [](char a, char b) {
          return lowerAscii(static_cast<uint8_t>(a)) == lowerAscii(static_cast<uint8_t>(b));
        }))
      return true;
  }
}

void MsgDirArea::dateWritten(MsgDateTime* out) {
  // "05 Jan 02  13:07:09", one space before the time, a leading weekday
  // ("Sat 05 Jan 02 13:07"), or "05-01-02 13:07:09".
  std::vector<Str255> words;
  for (int i = 1; i <= 5; ++i) {
    Str255 w = wordAt(i, header_.dateText, " ");
    if (w.empty()) break;
    words.push_back(w);
  }
  // A first word such as "Sat" is dropped so that the day comes first; a month name or a number of
  // three digits stays.
  if (words.size() >= 4 && words[0].size() == 3 && monthNumber(words[0]) == 0 && words[0][0] > '9')
    words.erase(words.begin());
  int date[3] = {};
  int time[3] = {};
  bool ok = false;
  if (words.size() >= 2 && words[0].view().find('-') != std::string_view::npos) {
    ok = numberGroup(words[0], '-', date, 3) && numberGroup(words[1], ':', time, 3);
  } else if (words.size() >= 4) {
    int32_t day = 0;
    int32_t year = 0;
    date[1] = monthNumber(words[1]);
    ok = parseInt32(words[0], &day) && parseInt32(words[2], &year) && date[1] != 0 && day >= 0 && day <= 31 &&
         year >= 0 && year <= 9999 && numberGroup(words[3], ':', time, 3);
    date[0] = day;
    date[2] = year;
  }
  if (!ok) {
    unpackStamp(header_.writtenStamp, out);
    return;
  }
  out->day = static_cast<int16_t>(date[0]);
  out->month = static_cast<int16_t>(date[1]);
  out->year = static_cast<int16_t>(fullYear(date[2]));
  out->hour = static_cast<int16_t>(time[0]);
  out->minute = static_cast<int16_t>(time[1]);
  out->second = static_cast<int16_t>(time[2]);
}

void MsgDirArea::dateArrived(MsgDateTime* out) { unpackStamp(header_.arrivedStamp, out); }

bool MsgDirArea::deleteMessage() {
  int32_t n = currentNumber();
  if (!messageExists(n)) {
    setError(kErrNotInBase);
    return false;
  }
  if (msgFile_) closeMessage();
  if (!deleteFile(existingFile(intToText(n).str() + ".msg"))) {
    setError(kErrDeleteFailed);
    return false;
  }
  // Cleared after the file is gone, so a failed deletion leaves the message in the base.
  markNumber(n, false);
  return true;
}

int32_t MsgDirArea::lastRead(int32_t user) {
  // The bound keeps 2 * user + 2 within int32_t: the largest user, 1073741822, gives 2147483646.
  if (user < 0 || user > INT32_MAX / 2 - 1) return 0;
  std::unique_ptr<ByteStream> file = openFileStream(existingFile(kLastReadName), kModeRead);
  if (!file || file->failed() || file->getSize() < 2 * user + 2) return 0;
  uint8_t entry[2] = {};
  file->seek(2 * user);
  file->read(entry, 2);
  return file->failed() ? 0 : platform::getU16(entry, 0);
}

bool MsgDirArea::setLastRead(int32_t user, int32_t number) {
  if (user < 0 || user > INT32_MAX / 2 - 1) {
    setError(kErrLastReadFailed);
    return false;
  }
  std::string name = existingFile(kLastReadName);
  // The file that exists is tried first, so that the entries of other users stay; creating is for
  // when that fails.
  std::unique_ptr<ByteStream> file = openFileStream(name, kModeWrite);
  if (!file || file->failed()) file = openFileStream(name, kModeCreate);
  bool written = false;
  if (file && !file->failed()) {
    uint8_t entry[2] = {};
    platform::putU16(entry, 0, static_cast<uint16_t>(number));
    file->seek(2 * user);
    file->write(entry, 2);
    written = !file->failed();
    // close stands first so that it runs even after a failed write.
    written = file->close() && written;
  }
  if (!written) setError(kErrLastReadFailed);
  return written;
}

}  // namespace msgbase
