#include "post/post_config.h"

#include <array>

#include "util/log_file.h"
#include "util/text_util.h"
#include "msgbase/msg_addr.h"
#include "msgbase/msg_attributes.h"
#include "post/area_words.h"

namespace post {

namespace {

struct StringKey {
  const char* key;
  Str255 PostConfig::*field;
};
struct BoolKey {
  const char* key;
  bool PostConfig::*field;
};
struct IntKey {
  const char* key;
  int32_t PostConfig::*field;
};

// Keys compared without regard to case, in the order they are tried.
constexpr std::array kStringKeys = {
    StringKey{"FROM", &PostConfig::msgFrom},
    StringKey{"TO", &PostConfig::msgTo},
    StringKey{"SUBJ", &PostConfig::msgSubject},
    StringKey{"ORIGIN", &PostConfig::msgOrigin},
    StringKey{"TEARLINE", &PostConfig::msgTearLine},
    StringKey{"AREADEFINECFG", &PostConfig::areaDefineCfg},
    StringKey{"ENCODEDMESSAGE", &PostConfig::encodedMessage},
    StringKey{"BEGINENCODEDSTRING", &PostConfig::beginEncodedString},
    StringKey{"PATHTOECHOTOSSLOG", &PostConfig::echoTossLogPath},
    StringKey{"WHEN", &PostConfig::postWhen},
    StringKey{"FILE", &PostConfig::fileName},
    StringKey{"ENDENCODEDSTRING", &PostConfig::endEncodedString},
    StringKey{"MSGIDSTATE", &PostConfig::msgidState},
};
constexpr std::array kBoolKeys = {
    BoolKey{"USEENCODEDMESSAGE", &PostConfig::useEncodedMessage},
    BoolKey{"USEENCODEDSTRING", &PostConfig::useEncodedString},
    BoolKey{"USEASKLUDGE", &PostConfig::useAsKludge},
};
constexpr std::array kIntKeys = {
    IntKey{"SECTIONSIZE", &PostConfig::sectionSize},
    IntKey{"SECPERAREACOUNT", &PostConfig::secPerAreaCount},
    IntKey{"SECSINGLEFILECOUNT", &PostConfig::secSingleFileCount},
};

// FROMADDR and TOADDR: the key exactly as written, then the address text.
bool readAddressKey(std::string_view key, platform::FidoAddr& target, util::LogFile& log,
                    std::string_view line) {
  if (util::firstWord(line) != key) return false;
  Str255 value = util::dropFirstWord(line);
  std::string_view text = trimRightSpaces(value);
  if (!msgbase::parseAddr(text, &target)) log.logError(Str255("Error converting ") + text);
  return true;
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
    i = end + 1;
  }
  return mask;
}

std::string settingsText(const PostConfig& config) {
  std::string text;
  auto line = [&text](std::string_view key, std::string_view value) {
    text.append(key).append(" ").append(value).append("\n");
  };
  line("FROMADDR", msgbase::addrText(config.msgFromAddr).view());
  line("TOADDR", msgbase::addrText(config.msgToAddr).view());
  std::string flags;
  for (const msgbase::AttributeRow& row : msgbase::attributeTable()) {
    if ((config.msgFlags & row.value) == 0) continue;
    if (!flags.empty()) flags += ' ';
    flags += row.word;
  }
  line("FLAGS", flags);
  for (const auto& row : kStringKeys) line(row.key, (config.*row.field).view());
  for (const auto& row : kBoolKeys) line(row.key, config.*row.field ? "Yes" : "No");
  for (const auto& row : kIntKeys) line(row.key, util::numberText(config.*row.field).view());
  return text;
}

void readPostingLine(PostConfig& config, util::LogFile& log, std::string_view line) {
  if (readAddressKey("FROMADDR", config.msgFromAddr, log, line)) return;
  if (readAddressKey("TOADDR", config.msgToAddr, log, line)) return;
  if (util::firstWord(line).view() == "FLAGS") {
    config.msgFlags = attributesOfWords(util::dropFirstWord(line));
    return;
  }
  for (const auto& row : kStringKeys) util::readStringKey(row.key, config.*row.field, 255, line);
  for (const auto& row : kBoolKeys) util::readBoolKey(row.key, config.*row.field, line);
  for (const auto& row : kIntKeys) util::readIntKey(row.key, config.*row.field, line);
}

}  // namespace post
