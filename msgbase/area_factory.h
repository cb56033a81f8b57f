// Opening a message area by its identifier: the first character selects the
// kind (any case), the rest is the base's path. F, M or * select a *.MSG
// directory, S a Squish base, J a JAM base.
#pragma once

#include <memory>
#include <string_view>

#include "msgbase/msg_area.h"
#include "platform/str_n.h"

namespace msgbase {

enum class AreaType { kNone, kMsgDir, kSquish, kJam };

// kind from the first character; path is the rest (the whole id when the
// letter is not recognised).
void splitAreaId(std::string_view id, AreaType* kind, Str255* path);
// Constructs (does not open) the area object for id; false with *area none
// for an empty id or an unknown kind letter.
bool createAreaObject(std::unique_ptr<MsgArea>* area, std::string_view id);
// Opens the base id names, creating it when it does not exist. A base that
// exists but does not open is never created over; one that another run
// makes meanwhile is opened. On false *area may still
// hold the object (see lastError); dispose of it with closeAreaById.
bool openAreaById(std::unique_ptr<MsgArea>* area, std::string_view id);
// closeArea, then disposeArea; false when there was no area or when its
// close did not get everything to the files.
bool closeAreaById(std::unique_ptr<MsgArea>* area);
// Destroys the area, if any; whether there was one.
bool disposeArea(std::unique_ptr<MsgArea>* area);

}  // namespace msgbase
