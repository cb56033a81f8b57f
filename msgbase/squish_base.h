// The files of one Squish message base and the operations on them: open and
// create, store a message in a frame (a reused free frame, first fit, or a
// new one at the end), rewrite, read and delete one, and the base header
// written back. SquishArea puts the MsgArea interface over it.
//
// A base is named by its stem: the path with its final "." ("echo/r50.").
// New files get the extensions "sqd", "sqi" and "sql"; existing ones are
// found whatever the case of their extension, so a base made with ".SQD"
// stays one base.
//
// Every operation checks what it reads before it changes anything: a frame
// position outside the data file, a frame whose id or type is wrong or
// whose length runs past the end, a chain that does not link back, or a
// walk longer than the file can hold frames gives an error code and leaves
// the files as they were. The sizes of both files are asked once, at open
// (the sizes the open found under the lock), and kept up to date by the
// writes, as are the base header and each frame header once read; a size
// that cannot be asked fails the open. A write that fails part-way is undone: the bytes it changed are put
// back and the files cut to their old sizes, last change first, so the base
// is as it was (undoFailed() tells when the undo itself failed and the base
// may be damaged). The writes go in an order that keeps the base sound when
// the program dies between any two of them (squish_base.cc), and so does
// the undo, which walks the same states back. Open takes the index for the
// truth where a kill left the counts behind it, and mends the one lasting
// trace a kill can leave at the end of the lists (repairNote()).
// Operations answer 0 or an error code (kSquishErr*); systemError() is the
// system's error number of the file call that failed, 0 when none did.
//
// The files are held under a deny-write lock while the base is open. When
// another program holds one of them, the open waits for it, through the
// Env's clock, up to kBaseLockWaitMs for both (base_files.h). The data
// file is taken first and the index looked for under its lock, so a base
// that another run is making is waited for, not found half made.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/byte_stream.h"
#include "msgbase/env.h"
#include "msgbase/squish_format.h"

namespace msgbase {

enum : int32_t {
  kSquishErrDataMissing = 0x3000,   // no data file
  kSquishErrIndexMissing = 0x3001,  // no index file
  kSquishErrDataOpen = 0x3002,      // the data file does not open, or its header is damaged
  kSquishErrIndexOpen = 0x3003,     // the index file does not open, or does not fit the header
  kSquishErrRead = 0x3007,          // a message cannot be read
  kSquishErrFrame = 0x3008,         // a frame header or the index cannot be read or written
  kSquishErrDataCreate = 0x3009,    // the data file cannot be created
  kSquishErrIndexCreate = 0x300A,   // the index file cannot be created
  kSquishErrNotOpen = 0x300B,       // startMessage: no base is open
};

// The most control information a message carries, its zero byte not counted.
inline constexpr std::size_t kSquishMaxControl = 65521;

// A message as it lies in its frame: the control information without its
// zero byte (kludges, each beginning with 0x01, no line ends) and the text
// (CR-ended lines, without the zero byte that follows it).
struct SquishMessage {
  SquishMsgHeader header;
  std::string control;
  std::string text;
};

class SquishBase {
 public:
  // env outlives the base.
  explicit SquishBase(const Env& env) : env_(env) {}
  ~SquishBase() { close(); }
  SquishBase(const SquishBase&) = delete;
  SquishBase& operator=(const SquishBase&) = delete;

  // The file of the base with the extension ext ("sqd", "sqi", "sql"): the
  // existing one whatever the case of its extension, else stem + ext.
  static std::string fileName(platform::FileSystem& fs, std::string_view stem, std::string_view ext);
  // Whether the data or the index file exists and is not empty (files that
  // are all empty are a creation cut short: heldBaseFile).
  static bool exists(platform::FileSystem& fs, std::string_view stem);

  // Opens an existing base. Nothing is written, but for the mend of what a
  // killed write left at the end of the message list (repairNote()), which
  // mend false leaves to a later open.
  int32_t open(std::string_view stem, bool mend = true);
  // Creates a new empty base; refuses (kSquishErrIndexCreate) when an
  // index that is not empty is there without its data file. The data file
  // is made with O_EXCL under its lock, and its maker makes the index. When
  // another run has made it (or is making it), the base is opened as an
  // existing one, waiting for that run's lock, and never made over; an
  // empty data file held by nobody is made anew. On failure only the files
  // this call made are removed.
  int32_t create(std::string_view stem);
  // Writes the base header back when the file does not hold it yet, and
  // closes the files; false when the header or a close failed, or a failed
  // write could not be undone. True when nothing was open.
  bool close();
  bool isOpen() const { return data_ != nullptr; }
  const std::string& stem() const { return stem_; }

  // The system's error number behind the last failure; 0 when no file call failed.
  int systemError() const { return systemError_; }
  // Whether the last failed write could not be undone: the base may be damaged.
  bool undoFailed() const { return undoFailed_; }
  // What the last open mended, in a few words; empty when nothing.
  const std::string& repairNote() const { return repairNote_; }

