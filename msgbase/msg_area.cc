#include "msgbase/msg_area.h"

#include <algorithm>
#include <climits>

#include "msgbase/msg_dir_area.h"
#include "msgbase/squish_area.h"
#include "platform/fatal_error.h"

namespace msgbase {

namespace {

constexpr std::size_t kReadChunk = 1024;
constexpr std::string_view kMsgidName = "\x01MSGID:";
constexpr std::string_view kIntlName = "\x01INTL";
constexpr std::string_view kFmptName = "\x01" "FMPT";
constexpr std::string_view kToptName = "\x01TOPT";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string_view attributeWord(uint32_t value) {
  static constexpr std::string_view kWords[16] = {"Pvt", "Cra", "Rcv", "Snt", "Att", "Trs", "Orp", "K/s",
                                                  "Loc", "Hld", "FRq", "RRq", "RRc", "ARq", "URq", "Sca"};
  for (std::size_t bit = 0; bit < 16; ++bit)
    if (value == (1u << bit)) return kWords[bit];
  return {};
}

// --- Moving between messages ---------------------------------------------------

void MsgArea::seekNumber(int32_t number) {
  // No message has a number below 1: seeking from one is seeking from 1.
  currentNo_ = std::max(number, 1) - 1;
  seekNext();
}

void MsgArea::seekNext() {
  if (currentNo_ < 0) currentNo_ = 0;  // the walk up starts at 1
  for (;;) {
    if (currentNo_ >= highNumber() || currentNo_ == INT32_MAX) {
      currentNo_ = 0;
      return;
    }
    ++currentNo_;
    if (messageExists(currentNo_)) return;
  }
}

void MsgArea::seekPrev() {
  for (;;) {
    if (currentNo_ <= 1) {
      currentNo_ = 0;
      return;
    }
    --currentNo_;
    if (messageExists(currentNo_)) return;
  }
}

bool MsgArea::seekFound() { return currentNo_ != 0; }

// --- Body lines ----------------------------------------------------------------

void MsgArea::readTextLine(std::string* line, std::size_t capacity) {
  line->clear();
  if (!body_) return;
  std::size_t keep = capacity > 0 ? capacity - 1 : 0;
  int32_t size = body_->getSize();
  int32_t pos = body_->getPos();
  char chunk[kReadChunk];
  while (pos < size) {
    std::size_t n = std::min(kReadChunk, static_cast<std::size_t>(size - pos));
    body_->read(chunk, n);
    std::size_t end = 0;
    while (end < n && chunk[end] != '\r' && chunk[end] != '\0') ++end;
    if (line->size() < keep) line->append(chunk, std::min(end, keep - line->size()));
    if (end == n) {
      pos += static_cast<int32_t>(n);
      continue;
    }
    pos += static_cast<int32_t>(end) + 1;
    if (chunk[end] == '\r') {
      char next = 0;
      if (end + 1 < n) {
        next = chunk[end + 1];
      } else if (pos < size) {
        body_->seek(pos);
        body_->read(&next, 1);
      }
      if (next == '\n') ++pos;
    }
    break;
  }
  body_->seek(pos);
}

void MsgArea::readLine(Str255* line, std::size_t capacity) {
  std::string s;
  readTextLine(&s, 256);
  line->assign(std::string_view(s).substr(0, std::min(capacity, s.size())));
}

void MsgArea::writeTextLine(std::string_view text) {
  if (!body_) return;
  body_->write(text.data(), text.size());
  body_->write("\r", 1);
}

bool MsgArea::textAtEnd() { return !body_ || body_->getPos() >= body_->getSize(); }

void MsgArea::textSeek(int32_t pos) {
  if (body_) body_->seek(pos);
}

int32_t MsgArea::textPos() { return body_ ? body_->getPos() : 0; }

int32_t MsgArea::textSize() { return body_ ? body_->getSize() : 0; }

void MsgArea::textTruncate() {
  if (body_) body_->truncate();
}

void MsgArea::textRead(void* buf, std::size_t n) {
  if (body_) body_->read(buf, n);
}

void MsgArea::textWrite(const void* buf, std::size_t n) {
  if (body_) body_->write(buf, n);
}

void MsgArea::writeOriginLine(const platform::FidoAddr& addr, std::string_view text) {
  constexpr std::size_t kMaxOriginLine = 79;
  constexpr std::size_t kLead = 11;  // " * Origin: "
  std::string s = " * Origin:  (" + addrText(addr).str() + ")";
  std::size_t room = s.size() < kMaxOriginLine ? kMaxOriginLine - s.size() : 0;
  s.insert(kLead, text.substr(0, std::min(room, text.size())));
  writeTextLine(s);
}

// --- Kludges -------------------------------------------------------------------

bool MsgArea::findKludgeText(std::string_view name, std::string* line, std::size_t capacity) {
  line->clear();
  if (!body_) return false;
  bool found = false;
  std::string probe;
  body_->seek(0);
  while (!textAtEnd()) {
    foundStart_ = textPos();
    // The name is matched on a probe long enough to hold it, so that a
    // small capacity never hides a match.
    readTextLine(&probe, std::max(capacity, name.size() + 1));
    if (startsWith(probe, name)) {
      foundEnd_ = textPos();
      line->assign(probe.substr(0, capacity > 0 ? std::min(probe.size(), capacity - 1) : 0));
      found = true;
      break;
    }
  }
  body_->seek(body_->getSize());
  return found;
}

bool MsgArea::findKludge(const Str255& name, Str255* line, std::size_t capacity) {
  std::string s;
  bool found = findKludgeText(name.view(), &s, std::min<std::size_t>(capacity, 256));
  line->assign(s);
  return found;
}

void MsgArea::replaceBodyRange(int32_t start, int32_t end, const std::string_view* replacement) {
  std::unique_ptr<TextBuffer> tail = newTextBuffer();
  int32_t tailSize = body_->getSize() - end;
  body_->seek(end);
  tail->copyFrom(*body_, tailSize);
  body_->seek(start);
  if (replacement != nullptr) writeTextLine(*replacement);
  tail->seek(0);
  body_->copyFrom(*tail, tailSize);
  body_->truncate();
}

void MsgArea::setKludgeText(std::string_view name, std::string_view line) {
  if (!body_) return;
  std::string old;
  if (findKludgeText(name, &old, name.size() + 1)) {
    replaceBodyRange(foundStart_, foundEnd_, &line);
  } else {
    insertKludgeText(line);
  }
}

void MsgArea::deleteKludgeText(std::string_view name) {
  if (!body_) return;
  std::string old;
  if (findKludgeText(name, &old, name.size() + 1)) replaceBodyRange(foundStart_, foundEnd_, nullptr);
}

void MsgArea::insertKludgeText(std::string_view line) {
  if (!body_) return;
  int32_t p = kludgeInsertPoint();
  if (p == textSize()) {
    body_->seek(p);
    writeTextLine(line);
  } else {
    replaceBodyRange(p, p, &line);
  }
}

int32_t MsgArea::kludgeInsertPoint() {
  if (!body_) return 0;
  int32_t result = textSize();
  bool kludgeSeen = false;
  std::string probe;
  body_->seek(0);
  while (!textAtEnd()) {
    int32_t start = textPos();
    readTextLine(&probe, 2);  // its first character decides
    bool kludge = !probe.empty() && probe[0] == kKludge;
    if (kludge) {
      kludgeSeen = true;
    } else if (kludgeSeen) {
      result = start;
      break;
    }
  }
  body_->seek(body_->getSize());
  return result;
}

void MsgArea::parseFromKludge(const Str255& line, platform::FidoAddr* addr) {
  std::string_view s = line.view();
  if (startsWith(s, kMsgidName)) {
    parseAddr(wordAt(2, s, " "), addr);
  } else if (startsWith(s, kIntlName)) {
    int16_t point = addr->point;
    parseAddr(wordAt(3, s, " "), addr);
    addr->point = point;
  } else if (startsWith(s, kFmptName)) {
    addr->point = textToInt(wordAt(2, s, " "));
  }
}

void MsgArea::parseToKludge(const Str255& line, platform::FidoAddr* addr) {
  std::string_view s = line.view();
  if (startsWith(s, kIntlName)) {
    int16_t point = addr->point;
    parseAddr(wordAt(2, s, " "), addr);
    addr->point = point;
  } else if (startsWith(s, kToptName)) {
    addr->point = textToInt(wordAt(2, s, " "));
  }
}

void MsgArea::scanAddressKludges(platform::FidoAddr* from, platform::FidoAddr* to) {
  if (!body_) return;
  body_->seek(0);
  bool first = true;
  Str255 line;
  while (!textAtEnd()) {
    readLine(&line, 255);
    if (first || (!line.empty() && line[0] == kKludge)) {
      if (from != nullptr) parseFromKludge(line, from);
      if (to != nullptr) parseToKludge(line, to);
    }
    first = false;
  }
  body_->seek(body_->getSize());
}

// --- Addresses -----------------------------------------------------------------

void MsgArea::fromAddress(platform::FidoAddr* out) {
  clearAddr(out);
  scanAddressKludges(out, nullptr);
}

void MsgArea::toAddress(platform::FidoAddr* out) {
  clearAddr(out);
  scanAddressKludges(nullptr, out);
}

void MsgArea::addresses(platform::FidoAddr* from, platform::FidoAddr* to) {
  clearAddr(from);
  clearAddr(to);
  scanAddressKludges(from, to);
}

void MsgArea::setFromAddress(const platform::FidoAddr& addr, bool freshId) {
  Str255 old;
  Str255 serial;
  if (findKludge(Str255(kMsgidName), &old) && !freshId) serial = wordAt(3, old, " ");
  if (serial.empty()) serial = newMsgidSerial();
  setKludgeText(kMsgidName, std::string(kMsgidName) + " " + addrText(addr).str() + " " + serial.str());
  if (!hasKindBits(kKindNetmail)) return;
  platform::FidoAddr dest;
  toAddress(&dest);
  setKludgeText(kIntlName, std::string(kIntlName) + " " + addrText3D(dest).str() + " " + addrText3D(addr).str());
  setPointKludge(kFmptName, addr.point);
}

void MsgArea::setToAddress(const platform::FidoAddr& addr) {
  if (!hasKindBits(kKindNetmail)) return;
  platform::FidoAddr orig;
  fromAddress(&orig);
  setKludgeText(kIntlName, std::string(kIntlName) + " " + addrText3D(addr).str() + " " + addrText3D(orig).str());
  setPointKludge(kToptName, addr.point);
}

void MsgArea::setPointKludge(std::string_view name, int16_t point) {
  if (point == 0) {
    deleteKludgeText(name);
  } else {
    setKludgeText(name, std::string(name) + " " + intToText(point).str());
  }
}

void MsgArea::setAddresses(const platform::FidoAddr& from, const platform::FidoAddr& to, bool freshId) {
  setFromAddress(from, freshId);
  setToAddress(to);
}

void MsgArea::setAreaKind(int kind) {
  setKindBits(kKindNetmail, kind == 0);
  setKindBits(kKindEchomail, kind == 1);
  setKindBits(kKindLocal, kind == 2);
}

// --- MsgText -------------------------------------------------------------------

void MsgText::unsupported(const char* operation) {
  platform::fatalRuntime217(std::string("MsgText has no ") + operation);
}

// --- Opening by identifier -------------------------------------------------------

void splitAreaId(std::string_view id, AreaType* kind, Str255* path) {
  *kind = AreaType::kNone;
  if (!id.empty()) {
    switch (id.front()) {
      case 'F': case 'f': case 'M': case 'm': case '*': *kind = AreaType::kMsgDir; break;
      case 'S': case 's': *kind = AreaType::kSquish; break;
      case 'J': case 'j': *kind = AreaType::kJam; break;
      default: break;
    }
  }
  path->assign(*kind == AreaType::kNone ? id : id.substr(1));
}

bool createAreaObject(std::unique_ptr<MsgArea>* area, std::string_view id) {
  area->reset();
  if (id.empty()) return false;
  AreaType kind = AreaType::kNone;
  Str255 path;
  splitAreaId(id, &kind, &path);
  switch (kind) {
    case AreaType::kMsgDir: *area = std::make_unique<MsgDirArea>(); return true;
    case AreaType::kSquish: *area = std::make_unique<SquishArea>(); return true;
    // The JAM kind constructs its areas here once it exists; until then its
    // identifiers are refused like an unknown letter.
    case AreaType::kJam:
    case AreaType::kNone: return false;
  }
  return false;
}

bool openAreaById(std::unique_ptr<MsgArea>* area, std::string_view id) {
  if (!createAreaObject(area, id)) return false;
  AreaType kind = AreaType::kNone;
  Str255 path;
  splitAreaId(id, &kind, &path);
  MsgArea& a = **area;
  if (a.openArea(path)) return true;
  if (a.areaExists(path)) return false;  // there, but it does not open: never created over
  return a.createArea(path);
}

bool closeAreaById(std::unique_ptr<MsgArea>* area) {
  if (!*area) return false;
  (*area)->closeArea();
  disposeArea(area);
  return true;
}

bool disposeArea(std::unique_ptr<MsgArea>* area) {
  bool had = *area != nullptr;
  area->reset();
  return had;
}

}  // namespace msgbase
