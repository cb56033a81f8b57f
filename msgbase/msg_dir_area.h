// The *.MSG kind of MsgArea: a directory of message files in the FTS-0001
// stored-message form. Message n is the file n.msg (created lower-case;
// existing files are found whatever the case of their name): a 190-byte
// header, the body as composed (lines ended by CR), one NUL byte.
//
// The numbers present are kept in a bit map built when the base is opened,
// so a new message gets the next number without another directory scan.
// Number 1 is left to the tossers, which keep it as their high-water mark:
// the first message of an empty directory is 2.msg.
//
// A new message appears whole or not at all, and never over another file:
// it is written under a temporary name that no tosser scans
// (".fennick-<pid>-<n>.tmp", held under a deny-write lock while it is
// written), synced, then given its number by a rename that never replaces;
// a number that is taken by then (a tosser's message, a link) passes to the
// next. The directory is synced after the rename. Temporary files that a
// killed run left are removed when the base is next opened.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "msgbase/msg_area.h"
#include "msgbase/msg_dir_header.h"
#include "msgbase/msg_util.h"

namespace msgbase {

class MsgDirArea final : public MsgArea {
 public:
  // Error codes (lastError).
  static constexpr int32_t kErrDirMissing = 0x1000;      // openArea: no such directory
  static constexpr int32_t kErrNotInBase = 0x1001;       // read: the number is not present
  static constexpr int32_t kErrMessageOpen = 0x1002;     // read: the file does not open or read
  static constexpr int32_t kErrNoMessageFile = 0x1003;   // no message file is open
  static constexpr int32_t kErrDirUnreadable = 0x1004;   // the directory cannot be listed
  static constexpr int32_t kErrShortMessage = 0x1005;    // read: file shorter than its header
  static constexpr int32_t kErrNoNumberLeft = 0x1006;    // startMessage, writeMessage: numbers exhausted
  static constexpr int32_t kErrWriteFailed = 0x1007;     // writeMessage: the file reported an error
  static constexpr int32_t kErrCreateFailed = 0x1008;    // startMessage: the message file cannot be made
  static constexpr int32_t kErrCloseFailed = 0x1009;     // closeMessage: the file's close failed
  static constexpr int32_t kErrDeleteFailed = 0x100A;    // deleteMessage: the file cannot be removed
  static constexpr int32_t kErrLastReadFailed = 0x100B;  // setLastRead: the entry did not reach the file
  static constexpr int32_t kErrNotOpen = 0x100C;         // startMessage: no directory is open

  // Numbers 0..kMarkedNumbers-1 are kept in the bit map.
  static constexpr int32_t kMarkedNumbers = 61440;

  MsgDirArea() = default;
  ~MsgDirArea() override;

  bool openArea(std::string_view path) override;
  bool createArea(std::string_view path) override;
  bool areaExists(std::string_view path) override { return dirExists(path); }
  // The base has no files of its own open: always true.
  bool closeArea() override;

  bool messageExists(int32_t number) override;
  // As MsgArea's, but no number above the bit map is probed: a file such as
  // 2147483647.msg raises highNumber without making the walk endless.
  void seekNext() override;
  // Likewise from a number above the bit map: the walk down starts inside it.
  void seekPrev() override;
  int32_t savePosition() override { return currentNumber(); }
  void restorePosition(int32_t position) override { setCurrentNumber(position); }
  int32_t highNumber() override { return highestNo_; }
  int32_t messageCount() override { return usedCount_; }

  bool readMessage() override;
  bool readMessageHeader() override;
  // Closes the message file; a new message that never got its number is
  // removed.
  bool closeMessage() override;
  Str255 fromName() override { return Str255(header_.fromUserName); }
  Str255 toName() override { return Str255(header_.toUserName); }
  Str255 subject() override { return Str255(header_.subjectText); }
  // Net and node from the header, then the kludges; zone 0 becomes 2.
  void fromAddress(platform::FidoAddr* out) override;
  void toAddress(platform::FidoAddr* out) override;
  void addresses(platform::FidoAddr* from, platform::FidoAddr* to) override;
  // A value with no header bit is looked for, as its word, in the FLAGS kludge.
  bool hasAttribute(uint32_t value) override;
  void dateWritten(MsgDateTime* out) override;
  void dateArrived(MsgDateTime* out) override;

  // Takes the next number and creates the message's temporary file
  // (kErrCreateFailed when it cannot be made). The number is not handed out
  // again either way; it is marked when writeMessage gives it to the file.
  bool startMessage() override;
  void setFromName(const Str255& name) override;
  void setToName(const Str255& name) override;
  void setSubject(const Str255& subject) override;
  // The MsgArea kludges, then net and node in the header.
  void setFromAddress(const platform::FidoAddr& addr, bool freshId) override;
  void setToAddress(const platform::FidoAddr& addr) override;
  void setAttribute(uint32_t value, bool on) override;
  void setDateWritten(const MsgDateTime& d) override;
  void setDateArrived(const MsgDateTime& d) override;
  // Header, body, NUL, and the file cut there. A new message is then synced
  // and numbered (the current number, or the next free one after it), and
  // the directory synced. False (kErrWriteFailed) when the message file, the
  // rename or a sync reports an error, kErrNoNumberLeft when no number was
  // free, or kErrNoMessageFile without a file. A new message that failed
  // before its rename has no number and can be written again.
  bool writeMessage() override;
  bool rewriteHeader() override;
  bool deleteMessage() override;
  // The 16-bit entry of user in the file "lastread"; 0 when there is none.
  int32_t lastRead(int32_t user) override;
  bool setLastRead(int32_t user, int32_t number) override;

  const StoredMsgHeader& header() const { return header_; }

 private:
  // Creates the temporary file of a new message into *name; none when it
  // cannot be made, with the system's error number in *err.
  std::unique_ptr<ByteStream> createTempFile(std::string* name, int* err);
  // Gives the synced temporary file its number; see writeMessage.
  bool numberNewMessage();
  // Whether a file of the number is there, whatever the case of its name.
  bool numberTaken(int32_t number);
  // Removes the temporary files of killed runs; those a live run holds stay.
  void removeLeftovers();
  // Stores path (with a separator at its end); false for an empty path.
  bool storePath(std::string_view path);
  // Scans the stored directory and marks the area open; false with
  // kErrDirMissing or kErrDirUnreadable.
  bool openScanned();
  // Rebuilds the bit map from the directory; false when it cannot be listed.
  bool rescanNumbers();
  // Sets or clears a number's bit; the count follows the bits, so a number
  // marked twice (2.msg beside 02.msg) is counted once.
  void markNumber(int32_t number, bool on);
  // The existing file of a name in the area directory, found whatever its
  // case, or the name as given when there is none.
  std::string existingFile(std::string_view name);
  // Clears the message file's error state and writes the header at its
  // start; false (kErrNoMessageFile) without a file.
  bool putHeader();
  // Whether the message file reports no error; records kErrWriteFailed.
  bool fileWritten();
  // Opens the current message's file and reads its header.
  bool openForReading();
  void dirHeaderAddress(bool origin, platform::FidoAddr* out) const;

  std::array<uint8_t, kMarkedNumbers / 8> usedNumbers_{};
  int32_t usedCount_ = 0;
  int32_t highestNo_ = 0;
  std::unique_ptr<ByteStream> msgFile_;
  std::string tempName_;  // of the message file while it has no number yet
  int32_t tempSerial_ = 0;
  StoredMsgHeader header_;
};

}  // namespace msgbase
