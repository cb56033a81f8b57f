#include "app/kept_files.h"

#include <algorithm>
#include <unordered_set>

namespace app {

namespace {

// "Задание пропущено: файл результата " + name + " - рабочий файл программы.."
constexpr const char* kKeptHead =
    "\x87\xA0\xA4\xA0\xAD\xA8\xA5 \xAF\xE0\xAE\xAF\xE3\xE9\xA5\xAD\xAE: \xE4\xA0\xA9\xAB "
    "\xE0\xA5\xA7\xE3\xAB\xEC\xE2\xA0\xE2\xA0 ";
// "Страница пропущена: файл " + name + " - рабочий файл программы.."
constexpr const char* kKeptPageHead =
    "\x91\xE2\xE0\xA0\xAD\xA8\xE6\xA0 \xAF\xE0\xAE\xAF\xE3\xE9\xA5\xAD\xA0: \xE4\xA0\xA9\xAB ";
constexpr const char* kKeptTail =
    " - \xE0\xA0\xA1\xAE\xE7\xA8\xA9 \xE4\xA0\xA9\xAB \xAF\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xEB..";

// The path as compared: the file a symbolic link at it leads to (where a
// result file or the page would be written), made absolute and folded, or
// as written when that fails.
std::string comparable(platform::FileSystem& fs, std::string_view path) {
  std::string target;
  if (fs.followLinks(path, &target) != 0) target = path;
  std::string full;
  return fs.fullPath(target, &full) == 0 ? full : target;
}

}  // namespace

bool samePath(platform::FileSystem& fs, std::string_view a, std::string_view b) {
  if (a == b) return true;
  std::string fullA;
  std::string fullB;
  return fs.fullPath(a, &fullA) == 0 && fs.fullPath(b, &fullB) == 0 && fullA == fullB;
}

void dropJobsOverKeptFiles(RunContext& ctx, const std::vector<std::string>& others) {
  platform::FileSystem& fs = ctx.platform.fs;
  std::vector<util::TemplateJob>& jobs = ctx.config.templateJobs;
  std::unordered_set<std::string> kept;
  auto keep = [&](std::string_view path) {
    if (!path.empty()) kept.insert(comparable(fs, path));
  };
  for (const std::string& path : others) keep(path);
  keep(ctx.config.configFileName.view());
  for (const std::string& log : ctx.logFiles) keep(log);
  for (const util::TemplateJob& job : jobs) keep(job.templateFile.view());
  platform::Str255& page = ctx.config.htmlFile;
  if (!page.empty() && kept.contains(comparable(fs, page.view()))) {
    ctx.log.logError(std::string(kKeptPageHead) + page.str() + kKeptTail);
    ctx.failed = true;
    page = platform::Str255();
  }
  keep(page.view());

  std::erase_if(jobs, [&](const util::TemplateJob& job) {
    if (!kept.contains(comparable(fs, job.outputFile.view()))) return false;
    ctx.log.logError(std::string(kKeptHead) + job.outputFile.str() + kKeptTail);
    ctx.failed = true;
    return true;
  });
}

}  // namespace app
