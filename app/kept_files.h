// The files a run keeps for itself, and the report jobs that would write a
// result file over one of them: the stores and the purge's working file,
// the configuration file, every log the run named, the template of every
// job, the echo-export list and the run lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/run_context.h"
#include "platform/file_system.h"

namespace app {

// Whether writes to two paths land in one file, symbolic links followed
// (a dangling one to the name it leads to): equal as written or once made
// absolute with "." and ".." folded ("./t.tpl" is "t.tpl"); or one file by
// device and inode (a link, a hard link, a path through a linked
// directory); or, for a file not made yet, one name in one directory.
bool samePath(platform::FileSystem& fs, std::string_view a, std::string_view b);

// Takes out of ctx.config.templateJobs, before the report runs, every job
// whose result file is one the run keeps (samePath): one of others (the
// files the other parts keep), the configuration file, a log of
// ctx.logFiles, the template of any job or the web page
// (ctx.config.htmlFile). Each such job gets an error line naming its
// result file, and ctx.failed is set. A page that would be written over one
// of the other kept files is taken out the same way first
// (ctx.config.htmlFile emptied, its own error line). The order of the lines that name the files
// does not matter: the check sees the whole configuration.
void dropJobsOverKeptFiles(RunContext& ctx, const std::vector<std::string>& others);

}  // namespace app
