// The write side of a message base, all that the poster needs of it: each
// message is started, given its fields, filled through its body, written,
// discarded again when its write failed, and ended; the base is closed
// last. Every step that can fail answers one Status.
//
//   std::unique_ptr<MsgWriter> w;
//   openWriter(id, env, &w, &why) -> start -> setFields -> body().writeLine...
//   -> write -> end (-> discard after a failed write) -> close
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/env.h"
#include "msgbase/msg_body.h"
#include "msgbase/msg_date.h"
#include "msgbase/status.h"
#include "platform/fido_addr.h"
#include "platform/str_n.h"

namespace msgbase {

// The header of a message as the poster gives it.
struct MsgFields {
  uint32_t kindBits = 0;  // kKindNetmail, kKindEchomail, kKindLocal
  // The MSGID kludge with a fresh serial, and for netmail INTL, FMPT, TOPT.
  platform::FidoAddr from;
  platform::FidoAddr to;
  Str255 fromName, toName, subject;
  MsgDateTime written, arrived;
  uint32_t attributes = 0;  // the kAttr* bits set
};

class MsgWriter {
 public:
  virtual ~MsgWriter() = default;

  // Begins a new message: the kind's next number, an empty body.
  virtual Status start() = 0;
  // The header of the started message and its address kludges.
  virtual void setFields(const MsgFields& fields) = 0;
  // The started message's text (lines end with CR).
  virtual MsgBody& body() = 0;
  // Stores the started message.
  virtual Status write() = 0;
  // Releases the message, written or not; failed when what was written may
  // be lost.
  virtual Status end() = 0;
  // Takes the message whose write failed out of the base again, so that no
  // part of it stays there as if it were whole.
  virtual void discard() = 0;
  // Closes the base; failed when not everything reached its files. A base
  // that did not open has nothing to lose.
  virtual Status close() = 0;
  // What the open mended in the base (a kill's leftovers), in a few words
  // for the log; empty when it found nothing to mend.
  virtual const std::string& repairNote() const = 0;
};

// Opens the base id names for writing, creating it when missing
// (openAreaById). False when it neither opens nor can be made: *why then
// holds the kind's reason, and *out a writer whose base is not open; both
// stay empty when id names no kind. env outlives the writer.
bool openWriter(std::string_view id, const Env& env, std::unique_ptr<MsgWriter>* out, Status* why);

}  // namespace msgbase
