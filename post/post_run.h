// The posting run: one result file posted into the message base of one echo.
// postResultFile finds the area in the tosser's configuration, opens or
// creates the base, writes the file as one message per section, closes the
// base, adds the tag to the echo-export list and logs what went wrong.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "msgbase/msg_area.h"
#include "platform/platform.h"
#include "platform/str_n.h"
#include "post/post_config.h"

namespace util {
class LogFile;
}

namespace post {

// Errors of one post, reported in this order.
enum : uint32_t {
  kErrFileNotFound = 1,  // the file to post does not exist or does not open
  kErrOpenBase = 2,      // the base neither opens nor can be created
  kErrStartMessage = 4,
  kErrWriteMessage = 8,
  kErrCloseMessage = 16,
  kErrCloseBase = 32,     // no area object to close, or its files did not close whole
  kErrNoAreaConfig = 64,  // areaDefineCfg is empty
  kErrBadDialect = 128,   // its dialect letter is none of H, S, T
};

// Why the base refused a step of a message: the kind's error code and the
// system's error number behind it (0: the base's own reason).
struct BaseFailure {
  int32_t code = 0;
  int systemError = 0;
  bool mayBeDamaged = false;  // the base's undo of the failed write failed too
};

// The run state of posting, one per run beside PostConfig.
struct PostRun {
  uint32_t errorSet = 0;                         // errors of the current post
  std::map<uint32_t, BaseFailure> baseFailures;  // of the current post, by error bit
  int32_t sectionBytes = 0;                      // file text in the current message, each line its length + 2
  int32_t sectionCount = 0;                      // messages the current file is cut into
  int32_t sectionNo = 0;                         // the current one, from 1
  bool providersInstalled = false;
  std::unique_ptr<msgbase::MsgArea> postArea;
  Str255 lastLine;  // the last line read from the posted file
  // The current post is in the base, but its tag did not reach the
  // echo-export list: an error line said so, and the post counts as failed.
  bool exportListFailed = false;
};

// What a post works with. The driver owns all four for the whole run.
struct PostContext {
  platform::Platform& platform;
  util::LogFile& log;
  PostConfig& config;
  PostRun& run;
};

// Posts outputFile into the area tagged postTarget (the report run's
// posting step). The outcome is in the log; answers false when the post had
// an error. On a day the WHEN rule does not name, the post is skipped with
// a log line (not an error).
bool postResultFile(PostContext& ctx, std::string_view postTarget, std::string_view outputFile);

// The steps of postResultFile.
void addError(PostRun& run, uint32_t bit);
// addError for a step of a message the area refused, keeping the area's
// reason for the report (the first one of each bit).
void addBaseError(PostRun& run, uint32_t bit, const msgbase::MsgArea& area);
void preparePost(PostContext& ctx);
void runPost(PostContext& ctx);
void closePostArea(PostContext& ctx);
void reportPostErrors(PostContext& ctx);
// Adds areaTag to the echo-export list unless it is listed already (in any
// letter case); creates the list when it is missing. A list that cannot be
// made, opened or written gets an error line and answers false (the tosser
// will not send the messages out); only a failing write ends the run.
bool noteEchoToss(PostContext& ctx);

// The message an error bit is reported with.
Str255 postErrorText(uint32_t bit, const PostConfig& config);

// The messages a file is cut into: a section ends after the line that takes
// its bytes (each line its length + 2) past sectionSize; 0 or less: one.
// An empty file counts one; a file that does not open, 0.
int32_t countSections(platform::FileSystem& fs, std::string_view path, int32_t sectionSize);

}  // namespace post
