// One section of a posted file becomes one message: startSection begins it
// and writes the header and the leading lines, runPost appends the file's
// lines, endSection adds the tear and origin lines, stores and closes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/str_n.h"
#include "post/post_run.h"

namespace post {

// The PID kludge line of every posted message.
inline constexpr std::string_view kPidLine = "\x01PID: KelpCode [3.1.LNX]";

// The character-set kludge: the messages are code page 866, level 2.
inline constexpr std::string_view kChrsLine =
    "\x01"
    "CHRS: CP866 2";

// The time-zone kludge for an offset from UTC in minutes east of it:
// 0x01 "TZUTC: " and hhmm, with "-" before it west of UTC and no sign east.
Str255 tzutcLine(int utcOffsetMinutes);

// Gives a post whose origin is still the zero address the node's address
// (config.nodeAddress); call after the area definition is read.
void fillOriginAddress(PostConfig& config);

// The warnings the addresses of the post in config call for, each naming
// config.areaTag and the key to set: an origin that is still the zero
// address (FROMADDR or ADDRESS), and for netmail a destination that is
// (TOADDR). Empty when none; the post goes out all the same.
std::vector<std::string> addressWarnings(const PostConfig& config);

// Starts the message in run.postArea; records kErrStartMessage when it
// cannot be started.
void startSection(PostContext& ctx);
// Ends it: records kErrWriteMessage and kErrCloseMessage. Ends the log line
// runPost opened, with "  - Ok..." only when the message was written and closed.
void endSection(PostContext& ctx);

// Fills the "%" of text with the section number, the section count and the
// posted file's name, in that order; a value with no "%" left replaces the
// text's first character. A leading kludge mark (0x01) stays in front.
Str255 fillSectionLine(std::string_view text, int32_t sectionNo, int32_t sectionCount,
                       std::string_view postFile);

}  // namespace post
