#include "post/post_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "msgbase/msg_addr.h"
#include "msgbase/stream_providers.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "util/log_file.h"
#include "util/text_util.h"

namespace post {

namespace {

// A console that drops everything: the look-up of a job that is posted
// leaves its complaints to the post.
class QuietConsole final : public platform::Console {
 public:
  void write(std::string_view) override {}
  void setTitle(std::string_view) override {}
};

void say(PostContext& ctx, const std::string& line) { ctx.platform.console.write(line + "\n"); }

std::string quoted(const Str255& text) { return "\"" + text.str() + "\""; }

std::string baseState(const msgbase::AreaInspection& base) {
  if (!base.exists) return "not there yet; a post makes it, as message " + std::to_string(base.nextNumber);
  if (!base.opens) {
    std::string why;
    if (base.systemError != 0) {
      why = platform::systemErrorText(base.systemError);
    } else {
      std::array<char, 16> code{};
      std::snprintf(code.data(), code.size(), "%04X", static_cast<unsigned>(base.error));
      why = std::string("the base's error ") + code.data() + "h";
    }
    return "does not open (" + why + "), read twice";
  }
  std::string text =
      "opens, " + std::to_string(base.count) + " message(s), next number " + std::to_string(base.nextNumber);
  if (base.readTwice) text += " (read twice: the first read failed)";
  for (std::size_t i = 0; i < base.wouldChange.size(); ++i)
    text += (i == 0 ? "; its open would change " : ", ") + base.wouldChange[i];
  for (std::size_t i = 0; i < base.heldByOthers.size(); ++i)
    text += (i == 0 ? "; another program holds " : ", ") + base.heldByOthers[i];
  if (!base.heldByOthers.empty()) text += " now (a run would wait for it)";
  return text;
}

}  // namespace

EchoCheck checkEcho(PostContext& ctx, std::string_view target, bool reportLookup) {
  EchoCheck echo;
  const std::string head = "  echo " + std::string(target) + ": ";
  const PostConfig& cfg = ctx.config;
  if (cfg.areaDefineCfg.empty()) {
    say(ctx, head + "no area configuration is set (AREADEFINECFG)");
    return echo;
  }
  PostConfig lookup = cfg;
  lookup.areaTag = target;
  QuietConsole quiet;
  platform::Platform quietMachine{ctx.platform.fs, ctx.platform.clock, quiet};
  util::LogFile quietLog(quietMachine);
  if (!loadAreaDef(ctx.platform.fs, reportLookup ? ctx.log : quietLog, lookup, &echo.def)) {
    say(ctx, head + "the dialect letter of AREADEFINECFG " + cfg.areaDefineCfg.str() + " is none of H, S, T");
    return echo;
  }
  if (echo.def.defLine == 0) {
    std::string_view file = cfg.areaDefineCfg.view().substr(1);
    file.remove_prefix(std::min(file.find_first_not_of(" \t"), file.size()));
    say(ctx, head + "not defined in " + std::string(file) + " (nor in what it includes)");
    return echo;
  }
  std::string where =
      head + "defined in " + echo.def.defFile.str() + " line " + std::to_string(echo.def.defLine);
  if (!echo.def.defDescription.empty()) where += " [" + echo.def.defDescription.str() + "]";
  say(ctx, where);
  if (echo.def.defPath.empty() || echo.def.defType.empty()) {
    say(ctx,
        std::string("  base: the echo's line gives no base ") + (echo.def.defPath.empty() ? "path" : "type"));
    return echo;
  }
  echo.id = echo.def.defType + echo.def.defPath;
  if (!ctx.run.providersInstalled) {
    msgbase::installStreamProviders(ctx.platform.fs, ctx.platform.clock);
    ctx.run.providersInstalled = true;
  }
  echo.base = msgbase::inspectArea(echo.id);
  if (echo.base.kind == msgbase::AreaType::kNone) {
    say(ctx, "  base " + echo.def.defPath.str() + ": unknown kind letter " + echo.def.defType.str());
    return echo;
  }
  say(ctx, "  base " + std::string(msgbase::areaKindName(echo.base.kind)) + " " + echo.base.path.str() + ": " +
               baseState(echo.base));
  return echo;
}

void reportPostedMessages(PostContext& ctx, const EchoCheck& echo) {
  if (echo.id.empty() || echo.base.kind == msgbase::AreaType::kNone) return;
  const int32_t first = echo.base.exists && echo.base.opens ? echo.base.nextNumber : 1;
  for (const msgbase::MessageSummary& m : msgbase::inspectMessages(echo.id, first)) {
    say(ctx, "  message " + std::to_string(m.number) + ": subject " + quoted(m.subject) + ", from " +
                 m.fromName.str() + " " + msgbase::addrText(m.fromAddr).str() + " to " + m.toName.str() + " " +
                 msgbase::addrText(m.toAddr).str());
  }
}

}  // namespace post
