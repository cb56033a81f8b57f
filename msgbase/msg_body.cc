#include "msgbase/msg_body.h"

#include <algorithm>

#include "msgbase/msg_addr.h"
#include "msgbase/msg_util.h"
#include "msgbase/text_buffer.h"

namespace msgbase {

namespace {

constexpr std::size_t kReadChunk = 1024;

// A text shorter than the prefix yields a shorter substr and so compares unequal; an empty prefix
// matches every text.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// --- Body lines ----------------------------------------------------------------

void MsgBody::readTextLine(std::string* line, std::size_t capacity) {
  line->clear();
  if (!stream_) return;
  // A capacity of 0 or 1 keeps nothing, yet the line is still passed over in full.
  std::size_t keep = capacity > 0 ? capacity - 1 : 0;
  int32_t size = stream_->getSize();
  int32_t pos = stream_->getPos();
  char chunk[kReadChunk];
  while (pos < size) {
    std::size_t n = std::min(kReadChunk, static_cast<std::size_t>(size - pos));
    stream_->read(chunk, n);
    std::size_t end = 0;
    while (end < n && chunk[end] != '\r' && chunk[end] != '\0') ++end;
    // Once keep characters are stored, later chunks are only searched for the line end, so a cut
    // line never leaves its rest to be read as the next line.
    if (line->size() < keep) line->append(chunk, std::min(end, keep - line->size()));
    if (end == n) {
      pos += static_cast<int32_t>(n);
      continue;
    }
    pos += static_cast<int32_t>(end) + 1;
    if (chunk[end] == '\r') {
      char next = 0;
      // When CR is the last byte of the chunk, the following byte has to be fetched separately, or
      // an LF there would start the next line as text.
      if (end + 1 < n) {
        next = chunk[end + 1];
      } else if (pos < size) {
        stream_->seek(pos);
        stream_->read(&next, 1);
      }
      if (next == '\n') ++pos;
    }
    break;
  }
  // Chunks are read past the line end, so the position must be set back to the first byte of the
  // next line.
  stream_->seek(pos);
}

void MsgBody::readLine(Str255* line, std::size_t capacity) {
  std::string s;
  readTextLine(&s, 256);
  line->assign(std::string_view(s).substr(0, std::min(capacity, s.size())));
}

void MsgBody::writeTextLine(std::string_view text) {
  if (!stream_) return;
  stream_->write(text.data(), text.size());
  stream_->write("\r", 1);
}

bool MsgBody::atEnd() { return !stream_ || stream_->getPos() >= stream_->getSize(); }

void MsgBody::seek(int32_t pos) {
  if (stream_) stream_->seek(pos);
}

int32_t MsgBody::pos() { return stream_ ? stream_->getPos() : 0; }

int32_t MsgBody::size() { return stream_ ? stream_->getSize() : 0; }

void MsgBody::truncate() {
  if (stream_) stream_->truncate();
}

void MsgBody::read(void* buf, std::size_t n) {
  if (stream_) stream_->read(buf, n);
}

void MsgBody::write(const void* buf, std::size_t n) {
  if (stream_) stream_->write(buf, n);
}

void MsgBody::writeOriginLine(const platform::FidoAddr& addr, std::string_view text) {
  constexpr std::size_t kMaxOriginLine = 79;
  constexpr std::size_t kLead = 11;  // " * Origin: "
  std::string s = " * Origin:  (" + addrText(addr).str() + ")";
  // For 2:5020/1 the frame without text is 22 characters, which leaves room for 57. An address too
  // long for the limit leaves room 0 and is itself not cut.
  std::size_t room = s.size() < kMaxOriginLine ? kMaxOriginLine - s.size() : 0;
  s.insert(kLead, text.substr(0, std::min(room, text.size())));
  writeTextLine(s);
}

// --- Kludges -------------------------------------------------------------------

bool MsgBody::findKludgeText(std::string_view name, std::string* line, std::size_t capacity) {
  line->clear();
  if (!stream_) return false;
  bool found = false;
  std::string probe;
  stream_->seek(0);
  while (!atEnd()) {
    foundStart_ = pos();
    // The name is matched on a probe long enough to hold it, so that a
    // small capacity never hides a match.
    readTextLine(&probe, std::max(capacity, name.size() + 1));
    if (startsWith(probe, name)) {
      foundEnd_ = pos();
      line->assign(probe.substr(0, capacity > 0 ? std::min(probe.size(), capacity - 1) : 0));
      found = true;
      break;
    }
  }
  // The position goes to the end on a hit as well; callers that need the place of the line use
  // foundStart_ and foundEnd_.
  stream_->seek(stream_->getSize());
  return found;
}

bool MsgBody::findKludge(const Str255& name, Str255* line, std::size_t capacity) {
  std::string s;
  bool found = findKludgeText(name.view(), &s, std::min<std::size_t>(capacity, 256));
  line->assign(s);
  return found;
}

void MsgBody::replaceRange(int32_t start, int32_t end, const std::string_view* replacement) {
  std::unique_ptr<TextBuffer> tail = std::make_unique<TextBuffer>();
  int32_t tailSize = stream_->getSize() - end;
  stream_->seek(end);
  tail->copyFrom(*stream_, tailSize);
  stream_->seek(start);
  if (replacement != nullptr) writeTextLine(*replacement);
  tail->seek(0);
  stream_->copyFrom(*tail, tailSize);
  stream_->truncate();
}

void MsgBody::setKludgeText(std::string_view name, std::string_view line) {
  if (!stream_) return;
  std::string old;
  // Only the place of the line matters here, so the capacity is just enough to hold the name.
  // foundEnd_ still lies past the whole line, however long.
  if (findKludgeText(name, &old, name.size() + 1)) {
    replaceRange(foundStart_, foundEnd_, &line);
  } else {
    insertKludgeText(line);
  }
}

void MsgBody::deleteKludgeText(std::string_view name) {
  if (!stream_) return;
  std::string old;
  if (findKludgeText(name, &old, name.size() + 1)) replaceRange(foundStart_, foundEnd_, nullptr);
}

void MsgBody::insertKludgeText(std::string_view line) {
  if (!stream_) return;
  int32_t p = kludgeInsertPoint();
  // At the end there is no tail to move, so a plain append does.
  if (p == size()) {
    stream_->seek(p);
    writeTextLine(line);
  } else {
    replaceRange(p, p, &line);
  }
}

int32_t MsgBody::kludgeInsertPoint() {
  if (!stream_) return 0;
  int32_t result = size();
  bool kludgeSeen = false;
  std::string probe;
  stream_->seek(0);
  while (!atEnd()) {
    int32_t start = pos();
    readTextLine(&probe, 2);  // its first character decides
    bool kludge = !probe.empty() && probe[0] == kKludge;
    if (kludge) {
      kludgeSeen = true;
    } else if (kludgeSeen) {
      result = start;
      break;
    }
  }
  stream_->seek(stream_->getSize());
  return result;
}

void MsgBody::parseFromKludge(const Str255& line, platform::FidoAddr* addr) {
  std::string_view s = line.view();
  if (startsWith(s, kMsgidKludge)) {
    parseAddr(wordAt(2, s, " "), addr);
  } else if (startsWith(s, kIntlKludge)) {
    // The INTL addresses carry no point, so the point already in addr, perhaps from MSGID, is put
    // back after parsing. In "INTL 1:1/1 3:33/333" the third word is the origin and the second the
    // destination.
    int16_t point = addr->point;
    parseAddr(wordAt(3, s, " "), addr);
    addr->point = point;
  } else if (startsWith(s, kFmptKludge)) {
    addr->point = textToInt16(wordAt(2, s, " "));
  }
}

void MsgBody::parseToKludge(const Str255& line, platform::FidoAddr* addr) {
  std::string_view s = line.view();
  if (startsWith(s, kIntlKludge)) {
    int16_t point = addr->point;
    parseAddr(wordAt(2, s, " "), addr);
    addr->point = point;
  } else if (startsWith(s, kToptKludge)) {
    addr->point = textToInt16(wordAt(2, s, " "));
  }
}

void MsgBody::splitLeadingKludges(std::size_t lineCapacity, std::vector<std::string>* kludges,
                                  int32_t* textStart) {
  kludges->clear();
  *textStart = 0;
  if (!stream_) return;
  std::string line;
  stream_->seek(0);
  while (!atEnd()) {
    int32_t start = pos();
    // The mark is looked at on a probe that always holds it.
    readTextLine(&line, std::max<std::size_t>(lineCapacity, 2));
    if (line.empty() || line[0] != kKludge) {
      *textStart = start;
      break;
    }
    // Takes effect only for a lineCapacity of 0 or 1, where the probe is larger than the caller's
    // limit and the stored kludge becomes empty; otherwise the read has already cut the line.
    if (line.size() >= lineCapacity) line.resize(lineCapacity > 0 ? lineCapacity - 1 : 0);
    kludges->push_back(line);
    *textStart = pos();
  }
  stream_->seek(stream_->getSize());
}

void MsgBody::scanAddressKludges(platform::FidoAddr* from, platform::FidoAddr* to) {
  if (!stream_) return;
  // Starting from 0 makes the scan independent of the present position. Address fields that no
  // kludge sets keep the values the caller passed in.
  stream_->seek(0);
  bool first = true;
  Str255 line;
  while (!atEnd()) {
    readLine(&line, 255);
    if (first || (!line.empty() && line[0] == kKludge)) {
      if (from != nullptr) parseFromKludge(line, from);
      if (to != nullptr) parseToKludge(line, to);
    }
    first = false;
  }
  stream_->seek(stream_->getSize());
}

}  // namespace msgbase
