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
  // "S/fido/sq" gives "/fido/sq", and "s" alone an empty path; an unknown letter is not cut off.
  path->assign(*kind == AreaType::kNone ? id : id.substr(1));
}

namespace {

std::unique_ptr<MsgArea> newArea(AreaType kind, const Env& env) {
  switch (kind) {
    case AreaType::kMsgDir: return std::make_unique<MsgDirArea>(env);
    case AreaType::kSquish: return std::make_unique<SquishArea>(env);
    case AreaType::kJam: return std::make_unique<JamArea>(env);
    case AreaType::kNone: return nullptr;
  }
  return nullptr;
}

}  // namespace

bool createAreaObject(std::unique_ptr<MsgArea>* area, std::string_view id, const Env& env) {
  area->reset();
  if (id.empty()) return false;
  AreaType kind = AreaType::kNone;
  Str255 path;
  splitAreaId(id, &kind, &path);
  *area = newArea(kind, env);
  return *area != nullptr;
}

bool baseExists(AreaType kind, std::string_view path, const Env& env) {
  std::unique_ptr<MsgArea> area = newArea(kind, env);
  return area && area->areaExists(path);
}

bool openAreaById(std::unique_ptr<MsgArea>* area, std::string_view id, const Env& env) {
  if (!createAreaObject(area, id, env)) return false;
  AreaType kind = AreaType::kNone;
  Str255 path;
  splitAreaId(id, &kind, &path);
  MsgArea& a = **area;
  // Asked before the open, not taken from it: what it tells apart is a base
  // that another run makes between this look and the open.
  const bool existed = a.areaExists(path);
  if (a.openArea(path)) return true;
  // There, but it does not open: never created over. One that another run
  // made after the open looked for it is opened.
  if (a.areaExists(path)) return !existed && a.openArea(path);
  return a.createArea(path);
}

bool closeAreaById(std::unique_ptr<MsgArea>* area) {
  if (!*area) return false;
  // The result is taken before the object goes; a failed close still disposes of it.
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