  const SquishBaseHeader& header() const { return header_; }
  uint32_t indexCount() const { return indexCount_; }
  int32_t readIndexEntry(uint32_t n, SquishIndexEntry* out);
  int32_t readIndex(std::vector<SquishIndexEntry>* out);

  // Stores m as a new message: m.header.uid and the index entry get the
  // base's next unique id; the counts grow by one. *entry receives the
  // index entry written (its place: indexCount() - 1).
  int32_t append(SquishMessage& m, SquishIndexEntry* entry);
  // Stores m again for the message of index entry n: in its own frame when
  // that is long enough, else in another one (the old frame is freed).
  int32_t rewrite(uint32_t n, const SquishMessage& m, SquishIndexEntry* entry);
  // Writes only the message header of the message in the frame at pos.
  int32_t rewriteHeader(uint32_t pos, const SquishMsgHeader& h);
  // Reads the message in the frame at pos; without text when withText is
  // false. kSquishErrRead for anything but a sound message frame.
  int32_t read(uint32_t pos, bool withText, SquishMessage* out);
  // Removes the message of index entry n: its frame goes to the free list,
  // its index entry away, the counts drop by one.
  int32_t remove(uint32_t n);

 private:
  // The frame headers an operation has read, by position, each checked once.
  using Frames = std::map<uint32_t, SquishFrameHeader>;
  // Which list of the data file an unlink works on: its ends in the base header.
  struct ListEnds {
    uint32_t SquishBaseHeader::*first;
    uint32_t SquishBaseHeader::*last;
  };
  static constexpr ListEnds kMessageList{&SquishBaseHeader::firstFrame, &SquishBaseHeader::lastFrame};
  static constexpr ListEnds kFreeList{&SquishBaseHeader::firstFreeFrame, &SquishBaseHeader::lastFreeFrame};

  // What a write operation changed, last change last: the bytes a write
  // covered inside the file (restored by writing them back) or the size a
  // file had before a write or cut moved its end (restored by cutting or
  // by writing the bytes a cut took).
  struct Change {
    bool index = false;  // the index file; else the data file
    uint64_t pos = 0;
    std::string bytes;  // empty: cut the file at pos
  };
  struct Undo {
    bool active = false;
    std::vector<Change> changes;
    SquishBaseHeader header;
    bool headerDirty = false;
    uint32_t indexCount = 0;
  };

  // The operations' steps, between beginChange and endChange.
  int32_t appendSteps(SquishMessage& m, SquishIndexEntry* entry);
  int32_t rewriteSteps(uint32_t n, const SquishMessage& m, SquishIndexEntry* entry);
  int32_t removeSteps(uint32_t n);

