// The JAM kind of MsgArea: a base of four files sharing one base name (see
// jam_format.h). The files and their records are JamBase's; this class
// maps the interface onto them.
//
// While a message is composed, names live in the area and addresses and
// kludges in the body, as for the other kinds; writeMessage turns them into
// subfields and text, which JamBase appends, so that the counts on disk
// match the messages after every message.
//
// A new message is numbered baseMsgNum + the records already in the index,
// and highNumber and messageExists follow the index (jam_base.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/jam_base.h"
#include "msgbase/jam_format.h"
#include "msgbase/msg_area.h"

namespace msgbase {

class JamArea final : public MsgArea {
 public:
  explicit JamArea(const Env& env) : MsgArea(env), base_(env) {}
  ~JamArea() override;

  // JamBase::open, JamBase::create, JamBase::exists and JamBase::close over
  // the path with "." at its end; what the open mended is in repairNote.
  // An empty or too long path is refused (kJamErrNoHeaderFile,
  // kJamErrHeaderCreate).
  bool openArea(std::string_view path) override;
  bool createArea(std::string_view path) override;
  bool areaExists(std::string_view path) override;
  // False (kJamErrWriteFailed) when the header or a close did not reach
  // the disk.
  bool closeArea() override;

  bool messageExists(int32_t number) override;
  // As MsgArea's, but the walks stay within the numbers of the index: a
  // base whose numbers start at 2,000,000,000 is not walked up to from 1.
  void seekNext() override;
  void seekPrev() override;
  int32_t savePosition() override { return currentNumber(); }
  void restorePosition(int32_t position) override { setCurrentNumber(position); }
  // The number of the last index record (baseMsgNum - 1 when there is none).
  int32_t highNumber() override;
  int32_t messageCount() override { return static_cast<int32_t>(base_.header().activeMsgs); }

  bool readMessage() override;
  bool readMessageHeader() override;
  bool closeMessage() override;
  Str255 fromName() override { return sender_; }
  Str255 toName() override { return receiver_; }
  Str255 subject() override { return subject_; }
  // Addresses: the kludge pass of MsgArea over cleared records, no default
  // zone.
  bool hasAttribute(uint32_t value) override;
  void dateWritten(MsgDateTime* out) override;
  void dateArrived(MsgDateTime* out) override;

  bool startMessage() override;
  void setFromName(const Str255& name) override { sender_ = name; }
  void setToName(const Str255& name) override { receiver_ = name; }
  void setSubject(const Str255& subject) override { subject_ = subject; }
  void setAttribute(uint32_t value, bool on) override;
  void setDateWritten(const MsgDateTime& d) override;
  void setDateArrived(const MsgDateTime& d) override;
  // Stores the started message (JamBase::append). False
  // (kJamErrWriteFailed) when any write fails; the base stays as it was.
  bool writeMessage() override;
  bool rewriteHeader() override;
  // Deletes the current message (JamBase::remove).
  bool deleteMessage() override;
  int32_t lastRead(int32_t user) override;
  bool setLastRead(int32_t user, int32_t number) override;

  const JamBaseHeader& baseHeader() const { return base_.header(); }
  const JamMsgHeader& messageHeader() const { return msg_; }
  // The subfields of the message last read or written.
  const std::vector<JamSubfield>& subfields() const { return subfields_; }

 private:
  // Stores path with "." at its end; false for an empty or too long one.
  bool storePath(std::string_view path);
  // Closes what is open and stores path; false, with refusal as the error,
  // when storePath refuses it.
  bool takePath(std::string_view path, int32_t refusal);
  // The area after JamBase's open or create answered err: open, or the
  // error recorded and nothing open.
  bool opened(int32_t err);
  // Records JamBase's error code with the system's error number behind it.
  bool fail(int32_t err);
  void dropFiles();
  // Reads the index record, header and subfields of the current number.
  bool loadCurrent(JamIndexRecord* rec);
  // Turns the body into subfields and text (the table of writeMessage).
  void composeParts(std::vector<uint8_t>* subfieldBytes, std::string* text);
  // One body line through that table.
  void composeLine(std::string_view line, std::vector<uint8_t>* subfieldBytes, std::string* text);
  // The body a read gives: kludges from the subfields, then the text when
  // withText.
  bool buildBody(bool withText);

  JamBase base_;
  bool composing_ = false;  // a started message not yet written
  uint32_t hdrOffset_ = 0;  // header of the current message; 0 when none
  JamMsgHeader msg_;
  std::vector<JamSubfield> subfields_;
  Str255 sender_, receiver_, subject_;
};

}  // namespace msgbase
