/*
 * Follows an area id from its split into kind and path through constructing, opening, creating and
 * closing the base. The split is checked as a plain table of ids. The other tests share a fixture
 * whose path() and dir_ name files below a test directory, and whose env() is handed to the
 * factory. The last of them installs a file system that refuses listings, to get a base that is
 * there but does not open.
 */
#include "msgbase/area_factory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "msgbase/jam_area.h"
#include "msgbase/msg_dir_area.h"
#include "msgbase/squish_area.h"
#include "msgbase/msg_util.h"
#include "msgbase/testing/library_env.h"
#include "platform/testing/forwarding_file_system.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

TEST(AreaId, SplitSelectsTheKindByItsFirstCharacter) {
  struct Case {
    const char* id;
    AreaType kind;
    const char* path;
  };
  const Case cases[] = {
      {"F/fido/echo", AreaType::kMsgDir, "/fido/echo"},
      {"m/fido/echo", AreaType::kMsgDir, "/fido/echo"},
      {"*/fido/echo", AreaType::kMsgDir, "/fido/echo"},
      {"S/fido/sq/tics", AreaType::kSquish, "/fido/sq/tics"},
      {"s", AreaType::kSquish, ""},
      {"j", AreaType::kJam, ""},
      {"J/fido/jam/tics", AreaType::kJam, "/fido/jam/tics"},
      {"X/fido/echo", AreaType::kNone, "X/fido/echo"},
      {"", AreaType::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Both results start with values that no row may keep by accident: an empty id has to turn
    // kMsgDir into kNone and "old" into an empty path.
    AreaType kind = AreaType::kMsgDir;
    Str255 path("old");
    splitAreaId(c.id, &kind, &path);
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.path, path);
  }
}

class OpenByIdTest : public LibraryTest {};

TEST_F(OpenByIdTest, UnknownKindsConstructNothing) {
  for (const char* id : {"", "X/tmp/x"}) {
    SCOPED_TRACE(id);
    // The pointer starts out full, so the null check after createAreaObject shows that an old
    // object is dropped even when the id is refused. "" is refused before the split, "X/tmp/x"
    // only after it, when newArea gets kNone.
    std::unique_ptr<MsgArea> area = std::make_unique<MsgDirArea>(env());
    EXPECT_FALSE(createAreaObject(&area, id, env()));
    EXPECT_EQ(nullptr, area);
    EXPECT_FALSE(openAreaById(&area, id, env()));
    EXPECT_EQ(nullptr, area);
    // With no area left, both calls report false instead of reaching through the null pointer.
    EXPECT_FALSE(closeAreaById(&area));
    EXPECT_FALSE(disposeArea(&area));
  }
}

TEST_F(OpenByIdTest, EveryKindIsConstructedUnopened) {
  struct Kind {
    const char* letter;
    // The lambdas capture nothing, so they convert to plain function pointers; dynamic_cast gives
    // null for an object of another kind.
    bool (*isKind)(MsgArea*);
  };
  const Kind kinds[] = {
      {"F", [](MsgArea* a) { return dynamic_cast<MsgDirArea*>(a) != nullptr; }},
      {"S", [](MsgArea* a) { return dynamic_cast<SquishArea*>(a) != nullptr; }},
      {"J", [](MsgArea* a) { return dynamic_cast<JamArea*>(a) != nullptr; }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.letter);
    std::unique_ptr<MsgArea> area;
    ASSERT_TRUE(createAreaObject(&area, std::string(k.letter) + path("base"), env()));
    ASSERT_NE(nullptr, area);
    EXPECT_TRUE(k.isKind(area.get()));
    EXPECT_FALSE(area->isOpen());
    EXPECT_TRUE(disposeArea(&area));
  }
}

TEST_F(OpenByIdTest, OpensOrCreatesAMessageDirectory) {
  std::unique_ptr<MsgArea> area;
  ASSERT_TRUE(openAreaById(&area, "F" + path("echo/tics"), env()));
  EXPECT_NE(nullptr, dynamic_cast<MsgDirArea*>(area.get()));
  EXPECT_TRUE(area->isOpen());
  // The id had no slash at its end, yet the open area reports its path with one. The second open
  // below passes the slash itself and must reach the same directory.
  EXPECT_EQ(path("echo/tics/"), area->areaPath());
  EXPECT_TRUE(dirExists(env().fs, path("echo/tics")));
  EXPECT_TRUE(closeAreaById(&area));
  EXPECT_EQ(nullptr, area);
  // The file's bytes are all zero, so the 7 expected below can come only from its name.
  dir_.write("echo/tics/7.msg", std::string(191, '\0'));
  ASSERT_TRUE(openAreaById(&area, "m" + path("echo/tics/"), env()));
  EXPECT_EQ(7, area->highNumber());
  EXPECT_TRUE(closeAreaById(&area));
}

// Lists no directory: as a directory without read permission looks to a
// program that is not its owner.
class UnlistableFileSystem final : public platform::testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int findFiles(std::string_view, uint32_t, std::vector<platform::DirEntry>* out) override {
    // Emptied before failing, so that entries from an earlier call cannot pass for a listing.
    out->clear();
    return EACCES;
  }
};

TEST_F(OpenByIdTest, NeverCreatesOverABaseThatExistsButDoesNotOpen) {
  posix().makeDir(path("echo"));
  dir_.write("echo/5.msg", std::string(191, '\0'));
  UnlistableFileSystem unlistable(posix());
  install(unlistable);
  std::unique_ptr<MsgArea> area;
  // The refusal needs areaExists to be true before and after the failed open: existed then rules
  // out the second openArea, and createArea is not reached.
  EXPECT_FALSE(openAreaById(&area, "F" + path("echo"), env()));
  ASSERT_NE(nullptr, area);  // the object stays for the caller to dispose of
  EXPECT_EQ(MsgDirArea::kErrDirUnreadable, area->status().code);
  EXPECT_FALSE(area->isOpen());
  EXPECT_TRUE(closeAreaById(&area));
  install(posix());
  EXPECT_FALSE(dir_.exists("echo/2.msg"));
  EXPECT_EQ(std::string(191, '\0'), dir_.read("echo/5.msg"));
}

}  // namespace
}  // namespace msgbase
