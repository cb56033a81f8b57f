#include "post/post_run.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "util/line_reader.h"
#include "util/log_file.h"
#include "util/text_util.h"
#include "msgbase/area_factory.h"
#include "msgbase/msg_addr.h"
#include "msgbase/msg_body.h"
#include "msgbase/stream_providers.h"
#include "platform/fatal_error.h"
#include "post/area_config.h"
#include "post/message_composer.h"
#include "util/calendar.h"

namespace post {

namespace {

constexpr std::array<uint32_t, 8> kErrorOrder = {kErrFileNotFound, kErrOpenBase,     kErrStartMessage,
                                                 kErrWriteMessage, kErrCloseMessage, kErrCloseBase,
                                                 kErrNoAreaConfig, kErrBadDialect};

// The posted file and the echo-export list are text inputs: only a regular
// file opens (a FIFO or a device would hold the run).
std::unique_ptr<platform::File> openForReading(platform::FileSystem& fs, std::string_view path, int* err) {
  std::unique_ptr<platform::File> file;
  *err = util::openTextFile(fs, path, &file);
  if (*err != 0) file.reset();
  return file;
}

// Lines that tossers and bases read as routing data, not as text.
constexpr std::array<std::string_view, 2> kControlLineStarts = {"SEEN-BY:", "AREA:"};

// A line of the posted file as it goes into the message: a NUL would end
// the message text for every reader, so it becomes a space. A line that
// begins as a control line (any case; its text may come from a ticket) gets
// a space in front, so that it stays text.
Str255 postedLine(const Str255& line) {
  std::string s = line.str();
  for (char& c : s)
    if (c == '\0') c = ' ';
  const Str255 head = util::upperCase866(line.view().substr(0, 8));
  for (std::string_view start : kControlLineStarts)
    if (head.view().starts_with(start)) return Str255(" " + s);
  return Str255(s);
}

// Adds a line's bytes (its length + 2) to a section's count, at most INT32_MAX.
int32_t addLineBytes(int32_t bytes, const Str255& line) {
  int64_t sum = int64_t{bytes} + static_cast<int64_t>(line.size()) + 2;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

bool sectionFull(int32_t bytes, int32_t sectionSize) { return sectionSize > 0 && bytes > sectionSize; }

void prefixKludge(Str255& text) {
  if (!text.empty() && text[0] != msgbase::kKludge)
    text = Str255(std::string(1, msgbase::kKludge) + text.str());
}

// A base that is there and does not open, with the kind's own code.
std::string notOpened(const BaseFailure* failure) {
  if (failure == nullptr || failure->code == 0) return "the base does not open";
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "%04X", static_cast<unsigned>(failure->code));
  return std::string("the base does not open (its error ") + code.data() + "h)";
}

// Why the base of the post neither opened nor could be made, in the
// system's words where the file system gives them.
std::string baseFailureReason(platform::FileSystem& fs, const PostConfig& cfg, uint32_t errorSet,
                              const BaseFailure* failure) {
  if (cfg.areaDefineCfg.empty()) return "no area configuration is set (AREADEFINECFG)";
  if ((errorSet & kErrBadDialect) != 0) return "the area configuration's dialect letter is none of H, S, T";
  if (cfg.basePath.empty()) {
    return "the echo is not defined in " + std::string(cfg.areaDefineCfg.view().substr(1)) +
           ", or its line gives no base path";
  }
  if (cfg.baseType.empty()) return "the echo's line gives no base type";
  std::unique_ptr<msgbase::MsgArea> kind;
  if (!msgbase::createAreaObject(&kind, (cfg.baseType + cfg.basePath).view()))
    return "the base kind letter " + std::string(cfg.baseType.view().substr(0, 1)) +
           " is none of F, M, *, S, J";
  // The system's words for the file call that failed, where the kind kept
  // them; a missing file or directory is named below.
  if (failure != nullptr && failure->systemError != 0 && failure->systemError != ENOENT)
    return platform::systemErrorText(failure->systemError);
  const std::string path = cfg.basePath.str();
  platform::FileInfo info;
  int err = fs.stat(path, &info);
  if (err != 0 && err != ENOENT) return platform::systemErrorText(err);
  if (err != 0 || !info.exists) {
    // A Squish or JAM path names no file of its own: the kind knows its files.
    if (kind->areaExists(path)) return notOpened(failure);
    std::string dir = util::pathDirPart(path).str();
    if (dir.empty()) dir = ".";
    platform::FileInfo parent;
    if (fs.stat(dir, &parent) != 0 || !parent.exists) return dir + ": " + platform::systemErrorText(ENOENT);
    return "the base could not be created";
  }
  if (info.isDirectory) {
    std::vector<platform::DirEntry> entries;
    err = fs.findFiles(path + "/*", platform::kAttrAny, &entries);
    if (err != 0) return platform::systemErrorText(err);
  }
  return notOpened(failure);
}

// Why the base refused a message: the system's words, or the base's own
// error code when no file call failed.
std::string messageFailureReason(const BaseFailure& failure) {
  const std::string damage = failure.mayBeDamaged ? "; it could not be undone: the base may be damaged" : "";
  if (failure.systemError != 0) return platform::systemErrorText(failure.systemError) + damage;
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "%04X", static_cast<unsigned>(failure.code));
  return std::string("the base refused it (its error ") + code.data() + "h)" + damage;
}

// The line after an error's own line that says what failed: the echo, the
// file or base, and the reason. Empty for errors without one.
Str255 postErrorDetail(uint32_t bit, PostContext& ctx) {
  const PostConfig& cfg = ctx.config;
  const Str255 echo = Str255("   echo ") + cfg.areaTag;
  switch (bit) {
    case kErrFileNotFound: {
      int err = 0;
      auto file = openForReading(ctx.platform.fs, cfg.postFile, &err);
      return echo + ", file " + cfg.postFile + ": " +
             (err != 0 ? platform::systemErrorText(err) : std::string("it could not be read"));
    }
    case kErrOpenBase: {
      auto found = ctx.run.baseFailures.find(bit);
      return echo + ", base " + (cfg.basePath.empty() ? Str255("(none)") : cfg.basePath) + ": " +
             baseFailureReason(ctx.platform.fs, cfg, ctx.run.errorSet,
                               found == ctx.run.baseFailures.end() ? nullptr : &found->second);
    }
    case kErrStartMessage:
    case kErrWriteMessage:
    case kErrCloseMessage:
    case kErrCloseBase: {
      auto found = ctx.run.baseFailures.find(bit);
      if (found == ctx.run.baseFailures.end()) return Str255();
      return echo + ", base " + cfg.basePath + ": " + messageFailureReason(found->second);
    }
    default: return Str255();
  }
}

}  // namespace

