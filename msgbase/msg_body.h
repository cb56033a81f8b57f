// The text of one message, held in a stream (a TextBuffer while a message is
// composed or read): body lines, kludge lines (lines that begin with 0x01)
// and the address parts that kludges carry. The area owns one MsgBody; a
// body without a stream reads as empty and ignores writes.
//
// Lines end with CR (0x0D); reading also accepts CR LF, a NUL, or the end of
// the stream. After every kludge operation the position is at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/byte_stream.h"
#include "platform/fido_addr.h"
#include "platform/str_n.h"

namespace msgbase {

using platform::Str255;

// The kludge mark.
inline constexpr char kKludge = '\x01';

// The address kludges, as their lines begin.
inline constexpr std::string_view kMsgidKludge = "\x01MSGID:";
inline constexpr std::string_view kIntlKludge = "\x01INTL";
inline constexpr std::string_view kFmptKludge =
    "\x01"
    "FMPT";
inline constexpr std::string_view kToptKludge = "\x01TOPT";

class MsgBody {
 public:
  MsgBody() = default;
  explicit MsgBody(std::unique_ptr<ByteStream> stream) : stream_(std::move(stream)) {}

  ByteStream* stream() { return stream_.get(); }
  // Destroys the present stream and takes the new one (may be none).
  void setStream(std::unique_ptr<ByteStream> stream) { stream_ = std::move(stream); }
  // Hands the stream over to the caller; the body is left without one.
  std::unique_ptr<ByteStream> takeStream() { return std::move(stream_); }

  // --- Lines ------------------------------------------------------------------
  // Reads the next line: it ends at CR, NUL or the end; an LF right after the
  // CR is passed over too (a lone LF is text). At most capacity - 1
  // characters are kept, the rest of the line is passed over.
  void readTextLine(std::string* line, std::size_t capacity);
  // readTextLine with capacity 256, the result cut to capacity characters.
  void readLine(Str255* line, std::size_t capacity = 255);
  // Writes text and one CR at the position.
  void writeTextLine(std::string_view text);
  void writeLine(const Str255& line) { writeTextLine(line.view()); }
  bool atEnd();
  void seek(int32_t pos);
  int32_t pos();
  int32_t size();
  void truncate();
  void read(void* buf, std::size_t n);
  void write(const void* buf, std::size_t n);
  // Writes " * Origin: " + text + " (" + address + ")", text cut so that the
  // line has at most 79 characters.
  void writeOriginLine(const platform::FidoAddr& addr, std::string_view text);

  // --- Kludges ----------------------------------------------------------------
  // Finds the first line that begins with name (case-sensitive); the line
  // comes back whole, name included (at most capacity - 1 characters), and
  // its place is remembered for the set and delete operations.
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
  // The leading kludge lines, each whole (its 0x01 kept, its line end not),
  // in *kludges, and the position where the text after them begins in
  // *textStart. A body without leading kludges gives none and 0. Lines
  // longer than lineCapacity - 1 characters are cut in *kludges.
  void splitLeadingKludges(std::size_t lineCapacity, std::vector<std::string>* kludges, int32_t* textStart);

  // --- Address kludges --------------------------------------------------------
  // Takes origin parts from one kludge line (MSGID, INTL, FMPT).
  static void parseFromKludge(const Str255& line, platform::FidoAddr* addr);
  // Takes destination parts from one kludge line (INTL, TOPT).
  static void parseToKludge(const Str255& line, platform::FidoAddr* addr);
  // Every line that begins with 0x01, and the first line, handed to
  // parseFromKludge (from) and parseToKludge (to); later lines override
  // earlier ones. Either may be null.
  void scanAddressKludges(platform::FidoAddr* from, platform::FidoAddr* to);

 private:
  // Replaces the bytes from start to end by replacement (a line written
  // with its CR, or nothing); the position ends at the end.
  void replaceRange(int32_t start, int32_t end, const std::string_view* replacement);

  std::unique_ptr<ByteStream> stream_;
  int32_t foundStart_ = 0;
  int32_t foundEnd_ = 0;
};

}  // namespace msgbase
