// The keys of fennick.cfg as the rows of one table. Each part of the
// program registers its own keys; the configuration reader applies a line
// through the row its first word names, and --show-settings, the warnings
// about unknown keys and bad values and the manual's key list read the same
// rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fido_addr.h"
#include "platform/str_n.h"
#include "util/run_end.h"

namespace util {

// How a key word is matched: in any letter case (upperCase866 of both), or
// only as written.
enum class KeyCase { kAny, kExact };

// How a key's value is read from its line.
enum class ValueForm {
  kYesNo,           // on when the value starts with Y or y; the key needs a space and a value after it
  kNumber,          // a decimal integer, 0 for anything else; the key needs a space and a value after it
  kString,          // between the first pair of double quotes, else the text after the key (trailing
                    // blanks kept); a key alone takes its own word as the value
  kRestOfLine,      // the text after the key, quotes kept; a key alone takes its own word
  kAddress,         // the program's address reading: missing parts are 0
  kLibraryAddress,  // the message library's address reading: a value that is no address is refused
                    // (the row's check names a value that does not read whole)
  kWords,           // a list of words separated by blanks
};

// What a further line of the same key does.
enum class KeyRepeat {
  kLastWins,    // the value of the last line stands
  kAddsToList,  // every line adds an entry
  kActsAtOnce,  // every line acts when it is read (opens a file, scans a directory)
};

using KeyResult = std::optional<RunEnd>;

struct ConfigKey {
  std::string_view name;  // upper case
  KeyCase match = KeyCase::kAny;
  ValueForm form = ValueForm::kString;
  KeyRepeat repeat = KeyRepeat::kLastWins;
  // Text for people: in a UTF-8 file its line is converted to code page 866.
  bool text = false;
  // Applies a line whose first word is this key; answers how the run ends
  // when the line ends it.
  std::function<KeyResult(std::string_view line)> apply{};
  // The values in force, each as it is written after the key; none: the
  // key is not shown.
  std::function<std::vector<std::string>()> show{};
  // For a form whose reading the table does not know (the library's
  // address): the warning for a line whose value does not read whole.
  std::function<std::optional<std::string>(std::string_view line)> check{};
};

// Rows for a value the key stores in target, read with the form's rule and
// shown as fennick.cfg would spell it. target must outlive the table.
ConfigKey yesNoKey(std::string_view name, bool& target);
ConfigKey numberKey(std::string_view name, int32_t& target);
ConfigKey stringKey(std::string_view name, platform::Str255& target, bool text = false);

class ConfigKeys {
 public:
  // Adds a row; names are unique whatever their case.
  void add(ConfigKey key);
  const std::vector<ConfigKey>& rows() const { return rows_; }

  // The row that the first word of line names under its case rule, or none.
  const ConfigKey* find(std::string_view line) const;
  // Whether line's key is text for people (converted from a UTF-8 file).
  bool isTextLine(std::string_view line) const;
  // Applies one active line through its row; a line whose key no row names
  // changes nothing.
  KeyResult apply(std::string_view line) const;

  // Every value in force as configuration lines "KEY value\n", in the order
  // the rows were added.
  std::string settingsText() const;

  // The warning for a line whose first word names no key (nothing for a
  // line without a word, or whose word starts with ";" or "#"): the key, and
  // the nearest known key when one is close.
  std::optional<std::string> unknownKeyWarning(std::string_view line) const;
  // The warning for a line of key whose value does not read whole, or which
  // lacks one (after the line was applied): what the value became.
  std::optional<std::string> valueWarning(const ConfigKey& key, std::string_view line) const;

 private:
  std::vector<ConfigKey> rows_;
};

// Whether text reads whole as zone:net/node[.point][@domain] (the zone may
// be left out), with nothing before or after it.
bool isWholeAddress(std::string_view text);

}  // namespace util
