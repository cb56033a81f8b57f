// The check run (--check): the normal run made over a
// platform::ShadowFileSystem, which keeps every change in memory, so that
// the run reads everything a real one reads and changes nothing. These are
// the lines the check adds to what the run itself says: they go to
// standard output, the problems to standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_context.h"
#include "platform/file_system.h"
#include "platform/shadow_file_system.h"
#include "util/main_config.h"

namespace app {

// The first line of a check.
void announceCheck(RunContext& ctx);

// The run lock of the working directory, asked about without being taken,
// made or waited for (FileSystem::probeLock). Another run holding it is
// said, and the check reads on; that alone is no failure.
void reportRunLock(RunContext& ctx, std::string_view lockFile);

// What the scan of one TICPATH directory found (pattern: directory and mask).
struct ScanFigures {
  int found = 0;
  int recorded = 0;
  int noArea = 0;  // of those recorded
  int dupes = 0;
  int unopened = 0;
  int deleted = 0;  // with KILLTIC or -F
};
void reportScan(RunContext& ctx, std::string_view pattern, const ScanFigures& figures);

// "job N": the template, the result file as the run made it, and whether
// the user may write it on the machine (its directory too: the file is
// made there). machine is the file system under the shadow.
void reportJob(RunContext& ctx, platform::FileSystem& machine, const util::TemplateJob& job,
               std::size_t number);

// Why a job posts nothing.
void reportNoPost(RunContext& ctx, std::string_view why);
// The report step ended the run before the jobs (an empty store); the
// check looks at them all the same.
void reportNoJobs(RunContext& ctx);

// A file of fixed-size records (a store), whose change is told in records.
struct RecordFile {
  std::string path;  // as the run spells it
  int64_t recordSize = 0;
  std::string_view noun;  // "records", "names"
};

// The changes a run would make, then each change the machine would refuse
// (on standard error), then the status a run would end with: status (the
// run met each refusal as a real run would), or util::kExitFailed when
// status is 0 and a change was held all the same where a real run would
// have ended (holdEvenIfRefused). Answers that status.
int finishCheck(RunContext& ctx, const platform::ShadowFileSystem& shadow, int status,
                const std::vector<RecordFile>& stores);

}  // namespace app
