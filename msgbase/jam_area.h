// The JAM kind of MsgArea: a base of four files sharing one base name (see
// jam_format.h). New files get lower-case extensions; existing ones are
// found whatever the case of their extension.
//
// While a message is composed, names live in the area and addresses and
// kludges in the body, as for the other kinds; writeMessage turns them into
// subfields, moves the text lines to the text file, appends the header and
// the index record and writes the base header back, so that the counts on
// disk match the messages after every message.
//
// The index is the truth about numbers: a new message is numbered
// baseMsgNum + the records already in the index (other software may leave
// more records than activeMsgs, for deleted messages it has not packed
// away), and highNumber and messageExists follow the index.
//
// While the base is open its header, index and text files are held under
// the deny-write lock; an open that meets another program's lock retries
// for up to kLockWaitMs in all, sleeping through the library clock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/base_files.h"
#include "msgbase/jam_format.h"
#include "msgbase/msg_area.h"

namespace msgbase {

class JamArea final : public MsgArea {
 public:
  // Error codes (lastError).
  static constexpr int32_t kErrNoHeaderFile = 0x2000;  // openArea: .jhr missing
  static constexpr int32_t kErrNoIndexFile = 0x2001;   // openArea: .jdx missing
  static constexpr int32_t kErrNoTextFile = 0x2002;    // openArea: .jdt missing
  static constexpr int32_t kErrHeaderOpen = 0x2003;    // openArea: .jhr does not open
  static constexpr int32_t kErrIndexOpen = 0x2004;     // openArea: .jdx does not open
  static constexpr int32_t kErrTextOpen = 0x2005;      // openArea: .jdt does not open
  static constexpr int32_t kErrHeaderCreate = 0x200A;  // createArea: .jhr cannot be made
  static constexpr int32_t kErrIndexCreate = 0x200B;   // createArea: .jdx cannot be made
  static constexpr int32_t kErrTextCreate = 0x200C;    // createArea: .jdt cannot be made
  static constexpr int32_t kErrLastReadFile = 0x200F;  // .jlr neither opens nor can be made
  static constexpr int32_t kErrDamaged = 0x2010;       // openArea, read: counts or offsets do not fit the files
  static constexpr int32_t kErrWriteFailed = 0x2011;   // a write of the base did not reach its file
  static constexpr int32_t kErrNotOpen = 0x2012;       // no base open, or no message started
  static constexpr int32_t kErrNotInBase = 0x2013;     // read, delete: the number is not in the base
  static constexpr int32_t kErrBaseExists = 0x2014;    // createArea: a file of the base is there already
  static constexpr int32_t kErrNoNumberLeft = 0x2015;  // startMessage: the numbers are exhausted

  // How long an open waits for another program's lock (base_files.h).
  static constexpr int kLockWaitMs = kBaseLockWaitMs;
  // How often createArea looks for the header file again when the one it
  // found was removed by another run's failed creation.
  static constexpr int kHeaderTries = 8;

  JamArea() = default;
  ~JamArea() override;

  // Fails, and changes nothing, when the header, index or text file is
  // missing, does not open, or the base does not fit together (the last
  // message, the last index record that names a header, must lie inside the
  // header and text files); a missing last-read file is made empty. An
  // append killed before its base header is counted (repairNote says so).
  bool openArea(std::string_view path) override;
  // Makes the directory and the four files, and writes the base header.
  // A base that another run makes at the same time, or has made since the
  // caller looked, is waited for and opened instead; any other file of a
  // base that is there (areaExists) is refused (kErrBaseExists). Only files
  // made here are removed when the creation fails.
  bool createArea(std::string_view path) override;
  // Whether any file of the base exists and is not empty (so that none is
  // created over); empty files alone are a creation that was cut short.
  bool areaExists(std::string_view path) override;
  // Writes the base header back and closes the files; false
  // (kErrWriteFailed) when the header or a close did not reach the disk.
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
  int32_t messageCount() override { return static_cast<int32_t>(base_.activeMsgs); }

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
  // Stores the started message: text, header, index record, base header, in
  // this order. False (kErrWriteFailed) when any write fails; the files are
  // then cut back to what they held, so the base stays as it was.
  bool writeMessage() override;
  bool rewriteHeader() override;
  // Deletes the current message: notes it in the base header's count mark,
  // marks it deleted in its index record, then its header, then counts it
  // out in the base header.
  bool deleteMessage() override;
  // Last-read records: the first whose userId is user.
  int32_t lastRead(int32_t user) override;
  // False (kErrWriteFailed) when the record did not reach the file, or the
  // file ends in a partial record (nothing is added to it then).
  bool setLastRead(int32_t user, int32_t number) override;

