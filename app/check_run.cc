/*
 * Prints what a --check run adds to the normal output: the state of the run lock, the figures of
 * each scan, a line for each report job, and last the changes a run would make. Ordinary lines go
 * to the console's standard output through one helper, while a failed lock probe and refused
 * changes go to its error output. Results are read through ctx.platform.fs, but the right to write
 * is asked of the machine's own file system, passed in separately. finishCheck comes last, because
 * it sums up the shadow's changes and settles the exit status.
 */
#include "app/check_run.h"

#include <cerrno>
#include <memory>
#include <string>

#include "util/run_end.h"
#include "util/text_util.h"

namespace app {

namespace {

void say(RunContext& ctx, const std::string& line) { ctx.platform.console.write(line + "\n"); }

std::string bytes(int64_t n) { return std::to_string(n) + " bytes"; }

// 0 when the user may write path on the machine: the file, when it is
// there, and the directory that holds it.
int writeError(platform::FileSystem& machine, std::string_view path) {
  std::string dir = util::pathDirPart(path).str();
  // A bare file name such as "report.txt" has no directory part, so the current directory is the
  // one to ask about.
  if (dir.empty()) dir = ".";
  platform::FileInfo info;
  if (machine.stat(path, &info) == 0 && info.exists) {
    // An existing file that cannot be written decides the answer by itself; the directory's error
    // is returned only when the file passes or is not there.
    if (int err = machine.writeAccess(path)) return err;
  }
  return machine.writeAccess(dir);
}

}  // namespace

void announceCheck(RunContext& ctx) {
  say(ctx, "--check: a run over the files as they are; nothing is written, renamed, deleted or locked");
}

void reportRunLock(RunContext& ctx, std::string_view lockFile) {
  const std::string head = "run lock " + std::string(lockFile) + ": ";
  switch (int err = ctx.platform.fs.probeLock(lockFile)) {
    case 0: say(ctx, head + "free"); break;
    case ENOENT: say(ctx, head + "not there yet (a run makes it)"); break;
    case EWOULDBLOCK:
      say(ctx, head + "held by another run (a run now would wait for it); the check reads on");
      break;
    default:
      // Only an unexpected probe error marks the run as failed; a free, absent or held lock leaves
      // ctx.failed as it was.
      ctx.platform.console.writeError(head + platform::systemErrorText(err) + "\n");
      ctx.failed = true;
      break;
  }
}

// Zero figures are left out, except found, recorded and dupes. With found 5, recorded 3, noArea 1
// and dupes 2 the line reads "5 ticket(s), 3 would be recorded (1 without an Area line: recorded,
// never counted), 2 dupe(s)".
void reportScan(RunContext& ctx, std::string_view pattern, const ScanFigures& f) {
  std::string line = "TICPATH " + std::string(pattern) + ": " + std::to_string(f.found) + " ticket(s), " +
                     std::to_string(f.recorded) + " would be recorded";
  if (f.noArea != 0)
    line += " (" + std::to_string(f.noArea) + " without an Area line: recorded, never counted)";
  line += ", " + std::to_string(f.dupes) + " dupe(s)";
  if (f.unopened != 0) line += ", " + std::to_string(f.unopened) + " do not open";
  if (f.deleted != 0) line += ", " + std::to_string(f.deleted) + " would be deleted";
  say(ctx, line);
}

void reportNoPost(RunContext& ctx, std::string_view why) { say(ctx, "  not posted: " + std::string(why)); }

void reportNoJobs(RunContext& ctx) {
  say(ctx, "--check: the run ends before its report jobs, which are looked at all the same");
}

void reportJob(RunContext& ctx, platform::FileSystem& machine, const util::TemplateJob& job,
               std::size_t number) {
  std::string line = "job " + std::to_string(number) + ": template " + job.templateFile.str();
  std::unique_ptr<platform::File> file;
  // The template is opened only to learn whether it opens; an error becomes part of the line and
  // leaves ctx.failed alone.
  if (int err = ctx.platform.fs.open(job.templateFile.view(), {.mode = platform::OpenMode::kRead}, &file))
    line += " (does not open: " + platform::systemErrorText(err) + ")";
  file.reset();
  line += ", result file " + job.outputFile.str();
  platform::FileInfo made;
  if (ctx.platform.fs.stat(job.outputFile.view(), &made) == 0 && made.exists) {
    line += " (" + bytes(made.size) + ")";
  } else {
    line += " (not made)";
  }
  // This asks machine and not ctx.platform.fs: a file that exists only in the shadow's memory says
  // nothing about the user's rights on disk.
  const int err = writeError(machine, job.outputFile.view());
  line += err == 0 ? ", can be written" : ", cannot be written: " + platform::systemErrorText(err);
  say(ctx, line);
}

int finishCheck(RunContext& ctx, const platform::ShadowFileSystem& shadow, int status,
                const std::vector<RecordFile>& stores) {
  using Kind = platform::ShadowFileSystem::Change::Kind;
  const auto changes = shadow.changes();
  say(ctx, changes.empty() ? "a run would change no file" : "what a run would change:");
  for (const platform::ShadowFileSystem::Change& c : changes) {
    // A store's size in its records, another file's in bytes.
    auto size = [&c, &stores](int64_t n) {
      // The path must be spelt exactly as in the change, or the size falls back to bytes. With
      // recordSize 64 and noun "records", a change from 128 to 192 bytes shows as "2 records -> 3
      // records". The division drops a partial record, and recordSize must not be 0 for a store
      // that changed.
      for (const RecordFile& store : stores)
        if (store.path == c.path) return std::to_string(n / store.recordSize) + " " + std::string(store.noun);
      return bytes(n);
    };
    switch (c.kind) {
      case Kind::kCreated: say(ctx, "  make    " + c.path + " (" + size(c.sizeAfter) + ")"); break;
      case Kind::kWritten:
        say(ctx, "  write   " + c.path + " (" + size(c.sizeBefore) + " -> " + size(c.sizeAfter) + ")");
        break;
      case Kind::kRemoved: say(ctx, "  delete  " + c.path + " (" + size(c.sizeBefore) + ")"); break;
      case Kind::kMadeDir: say(ctx, "  mkdir   " + c.path); break;
    }
  }
  // Every refusal is printed, but only a held one can alter the status below, and only while it is
  // still 0, so an earlier failure code is kept.
  for (const platform::ShadowFileSystem::Refusal& r : shadow.refusals()) {
    ctx.platform.console.writeError("--check: a run could not " + r.what + " " + r.path + ": " +
                                    platform::systemErrorText(r.error) +
                                    (r.held ? "; a run would end there" : "") + "\n");
  }
  // A refusal the run met it answered as a real run would; one held would
  // have ended a real run.
  for (const platform::ShadowFileSystem::Refusal& r : shadow.refusals())
    if (r.held && status == 0) status = util::kExitFailed;
  // Printed after the held refusals are counted, so the number shown is the one returned.
  say(ctx, "--check: a run now would end with status " + std::to_string(status));
  return status;
}

}  // namespace app
