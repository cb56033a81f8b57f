// The files of one JAM message base and the operations on them: open and
// create, append a message (text, header, index record, base header, in
// this order), read a message's header, subfields and text, rewrite a
// header, delete a message, and the last-read records. JamArea puts the
// MsgArea interface over it.
//
// A base is named by its stem: the path with its final "." ("echo/r50.").
// New files get the extensions "jhr", "jdx", "jdt" and "jlr"; existing ones
// are found whatever the case of their extension (base_files.h).
//
// The index is the truth about numbers: record n is message baseMsgNum + n
// (other software may leave more records than activeMsgs, for deleted
// messages it has not packed away). Open checks that the last message, the
// last index record that names a header, lies inside the header and text
// files, and finishes what a kill left half done, as the count mark of the
// base header shows (JamCountMark): a delete killed before its base header
// is finished, an append killed there is counted (repairNote()).
//
// While the base is open its header, index and text files are held under
// the deny-write lock; an open that meets another program's lock retries
// for up to kLockWaitMs in all, sleeping on the Env's clock.
//
// Operations answer 0 or an error code (kJamErr*); systemError() is the
// system's error number of the file call that failed, 0 when none did.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/base_files.h"
#include "msgbase/byte_stream.h"
#include "msgbase/env.h"
#include "msgbase/jam_format.h"
#include "msgbase/text_buffer.h"

namespace msgbase {

enum : int32_t {
  kJamErrNoHeaderFile = 0x2000,  // open: .jhr missing
  kJamErrNoIndexFile = 0x2001,   // open: .jdx missing
  kJamErrNoTextFile = 0x2002,    // open: .jdt missing
  kJamErrHeaderOpen = 0x2003,    // open: .jhr does not open
  kJamErrIndexOpen = 0x2004,     // open: .jdx does not open
  kJamErrTextOpen = 0x2005,      // open: .jdt does not open
  kJamErrHeaderCreate = 0x200A,  // create: .jhr cannot be made
  kJamErrIndexCreate = 0x200B,   // create: .jdx cannot be made
  kJamErrTextCreate = 0x200C,    // create: .jdt cannot be made
  kJamErrLastReadFile = 0x200F,  // .jlr neither opens nor can be made
  kJamErrDamaged = 0x2010,       // open, read: counts or offsets do not fit the files
  kJamErrWriteFailed = 0x2011,   // a write of the base did not reach its file
  kJamErrNotOpen = 0x2012,       // no base open, or no message started
  kJamErrNotInBase = 0x2013,     // read, delete: the number is not in the base
  kJamErrBaseExists = 0x2014,    // create: a file of the base is there already
  kJamErrNoNumberLeft = 0x2015,  // the numbers are exhausted
};

class JamBase {
 public:
  // How long an open waits for another program's lock (base_files.h).
  static constexpr int kLockWaitMs = kBaseLockWaitMs;
  // How often create looks for the header file again when the one it
  // found was removed by another run's failed creation.
  static constexpr int kHeaderTries = 8;

  // env outlives the base.
  explicit JamBase(const Env& env) : env_(env) {}
  ~JamBase() { close(); }
  JamBase(const JamBase&) = delete;
  JamBase& operator=(const JamBase&) = delete;

  // Whether any file of the base exists and is not empty (so that none is
  // created over); empty files alone are a creation that was cut short.
  static bool exists(platform::FileSystem& fs, std::string_view stem);

  // Opens the existing base. Fails, with every file closed and nothing
  // changed, when the header, index or text file is missing, does not open,
  // or the base does not fit together; a missing last-read file is made
  // empty.
  int32_t open(std::string_view stem);
  // Makes the directory of path, the four files, and writes the base
  // header. A base that another run makes at the same time, or has made
  // since the caller looked, is waited for and opened instead; any other
  // file of a base that is there (exists) is refused (kJamErrBaseExists).
  // Only files made here are removed when the creation fails.
  int32_t create(std::string_view stem, std::string_view path);
  // Writes the base header back when the file does not hold it (a write of
  // it failed) and closes the files; false when the header or a close did
  // not reach the disk (systemError says why). True when the base was not
  // open.
  bool close();
  // Closes the files without writing anything.
  void reset();

