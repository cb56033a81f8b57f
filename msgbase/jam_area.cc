#include "msgbase/jam_area.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "msgbase/msg_addr.h"
#include "msgbase/msg_date.h"
#include "msgbase/msg_util.h"
#include "msgbase/text_buffer.h"

namespace msgbase {

namespace {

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
    case kJamSfTzUtcInfo: return "\x01TZUTC: ";
    case kJamSfFtsKludge: return "\x01";
    default: return {};
  }
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int32_t i32(int64_t v) { return static_cast<int32_t>(v); }

}  // namespace

JamArea::~JamArea() {
  if (body().stream() != nullptr) closeMessage();
  closeArea();
}

// --- The base ----------------------------------------------------------------------

bool JamArea::areaExists(std::string_view path) {
  std::string base(path);
  if (base.empty()) return false;
  if (base.back() != '.') base += '.';
  return JamBase::exists(env().fs, base);
}

bool JamArea::storePath(std::string_view path) {
  // An empty path, or one that ends in a directory, would name hidden
  // files (".jhr") in that directory.
  std::string p(path);
  if (p.empty() || isPathSeparator(p.back())) return false;
  if (p.back() != '.') p += '.';
  if (p.size() > platform::Str255::kMaxLen) return false;
  setAreaPath(Str255(p));
  return true;
}

void JamArea::dropFiles() {
  base_.reset();
  setAreaPath(Str255());
  setOpen(false);
}

bool JamArea::fail(int32_t err) {
  setError(err, base_.systemError());
  return false;
}

bool JamArea::opened(int32_t err) {
  if (err != 0) {
    fail(err);
    dropFiles();
    return false;
  }
  composing_ = false;
  hdrOffset_ = 0;
  setRepairNote(base_.repairNote());
  setOpen(true);
  return true;
}

bool JamArea::takePath(std::string_view path, int32_t refusal) {
  if (base_.isOpen()) closeArea();
  dropFiles();
  if (storePath(path)) return true;
  setError(refusal);
  return false;
}

bool JamArea::openArea(std::string_view path) {
  return takePath(path, kJamErrNoHeaderFile) && opened(base_.open(areaPath().view()));
}

bool JamArea::createArea(std::string_view path) {
  return takePath(path, kJamErrHeaderCreate) && opened(base_.create(areaPath().view(), path));
}

bool JamArea::closeArea() {
  if (!base_.isOpen()) return true;
  if (body().stream() != nullptr) closeMessage();
  const bool written = base_.close();
  if (!written) fail(kJamErrWriteFailed);
  dropFiles();
  return written;
}

// --- Numbers -------------------------------------------------------------------------

int32_t JamArea::highNumber() {
  if (!isOpen()) return 0;
  return i32(int64_t{base_.header().baseMsgNum} + base_.indexCount() - 1);
}

bool JamArea::messageExists(int32_t number) {
  const uint32_t first = base_.header().baseMsgNum;
  if (!isOpen() || number < 0 || static_cast<uint32_t>(number) < first) return false;
  return base_.recordNamed(static_cast<uint32_t>(number) - first);
}

void JamArea::seekNext() {
  const int64_t high = highNumber();
  for (int64_t n = std::max<int64_t>({int64_t{currentNumber()} + 1, base_.header().baseMsgNum, 1});
       isOpen() && n <= high; ++n) {
    if (messageExists(i32(n))) {
      setCurrentNumber(i32(n));
      return;
    }
  }
  setCurrentNumber(0);
}

void JamArea::seekPrev() {
  const int64_t low = std::max<int64_t>(base_.header().baseMsgNum, 1);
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
    setError(kJamErrNotOpen);
    return false;
  }
  int64_t number = int64_t{base_.header().baseMsgNum} + base_.indexCount();
  if (number > INT32_MAX) {
    setError(kJamErrNoNumberLeft);
    return false;
  }
  msg_ = JamMsgHeader{};
  msg_.messageNumber = static_cast<uint32_t>(number);
  subfields_.clear();
  sender_ = receiver_ = subject_ = Str255();
  hdrOffset_ = 0;
  composing_ = true;
  setCurrentNumber(i32(number));
  setBody(std::make_unique<TextBuffer>());
  setDatesToNow();
  return true;
}

