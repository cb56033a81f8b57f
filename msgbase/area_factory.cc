#include "msgbase/area_factory.h"

#include "msgbase/jam_area.h"
#include "msgbase/msg_dir_area.h"
#include "msgbase/squish_area.h"

namespace msgbase {

// --- Opening by identifier -------------------------------------------------------

void splitAreaId(std::string_view id, AreaType* kind, Str255* path) {
  *kind = AreaType::kNone;
  if (!id.empty()) {
    switch (id.front()) {
      case 'F':
      case 'f':
      case 'M':
      case 'm':
      case '*': *kind = AreaType::kMsgDir; break;
      case 'S':
      case 's': *kind = AreaType::kSquish; break;
      case 'J':
      case 'j': *kind = AreaType::kJam; break;
      default: break;
    }
  }
  path->assign(*kind == AreaType::kNone ? id : id.substr(1));
}

bool createAreaObject(std::unique_ptr<MsgArea>* area, std::string_view id) {
  area->reset();
  if (id.empty()) return false;
  AreaType kind = AreaType::kNone;
  Str255 path;
  splitAreaId(id, &kind, &path);
  switch (kind) {
    case AreaType::kMsgDir: *area = std::make_unique<MsgDirArea>(); return true;
    case AreaType::kSquish: *area = std::make_unique<SquishArea>(); return true;
    case AreaType::kJam: *area = std::make_unique<JamArea>(); return true;
    case AreaType::kNone: return false;
  }
  return false;
}

bool openAreaById(std::unique_ptr<MsgArea>* area, std::string_view id) {
  if (!createAreaObject(area, id)) return false;
  AreaType kind = AreaType::kNone;
  Str255 path;
  splitAreaId(id, &kind, &path);
  MsgArea& a = **area;
  const bool existed = a.areaExists(path);
  if (a.openArea(path)) return true;
  // There, but it does not open: never created over. One that another run
  // made after the open looked for it is opened.
  if (a.areaExists(path)) return !existed && a.openArea(path);
  return a.createArea(path);
}

bool closeAreaById(std::unique_ptr<MsgArea>* area) {
  if (!*area) return false;
  bool closed = (*area)->closeArea();
  disposeArea(area);
  return closed;
}

bool disposeArea(std::unique_ptr<MsgArea>* area) {
  bool had = *area != nullptr;
  area->reset();
  return had;
}

}  // namespace msgbase
