/*
 * Adapts an area of any kind to the writer interface: openWriter has openAreaById build the area,
 * then hands it to an AreaWriter that owns it and forwards each call. Steps that answer false are
 * turned into a Status by failure().
 */
#include "msgbase/msg_writer.h"

#include <utility>

#include "msgbase/area_factory.h"
#include "msgbase/msg_area.h"
#include "msgbase/msg_attributes.h"

namespace msgbase {

namespace {

// The writer over an area of any kind.
class AreaWriter final : public MsgWriter {
 public:
  explicit AreaWriter(std::unique_ptr<MsgArea> area) : area_(std::move(area)) {}

  Status start() override { return area_->startMessage() ? Status{} : failure(); }

  void setFields(const MsgFields& f) override {
    area_->setKindBits(f.kindBits, true);
    area_->setFromAddress(f.from, true);
    area_->setToAddress(f.to);
    area_->setFromName(f.fromName);
    area_->setToName(f.toName);
    area_->setSubject(f.subject);
    area_->setDateWritten(f.written);
    area_->setDateArrived(f.arrived);
    // Attributes go over one bit at a time: 0x5 gives calls with 1 and 4. Clear bits are not
    // passed on. The unsigned shift past bit 31 yields 0, which ends the loop.
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
      if ((f.attributes & bit) != 0) area_->setAttribute(bit, true);
  }

  MsgBody& body() override { return area_->body(); }
  Status write() override { return area_->writeMessage() ? Status{} : failure(); }
  Status end() override { return area_->closeMessage() ? Status{} : failure(); }
  void discard() override { area_->deleteMessage(); }
  Status close() override { return area_->closeArea() ? Status{} : failure(); }
  const std::string& repairNote() const override { return area_->repairNote(); }

 private:
  // The area's account of the step that failed (its code 0 when the kind
  // gave none).
  Status failure() const {
    // Works on a copy, so the area's own status keeps its value.
    Status s = area_->status();
    s.failed = true;
    return s;
  }

  std::unique_ptr<MsgArea> area_;
};

}  // namespace

bool openWriter(std::string_view id, const Env& env, std::unique_ptr<MsgWriter>* out, Status* why) {
  out->reset();
  *why = Status{};
  std::unique_ptr<MsgArea> area;
  const bool opened = openAreaById(&area, id, env);
  if (!area) return false;
  // The reason is copied out before the move below leaves area null.
  if (!opened) {
    *why = area->status();
    why->failed = true;
  }
  *out = std::make_unique<AreaWriter>(std::move(area));
  // A non-null *out does not prove success, so callers must test this result.
  return opened;
}

}  // namespace msgbase
