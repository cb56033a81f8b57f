// The message-area interface: one abstract MsgArea for every kind of message
// base (*.MSG directory, Squish, JAM), opened by an area identifier.
//
// MsgArea implements what does not depend on the storage format: moving
// between message numbers, the message body held in memory (a TextBuffer),
// body lines, kludge lines (body lines that begin with 0x01) and the address
// kludges MSGID, INTL, FMPT and TOPT. Each kind implements the rest.
//
// Write path used by the poster:
//   std::unique_ptr<MsgArea> area;
//   openAreaById(&area, id) -> startMessage -> setKindBits -> setFromAddress
//   -> setToAddress -> setFromName/setToName/setSubject -> setDateWritten/
//   setDateArrived -> setAttribute -> writeLine... -> writeMessage
//   -> closeMessage -> closeAreaById(&area)
//
// Body text is code page 866 bytes; lines end with CR (0x0D).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/byte_stream.h"
#include "platform/fido_addr.h"
#include "msgbase/msg_util.h"
#include "platform/str_n.h"

namespace msgbase {

// Message attributes: the FidoNet attribute word. Operations take one value.
enum : uint32_t {
  kAttrPrivate = 0x0001,
  kAttrCrash = 0x0002,
  kAttrReceived = 0x0004,
  kAttrSent = 0x0008,
  kAttrFileAttached = 0x0010,
  kAttrInTransit = 0x0020,
  kAttrOrphan = 0x0040,
  kAttrKillSent = 0x0080,
  kAttrLocal = 0x0100,
  kAttrHold = 0x0200,
  kAttrFileRequest = 0x0400,
  kAttrReturnReceiptRequest = 0x0800,
  kAttrIsReturnReceipt = 0x1000,
  kAttrAuditRequest = 0x2000,
  kAttrUpdateRequest = 0x4000,
  kAttrScanned = 0x8000,
};

// The word that stands for an attribute value in FLAGS settings and
// kludges ("Pvt", "Cra" ... "Sca"); empty for a value that is not one of them.
std::string_view attributeWord(uint32_t value);

// Area kind bits (kindBits). Only netmail changes what MsgArea writes: the
// INTL, FMPT and TOPT kludges.
enum : uint32_t {
  kKindNetmail = 1,
  kKindEchomail = 2,
  kKindLocal = 4,
};

// The kludge mark.
inline constexpr char kKludge = '\x01';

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
  virtual void closeArea() = 0;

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
  // Releases the body (and any per-message file); false when none was open.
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
  virtual bool deleteMessage() = 0;
  virtual int32_t lastRead(int32_t user) = 0;
  virtual void setLastRead(int32_t user, int32_t number) = 0;

  // --- Body lines -------------------------------------------------------------
  // Reads the next body line: it ends at CR, NUL or the end of the body; an
  // LF right after the CR is passed over too (a lone LF is text). At most
  // capacity - 1 characters are kept, the rest of the line is passed over.
  void readTextLine(std::string* line, std::size_t capacity);
  // readTextLine with capacity 256, the result cut to capacity characters.
  void readLine(Str255* line, std::size_t capacity = 255);
  // Writes text and one CR at the body position.
  void writeTextLine(std::string_view text);
  void writeLine(const Str255& line) { writeTextLine(line.view()); }
  bool textAtEnd();
  void textSeek(int32_t pos);
  int32_t textPos();
  int32_t textSize();
  void textTruncate();
  void textRead(void* buf, std::size_t n);
  void textWrite(const void* buf, std::size_t n);
  // Writes " * Origin: " + text + " (" + address + ")", text cut so that the
  // line has at most 79 characters.
  void writeOriginLine(const platform::FidoAddr& addr, std::string_view text);

  // --- Kludges ----------------------------------------------------------------
  // Finds the first body line that begins with name (case-sensitive); the
  // line comes back whole, name included (at most capacity - 1 characters),
  // and its place is remembered for the set and delete operations.
  bool findKludgeText(std::string_view name, std::string* line, std::size_t capacity);
  bool findKludge(const Str255& name, Str255* line, std::size_t capacity = 256);
  // Replaces the first line that begins with name by line, or inserts line
  // at kludgeInsertPoint when there is none.
  void setKludgeText(std::string_view name, std::string_view line);
  void setKludge(const Str255& name, const Str255& line) { setKludgeText(name.view(), line.view()); }
  // Removes the first line that begins with name, line end included.
  void deleteKludgeText(std::string_view name);
  void deleteKludge(const Str255& name) { deleteKludgeText(name.view()); }
  void insertKludgeText(std::string_view line);
  void insertKludge(const Str255& line) { insertKludgeText(line.view()); }
  // Where new kludges go: after the first run of kludge lines, or at the end
  // of a body that has none.
  int32_t kludgeInsertPoint();
  // Takes address parts from one kludge line (MSGID, INTL, FMPT / INTL, TOPT).
  void parseFromKludge(const Str255& line, platform::FidoAddr* addr);
  void parseToKludge(const Str255& line, platform::FidoAddr* addr);
  // After every kludge operation the body position is at the end of the body.

