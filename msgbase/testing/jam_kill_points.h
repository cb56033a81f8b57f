// JAM bases killed at every state-changing call of an append, a creation
// and a delete, then run over once more (tests only). For each kill point
// the operation runs on a base of its own (dir + "k<op><n>"), killed before
// its nth state-changing call (FaultyFileSystem::killAt); then, as the next run
// would, the base is opened by identifier, one message is posted into it
// and it is closed, over the plain file system. The caller checks the
// bases with our reader or a peer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/jam_area.h"
#include "msgbase/env.h"
#include "platform/testing/faulty_file_system.h"

namespace msgbase::testing {

enum class JamKillOp { kAppend, kCreate, kDelete };

// Posts one echomail message through the poster's order of calls.
inline bool postOne(MsgArea& area, const std::string& subject) {
  if (!area.startMessage()) return false;
  area.setKindBits(kKindEchomail, true);
  area.setFromAddress(platform::FidoAddr{2, 5020, 1, 0}, true);
  area.setFromName(Str255("Fennick"));
  area.setToName(Str255("All"));
  area.setSubject(Str255(subject));
  area.body().writeLine(Str255("Text of " + subject));
  area.body().writeLine(Str255(" * Origin: test (2:5020/1)"));
  const bool written = area.writeMessage();
  area.closeMessage();
  return written;
}

// Opens (or makes) the base at path by identifier, posts one message,
// closes it: whether all of it worked.
inline bool postRun(const Env& env, const std::string& path, const std::string& subject) {
  std::unique_ptr<MsgArea> area;
  bool ok = openAreaById(&area, "J" + path, env) && postOne(*area, subject);
  return closeAreaById(&area) && ok;
}

// What op starts from at path: two messages for an append, three for a
// delete, nothing for a creation.
inline void prepareKilled(const Env& env, JamKillOp op, const std::string& path) {
  const int messages = op == JamKillOp::kAppend ? 2 : op == JamKillOp::kDelete ? 3 : 0;
  for (int i = 1; i <= messages; ++i) ASSERT_TRUE(postRun(env, path, "Old " + std::to_string(i)));
}

inline void runKilled(const Env& env, JamKillOp op, const std::string& path) {
  if (op != JamKillOp::kDelete) {
    postRun(env, path, "Killed");
    return;
  }
  JamArea area(env);
  if (!area.openArea(path)) return;
  area.seekNumber(2);
  area.deleteMessage();
  area.closeArea();
}

// The bases left by every kill point of op and the next run after each, in
// the order of the points; env is over the plain file system, dir ends in
// "/".
inline std::vector<std::string> killedAndRunAgain(const Env& env, const std::string& dir, JamKillOp op) {
  std::vector<std::string> bases;
  platform::testing::FaultyFileSystem killing(env.fs);
  const Env killed{killing, env.clock, env.serials};
  for (int nth = 1; nth < 100; ++nth) {
    const std::string path = dir + "k" + std::to_string(static_cast<int>(op)) + "-" + std::to_string(nth);
    prepareKilled(env, op, path);
    killing.killAt(nth);
    runKilled(killed, op, path);
    const bool struck = killing.killed();
    killing.killAt(0);
    if (!struck) break;  // the operation made fewer calls: every point is done
    EXPECT_TRUE(postRun(env, path, "Next run")) << "killed before call " << nth;
    bases.push_back(path);
  }
  return bases;
}

}  // namespace msgbase::testing
