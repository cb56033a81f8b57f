// The posting settings of one run: who the posted messages come from and go
// to, their subject, tear line and origin, how a result file is cut into
// messages, the extra lines each message carries, where the tosser's area
// configuration and echo-export list are. They are keys of fennick.cfg,
// rows of the run's key table beside the driver's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fido_addr.h"
#include "platform/str_n.h"
#include "util/config_keys.h"

namespace util {
class LogFile;
}

namespace post {

using platform::FidoAddr;
using platform::Str255;

// Where every run on the machine records the last MSGID serial it handed
// out (msgbase::MsgidState), unless MSGIDSTATE names another file; the
// package makes the directory writable for the node users' group.
inline constexpr const char* kDefaultMsgidState = "/var/lib/fennick/msgid.state";

struct PostConfig {
  // Per post: the target and what the area definition gives.
  Str255 areaTag;
  char areaKind = 'N';  // N netmail, E echomail, L local
  Str255 baseType;      // S, M or J
  Str255 basePath;
  Str255 postFile;
  platform::FidoAddr msgFromAddr;  // FROMADDR; an address of the area definition replaces it
  platform::FidoAddr msgToAddr;    // TOADDR
  // The node's first ADDRESS of fennick.cfg (the program's wiring sets it;
  // zero when there is none): the origin of a post that neither FROMADDR
  // nor the area gives one.
  platform::FidoAddr nodeAddress;
  Str255 msgFrom = "Sysop";
  Str255 msgTo = "All";
  Str255 msgSubject;
  int32_t sectionSize = 16384;  // bytes of text per message; 0: one message
  Str255 areaDescription;
  Str255 msgOrigin = "Autoposted message";
  Str255 msgTearLine;
  bool useAsKludge = true;
  bool useEncodedMessage = false;
  bool useEncodedString = false;
  Str255 encodedMessage = "For decode use \"KelpDec.exe /decode\"";
  Str255 beginEncodedString = "Text.Section % of % of file %";
  Str255 echoTossLogPath;  // the tosser's echo-export list; empty: not updated
  Str255 areaDefineCfg;    // dialect letter H, S or T followed by the file's path
  // MSGIDSTATE: the machine's record of MSGID serials; empty: none (the run
  // waits past its serials before it ends).
  Str255 msgidState = kDefaultMsgidState;

  // CHRS: the "CHRS: CP866 2" kludge naming the messages' character set.
  bool useChrs = true;
  // TZUTC: the "TZUTC: hhmm" kludge with the local zone at posting time.
  bool useTzutc = true;
  // WHEN: the posting-day rule (util::periodDue); a post is made only on a due day.
  Str255 postWhen = "DAILY";
  // FLAGS: attribute values added to every posted message besides "local".
  uint32_t msgFlags = 0;
  // Read and kept, used by no step of a run.
  Str255 fileName;  // FILE; replaced by the result file before each post
  int32_t secPerAreaCount = 0;
  int32_t secSingleFileCount = 0;
  Str255 endEncodedString = "Text.End";
};

// The settings with every default.
PostConfig initPostConfig();

// Adds the posting keys to keys, in the order --show-settings lists them:
// FROMADDR, TOADDR and FLAGS (matched as written, upper case), then the
// text, yes/no and number keys (any case). Their rows write into config; an
// address that does not parse logs "Error converting " + text on log.
// config and log must outlive the table.
void registerPostingKeys(util::ConfigKeys& keys, PostConfig& config, util::LogFile& log);

// The attributes named by a list of FLAGS words ("Pvt" .. "Sca", any case,
// msgbase's attribute table) separated by spaces; other words are passed
// over.
uint32_t attributesOfWords(std::string_view words);

}  // namespace post