void addError(PostRun& run, uint32_t bit) { run.errorSet |= bit; }

void addBaseError(PostRun& run, uint32_t bit, const msgbase::MsgArea& area) {
  addError(run, bit);
  run.baseFailures.emplace(bit, BaseFailure{area.lastError(), area.systemError(), area.mayBeDamaged()});
}

Str255 postErrorText(uint32_t bit, const PostConfig& config) {
  switch (bit) {
    case kErrFileNotFound: return Str255("File ") + config.postFile + " not found";
    case kErrOpenBase:
      return Str255("Unable to open/create msgbase ") + config.basePath +
             ", maybe you not define area file properly";
    case kErrStartMessage: return "Unable to create new message, check area!";
    case kErrWriteMessage: return "Unable to write message, check area!";
    case kErrCloseMessage: return "Unable to close message, check area!";
    case kErrCloseBase: return "Unable to close msg base, check area!";
    case kErrNoAreaConfig: return "Area configuration not setted!!!\x07";
    case kErrBadDialect: return "Unable to use areas cfg file\x07";
    default: return Str255();
  }
}

int32_t countSections(platform::FileSystem& fs, std::string_view path, int32_t sectionSize) {
  if (sectionSize <= 0) return 1;
  int err = 0;
  auto file = openForReading(fs, path, &err);
  if (file == nullptr) return 0;
  util::LineReader reader(*file, path);
  Str255 line;
  int32_t sections = 0;
  int32_t bytes = 0;
  bool inSection = false;
  while (reader.next(&line)) {
    if (!inSection) {
      ++sections;
      bytes = 0;
      inSection = true;
    }
    bytes = addLineBytes(bytes, line);
    if (sectionFull(bytes, sectionSize)) inSection = false;
  }
  return sections > 0 ? sections : 1;
}