  // Whether all four files are held.
  bool isOpen() const;
  int systemError() const { return systemError_; }
  // What the last open mended, in a few words; empty when nothing.
  const std::string& repairNote() const { return repairNote_; }
  const JamBaseHeader& header() const { return header_; }
  uint32_t indexCount() const { return indexCount_; }

  // Whether index record n is there and names a header.
  bool recordNamed(uint32_t n);
  // The message of index record n: its record, header and subfields.
  // kJamErrDamaged when they do not lie inside the files or do not read.
  int32_t readMessage(uint32_t n, JamIndexRecord* rec, JamMsgHeader* h, std::vector<JamSubfield>* subfields);
  // Appends the message text of h to out. kJamErrDamaged when it does not read.
  int32_t readText(const JamMsgHeader& h, TextBuffer& out);
  // Stores a new message as index record indexCount(): record holds the
  // header's room (JamMsgHeader::kEncodedSize bytes) and the subfields;
  // h gets the subfield length and the text's place and is encoded into
  // record. False when a write fails; the files are then cut back to what
  // they held, so the base stays as it was. *headerAt receives the header's
  // offset.
  int32_t append(JamMsgHeader& h, std::vector<uint8_t>& record, const std::string& text, uint32_t toCrc,
                 uint32_t* headerAt);
  // Writes h over the header at offset headerAt.
  int32_t rewriteHeader(uint32_t headerAt, const JamMsgHeader& h);
  // Deletes message number (its header at headerAt): notes it in the base
  // header's count mark, marks it deleted in its index record, then its
  // header, then counts it out in the base header.
  int32_t remove(uint32_t number, uint32_t headerAt);
  // Last-read records: the first whose userId is user; 0 when none.
  int32_t lastRead(int32_t user);
  // kJamErrWriteFailed when the record did not reach the file, or the file
  // ends in a partial record (nothing is added to it then).
  int32_t setLastRead(int32_t user, int32_t number);

 private:
  enum FileIx : std::size_t { kHdr, kIdx, kTxt, kLr, kFileCount };

  // Records a failure: code, with the system's error number behind it.
  int32_t fail(int32_t code, int systemError);
  // Opens the header, index and text files of stem_ that are not open yet
  // (waiting for other programs' locks), reads the base, and opens or makes
  // the last-read file; the error with every file closed otherwise.
  int32_t openFiles(int* waited);
  // Holds stem_'s header file: made here with O_EXCL (*made), or the one
  // another run made, once that run lets go of it.
  int32_t holdHeaderFile(int* waited, bool* made);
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
  // Puts the mark of header_ over indexCount_ records, with the delete
  // begun (0: none), into header_; false when another writer's bytes are
  // where it goes.
  bool markCount(uint32_t deleting = 0, uint32_t deletingHeader = 0);
  // The rest of a delete whose mark is written: the index record, the
  // header's deleted bit (when the header reads), then the base header,
  // counted down and its mark cleared.
  int32_t finishDelete(uint32_t number, uint32_t headerAt);
  void clearStreamErrors();
  bool filesFailed() const;
  // The system's error number of the first file in error; 0 for none.
  int filesError() const;
  // Writes header_; headerDirty_ tells whether it failed.
  bool writeBaseHeader();
  // Cuts the files back to the sizes they had and restores the base header.
  void rollBack(const JamBaseHeader& before, int32_t hdrSize, int32_t txtSize);
  // The offset of index record n in the index file.
  static int32_t recordOffset(uint32_t n);

  Env env_;
  std::string stem_;
  std::array<std::unique_ptr<ByteStream>, kFileCount> files_;
  JamBaseHeader header_;
  bool headerDirty_ = false;  // header_ is not what the file holds
  uint32_t indexCount_ = 0;   // records in the index file
  // The header and text files' sizes: as the open found them under the
  // locks, then as the writes left them (asked again after an undo, whose
  // cuts may have failed); -1 when they could not be asked.
  int64_t hdrSize_ = 0;
  int64_t txtSize_ = 0;
  int systemError_ = 0;
  std::string repairNote_;
};

}  // namespace msgbase
