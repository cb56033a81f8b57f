/*
 * Builds table rows whose functions write to and read from variables owned by the caller, and
 * looks lines up in that table by their first word. Applying a line changes the variable; the
 * settings text and the value warnings read the same variable back through show, so they report
 * what is in force at the moment of the call. That is why a value warning has to be asked for
 * after its line was applied.
 */
#include "util/config_keys.h"

#include <cassert>
#include <limits>
#include <utility>

#include "util/address_text.h"
#include "util/near_name.h"
#include "util/text_util.h"

namespace util {

namespace {

// Strips spaces alone, no tabs; a line of nothing but spaces becomes empty. Without this,
// keyHasSpace would take an indent for the space after the key.
std::string_view withoutLeadingSpaces(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

// Yes/no and number keys take a line only when a space follows the key word.
bool keyHasSpace(std::string_view line) {
  return withoutLeadingSpaces(line).find(' ') != std::string_view::npos;
}

// Just the word from the line is upper-cased, so a kAny row whose name held a lower-case letter
// would match no line.
bool nameMatches(const ConfigKey& key, std::string_view word) {
  return key.match == KeyCase::kExact ? word == key.name : upperCase866(word).view() == key.name;
}

// Parses into 64 bits first, so that 99999999999 is seen as a number and then refused by the
// 32-bit range.
bool readsAsInt32(std::string_view text) {
  int64_t v = 0;
  return parseNumber(text, &v) && v >= std::numeric_limits<int32_t>::min() &&
         v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

namespace {

// A row that reads its line into target with read(name, target, line) and
// shows it as text(target).
template <class T, class Read, class Text>
ConfigKey valueKey(std::string_view name, ValueForm form, bool text, T& target, Read read, Text show) {
  // The row keeps a reference to target and a view of name, so the characters of name must outlive
  // the table too. Match and repeat stay at their defaults: any letter case, last line wins.
  return ConfigKey{.name = name,
                   .form = form,
                   .text = text,
                   .apply = [name, &target, read](std::string_view line) -> KeyResult {
                     read(name, target, line);
                     return std::nullopt;
                   },
                   .show = [&target, show] { return std::vector<std::string>{show(target)}; }};
}

}  // namespace

ConfigKey yesNoKey(std::string_view name, bool& target) {
  return valueKey(name, ValueForm::kYesNo, false, target, readBoolKey,
                  [](bool on) { return std::string(on ? "Yes" : "No"); });
}

ConfigKey numberKey(std::string_view name, int32_t& target) {
  return valueKey(name, ValueForm::kNumber, false, target, readIntKey,
                  [](int32_t n) { return numberText(n).str(); });
}

ConfigKey stringKey(std::string_view name, platform::Str255& target, bool text) {
  return valueKey(
      name, ValueForm::kString, text, target,
      [](std::string_view key, platform::Str255& value, std::string_view line) {
        readStringKey(key, value, platform::Str255::kMaxLen, line);
      },
      [](const platform::Str255& value) { return value.str(); });
}

void ConfigKeys::add(ConfigKey key) {
  // The check runs through find, and so under the case rule of the rows already there. With NDEBUG
  // it is compiled out, and of two rows with one name find would answer the earlier.
  assert(find(key.name) == nullptr && "a key is registered once");
  rows_.push_back(std::move(key));
}

// The pointer leads into rows_, so a later add may move the rows and leave it dangling.
const ConfigKey* ConfigKeys::find(std::string_view line) const {
  const std::string_view word = firstWordView(line);
  if (word.empty()) return nullptr;
  for (const ConfigKey& key : rows_) {
    if (nameMatches(key, word)) return &key;
  }
  return nullptr;
}

bool ConfigKeys::isTextLine(std::string_view line) const {
  const ConfigKey* key = find(line);
  return key != nullptr && key->text;
}

// An unknown key and a line that was applied without ending the run both answer nullopt;
// unknownKeyWarning tells them apart.
KeyResult ConfigKeys::apply(std::string_view line) const {
  const ConfigKey* key = find(line);
  if (key == nullptr) return std::nullopt;
  return key->apply(line);
}

std::string ConfigKeys::settingsText() const {
  std::string text;
  for (const ConfigKey& key : rows_) {
    // Calling an empty std::function throws, hence the test. A list key yields one line per entry,
    // and none while its list is empty.
    if (!key.show) continue;
    for (const std::string& value : key.show()) text.append(key.name).append(" ").append(value).append("\n");
  }
  return text;
}

std::optional<std::string> ConfigKeys::unknownKeyWarning(std::string_view line) const {
  const std::string_view word = firstWordView(line);
  // The comment marks are looked for in the first word, not in the first column, so an indented
  // comment is passed over as well.
  if (word.empty() || word.front() == ';' || word.front() == '#' || find(line) != nullptr) return std::nullopt;
  std::string text = "unknown key " + std::string(word) + " passed over";
  std::vector<std::string_view> names;
  names.reserve(rows_.size());
  for (const ConfigKey& key : rows_) names.push_back(key.name);
  if (std::optional<NearName> near = nearestName(word, names)) {
    text += "; did you mean " + std::string(near->name);
    if (near->caseOnly) text += " (this key is upper case)";
  }
  return text;
}

std::optional<std::string> ConfigKeys::valueWarning(const ConfigKey& key, std::string_view line) const {
  // A row's own check decides alone; the rules by form below are then not used.
  if (key.check) return key.check(line);
  const std::string name(key.name);
  auto inForce = [&key]() {
    std::vector<std::string> values = key.show ? key.show() : std::vector<std::string>();
    // For a list key the last value is the entry this line has just added.
    return values.empty() ? std::string() : values.back();
  };
  // "KILLTIC" has no space and leaves the value as it was ("stays"), while "KILLTIC " counts as a
  // line with an empty value ("reads as").
  const bool alone = !keyHasSpace(line);
  const std::string value = dropFirstWord(line).str();
  switch (key.form) {
    case ValueForm::kYesNo:
      if (alone) return name + " without a value passed over; it stays " + inForce();
      if (value.empty()) return name + " without a value reads as " + inForce();
      return std::nullopt;
    case ValueForm::kNumber:
      if (alone) return name + " without a value passed over; it stays " + inForce();
      if (const platform::Str255 number = lineValue(withoutLeadingSpaces(line), platform::Str255::kMaxLen);
          !readsAsInt32(number.view())) {
        return name + " \"" + number.str() + "\" is no number; it reads as " + inForce();
      }
      return std::nullopt;
    case ValueForm::kString:
    case ValueForm::kRestOfLine:
      if (alone) return name + " without a value takes its own name as the value";
      return std::nullopt;
    case ValueForm::kAddress:
      // "2:5020" has no "/", so its net became 0 and 5020 the node: the warning shows 2:0/5020.
      if (isWholeAddress(value)) return std::nullopt;
      return name + " \"" + value + "\" is no whole address; it reads as " + inForce();
    case ValueForm::kLibraryAddress:
    case ValueForm::kWords: return std::nullopt;
  }
  return std::nullopt;
}

bool isWholeAddress(std::string_view text) {
  // parsePlainAddress stops checking at "@", so a space inside the domain would get through
  // without this test.
  if (text.empty() || text.find(' ') != std::string_view::npos) return false;
  platform::FidoAddr addr;
  if (parsePlainAddress(text, &addr)) return true;
  // The zone may be left out: net/node[.point][@domain].
  return text.find(':') == std::string_view::npos && parsePlainAddress("0:" + std::string(text), &addr);
}

}  // namespace util