  // --- State ------------------------------------------------------------------
  ByteStream* body() { return body_.get(); }
  // Destroys the present body and takes the new one (may be none).
  void setBody(std::unique_ptr<ByteStream> body) { body_ = std::move(body); }
  // Hands the body over to the caller; the area is left without one.
  std::unique_ptr<ByteStream> takeBody() { return std::move(body_); }
  void setKindBits(uint32_t mask, bool on) { kindBits_ = on ? (kindBits_ | mask) : (kindBits_ & ~mask); }
  bool hasKindBits(uint32_t mask) const { return (kindBits_ & mask) == mask; }
  // 0 netmail, 1 echomail, 2 local: sets exactly the matching bit.
  void setAreaKind(int kind);
  void setError(int32_t code) { error_ = code; }
  int32_t lastError() const { return error_; }
  void setOpen(bool open) { open_ = open; }
  bool isOpen() const { return open_; }
  void setCurrentNumber(int32_t number) { currentNo_ = number; }
  void setAreaPath(const Str255& path) { path_ = path; }
  const Str255& areaPath() const { return path_; }

 protected:
  // The kludge pass: every line that begins with 0x01, and the first line,
  // handed to parseFromKludge (from) and parseToKludge (to). Either may be
  // null.
  void scanAddressKludges(platform::FidoAddr* from, platform::FidoAddr* to);

 private:
  // FMPT or TOPT: the point, or no line for point 0.
  void setPointKludge(std::string_view name, int16_t point);
  // Replaces the body bytes from start to end by replacement (a line
  // written with its CR, or nothing); the body position ends at its end.
  void replaceBodyRange(int32_t start, int32_t end, const std::string_view* replacement);

  int32_t foundStart_ = 0;
  int32_t foundEnd_ = 0;
  int32_t error_ = 0;
  bool open_ = false;
  uint32_t kindBits_ = 0;
  int32_t currentNo_ = 0;
  std::unique_ptr<ByteStream> body_;
  Str255 path_;
};

// A holder with no base of its own, over an existing stream that becomes its
// body (and is released with it). It offers what MsgArea implements; every
// operation of a kind stops the program with fatal error 217.
class MsgText final : public MsgArea {
 public:
  explicit MsgText(std::unique_ptr<ByteStream> stream) { setBody(std::move(stream)); }

  bool openArea(std::string_view) override { unsupported("openArea"); }
  bool createArea(std::string_view) override { unsupported("createArea"); }
  bool areaExists(std::string_view) override { unsupported("areaExists"); }
  void closeArea() override { unsupported("closeArea"); }
  bool messageExists(int32_t) override { unsupported("messageExists"); }
  int32_t savePosition() override { unsupported("savePosition"); }
  void restorePosition(int32_t) override { unsupported("restorePosition"); }
  int32_t highNumber() override { unsupported("highNumber"); }
  int32_t messageCount() override { unsupported("messageCount"); }
  bool readMessage() override { unsupported("readMessage"); }
  bool readMessageHeader() override { unsupported("readMessageHeader"); }
  bool closeMessage() override { unsupported("closeMessage"); }
  Str255 fromName() override { unsupported("fromName"); }
  Str255 toName() override { unsupported("toName"); }
  Str255 subject() override { unsupported("subject"); }
  bool hasAttribute(uint32_t) override { unsupported("hasAttribute"); }
  void dateWritten(MsgDateTime*) override { unsupported("dateWritten"); }
  void dateArrived(MsgDateTime*) override { unsupported("dateArrived"); }
  bool startMessage() override { unsupported("startMessage"); }
  void setFromName(const Str255&) override { unsupported("setFromName"); }
  void setToName(const Str255&) override { unsupported("setToName"); }
  void setSubject(const Str255&) override { unsupported("setSubject"); }
  void setAttribute(uint32_t, bool) override { unsupported("setAttribute"); }
  void setDateWritten(const MsgDateTime&) override { unsupported("setDateWritten"); }
  void setDateArrived(const MsgDateTime&) override { unsupported("setDateArrived"); }
  bool writeMessage() override { unsupported("writeMessage"); }
  bool rewriteHeader() override { unsupported("rewriteHeader"); }
  bool deleteMessage() override { unsupported("deleteMessage"); }
  int32_t lastRead(int32_t) override { unsupported("lastRead"); }
  void setLastRead(int32_t, int32_t) override { unsupported("setLastRead"); }

 private:
  [[noreturn]] static void unsupported(const char* operation);
};

// --- Opening by identifier -----------------------------------------------------
// An area identifier: the first character selects the kind (any case), the
// rest is the base's path. F, M or * select a *.MSG directory, S a Squish
// base, J a JAM base.

enum class AreaType { kNone, kMsgDir, kSquish, kJam };

// kind from the first character; path is the rest (the whole id when the
// letter is not recognised).
void splitAreaId(std::string_view id, AreaType* kind, Str255* path);
// Constructs (does not open) the area object for id; false with *area none
// for an empty id or a kind this build does not have.
bool createAreaObject(std::unique_ptr<MsgArea>* area, std::string_view id);
// Opens the base id names, creating it when it does not exist. A base that
// exists but does not open is never created over. On false *area may still
// hold the object (see lastError); dispose of it with closeAreaById.
bool openAreaById(std::unique_ptr<MsgArea>* area, std::string_view id);
// closeArea, then disposeArea; false when there was no area.
bool closeAreaById(std::unique_ptr<MsgArea>* area);
// Destroys the area, if any; whether there was one.
bool disposeArea(std::unique_ptr<MsgArea>* area);

}  // namespace msgbase
