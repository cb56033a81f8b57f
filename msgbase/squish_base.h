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
// the files as they were. A write that fails part-way is reported, not
// undone. Operations answer 0 or an error code (kSquishErr*).
//
// The files are held under a deny-write lock while the base is open. When
// another program holds one of them, the open waits for it, through the
// library clock, up to kBaseLockWaitMs for both (base_files.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/byte_stream.h"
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
  SquishBase() = default;
  ~SquishBase() { close(); }
  SquishBase(const SquishBase&) = delete;
  SquishBase& operator=(const SquishBase&) = delete;

  // The file of the base with the extension ext ("sqd", "sqi", "sql"): the
  // existing one whatever the case of its extension, else stem + ext.
  static std::string fileName(std::string_view stem, std::string_view ext);
  // Whether the data or the index file exists.
  static bool exists(std::string_view stem);

  // Opens an existing base. Nothing is written.
  int32_t open(std::string_view stem);
  // Creates a new empty base; refuses (kSquishErrDataCreate or
  // kSquishErrIndexCreate) when a data or index file is there already.
  int32_t create(std::string_view stem);
  // Writes the base header back when the file does not hold it yet, and
  // closes the files; false when the header or a close failed. True when
  // nothing was open.
  bool close();
  bool isOpen() const { return data_ != nullptr; }
  const std::string& stem() const { return stem_; }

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
  struct Frame {
    SquishFrameHeader header;
    std::array<uint8_t, SquishFrameHeader::kEncodedSize> read{};  // as found; zeros for a new frame
  };
  // The frame headers an operation reads and changes, by position; those
  // that changed are written together at its end.
  using FrameEdits = std::map<uint32_t, Frame>;

  void reset();
  int32_t checkHeader();
  // Loads the frame header at pos into edits (once) after checking it:
  // inside the file past the base header, the right id, a length that fits,
  // and the given type.
  int32_t frame(FrameEdits& edits, uint32_t pos, uint16_t type, SquishFrameHeader** out);
  // Reads index entry n and loads the message frame it names into edits.
  int32_t entryFrame(uint32_t n, FrameEdits& edits, SquishIndexEntry* e, SquishFrameHeader** f);
  // First fit: the first free frame of at least length bytes, unlinked from
  // the free list in edits and the header copy h; 0 in *pos when none fits.
  int32_t takeFreeFrame(FrameEdits& edits, SquishBaseHeader& h, uint32_t length, uint32_t* pos);
  // Loads the message frames before and after the one at pos (none at the
  // ends of the list) and the last free frame, and checks that the links
  // both ways and the header's ends agree with them.
  int32_t neighbours(FrameEdits& edits, const SquishBaseHeader& h, uint32_t pos, SquishFrameHeader** before,
                     SquishFrameHeader** after);
  // Puts the message frame at pos (its header in edits) at the end of the
  // free list.
  int32_t freeFrame(FrameEdits& edits, SquishBaseHeader& h, uint32_t pos);
  // Writes m into a frame (reused or new) of the right size: the frame at
  // *pos, when *pos is not 0; the frame header comes from edits.
  int32_t place(FrameEdits& edits, SquishBaseHeader& h, const SquishMessage& m, uint32_t prev, uint32_t next,
                uint32_t* pos);
  // The message header, control information and text of m into the frame at pos.
  int32_t writeContent(uint32_t pos, const SquishMessage& m);
  // Writes the frame headers that changed.
  int32_t commitFrames(const FrameEdits& edits);
  int32_t writeIndexEntry(uint32_t n, const SquishIndexEntry& e);
  // Makes h the base header and writes it; false when it did not reach the
  // file (close tries again).
  bool writeHeader(const SquishBaseHeader& h);
  uint32_t dataSize();

  std::string stem_;
  std::unique_ptr<ByteStream> data_;
  std::unique_ptr<ByteStream> index_;
  SquishBaseHeader header_;
  bool headerDirty_ = false;  // header_ is not what the file holds
  uint32_t indexCount_ = 0;
};

}  // namespace msgbase