bool postResultFile(PostContext& ctx, std::string_view postTarget, std::string_view outputFile) {
  PostConfig& cfg = ctx.config;
  if (!util::periodDue(cfg.postWhen, ctx.platform.clock.now())) {
    ctx.log.logLine(Str255(" -> Not a posting day (WHEN ") + cfg.postWhen + "), " + outputFile +
                    " not put into " + postTarget);
    return true;
  }
  ctx.run.errorSet = 0;
  ctx.run.exportListFailed = false;
  ctx.run.baseFailures.clear();
  cfg.areaTag = postTarget;
  if (cfg.areaDefineCfg.empty()) {
    addError(ctx.run, kErrNoAreaConfig);
  } else if (!loadAreaDef(ctx.platform.fs, ctx.log, cfg)) {
    addError(ctx.run, kErrBadDialect);
  }
  fillOriginAddress(cfg);
  cfg.postFile = outputFile;
  cfg.fileName = outputFile;
  preparePost(ctx);
  // Messages will go out: cron must hear of an address nobody set.
  if (ctx.run.errorSet == 0)
    for (const std::string& warning : addressWarnings(cfg)) ctx.log.logWarning(warning);
  runPost(ctx);
  closePostArea(ctx);
  if (ctx.run.errorSet != 0) reportPostErrors(ctx);
  return ctx.run.errorSet == 0 && !ctx.run.exportListFailed;
}

void preparePost(PostContext& ctx) {
  PostConfig& cfg = ctx.config;
  PostRun& run = ctx.run;
  if (!run.providersInstalled) {
    msgbase::installStreamProviders(ctx.platform.fs, ctx.platform.clock);
    run.providersInstalled = true;
  }
  platform::FileInfo info;
  if (ctx.platform.fs.stat(cfg.postFile, &info) != 0 || !info.exists) addError(run, kErrFileNotFound);
  // Without a base type the path alone would be read as an identifier and
  // its first letter taken for a kind; such a base is not opened.
  Str255 id = cfg.baseType.empty() ? Str255() : cfg.baseType + cfg.basePath;
  if (!msgbase::openAreaById(&run.postArea, id)) {
    if (run.postArea) {
      addBaseError(run, kErrOpenBase, *run.postArea);
    } else {
      addError(run, kErrOpenBase);
    }
  } else if (!run.postArea->repairNote().empty()) {
    // What a killed run of another program or of ours left, mended on opening.
    ctx.log.logLine(Str255("   base ") + cfg.basePath + " mended: " + Str255(run.postArea->repairNote()));
  }
  if (run.errorSet != 0) return;

  run.sectionNo = 0;
  run.sectionCount = countSections(ctx.platform.fs, cfg.postFile, cfg.sectionSize);
  // Counted wrong, the subjects would lack their section numbers.
  if (run.sectionCount == 0) {
    addError(run, kErrFileNotFound);
    return;
  }
  Str255 putting = Str255(" -> Putting ") + cfg.postFile + " into " + cfg.areaTag;
  if (!cfg.areaDescription.empty()) putting += Str255(" [") + cfg.areaDescription + "]";
  ctx.log.logLine(putting);
  ctx.log.logLine(Str255("    From ") + cfg.msgFrom + " [" + msgbase::addrText(cfg.msgFromAddr) + "]");
  ctx.log.setStatusTitle(cfg.areaTag + " - " + cfg.postFile);
  if (cfg.useAsKludge) {
    prefixKludge(cfg.encodedMessage);
    prefixKludge(cfg.beginEncodedString);
  }
}

void runPost(PostContext& ctx) {
  PostConfig& cfg = ctx.config;
  PostRun& run = ctx.run;
  int err = 0;
  auto file = openForReading(ctx.platform.fs, cfg.postFile, &err);
  if (file == nullptr) {
    addError(run, kErrFileNotFound);
    return;
  }
  util::LineReader reader(*file, cfg.postFile);
  Str255 next;
  bool haveNext = reader.next(&next);
  while (run.errorSet == 0) {
    if (!haveNext) {
      file.reset();
      run.exportListFailed = !noteEchoToss(ctx);
      return;
    }
    ++run.sectionNo;
    startSection(ctx);
    if (run.errorSet != 0) return;
    if (run.sectionCount != 1) {
      Str255 n = util::numberText(run.sectionNo);
      Str255 count = util::numberText(run.sectionCount);
      Str255 subject = Str255("[") + n + "/" + count + "] " + cfg.msgSubject;
      run.postArea->setSubject(subject);
      ctx.log.logOpenLine(Str255("   -> [") + n + "/" + count + "]");
      ctx.log.setStatusTitle(cfg.areaTag + " - " + cfg.postFile + " - " + subject);
    } else {
      ctx.log.logOpenLine("   -> trying ... ");
      ctx.log.setStatusTitle(cfg.areaTag + " - " + cfg.postFile + " - " + cfg.msgSubject);
    }
    while (haveNext) {
      run.lastLine = postedLine(next);
      haveNext = reader.next(&next);
      run.sectionBytes = addLineBytes(run.sectionBytes, run.lastLine);
      run.postArea->body().writeLine(run.lastLine);
      if (sectionFull(run.sectionBytes, cfg.sectionSize)) break;
    }
    endSection(ctx);
  }
}

