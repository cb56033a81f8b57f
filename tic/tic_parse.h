// Reading a TIC ticket into a TicRecord. A ticket is text lines of a key
// word, one space and a value; the key word is compared in capitals. Only
// From, Origin, To, Area, Areadesc and Size are kept; when a key comes more
// than once the last line wins. Lines start with the key at their first
// byte: a line that starts with a space, or holds none, is passed over.
#pragma once

#include <string_view>

#include "platform/file_system.h"
#include "platform/str_n.h"
#include "tic/tic_record.h"
#include "util/line_reader.h"

namespace tic {

// Applies one line (without its line end) to the record. Addresses are read
// by util::parseAddress; a name before the address ("From Me, 954:895/1")
// is passed over.
void applyTicLine(std::string_view line, TicRecord& record);
// Every control byte of the text other than a tab turned into "?", so that a
// value from a far node can bring no line end or kludge mark into reports
// and posted messages.
platform::Str255 cleanTicText(std::string_view text);

// Reads tickets one after another with one line reader, so that a scan
// allocates nothing per ticket once the first few have been read.
class TicParser {
 public:
  // Reads the open ticket to its end (lines of at most 255 characters, CR
  // LF, LF or CR as line end) and applies every line. name names the ticket
  // in the message of a failing read, which ends the run.
  void parse(platform::File& file, std::string_view name, TicRecord& record);

 private:
  util::LineReader lines_;
};

}  // namespace tic
