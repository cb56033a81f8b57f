/*
 * Steps through message numbers and keeps a message's address kludges consistent, relying on each
 * kind's messageExists and highNumber and on the body the area owns. The seeks share one current
 * number, where 0 means that no message was found. An INTL line holds both addresses, so each
 * address setter reads the other address back before it replaces the line. The netmail bit must be
 * set before the setters run, or they write no INTL or point lines.
 */
#include "msgbase/msg_area.h"

#include <algorithm>
#include <climits>

#include "msgbase/msg_addr.h"
#include "msgbase/msg_util.h"

namespace msgbase {

// --- Moving between messages ---------------------------------------------------

void MsgArea::seekNumber(int32_t number) {
  // No message has a number below 1: seeking from one is seeking from 1.
  currentNo_ = std::max(number, 1) - 1;
  // Lands on the number itself or the next one in use: with messages 2 and 5, seeking 3 starts
  // from 2 and stops at 5.
  seekNext();
}

void MsgArea::seekNext() {
  if (currentNo_ < 0) currentNo_ = 0;  // the walk up starts at 1
  for (;;) {
    // Running off the end leaves 0, so another seekNext starts again from 1.
    if (currentNo_ >= highNumber() || currentNo_ == INT32_MAX) {
      currentNo_ = 0;
      return;
    }
    ++currentNo_;
    if (messageExists(currentNo_)) return;
  }
}

// From 0 it stays at 0; it does not wrap round to the highest message.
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

// --- Addresses -----------------------------------------------------------------

void MsgArea::fromAddress(platform::FidoAddr* out) {
  clearAddr(out);
  body_.scanAddressKludges(out, nullptr);
}

void MsgArea::toAddress(platform::FidoAddr* out) {
  clearAddr(out);
  body_.scanAddressKludges(nullptr, out);
}

void MsgArea::addresses(platform::FidoAddr* from, platform::FidoAddr* to) {
  clearAddr(from);
  clearAddr(to);
  body_.scanAddressKludges(from, to);
}

void MsgArea::setFromAddress(const platform::FidoAddr& addr, bool freshId) {
  Str255 old;
  Str255 serial;
  // The serial is the third word, after the kludge name and the address.
  if (body_.findKludge(Str255(kMsgidKludge), &old) && !freshId) serial = wordAt(3, old, " ");
  // Also reached when the old line has fewer than three words.
  if (serial.empty()) serial = env_.newMsgidSerial();
  body_.setKludgeText(kMsgidKludge,
                      std::string(kMsgidKludge) + " " + addrText(addr).str() + " " + serial.str());
  if (!hasKindBits(kKindNetmail)) return;
  platform::FidoAddr dest;
  // Must come before INTL is replaced, which puts the destination first. INTL carries no points:
  // origin 2:5020/1042.7 goes in as 2:5020/1042, and FMPT takes the 7.
  toAddress(&dest);
  body_.setKludgeText(kIntlKludge,
                      std::string(kIntlKludge) + " " + addrText3D(dest).str() + " " + addrText3D(addr).str());
  setPointKludge(kFmptKludge, addr.point);
}

void MsgArea::setToAddress(const platform::FidoAddr& addr) {
  if (!hasKindBits(kKindNetmail)) return;
  platform::FidoAddr orig;
  fromAddress(&orig);
  body_.setKludgeText(kIntlKludge,
                      std::string(kIntlKludge) + " " + addrText3D(addr).str() + " " + addrText3D(orig).str());
  setPointKludge(kToptKludge, addr.point);
}

void MsgArea::setPointKludge(std::string_view name, int16_t point) {
  if (point == 0) {
    // Drops a line left by an earlier address that had a point.
    body_.deleteKludgeText(name);
  } else {
    body_.setKludgeText(name, std::string(name) + " " + intToText(point).str());
  }
}

void MsgArea::setAddresses(const platform::FidoAddr& from, const platform::FidoAddr& to, bool freshId) {
  setFromAddress(from, freshId);
  setToAddress(to);
}

void MsgArea::setAreaKind(int kind) {
  // A kind outside 0 to 2 clears all three bits.
  setKindBits(kKindNetmail, kind == 0);
  setKindBits(kKindEchomail, kind == 1);
  setKindBits(kKindLocal, kind == 2);
}

void MsgArea::setDatesToNow() {
  MsgDateTime now;
  nowDateTime(env_.clock, &now);
  setDateWritten(now);
  setDateArrived(now);
}

}  // namespace msgbase