  void reset();
  // The index under its lock, then the header checked and the end mended.
  int32_t openIndex(std::string_view stem, int* waited, bool mend = true);
  int32_t checkHeader();
  // The frame that a killed append left linked after the last indexed
  // one, or a killed delete left linked after dropping its entry: indexed
  // when whole and newer than every message, else unlinked. Reads a
  // constant number of bytes.
  int32_t repairEnd();
  // The file stem + ext for create, under its lock: made here with O_EXCL
  // (*made), or, when another run has made it, the existing one, waiting
  // for that run's lock. Answers 0 or the system's error number.
  int holdFile(std::string_view stem, std::string_view ext, std::unique_ptr<ByteStream>* out, bool* made);
  // A write operation begins: its changes are kept from here on. False,
  // with undoFailed(), after an undo that failed.
  bool beginChange();
  // It ends: kept (err 0) or undone; answers err.
  int32_t endChange(int32_t err);
  // Puts back what the changes kept altered, last first; false when a step failed.
  bool rollBack();
  ByteStream& file(bool index) { return index ? *index_ : *data_; }
  int64_t& end(bool index) { return index ? indexEnd_ : dataEnd_; }
  // Reads and writes at a position; a failure keeps the system's error number.
  bool readAt(ByteStream& s, uint64_t pos, void* buf, std::size_t n);
  bool writeAt(ByteStream& s, uint64_t pos, const void* buf, std::size_t n);
  // A write of the operation: what it covers is kept first, from held when
  // given (the n bytes the file is known to hold at pos), else read.
  bool put(bool index, uint64_t pos, const void* buf, std::size_t n, const void* held = nullptr);
  // Cuts the file at pos, keeping what goes.
  bool cut(bool index, uint64_t pos);
  // The size of s as its open found it (nothing written since), kept in
  // *size; false (systemError) when it cannot be asked.
  bool openSize(ByteStream& s, int64_t* size);
  // The frame header at pos, into frames (once) after checking it: inside
  // the file past the base header, the right id, a length that fits, and
  // the given type. Read from the file unless diskFrames_ knows it; with
  // withUid the read takes the unique id of its message along (diskUid_).
  int32_t frame(Frames& frames, uint32_t pos, uint16_t type, SquishFrameHeader* out, bool withUid = false);
  // Drops what diskFrames_ and diskUid_ know of the data file's bytes
  // [from, to), which a write changes; without bounds, all of it.
  void forgetFrames(int64_t from, int64_t to);
  void forgetFrames() {
    diskFrames_.clear();
    diskUid_ = DiskUid{};
  }
  // Reads index entry n and the message frame it names.
  int32_t entryFrame(uint32_t n, Frames& frames, SquishIndexEntry* e, SquishFrameHeader* f);
  // The free list by its forward links from the header's first free frame.
  int32_t freeList(Frames& frames, std::vector<uint32_t>* list);
  // Sets the back links of the free list and the header copy's last free
  // frame to what the forward links say, writing the links that differ.
  int32_t mendFreeLinks(Frames& frames, SquishBaseHeader& h, const std::vector<uint32_t>& list);
  // The last frame of the message list.
  int32_t chainTail(Frames& frames, uint32_t* tail);
  // The frame before the message frame pos (header f) in the message list;
  // 0 when pos is the first.
  int32_t predecessor(Frames& frames, uint32_t pos, const SquishFrameHeader& f, uint32_t* out);
  // What moving or removing a message frame reads first: the frames before
  // it (0 for none) and at the end of the message list, and the free list.
  struct Surroundings {
    uint32_t before = 0;
    uint32_t tail = 0;
    std::vector<uint32_t> free;
  };
  // Reads them for the message frame pos (header f) and checks the frame
  // after it.
  int32_t surroundings(Frames& frames, uint32_t pos, const SquishFrameHeader& f, Surroundings* out);
  // The unique id of the message in the frame at pos; 0 when it has none.
  // Read from the file unless diskUid_ knows it.
  uint32_t uidAt(const Frames& frames, uint32_t pos);
  // Takes the frame between before and after out of a list, on disk.
  int32_t unlink(Frames& frames, SquishBaseHeader& h, ListEnds ends, uint32_t before, uint32_t after);
  // Puts the frame at pos, which no list holds, at the end of the free list.
  int32_t addFree(Frames& frames, SquishBaseHeader& h, const std::vector<uint32_t>& list, uint32_t pos);
  // A frame for a message of length bytes: the first free frame that fits,
  // taken off the free list on disk and out of list, or a new one at the
  // end of the file. *frameLength receives the frame's length.
  int32_t takeFrame(Frames& frames, SquishBaseHeader& h, std::vector<uint32_t>& list, uint64_t length,
                    uint32_t* pos, uint32_t* frameLength);
  // Writes the frame header f and the message m in one write at pos.
  int32_t writeFrame(Frames& frames, uint32_t pos, const SquishFrameHeader& f, const SquishMessage& m);
  int32_t putFrame(Frames& frames, uint32_t pos);
  int32_t putHeader(const SquishBaseHeader& h) { return writeHeader(h) ? 0 : kSquishErrFrame; }
  int32_t writeIndexEntry(uint32_t n, const SquishIndexEntry& e);
  // Makes h the base header and writes it; false when it did not reach the
  // file (close tries again).
  bool writeHeader(const SquishBaseHeader& h);
  // The data file's size as the writes left it.
  uint32_t dataSize() const { return static_cast<uint32_t>(std::min<int64_t>(dataEnd_, UINT32_MAX)); }

  Env env_;
  std::string stem_;
  std::unique_ptr<ByteStream> data_;
  std::unique_ptr<ByteStream> index_;
  SquishBaseHeader header_;
  bool headerDirty_ = false;  // header_ is not what the file holds
  uint32_t indexCount_ = 0;
  int64_t dataEnd_ = 0;  // the files' sizes
  int64_t indexEnd_ = 0;
  int systemError_ = 0;
  bool undoFailed_ = false;
  bool unsound_ = false;        // an undo stopped part-way
  SquishIndexEntry lastEntry_;  // the index's last entry, as open read it
  // The base header as the file holds it, while headerKnown_.
  std::array<uint8_t, SquishBaseHeader::kEncodedSize> diskHeader_{};
  bool headerKnown_ = false;
  // The frame headers, by position, and one message's unique id, as the
  // file holds them: read or written since the open, each checked when
  // read. The files are this object's alone while they are open (the
  // lock), as the sizes and the base header kept from the open are, so
  // what was read once is not read again; a write or cut that covers them
  // drops them, and so does an undo.
  Frames diskFrames_;
  struct DiskUid {
    uint32_t pos = 0;  // the frame; 0 for none
    uint32_t uid = 0;
  };
  DiskUid diskUid_;
  std::string repairNote_;
  Undo undo_;
};

}  // namespace msgbase
