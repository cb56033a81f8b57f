// What the run tells of the machine's record of MSGID serials
// (msgbase::MsgidState): a record that cannot be used is one warning, on
// standard error and in the log, for the whole run; one that held no
// serial and was written anew is one log line.
#pragma once

#include "msgbase/msgid_state.h"

namespace util {
class LogFile;
}

namespace post {

// What was told already in this run.
struct MsgidNotices {
  bool failureTold = false;
  bool garbledTold = false;
};

// Logs what state (none: nothing) has met since the last call and was not
// told yet.
void tellMsgidState(util::LogFile& log, const msgbase::MsgidState* state, MsgidNotices& told);

}  // namespace post
