#include "post/message_composer.h"

#include <string>

#include "util/log_file.h"
#include "util/text_util.h"
#include "msgbase/msg_addr.h"
#include "msgbase/msg_body.h"
#include "msgbase/msg_date.h"

namespace post {

namespace {

// Puts value in place of the first "%" of text, or of its first character
// when no "%" is left.
void fillPlaceholder(std::string& text, std::string_view value) {
  std::size_t at = text.find('%');
  if (at == std::string::npos) at = 0;
  text.replace(at, text.empty() ? 0 : 1, value);
}

}  // namespace

Str255 tzutcLine(int utcOffsetMinutes) {
  const int minutes = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
  const int hours = minutes / 60 % 100;
  std::string line = utcOffsetMinutes < 0 ? "\x01TZUTC: -" : "\x01TZUTC: ";
  for (int digit : {hours / 10, hours % 10, minutes % 60 / 10, minutes % 10})
    line += static_cast<char>('0' + digit);
  return Str255(line);
}

void fillOriginAddress(PostConfig& config) {
  if (config.msgFromAddr == platform::kZeroAddress) config.msgFromAddr = config.nodeAddress;
}

std::vector<std::string> addressWarnings(const PostConfig& config) {
  std::vector<std::string> warnings;
  const std::string area(config.areaTag.view());
  if (config.msgFromAddr == platform::kZeroAddress) {
    warnings.push_back("Area " + area +
                       ": the message goes out from 0:0/0; set FROMADDR or ADDRESS in the configuration");
  }
  if (util::upperChar866(config.areaKind) == 'N' && config.msgToAddr == platform::kZeroAddress) {
    warnings.push_back("Area " + area + ": the netmail goes to 0:0/0; set TOADDR in the configuration");
  }
  return warnings;
}

Str255 fillSectionLine(std::string_view text, int32_t sectionNo, int32_t sectionCount,
                       std::string_view postFile) {
  // A kludge mark in front is no part of the text: the line stays a kludge.
  std::string mark;
  if (!text.empty() && text.front() == msgbase::kKludge) {
    mark = std::string(1, msgbase::kKludge);
    text.remove_prefix(1);
  }
  std::string line(text);
  fillPlaceholder(line, util::numberText(sectionNo));
  fillPlaceholder(line, util::numberText(sectionCount));
  fillPlaceholder(line, util::fileNamePart(postFile));
  return Str255(mark + line);
}

void startSection(PostContext& ctx) {
  const PostConfig& cfg = ctx.config;
  PostRun& run = ctx.run;
  msgbase::MsgArea& area = *run.postArea;
  if (!area.startMessage()) {
    addBaseError(run, kErrStartMessage, area);
    return;
  }
  switch (util::upperChar866(cfg.areaKind)) {
    case 'N': area.setKindBits(msgbase::kKindNetmail, true); break;
    case 'E': area.setKindBits(msgbase::kKindEchomail, true); break;
    case 'L': area.setKindBits(msgbase::kKindLocal, true); break;
    default: break;
  }
  run.sectionBytes = 0;
  area.setFromAddress(cfg.msgFromAddr, true);
  area.setToAddress(cfg.msgToAddr);
  area.setFromName(cfg.msgFrom);
  area.setToName(cfg.msgTo);
  area.setSubject(cfg.msgSubject);
  msgbase::MsgDateTime now;
  msgbase::nowDateTime(&now);
  area.setDateWritten(now);
  area.setDateArrived(now);
  area.setAttribute(msgbase::kAttrLocal, true);
  for (uint32_t bit = 1; bit <= 0x8000; bit <<= 1)
    if ((cfg.msgFlags & bit) != 0) area.setAttribute(bit, true);
  area.body().writeTextLine(kPidLine);
  if (cfg.useChrs) area.body().writeTextLine(kChrsLine);
  if (cfg.useTzutc) area.body().writeTextLine(tzutcLine(ctx.platform.clock.now().utcOffsetMinutes).view());
  if (cfg.useEncodedMessage) area.body().writeLine(cfg.encodedMessage);
  if (cfg.useEncodedString)
    area.body().writeLine(
        fillSectionLine(cfg.beginEncodedString, run.sectionNo, run.sectionCount, cfg.postFile));
}

void endSection(PostContext& ctx) {
  const PostConfig& cfg = ctx.config;
  PostRun& run = ctx.run;
  msgbase::MsgArea& area = *run.postArea;
  if (run.lastLine.view().substr(0, 3) != "...") area.body().writeTextLine("");
  area.body().writeTextLine(std::string("--- ") + cfg.msgTearLine.str());
  // The origin line keeps its whole text.
  area.body().writeTextLine(std::string(" * Origin: ") + cfg.msgOrigin.str() + " (" +
                            msgbase::addrText(cfg.msgFromAddr).str() + ")");
  bool written = area.writeMessage();
  if (!written) addBaseError(run, kErrWriteMessage, area);
  bool closed = area.closeMessage();
  if (!closed) addBaseError(run, kErrCloseMessage, area);
  // A message whose write failed is taken out again: no part of it stays in
  // the base as if it were whole.
  if (!written) area.deleteMessage();
  ctx.log.logBare(written && closed ? "  - Ok..." : "");
}

}  // namespace post
