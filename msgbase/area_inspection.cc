/*
 * Opens a base with its kind's own code while the library's stream providers point at a shadow
 * file system, then reports what that open found. inspectArea splits the id and lets readOnce make
 * one attempt, or two when a base exists but fails to open; inspectMessages reads headers under
 * the same arrangement. The providers are state shared by the whole library, so while a
 * LookingOnly lives, other library calls go through its shadow too.
 */
#include "msgbase/area_inspection.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "msgbase/base_files.h"
#include "msgbase/stream_providers.h"
#include "platform/shadow_file_system.h"

namespace msgbase {

namespace {

// The library's providers over another file system while this lives.
class ProvidersOver {
 public:
  ProvidersOver(platform::FileSystem& fs, platform::FileSystem& back, platform::Clock& clock)
      : back_(back), clock_(clock) {
    installStreamProviders(fs, clock);
  }
  // Runs on every way out of the scope, early returns included, so the library is not left
  // pointing at a shadow that is gone.
  ~ProvidersOver() { installStreamProviders(back_, clock_); }
  ProvidersOver(const ProvidersOver&) = delete;
  ProvidersOver& operator=(const ProvidersOver&) = delete;

 private:
  platform::FileSystem& back_;
  platform::Clock& clock_;
};

// The library's file system under a shadow that holds what an open would
// change, while this lives.
class LookingOnly {
 public:
  LookingOnly()
      : library_(libraryFileSystem()),
        shadow_(library_, libraryClock(), platform::ShadowFileSystem::Permissions::kIgnore),
        over_(shadow_, library_, libraryClock()) {}
  const platform::ShadowFileSystem& shadow() const { return shadow_; }
  platform::FileSystem& library() { return library_; }

 private:
  // The order of these members matters. library_ is taken first, because once over_ is built
  // libraryFileSystem() gives the shadow. over_ comes last, so it is destroyed first and puts the
  // providers back while shadow_ still exists.
  platform::FileSystem& library_;
  platform::ShadowFileSystem shadow_;
  ProvidersOver over_;
};

// One open of the base: true when it opened; fills what it found.
bool readOnce(std::string_view id, AreaInspection* out) {
  // Declared before area, so that the area is destroyed first, with the shadow it works on still
  // alive.
  LookingOnly looking;
  std::unique_ptr<MsgArea> area;
  if (!createAreaObject(&area, id)) return false;
  out->exists = area->areaExists(out->path);
  // When the trial creation or its first message fails, the number falls back to 1. exists stays
  // false, which keeps inspectArea from trying again.
  if (!out->exists) {
    // Made in the shadow only: the number a new base gives its first message.
    out->nextNumber = area->createArea(out->path) && area->startMessage() ? area->currentNumber() : 1;
    return false;
  }
  out->opens = area->openArea(out->path);
  // What the open itself changed (the message begun below changes more).
  out->wouldChange.clear();
  for (const platform::ShadowFileSystem::Change& change : looking.shadow().changes())
    out->wouldChange.push_back(change.path);
  out->heldByOthers.clear();
  // The probe asks the file system below the shadow, where other programs' locks are. Only EACCES
  // counts as held; a file whose probe fails otherwise is not listed.
  for (const std::string& file : looking.shadow().takenFiles())
    if (looking.library().probeShareLock(file) == EACCES) out->heldByOthers.push_back(file);
  if (out->opens) {
    out->count = area->messageCount();
    // Beginning a message is enough to learn its number. It is closed without writeMessage, and
    // count was read before it began.
    if (area->startMessage()) out->nextNumber = area->currentNumber();
    area->closeMessage();
    area->closeArea();
  } else {
    out->error = area->lastError();
    out->systemError = area->systemError();
  }
  return out->opens;
}

}  // namespace

std::string_view areaKindName(AreaType kind) {
  switch (kind) {
    case AreaType::kMsgDir: return "Msg";
    case AreaType::kSquish: return "Squish";
    case AreaType::kJam: return "Jam";
    case AreaType::kNone: break;
  }
  return "unknown";
}

AreaInspection inspectArea(std::string_view id) {
  AreaInspection found;
  splitAreaId(id, &found.kind, &found.path);
  if (found.kind == AreaType::kNone) return found;
  // Only a base that exists and failed to open gets past this line; a missing one is reported
  // without the wait.
  if (readOnce(id, &found) || !found.exists) return found;
  // The first shadow is gone by now, so the second attempt starts from the files as they are after
  // the pause.
  libraryClock().sleepMs(kBaseLockRetryMs);
  // A fresh result, so that no error code or file list of the first attempt mixes with the second.
  AreaInspection again;
  again.kind = found.kind;
  again.path = found.path;
  readOnce(id, &again);
  again.readTwice = true;
  return again;
}

std::vector<MessageSummary> inspectMessages(std::string_view id, int32_t first) {
  std::vector<MessageSummary> found;
  LookingOnly looking;
  std::unique_ptr<MsgArea> area;
  if (!createAreaObject(&area, id)) return found;
  AreaType kind = AreaType::kNone;
  Str255 path;
  splitAreaId(id, &kind, &path);
  if (!area->openArea(path)) return found;
  const int32_t high = area->highNumber();
  // Numbers may have gaps, so each is asked for. The limit counts messages kept, not numbers
  // passed: gaps and unreadable headers do not use it up. A first of 0 or less starts at 1.
  for (int32_t n = std::max(first, 1); n <= high && found.size() < kMaxInspectedMessages; ++n) {
    if (!area->messageExists(n)) continue;
    area->seekNumber(n);
    if (!area->readMessageHeader()) continue;
    MessageSummary m;
    m.number = n;
    m.subject = area->subject();
    m.fromName = area->fromName();
    m.toName = area->toName();
    area->addresses(&m.fromAddr, &m.toAddr);
    area->closeMessage();
    found.push_back(m);
  }
  area->closeArea();
  return found;
}

}  // namespace msgbase
