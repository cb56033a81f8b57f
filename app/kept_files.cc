#include "app/kept_files.h"

#include <algorithm>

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

// Where a write to a path lands (FileSystem::followLinks: the file a
// rename over it replaces, a dangling link's target included), three ways:
// its text made absolute and folded; the file itself, links followed (a
// hard link is the file too); the directory its last name stands in, links
// followed, with that name (a file not made yet, reached through a linked
// directory or a dangling link).
struct Target {
  std::string full;
  platform::FileInfo file;
  platform::FileInfo dir;
  std::string name;
};

Target targetOf(platform::FileSystem& fs, std::string_view written) {
  std::string landing;
  if (fs.followLinks(written, &landing) != 0) landing = written;  // a loop: no file is written there
  const std::string_view path = landing;
  Target t;
  if (fs.fullPath(path, &t.full) != 0) t.full = path;
  if (fs.stat(path, &t.file) != 0) t.file = {};
  // The directory as the path spells it: "link/../x" is in the parent of
  // what link leads to, not where the text folds to.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view dir = slash == std::string_view::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  t.name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  if (t.name.empty() || fs.stat(dir, &t.dir) != 0) t.dir = {};
  return t;
}

bool sameTarget(const Target& a, const Target& b) {
  return a.full == b.full || platform::sameFile(a.file, b.file) ||
         (a.name == b.name && platform::sameFile(a.dir, b.dir));
}

}  // namespace

bool samePath(platform::FileSystem& fs, std::string_view a, std::string_view b) {
  return a == b || sameTarget(targetOf(fs, a), targetOf(fs, b));
}

void dropJobsOverKeptFiles(RunContext& ctx, const std::vector<std::string>& others) {
  platform::FileSystem& fs = ctx.platform.fs;
  std::vector<util::TemplateJob>& jobs = ctx.config.templateJobs;
  std::vector<Target> kept;
  auto keep = [&](std::string_view path) {
    if (!path.empty()) kept.push_back(targetOf(fs, path));
  };
  auto isKept = [&](std::string_view path) {
    const Target t = targetOf(fs, path);
    return std::any_of(kept.begin(), kept.end(), [&](const Target& k) { return sameTarget(k, t); });
  };
  for (const std::string& path : others) keep(path);
  keep(ctx.config.configFileName.view());
  for (const std::string& log : ctx.logFiles) keep(log);
  for (const util::TemplateJob& job : jobs) keep(job.templateFile.view());
  platform::Str255& page = ctx.config.htmlFile;
  if (!page.empty() && isKept(page.view())) {
    ctx.log.logError(std::string(kKeptPageHead) + page.str() + kKeptTail);
    ctx.failed = true;
    page = platform::Str255();
  }
  keep(page.view());

  std::erase_if(jobs, [&](const util::TemplateJob& job) {
    if (!isKept(job.outputFile.view())) return false;
    ctx.log.logError(std::string(kKeptHead) + job.outputFile.str() + kKeptTail);
    ctx.failed = true;
    return true;
  });
}

}  // namespace app
