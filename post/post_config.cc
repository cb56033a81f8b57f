#include "post/post_config.h"

#include <optional>
#include <string>
#include <vector>

#include "util/log_file.h"
#include "util/text_util.h"
#include "msgbase/msg_addr.h"
#include "msgbase/msg_attributes.h"
#include "post/area_words.h"

namespace post {

namespace {

// FROMADDR and TOADDR: the key exactly as written, then the library's
// reading of the address text (trailing blanks trimmed).
util::ConfigKey addressKey(std::string_view name, platform::FidoAddr& target, util::LogFile& log) {
  return util::ConfigKey{
      .name = name,
      .match = util::KeyCase::kExact,
      .form = util::ValueForm::kLibraryAddress,
      .apply = [&target, &log](std::string_view line) -> util::KeyResult {
        Str255 value = util::dropFirstWord(line);
        std::string_view text = trimRightSpaces(value);
        if (!msgbase::parseAddr(text, &target)) log.logError(Str255("Error converting ") + text);
        return std::nullopt;
      },
      .show = [&target] { return std::vector<std::string>{msgbase::addrText(target).str()}; },
      // A value the library takes but that is no whole address changes
      // only some parts, or none ("2:5020" sets nothing).
      .check = [name, &target](std::string_view line) -> std::optional<std::string> {
        Str255 value = util::dropFirstWord(line);
        std::string text(trimRightSpaces(value));
        platform::FidoAddr probe;
        if (util::isWholeAddress(text) || !msgbase::parseAddr(text, &probe)) return std::nullopt;
        return std::string(name) + " \"" + text + "\" is no whole address; it reads as " +
               msgbase::addrText(target).str();
      }};
}

}  // namespace

PostConfig initPostConfig() { return PostConfig{}; }

uint32_t attributesOfWords(std::string_view words) {
  uint32_t mask = 0;
  std::size_t i = 0;
  while (i < words.size()) {
    std::size_t end = words.find(' ', i);
    if (end == std::string_view::npos) end = words.size();
    mask |= msgbase::attributeOfWord(words.substr(i, end - i));
    // Steps over the space. For "Pvt Sca", i goes 0, 4, 8; 8 is past the size of 7 and ends the
    // loop.
    i = end + 1;
  }
  return mask;
}

void registerPostingKeys(util::ConfigKeys& keys, PostConfig& config, util::LogFile& log) {
  keys.add(addressKey("FROMADDR", config.msgFromAddr, log));
  keys.add(addressKey("TOADDR", config.msgToAddr, log));
  keys.add(util::ConfigKey{.name = "FLAGS",
                           .match = util::KeyCase::kExact,
                           .form = util::ValueForm::kWords,
                           .apply = [&config](std::string_view line) -> util::KeyResult {
                             config.msgFlags = attributesOfWords(util::dropFirstWord(line));
                             return std::nullopt;
                           },
                           .show =
                               [&config] {
                                 std::string flags;
                                 for (const msgbase::AttributeRow& row : msgbase::attributeTable()) {
                                   if ((config.msgFlags & row.value) == 0) continue;
                                   if (!flags.empty()) flags += ' ';
                                   flags += row.word;
                                 }
                                 return std::vector<std::string>{flags};
                               }});
  // Texts for people are converted from a UTF-8 file; paths and the
  // stored-only values are used as spelt.
  keys.add(util::stringKey("FROM", config.msgFrom, true));
  keys.add(util::stringKey("TO", config.msgTo, true));
  keys.add(util::stringKey("SUBJ", config.msgSubject, true));
  keys.add(util::stringKey("ORIGIN", config.msgOrigin, true));
  keys.add(util::stringKey("TEARLINE", config.msgTearLine, true));
  keys.add(util::stringKey("AREADEFINECFG", config.areaDefineCfg));
  keys.add(util::stringKey("ENCODEDMESSAGE", config.encodedMessage, true));
  keys.add(util::stringKey("BEGINENCODEDSTRING", config.beginEncodedString, true));
  keys.add(util::stringKey("PATHTOECHOTOSSLOG", config.echoTossLogPath));
  keys.add(util::stringKey("WHEN", config.postWhen));
  keys.add(util::stringKey("FILE", config.fileName));
  keys.add(util::stringKey("ENDENCODEDSTRING", config.endEncodedString));
  keys.add(util::stringKey("MSGIDSTATE", config.msgidState));
  keys.add(util::yesNoKey("USEENCODEDMESSAGE", config.useEncodedMessage));
  keys.add(util::yesNoKey("USEENCODEDSTRING", config.useEncodedString));
  keys.add(util::yesNoKey("USEASKLUDGE", config.useAsKludge));
  keys.add(util::yesNoKey("CHRS", config.useChrs));
  keys.add(util::yesNoKey("TZUTC", config.useTzutc));
  keys.add(util::numberKey("SECTIONSIZE", config.sectionSize));
  keys.add(util::numberKey("SECPERAREACOUNT", config.secPerAreaCount));
  keys.add(util::numberKey("SECSINGLEFILECOUNT", config.secSingleFileCount));
}

}  // namespace post