  const JamBaseHeader& baseHeader() const { return base_; }
  const JamMsgHeader& messageHeader() const { return msg_; }
  // The subfields of the message last read or written.
  const std::vector<JamSubfield>& subfields() const { return subfields_; }

 private:
  enum FileIx : std::size_t { kHdr, kIdx, kTxt, kLr, kFileCount };

  // Stores path with "." at its end; false for an empty or too long one.
  bool storePath(std::string_view path);
  // Opens the header, index and text files of the stored path that are not
  // open yet (waiting for other programs' locks), reads the base, and opens
  // or makes the last-read file; false with the error, every file closed.
  bool openFiles(int* waited);
  // Holds the stored path's header file: made here with O_EXCL (*made), or
  // the one another run made, once that run lets go of it. False with the
  // error otherwise.
  bool holdHeaderFile(int* waited, bool* made);
  // Reads and checks the base header, the index size and the last message,
  // and mends a count that a kill left behind (mendCount).
  bool loadBase();
  // The last index record that names a header, and its place; *at is
  // indexCount_ when none does. False when the index does not read.
  bool findLastNamed(JamIndexRecord* rec, uint32_t* at);
  // Reads the message header at offset: false unless it, its subfields and
  // its text lie inside the files.
  bool readHeaderAt(uint32_t offset, JamMsgHeader* h);
  // Finishes a delete, or counts the last message, when the count mark
  // shows that the delete or the append that wrote it was killed before its
  // base header (see JamCountMark); lastNamed is what findLastNamed found.
  // The mend is written at once and said in repairNote.
  void mendCount(uint32_t lastNamed);
  // Puts the mark of base_ over indexCount_ records, with the delete begun
  // (0: none), into base_; false when another writer's bytes are where it
  // goes.
  bool markCount(uint32_t deleting = 0, uint32_t deletingHeader = 0);
  // The rest of a delete whose mark is written: the index record, the
  // header's deleted bit (when the header reads), then the base header,
  // counted down and its mark cleared.
  bool finishDelete(uint32_t number, uint32_t headerAt);
  void dropFiles();
  void clearStreamErrors();
  bool filesFailed() const;
  // The system's error number of the first file in error; 0 for none.
  int filesError() const;
  bool writeBaseHeader();
  // Reads the index record, header and subfields of the current number.
  bool loadCurrent(JamIndexRecord* rec);
  // Turns the body into subfields and text (the table of writeMessage).
  void composeParts(std::vector<uint8_t>* subfieldBytes, std::string* text);
  // One body line through that table.
  void composeLine(std::string_view line, std::vector<uint8_t>* subfieldBytes, std::string* text);
  // Cuts the files back to the sizes they had and restores the base header.
  void rollBack(const JamBaseHeader& before, int32_t hdrSize, int32_t txtSize);
  // The body a read gives: kludges from the subfields, then the text when
  // withText.
  bool buildBody(bool withText);

  std::array<std::unique_ptr<ByteStream>, kFileCount> files_;
  JamBaseHeader base_;
  uint32_t indexCount_ = 0;  // records in the index file
  bool composing_ = false;   // a started message not yet written
  uint32_t hdrOffset_ = 0;   // header of the current message; 0 when none
  JamMsgHeader msg_;
  std::vector<JamSubfield> subfields_;
  Str255 sender_, receiver_, subject_;
};

}  // namespace msgbase
