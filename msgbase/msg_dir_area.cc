#include "msgbase/msg_dir_area.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/coding.h"

namespace msgbase {

namespace {

constexpr std::string_view kMsgMask = "*.msg";
constexpr std::string_view kLastReadName = "lastread";
constexpr std::string_view kFlagsName = "\x01" "FLAGS";
constexpr std::size_t kMaxKludgeLine = 65536;
constexpr int16_t kDefaultZone = 2;
constexpr uint32_t kOrdinaryFiles = platform::kAttrArchive | platform::kAttrReadOnly;

std::string twoDigits(int n) {
  return n >= 0 && n <= 9 ? "0" + std::to_string(n) : std::to_string(n);
}

int16_t i16(uint16_t v) { return static_cast<int16_t>(v); }
uint16_t u16(int v) { return static_cast<uint16_t>(v); }

// The characters of a field, cut to keep its NUL.
std::string_view field(const std::string& s, std::size_t width) {
  return std::string_view(s).substr(0, std::min(s.size(), width - 1));
}

// Reads "D", "D:M" and "D:M:S" style groups of numbers; false for anything
// that is not digits and separators.
bool numberGroup(std::string_view s, char sep, int* out, int count) {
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

// --- The header record -----------------------------------------------------------

void encodeStoredMsgHeader(const StoredMsgHeader& h, std::span<uint8_t, StoredMsgHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  w.fixedText(field(h.fromUserName, StoredMsgHeader::kFromWidth), StoredMsgHeader::kFromWidth);
  w.fixedText(field(h.toUserName, StoredMsgHeader::kToWidth), StoredMsgHeader::kToWidth);
  w.fixedText(field(h.subjectText, StoredMsgHeader::kSubjectWidth), StoredMsgHeader::kSubjectWidth);
  w.fixedText(field(h.dateText, StoredMsgHeader::kDateWidth), StoredMsgHeader::kDateWidth);
  w.u16(h.timesRead);
  w.u16(h.destNode);
  w.u16(h.origNode);
  w.u16(h.cost);
  w.u16(h.origNet);
  w.u16(h.destNet);
  w.u16(h.writtenStamp.date);
  w.u16(h.writtenStamp.time);
  w.u16(h.arrivedStamp.date);
  w.u16(h.arrivedStamp.time);
  w.u16(h.replyTo);
  w.u16(h.attrWord);
  w.u16(h.nextReply);
}

StoredMsgHeader decodeStoredMsgHeader(std::span<const uint8_t, StoredMsgHeader::kEncodedSize> in) {
  platform::ByteReader r(in);
  StoredMsgHeader h;
  h.fromUserName = r.zText(StoredMsgHeader::kFromWidth);
  h.toUserName = r.zText(StoredMsgHeader::kToWidth);
  h.subjectText = r.zText(StoredMsgHeader::kSubjectWidth);
  h.dateText = r.zText(StoredMsgHeader::kDateWidth);
  h.timesRead = r.u16();
  h.destNode = r.u16();
  h.origNode = r.u16();
  h.cost = r.u16();
  h.origNet = r.u16();
  h.destNet = r.u16();
  h.writtenStamp.date = r.u16();
  h.writtenStamp.time = r.u16();
  h.arrivedStamp.date = r.u16();
  h.arrivedStamp.time = r.u16();
  h.replyTo = r.u16();
  h.attrWord = r.u16();
  h.nextReply = r.u16();
  return h;
}

uint16_t mapMsgAttribute(uint32_t value) {
  switch (value & 0xFFFF) {
    case kAttrPrivate: case kAttrCrash: case kAttrReceived: case kAttrSent: case kAttrFileAttached:
    case kAttrInTransit: case kAttrOrphan: case kAttrKillSent: case kAttrLocal: case kAttrHold:
      return static_cast<uint16_t>(value);
    case kAttrFileRequest: return 0x0800;
    case kAttrReturnReceiptRequest: return 0x1000;
    case kAttrIsReturnReceipt: return 0x2000;
    case kAttrAuditRequest: return 0x4000;
    case kAttrUpdateRequest: return 0x8000;
    default: return 0;
  }
}

std::string msgDateText(const MsgDateTime& d) {
  std::string s = twoDigits(d.day) + " " + monthName(d.month).str() + " " + twoDigits(twoDigitYear(d.year)) +
                  "  " + twoDigits(d.hour) + ":" + twoDigits(d.minute) + ":" + twoDigits(d.second);
  if (s.size() > StoredMsgHeader::kDateWidth - 1) s.resize(StoredMsgHeader::kDateWidth - 1);
  return s;
}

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
  setOpen(true);
  return true;
}

bool MsgDirArea::openArea(std::string_view path) {
  setOpen(false);
  return storePath(path) && openScanned();
}

bool MsgDirArea::createArea(std::string_view path) {
  setOpen(false);
  if (!storePath(path)) return false;
  makeDirPath(areaPath());
  return openScanned();
}

void MsgDirArea::closeArea() {
  setAreaPath(Str255());
  setOpen(false);
}

bool MsgDirArea::rescanNumbers() {
  usedNumbers_.fill(0);
  usedCount_ = 0;
  highestNo_ = 0;
  std::unique_ptr<DirSearch> search = newDirSearch();
  bool more = search->findFirst(areaPath().str() + std::string(kMsgMask), kOrdinaryFiles);
  if (search->error() != 0) return false;
  for (; more; more = search->findNext()) {
    std::string_view name = search->name().view();
    int32_t n = 0;
    if (!parseInt32(name.substr(0, name.find('.')), &n) || n <= 0) continue;
    markNumber(n, true);
    highestNo_ = std::max(highestNo_, n);
  }
  search->findClose();
  return true;
}

void MsgDirArea::markNumber(int32_t number, bool on) {
  if (number < 0 || number >= kMarkedNumbers) return;
  highestNo_ = std::max(highestNo_, number);
  auto byte = static_cast<std::size_t>(number / 8);
  auto bit = static_cast<uint8_t>(1u << (number % 8));
  if (on) {
    usedNumbers_[byte] = static_cast<uint8_t>(usedNumbers_[byte] | bit);
    ++usedCount_;
  } else {
    usedNumbers_[byte] = static_cast<uint8_t>(usedNumbers_[byte] & ~bit);
    --usedCount_;
  }
}

bool MsgDirArea::messageExists(int32_t number) {
  if (number < 0 || number >= kMarkedNumbers) return false;
  return (usedNumbers_[static_cast<std::size_t>(number / 8)] & (1u << (number % 8))) != 0;
}

void MsgDirArea::seekNext() {
  int32_t last = std::min(highestNo_, kMarkedNumbers - 1);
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
  std::unique_ptr<DirSearch> search = newDirSearch();
  std::string found = search->findFirst(wanted, kOrdinaryFiles) ? areaPath().str() + search->name().str() : wanted;
  search->findClose();
  return found;
}

// --- Writing -----------------------------------------------------------------------

bool MsgDirArea::startMessage() {
  // A closed area has no directory: its file would land in the working one.
  if (!isOpen()) return false;
  if (highestNo_ == INT32_MAX) {
    setError(kErrNoNumberLeft);
    return false;
  }
  int32_t n = std::max(highestNo_, 1) + 1;
  setCurrentNumber(n);
  highestNo_ = n;
  markNumber(n, true);
  if (msgFile_) closeMessage();
  std::unique_ptr<ByteStream> file =
      openFileStream(areaPath().str() + intToText(n).str() + ".msg", kModeCreate);
  if (!file || file->failed()) return false;
  std::unique_ptr<TextBuffer> text = newTextBuffer();
  if (text->failed()) return false;
  msgFile_ = std::move(file);
  setBody(std::move(text));
  header_ = StoredMsgHeader{};
  MsgDateTime now;
  nowDateTime(&now);
  setDateWritten(now);
  setDateArrived(now);
  return true;
}

void MsgDirArea::setFromName(const Str255& name) { header_.fromUserName = field(name.str(), StoredMsgHeader::kFromWidth); }

void MsgDirArea::setToName(const Str255& name) { header_.toUserName = field(name.str(), StoredMsgHeader::kToWidth); }

void MsgDirArea::setSubject(const Str255& subject) {
  header_.subjectText = field(subject.str(), StoredMsgHeader::kSubjectWidth);
}

void MsgDirArea::setFromAddress(const platform::FidoAddr& addr, bool freshId) {
  MsgArea::setFromAddress(addr, freshId);
  header_.origNet = u16(addr.net);
  header_.origNode = u16(addr.node);
}

void MsgDirArea::setToAddress(const platform::FidoAddr& addr) {
  MsgArea::setToAddress(addr);
  header_.destNet = u16(addr.net);
  header_.destNode = u16(addr.node);
}

void MsgDirArea::setAttribute(uint32_t value, bool on) {
  uint16_t bit = mapMsgAttribute(value);
  if (bit == 0) return;
  header_.attrWord = static_cast<uint16_t>(on ? (header_.attrWord | bit) : (header_.attrWord & ~bit));
}

void MsgDirArea::setDateWritten(const MsgDateTime& d) {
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
  msgFile_->write(head.data(), head.size());
  return true;
}

bool MsgDirArea::fileWritten() {
  if (!msgFile_->failed()) return true;
  setError(kErrWriteFailed);
  return false;
}

bool MsgDirArea::writeMessage() {
  if (!putHeader()) return false;
  if (body() != nullptr) {
    body()->seek(0);
    msgFile_->copyFrom(*body(), body()->getSize());
  }
  msgFile_->write("", 1);
  msgFile_->truncate();
  msgFile_->flush();
  return fileWritten();
}

bool MsgDirArea::rewriteHeader() { return putHeader() && fileWritten(); }

bool MsgDirArea::closeMessage() {
  if (!msgFile_) {
    setError(kErrNoMessageFile);
    return false;
  }
  msgFile_.reset();
  setBody(nullptr);
  return true;
}

// --- Reading -----------------------------------------------------------------------

bool MsgDirArea::openForReading() {
  if (!messageExists(currentNumber())) {
    setError(kErrNotInBase);
    return false;
  }
  if (msgFile_) closeMessage();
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
  MsgText reader(std::move(msgFile_));
  std::unique_ptr<TextBuffer> kludges = newTextBuffer();
  std::string line;
  while (!reader.textAtEnd()) {
    reader.readTextLine(&line, kMaxKludgeLine);
    if (line.empty() || line[0] != kKludge) break;
    kludges->write(line.data(), line.size());
    kludges->write("\r", 1);
  }
  msgFile_ = reader.takeBody();
  kludges->seek(0);
  setBody(std::move(kludges));
  return true;
}

void MsgDirArea::dirHeaderAddress(bool origin, platform::FidoAddr* out) const {
  clearAddr(out);
  out->net = i16(origin ? header_.origNet : header_.destNet);
  out->node = i16(origin ? header_.origNode : header_.destNode);
}

void MsgDirArea::fromAddress(platform::FidoAddr* out) {
  dirHeaderAddress(true, out);
  scanAddressKludges(out, nullptr);
  if (out->zone == 0) out->zone = kDefaultZone;
}

void MsgDirArea::toAddress(platform::FidoAddr* out) {
  dirHeaderAddress(false, out);
  scanAddressKludges(nullptr, out);
  if (out->zone == 0) out->zone = kDefaultZone;
}

void MsgDirArea::addresses(platform::FidoAddr* from, platform::FidoAddr* to) {
  dirHeaderAddress(true, from);
  dirHeaderAddress(false, to);
  scanAddressKludges(from, to);
  if (from->zone == 0) from->zone = kDefaultZone;
  if (to->zone == 0) to->zone = kDefaultZone;
}

bool MsgDirArea::hasAttribute(uint32_t value) {
  if (uint16_t bit = mapMsgAttribute(value)) return (header_.attrWord & bit) != 0;
  std::string_view word = attributeWord(value);
  if (word.empty()) return false;
  Str255 flags;
  if (!findKludge(Str255(kFlagsName), &flags)) return false;
  for (int i = 2;; ++i) {
    Str255 w = wordAt(i, flags, " ");
    if (w.empty()) return false;
    if (w.size() == word.size() &&
        std::equal(word.begin(), word.end(), w.view().begin(), [](char a, char b) {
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
  if (words.size() >= 4 && words[0].size() == 3 && monthNumber(words[0]) == 0 &&
      words[0][0] > '9')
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
    ok = parseInt32(words[0], &day) && parseInt32(words[2], &year) && date[1] != 0 && day >= 0 &&
         day <= 31 && year >= 0 && year <= 9999 && numberGroup(words[3], ':', time, 3);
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
  if (!deleteFile(existingFile(intToText(n).str() + ".msg"))) return false;
  markNumber(n, false);
  return true;
}

int32_t MsgDirArea::lastRead(int32_t user) {
  if (user < 0 || user > INT32_MAX / 2 - 1) return 0;
  std::unique_ptr<ByteStream> file = openFileStream(existingFile(kLastReadName), kModeRead);
  if (!file || file->failed() || file->getSize() < 2 * user + 2) return 0;
  uint8_t entry[2] = {};
  file->seek(2 * user);
  file->read(entry, 2);
  return file->failed() ? 0 : platform::getU16(entry, 0);
}

void MsgDirArea::setLastRead(int32_t user, int32_t number) {
  if (user < 0 || user > INT32_MAX / 2 - 1) return;
  std::string name = existingFile(kLastReadName);
  std::unique_ptr<ByteStream> file = openFileStream(name, kModeWrite);
  if (!file || file->failed()) file = openFileStream(name, kModeCreate);
  if (!file || file->failed()) return;
  uint8_t entry[2] = {};
  platform::putU16(entry, 0, static_cast<uint16_t>(number));
  file->seek(2 * user);
  file->write(entry, 2);
}

}  // namespace msgbase
