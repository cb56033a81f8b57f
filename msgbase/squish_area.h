// The Squish kind of MsgArea: a message base of a data file (.sqd) holding
// the base header and a doubly linked list of frames, an index file (.sqi)
// of one 12-byte entry per message and a last-read file (.sql). The files
// and their records are SquishBase's; this class maps the interface onto
// them. A message's number (currentNumber) is its unique id.
//
// A message is stored when writeMessage runs: its leading kludge lines
// become the control information, the rest of the body the text. The counts
// and the next unique id of the base change then, not at startMessage, so a
// message that is started and never written leaves no trace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/msg_area.h"
#include "msgbase/squish_base.h"
#include "msgbase/squish_format.h"

namespace msgbase {

class SquishArea final : public MsgArea {
 public:
  SquishArea() = default;
  ~SquishArea() override { closeArea(); }

  // path is the base name without extension; "." is added when it does not
  // end in one. The open fails (0x3000/0x3001) when the data or the index
  // file is missing, and changes nothing. An empty path, or one ending in
  // "/", names no base: it neither opens (0x3000) nor is created (0x3009).
  // repairNote() tells what the open mended.
  bool openArea(std::string_view path) override;
  // Refuses a base of which a data or index file exists already; takes over
  // a base that another run makes at the same time (SquishBase::create).
  bool createArea(std::string_view path) override;
  // Whether the data or the index file exists: a base with one of them is
  // there, and is never created over.
  bool areaExists(std::string_view path) override;
  // Writes the base header back when the file does not hold it yet and
  // closes the files; false when the header or a close failed.
  bool closeArea() override;

  bool messageExists(int32_t number) override;
  // The first message whose unique id is number or above.
  void seekNumber(int32_t number) override;
  // One index entry on or back; from no current message, seekNext goes to
  // the first one.
  void seekNext() override;
  void seekPrev() override;
  bool seekFound() override { return currentNumber() != 0; }
  // The byte position of the current index entry.
  int32_t savePosition() override;
  void restorePosition(int32_t position) override;
  int32_t highNumber() override;
  int32_t messageCount() override;

  // The current message's header, control information and text (or only
  // the control information) into a new body; its kludges become lines.
  bool readMessage() override;
  bool readMessageHeader() override;
  bool closeMessage() override;
  Str255 fromName() override { return Str255(msg_.header.fromName); }
  Str255 toName() override { return Str255(msg_.header.toName); }
  Str255 subject() override { return Str255(msg_.header.subject); }
  bool hasAttribute(uint32_t value) override;
  void dateWritten(MsgDateTime* out) override;
  void dateArrived(MsgDateTime* out) override;

  bool startMessage() override;
  void setFromName(const Str255& name) override;
  void setToName(const Str255& name) override;
  void setSubject(const Str255& subject) override;
  void setAttribute(uint32_t value, bool on) override;
  void setDateWritten(const MsgDateTime& d) override;
  void setDateArrived(const MsgDateTime& d) override;
  // Stores the message started (appended) or read (rewritten). False, with
  // the error code, when the base is damaged where the message goes or a
  // write did not reach the file.
  bool writeMessage() override;
  bool rewriteHeader() override;
  bool deleteMessage() override;
  // The 32-bit entry of user in the last-read file (.sql); 0 when there is
  // none.
  int32_t lastRead(int32_t user) override;
  // Creates the last-read file when there is none; false (kSquishErrFrame)
  // when the entry did not reach it.
  bool setLastRead(int32_t user, int32_t number) override;

  const SquishMsgHeader& header() const { return msg_.header; }
  const SquishBase& base() const { return base_; }

 private:
  // Path with "." at its end.
  static std::string stemOf(std::string_view path);
  // Whether path names a base's files (see openArea).
  static bool namesFiles(std::string_view path);
  // A failure of the base (with its system error and undo) or the area's own.
  bool fail(int32_t code);
  bool refuse(int32_t code);
  // Makes index entry n current (none past either end).
  void makeCurrent(int64_t n);
  bool load(bool withText);

  SquishBase base_;
  SquishMessage msg_;
  uint32_t indexNo_ = 0;   // the current message's index entry
  uint32_t framePos_ = 0;  // its frame; 0 for a message not yet stored
  bool newMessage_ = false;
};

}  // namespace msgbase
