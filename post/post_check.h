// What a check run (--check) shows of a job's echo: where the tosser's area
// configuration defines it, its base as msgbase::inspectArea finds it, and,
// after the post (made as a normal run makes it, over the check's file
// system, which keeps every change in memory), the messages the post left
// in the base. The lines go to standard output; what a normal run reports
// as an error the post reports itself, in its own words.
#pragma once

#include <string_view>

#include "msgbase/area_inspection.h"
#include "post/area_config.h"
#include "post/post_run.h"

namespace post {

struct EchoCheck {
  AreaDef def;  // def.defLine 0: not defined
  Str255 id;    // the base's kind letter and path; empty when there is none
  msgbase::AreaInspection base;
};

// Looks target up and inspects its base. With reportLookup the reader's
// failures are logged as a post logs them (for a job that is not posted,
// whose post would not log them itself).
EchoCheck checkEcho(PostContext& ctx, std::string_view target, bool reportLookup);

// After the post (the run's own posting step): one line per message it
// added to the base, with its number, subject, sender and addressee and
// their addresses.
void reportPostedMessages(PostContext& ctx, const EchoCheck& echo);

}  // namespace post
