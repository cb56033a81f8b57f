#include "post/msgid_notices.h"

#include <string>

#include "platform/file_system.h"
#include "util/log_file.h"

namespace post {

void tellMsgidState(util::LogFile& log, const msgbase::MsgidState* state, MsgidNotices& told) {
  if (state == nullptr) return;
  if (state->foundGarbled() && !told.garbledTold) {
    told.garbledTold = true;
    log.logLine("MSGID state " + state->path() + " held no serial: written anew from the clock");
  }
  if (state->error() != 0 && !told.failureTold) {
    told.failureTold = true;
    log.logFailure("MSGID state " + state->path() + " cannot be used (" +
                   platform::systemErrorText(state->error()) +
                   "): MSGIDs come from the clock, and the run waits past them before it ends");
  }
}

}  // namespace post
