// A look at a message base that changes nothing: what a check run reports
// before a post. The base is opened by its kind's own open over a file
// system that keeps every change in memory (platform::ShadowFileSystem
// over the library's), so the files are only read: nothing is created,
// removed, repaired or locked, and no deny-write open holds a tosser that
// writes the base meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/area_factory.h"
#include "platform/fido_addr.h"
#include "platform/str_n.h"

namespace msgbase {

struct AreaInspection {
  AreaType kind = AreaType::kNone;  // kNone: the id names no kind
  Str255 path;                      // the base's path as the id gives it
  bool exists = false;              // its files are there (areaExists)
  bool opens = false;
  bool readTwice = false;  // the first open failed and the base was read once more
  int32_t count = 0;       // messages in the base
  int32_t nextNumber = 0;  // the number the next message written would get
  int32_t error = 0;       // the kind's error code when it did not open
  int systemError = 0;     // the system's error number behind it, 0: the kind's own reason
  // Files the kind's open would have changed (a repair, a file made).
  std::vector<std::string> wouldChange;
  // The base's files another program holds under a deny-write open now (a
  // tosser writing the base): a real open would wait for them.
  std::vector<std::string> heldByOthers;
};

// The kind's name as configurations write it: "Msg", "Squish", "Jam", or
// "unknown".
std::string_view areaKindName(AreaType kind);

// Inspects the base id names (kind letter, then path). A base that exists
// but does not open is read once more, after kBaseLockRetryMs, before it
// is reported: a tosser may have been writing it. The library's stream
// providers must be installed; they are the same again on return.
AreaInspection inspectArea(std::string_view id);

// The header of one message as inspectMessages reads it.
struct MessageSummary {
  int32_t number = 0;
  Str255 subject;
  Str255 fromName;
  Str255 toName;
  platform::FidoAddr fromAddr;
  platform::FidoAddr toAddr;
};

// The messages of the base id names from number first on (at most
// kMaxInspectedMessages), read as inspectArea reads the base: nothing is
// changed. None when the base does not open.
inline constexpr int32_t kMaxInspectedMessages = 1000;
std::vector<MessageSummary> inspectMessages(std::string_view id, int32_t first);

}  // namespace msgbase