void closePostArea(PostContext& ctx) {
  // closeAreaById in two steps, so that the base's reason is kept.
  std::unique_ptr<msgbase::MsgArea>& area = ctx.run.postArea;
  if (area && !area->closeArea()) addBaseError(ctx.run, kErrCloseBase, *area);
  if (!msgbase::disposeArea(&area)) addError(ctx.run, kErrCloseBase);
}

void reportPostErrors(PostContext& ctx) {
  ctx.log.logLine("There are some errors in your settings of post area:");
  for (uint32_t bit : kErrorOrder) {
    if ((ctx.run.errorSet & bit) == 0) continue;
    ctx.log.logAlarm(postErrorText(bit, ctx.config));
    Str255 detail = postErrorDetail(bit, ctx);
    if (!detail.empty()) ctx.log.logError(detail);
  }
}

bool noteEchoToss(PostContext& ctx) {
  const Str255& path = ctx.config.echoTossLogPath;
  if (path.empty()) return true;
  platform::FileSystem& fs = ctx.platform.fs;
  int err = 0;
  auto file = openForReading(fs, path, &err);
  platform::FileInfo info;
  if (file == nullptr && fs.stat(path, &info) == 0 && info.exists) {
    // A list that is there but does not open is never made anew (emptied).
    ctx.log.logError(Str255("Big shit is going with your ") + path + ", get lost!..");
    return false;
  }
  if (file == nullptr) {
    // The first post of a node makes the list: no failure, nothing for cron.
    ctx.log.logErrorMark(Str255("Creating new echo-exportation file ") + path);
    std::unique_ptr<platform::File> created;
    err = fs.open(path, {.mode = platform::OpenMode::kCreate, .regularOnly = true}, &created);
    if (err == 0) err = created->close();
    if (err != 0) {
      ctx.log.logError(util::errorText(platform::dosErrorCode(err, fs, path), path));
      return false;
    }
    file = openForReading(fs, path, &err);
    if (file == nullptr) {
      ctx.log.logError(Str255("Big shit is going with your ") + path + ", get lost!..");
      return false;
    }
  }
  Str255 tag = util::upperCase866(ctx.config.areaTag);
  {
    util::LineReader reader(*file, path);
    Str255 line;
    while (reader.next(&line))
      if (util::upperCase866(line) == tag) return true;
  }
  file.reset();

  std::unique_ptr<platform::File> out;
  err = fs.open(path, {.mode = platform::OpenMode::kReadWrite, .regularOnly = true}, &out);
  if (err != 0) {
    // Readable but not writable (a list of the tosser's own user): the
    // post stands, the run goes on.
    ctx.log.logError(util::errorText(platform::dosErrorCode(err, fs, path), path));
    return false;
  }
  int64_t size = 0;
  platform::requireIo(out->size(&size), "size " + path.str());
  std::string text;
  if (size > 0) {
    // A last line without its line end must not run into the new one.
    char last = 0;
    std::size_t got = 0;
    platform::requireIo(out->seek(size - 1), "seek " + path.str());
    platform::requireIo(out->read(&last, 1, &got), "read " + path.str());
    if (got == 1 && last != '\n' && last != '\r') text += '\n';
  }
  text += ctx.config.areaTag.str();
  text += '\n';
  std::size_t put = 0;
  platform::requireIo(out->seekEnd(), "seek " + path.str());
  platform::requireIo(out->write(text.data(), text.size(), &put), "write " + path.str());
  platform::requireIo(out->close(), "close " + path.str());
  return true;
}

}  // namespace post
