#include "msgbase/area_inspection.h"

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
  ~ProvidersOver() { installStreamProviders(back_, clock_); }
  ProvidersOver(const ProvidersOver&) = delete;
  ProvidersOver& operator=(const ProvidersOver&) = delete;

 private:
  platform::FileSystem& back_;
  platform::Clock& clock_;
};

// One open of the base: true when it opened; fills what it found.
bool readOnce(std::string_view id, AreaInspection* out) {
  platform::FileSystem& library = libraryFileSystem();
  platform::Clock& clock = libraryClock();
  platform::ShadowFileSystem shadow(library, clock, platform::ShadowFileSystem::Permissions::kIgnore);
  ProvidersOver over(shadow, library, clock);
  std::unique_ptr<MsgArea> area;
  if (!createAreaObject(&area, id)) return false;
  out->exists = area->areaExists(out->path);
  if (!out->exists) {
    out->nextNumber = 1;
    return false;
  }
  out->opens = area->openArea(out->path);
  if (out->opens) {
    out->count = area->messageCount();
    if (area->startMessage()) out->nextNumber = area->currentNumber();
    area->closeMessage();
    area->closeArea();
  } else {
    out->error = area->lastError();
    out->systemError = area->systemError();
  }
  area.reset();
  out->wouldChange.clear();
  for (const platform::ShadowFileSystem::Change& change : shadow.changes())
    out->wouldChange.push_back(change.path);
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
  if (readOnce(id, &found) || !found.exists) return found;
  libraryClock().sleepMs(kBaseLockRetryMs);
  AreaInspection again;
  again.kind = found.kind;
  again.path = found.path;
  readOnce(id, &again);
  again.readTwice = true;
  return again;
}

}  // namespace msgbase