void JamArea::setAttribute(uint32_t value, bool on) {
  uint32_t bit = mapJamAttribute(value);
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

void JamArea::composeParts(std::vector<uint8_t>* sf, std::string* text) {
  platform::FidoAddr from, to, none;
  addresses(&from, &to);
  clearAddr(&none);
  appendJamSubfield(kJamSfSenderName, sender_.view(), sf);
  appendJamSubfield(kJamSfOAddress, addrText4D(from).view(), sf);
  appendJamSubfield(kJamSfReceiverName, receiver_.view(), sf);
  appendJamSubfield(kJamSfDAddress, addrText4D(compareAddr(to, none) != 0 ? to : from).view(), sf);
  if (!subject_.empty()) appendJamSubfield(kJamSfSubject, subject_.view(), sf);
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

void JamArea::composeLine(std::string_view s, std::vector<uint8_t>* sf, std::string* text) {
  const LineRule* rule = std::find_if(std::begin(kLineRules), std::end(kLineRules),
                                      [&](const LineRule& r) { return startsWith(s, r.prefix); });
  if (rule != std::end(kLineRules)) {
    if (rule->drop) return;
    std::string_view rest = s.substr(rule->prefix.size());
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
    setError(kJamErrNotOpen);
    return false;
  }
  msg_.msgIdCrc = msg_.replyCrc = kJamNoCrc;
  std::vector<uint8_t> record(JamMsgHeader::kEncodedSize);
  std::string text;
  composeParts(&record, &text);
  setAttribute(kTypeEcho, hasKindBits(kKindEchomail));
  setAttribute(kTypeNet, hasKindBits(kKindNetmail));
  setAttribute(kTypeLocal, hasKindBits(kKindLocal));
  uint32_t headerAt = 0;
  if (int32_t err = base_.append(msg_, record, text, jamCrc(receiver_.view()), &headerAt)) return fail(err);
  decodeJamSubfields(std::span<const uint8_t>(record).subspan(JamMsgHeader::kEncodedSize), &subfields_);
  hdrOffset_ = headerAt;
  composing_ = false;
  return true;
}

bool JamArea::rewriteHeader() {
  if (!isOpen() || hdrOffset_ == 0) {
    setError(kJamErrNotOpen);
    return false;
  }
  if (int32_t err = base_.rewriteHeader(hdrOffset_, msg_)) return fail(err);
  return true;
}

bool JamArea::closeMessage() {
  composing_ = false;
  if (body().stream() == nullptr) {
    setError(kJamErrNotOpen);
    return false;
  }
  setBody(nullptr);
  return true;
}

// --- Reading -------------------------------------------------------------------------

bool JamArea::loadCurrent(JamIndexRecord* rec) {
  if (!isOpen()) {
    setError(kJamErrNotOpen);
    return false;
  }
  int32_t n = currentNumber();
  if (!messageExists(n)) {
    setError(kJamErrNotInBase);
    return false;
  }
  composing_ = false;
  JamMsgHeader h;
  if (int32_t err =
          base_.readMessage(static_cast<uint32_t>(n) - base_.header().baseMsgNum, rec, &h, &subfields_))
    return fail(err);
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

bool JamArea::buildBody(bool withText) {
  std::unique_ptr<TextBuffer> out = std::make_unique<TextBuffer>();
  for (const JamSubfield& s : subfields_) {
    std::string_view prefix = kludgePrefix(s.loId);
    if (prefix.empty()) continue;
    out->write(prefix.data(), prefix.size());
    out->write(s.data.data(), s.data.size());
    out->write("\r", 1);
  }
  const int32_t err = withText ? base_.readText(msg_, *out) : 0;
  out->seek(0);
  setBody(std::move(out));
  if (err != 0) return fail(err);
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

bool JamArea::deleteMessage() {
  JamIndexRecord rec;
  if (!loadCurrent(&rec)) return false;
  const int32_t n = currentNumber();
  if (int32_t err = base_.remove(static_cast<uint32_t>(n), rec.hdrOffset)) return fail(err);
  msg_.attribute |= kJamAttrDeleted;
  hdrOffset_ = 0;
  setCurrentNumber(n - 1);
  return true;
}

// --- Last-read records -----------------------------------------------------------------

int32_t JamArea::lastRead(int32_t user) { return isOpen() ? base_.lastRead(user) : 0; }

bool JamArea::setLastRead(int32_t user, int32_t number) {
  if (!isOpen()) {
    setError(kJamErrNotOpen);
    return false;
  }
  if (int32_t err = base_.setLastRead(user, number)) return fail(err);
  return true;
}

}  // namespace msgbase
