// The message-area interface: one abstract MsgArea for every kind of message
// base (*.MSG directory, Squish, JAM), opened by an area identifier.
//
// MsgArea implements what does not depend on the storage format: moving
// between message numbers, the message body it owns (a MsgBody: lines and
// kludges), the address kludges MSGID, INTL, FMPT and TOPT, and the state
// every kind keeps. Each kind implements the rest.
//
// Write path used by the poster (area_factory.h opens and closes):
//   std::unique_ptr<MsgArea> area;
//   openAreaById(&area, id) -> startMessage -> setKindBits -> setFromAddress
//   -> setToAddress -> setFromName/setToName/setSubject -> setDateWritten/
//   setDateArrived -> setAttribute -> body().writeLine... -> writeMessage
//   -> closeMessage -> closeAreaById(&area)
//
// Body text is code page 866 bytes; lines end with CR (0x0D).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/msg_attributes.h"
#include "msgbase/msg_body.h"
#include "msgbase/msg_date.h"
#include "platform/fido_addr.h"
#include "platform/str_n.h"

namespace msgbase {

// Area kind bits (kindBits). Only netmail changes what MsgArea writes: the
// INTL, FMPT and TOPT kludges.
enum : uint32_t {
  kKindNetmail = 1,
  kKindEchomail = 2,
  kKindLocal = 4,
};

class MsgArea {
 public:
  MsgArea() = default;
  virtual ~MsgArea() = default;
  MsgArea(const MsgArea&) = delete;
  MsgArea& operator=(const MsgArea&) = delete;

  // --- The base ---------------------------------------------------------------
  // Opens the existing base at path and stores the path; false with an error
  // code when the base is absent or unreadable.
  virtual bool openArea(std::string_view path) = 0;
  // Creates an empty base at path and leaves it open.
  virtual bool createArea(std::string_view path) = 0;
  // Whether the base's files exist; opens nothing.
  virtual bool areaExists(std::string_view path) = 0;
  // Closes the base's files; true when everything reached them.
  virtual bool closeArea() = 0;

  // --- Moving between messages ------------------------------------------------
  virtual bool messageExists(int32_t number) = 0;
  int32_t currentNumber() const { return currentNo_; }
  virtual void seekNumber(int32_t number);
  virtual void seekNext();
  virtual void seekPrev();
  virtual bool seekFound();
  virtual int32_t savePosition() = 0;
  virtual void restorePosition(int32_t position) = 0;
  // No message number is above highNumber().
  virtual int32_t highNumber() = 0;
  virtual int32_t messageCount() = 0;

  // --- Reading ----------------------------------------------------------------
  // Loads the current message: header into the area, kludges and text into a
  // new body.
  virtual bool readMessage() = 0;
  // As readMessage, but the body receives only the leading kludge lines.
  virtual bool readMessageHeader() = 0;
  // Releases the body and closes any per-message file; false when none was
  // open or when the file's close failed (what was written may be lost).
  virtual bool closeMessage() = 0;
  virtual Str255 fromName() = 0;
  virtual Str255 toName() = 0;
  virtual Str255 subject() = 0;
  // Origin and destination from the body's kludges (the kinds add what their
  // headers hold). Later kludge lines override earlier ones.
  virtual void fromAddress(platform::FidoAddr* out);
  virtual void toAddress(platform::FidoAddr* out);
  virtual void addresses(platform::FidoAddr* from, platform::FidoAddr* to);
  virtual bool hasAttribute(uint32_t value) = 0;
  virtual void dateWritten(MsgDateTime* out) = 0;
  virtual void dateArrived(MsgDateTime* out) = 0;

  // --- Writing ----------------------------------------------------------------
  // Begins a new message: clears the header, takes the kind's next number and
  // makes it current, gives the area a new empty body, and sets both dates to
  // now.
  virtual bool startMessage() = 0;
  // Header text fields; each kind keeps its field width, NUL-terminated.
  virtual void setFromName(const Str255& name) = 0;
  virtual void setToName(const Str255& name) = 0;
  virtual void setSubject(const Str255& subject) = 0;
  // Writes the MSGID kludge (a new serial when freshId or when there is no
  // MSGID yet, else the old serial kept), and for netmail INTL and FMPT.
  virtual void setFromAddress(const platform::FidoAddr& addr, bool freshId);
  // For netmail: INTL and TOPT.
  virtual void setToAddress(const platform::FidoAddr& addr);
  virtual void setAddresses(const platform::FidoAddr& from, const platform::FidoAddr& to, bool freshId);
  virtual void setAttribute(uint32_t value, bool on) = 0;
  virtual void setDateWritten(const MsgDateTime& d) = 0;
  virtual void setDateArrived(const MsgDateTime& d) = 0;
  // Stores the message startMessage began (header and body). False on failure.
  virtual bool writeMessage() = 0;
  // Writes the current message's header back in place.
  virtual bool rewriteHeader() = 0;
  // Removes the current message; false (with an error code) when it is not
  // there or could not be removed.
  virtual bool deleteMessage() = 0;
  virtual int32_t lastRead(int32_t user) = 0;
  // False (with an error code) when the entry did not reach the file.
  virtual bool setLastRead(int32_t user, int32_t number) = 0;

  // --- State ------------------------------------------------------------------
  // The message body: the text of the message being composed or read.
  MsgBody& body() { return body_; }
  void setKindBits(uint32_t mask, bool on) { kindBits_ = on ? (kindBits_ | mask) : (kindBits_ & ~mask); }
  bool hasKindBits(uint32_t mask) const { return (kindBits_ & mask) == mask; }
  // 0 netmail, 1 echomail, 2 local: sets exactly the matching bit.
  void setAreaKind(int kind);
  int32_t lastError() const { return error_; }
  // The system's error number behind lastError when a file call failed;
  // 0 when the last failure was the kind's own (a damaged base, no number
  // left, nothing open).
  int systemError() const { return systemError_; }
  // Whether the last failure's undo failed too, so that the base may be
  // left damaged.
  bool mayBeDamaged() const { return mayBeDamaged_; }
  bool isOpen() const { return open_; }
  const Str255& areaPath() const { return path_; }
  // What the last open mended in the base (a kill's leftovers), in a few
  // words for the log; empty when it found nothing to mend.
  const std::string& repairNote() const { return repairNote_; }

 protected:
  // What the kinds keep up to date.
  void setBody(std::unique_ptr<ByteStream> stream) { body_.setStream(std::move(stream)); }
  // Records a failure: the kind's code and, after a failed file call, the
  // system's error number it gave.
  void setError(int32_t code, int systemError = 0, bool mayBeDamaged = false) {
    error_ = code;
    systemError_ = systemError;
    mayBeDamaged_ = mayBeDamaged;
  }
  void setOpen(bool open) { open_ = open; }
  void setCurrentNumber(int32_t number) { currentNo_ = number; }
  void setAreaPath(const Str255& path) {
    path_ = path;
    repairNote_.clear();
  }
  void setRepairNote(std::string note) { repairNote_ = std::move(note); }
  // Date written and date arrived := now (the library clock), as
  // startMessage leaves them.
  void setDatesToNow();

 private:
  // FMPT or TOPT: the point, or no line for point 0.
  void setPointKludge(std::string_view name, int16_t point);

  int32_t error_ = 0;
  int systemError_ = 0;
  bool mayBeDamaged_ = false;
  bool open_ = false;
  uint32_t kindBits_ = 0;
  int32_t currentNo_ = 0;
  MsgBody body_;
  Str255 path_;
  std::string repairNote_;
};

}  // namespace msgbase
