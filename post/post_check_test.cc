#include "post/post_check.h"

#include <gtest/gtest.h>

#include <string>

#include "post/testing/post_fixture.h"

namespace post {
namespace {

class PostCheckTest : public testing::PostFixture {};

// What a check says of an echo, for each way its definition can be found
// or missed; the look changes no file.
TEST_F(PostCheckTest, WhatTheCheckSaysOfAnEcho) {
  put("areas.s", "; Squish style\nEchoArea R50 " + dir.file("echo") + "\n");
  put("areas.h", "EchoArea R50 " + dir.file("echo") + "\n");
  put("list", dir.file("echo") + " R50 X\n");
  put("areas.t", "AREAFILE " + dir.file("list") + "\n");
  put("other", "EchoArea OTHER /o\n");
  struct Row {
    const char* what;
    std::string areaDefineCfg;  // empty: none set
    std::string said;
    bool hasId;
  };
  const Row rows[] = {
      {"no area configuration", "", "  echo R50: no area configuration is set (AREADEFINECFG)\n", false},
      {"unknown dialect", "X" + dir.file("areas.s"), " is none of H, S, T\n", false},
      {"defined", "S" + dir.file("areas.s"),
       "  echo R50: defined in " + dir.file("areas.s") + " line 2\n  base Msg " + dir.file("echo") +
           ": not there yet; a post makes it, as message 2\n",
       true},
      {"no base type", "H" + dir.file("areas.h"), "  base: the echo's line gives no base type\n", false},
      {"unknown kind letter", "T" + dir.file("areas.t"), ": unknown kind letter X\n", true},
      {"not defined", "S" + dir.file("other"), "  echo R50: not defined in " + dir.file("other"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    console.clear();
    config.areaDefineCfg = row.areaDefineCfg;
    const EchoCheck echo = checkEcho(ctx, "R50", false);
    EXPECT_NE(console.output().find(row.said), std::string::npos) << console.output();
    EXPECT_EQ(row.hasId, !echo.id.empty());
    EXPECT_FALSE(dir.exists("echo"));
  }
}

}  // namespace
}  // namespace post
