#include "msgbase/msg_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "msgbase/area_factory.h"
#include "msgbase/msg_area.h"
#include "msgbase/msg_attributes.h"
#include "msgbase/squish_base.h"
#include "msgbase/testing/library_env.h"
#include "platform/testing/faulty_file_system.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

struct KindRow {
  const char* letter;
  int32_t lowCode;  // the kind's own range of error codes
};
constexpr KindRow kKinds[] = {{"F", 0x1000}, {"S", 0x3000}, {"J", 0x2000}};

class MsgWriterTest : public LibraryTest {
 protected:
  MsgWriterTest() { setClock(2002, 12, 21, 12, 0, 0); }

  MsgFields fields() const {
    MsgFields f;
    f.kindBits = kKindEchomail;
    f.from = platform::FidoAddr{2, 5020, 9999, 0};
    f.fromName = Str255("Stat Robot");
    f.toName = Str255("All");
    f.subject = Str255("[1/2] File echo statistics");
    f.written = testing::dateTime(2002, 12, 21, 12, 0, 0);
    f.arrived = f.written;
    f.attributes = kAttrLocal | kAttrPrivate;
    return f;
  }

  // A writer of the base id with a message started, its fields set and a
  // line of text in its body.
  std::unique_ptr<MsgWriter> started(const std::string& id) {
    std::unique_ptr<MsgWriter> writer;
    Status why;
    EXPECT_TRUE(openWriter(id, env(), &writer, &why));
    EXPECT_TRUE(why.ok());
    if (!writer) return writer;
    EXPECT_TRUE(writer->start().ok());
    writer->setFields(fields());
    writer->body().writeTextLine("Statistics of the day");
    return writer;
  }

  platform::testing::FaultyFileSystem faulty_{posix()};
};

// What setFields gives a message is what a reader of the base finds, for
// every kind.
TEST_F(MsgWriterTest, TheFieldsReachTheBase) {
  for (const KindRow& k : kKinds) {
    SCOPED_TRACE(k.letter);
    const std::string id = k.letter + path(std::string("echo") + k.letter);
    std::unique_ptr<MsgWriter> writer = started(id);
    ASSERT_NE(nullptr, writer);
    EXPECT_TRUE(writer->write().ok());
    EXPECT_TRUE(writer->end().ok());
    EXPECT_TRUE(writer->close().ok());

    std::unique_ptr<MsgArea> area;
    ASSERT_TRUE(openAreaById(&area, id, env()));
    area->seekNext();
    ASSERT_TRUE(area->readMessage());
    EXPECT_EQ(area->fromName().str(), "Stat Robot");
    EXPECT_EQ(area->toName().str(), "All");
    EXPECT_EQ(area->subject().str(), "[1/2] File echo statistics");
    EXPECT_TRUE(area->hasAttribute(kAttrPrivate));
    EXPECT_TRUE(area->hasAttribute(kAttrLocal));
    EXPECT_FALSE(area->hasAttribute(kAttrCrash));
    platform::FidoAddr from;
    area->fromAddress(&from);
    EXPECT_EQ(from, fields().from);  // by the MSGID kludge
    area->closeMessage();
    EXPECT_TRUE(closeAreaById(&area));
  }
}

// A base that is there and does not open gives a writer whose base is not
// open and the kind's reason; an identifier of no kind gives neither.
TEST_F(MsgWriterTest, ABaseThatDoesNotOpenTellsWhy) {
  dir_.write("lone.sqd", "not a Squish base");  // its index is missing
  std::unique_ptr<MsgWriter> writer;
  Status why;
  EXPECT_FALSE(openWriter("S" + path("lone"), env(), &writer, &why));
  ASSERT_NE(nullptr, writer);
  EXPECT_FALSE(why.ok());
  EXPECT_EQ(kSquishErrIndexMissing, why.code);
  EXPECT_TRUE(writer->close().ok());  // nothing open, nothing lost

  EXPECT_FALSE(openWriter("Q" + path("echo"), env(), &writer, &why));
  EXPECT_EQ(nullptr, writer);
  EXPECT_TRUE(why.ok());
}

// A write that fails answers the system's reason in the kind's range, and
// once discarded no part of the message stays in the base.
TEST_F(MsgWriterTest, AFailedWriteTellsWhyAndIsDiscarded) {
  install(faulty_);
  for (const KindRow& k : kKinds) {
    SCOPED_TRACE(k.letter);
    const std::string id = k.letter + path(std::string("full") + k.letter);
    std::unique_ptr<MsgWriter> writer = started(id);
    ASSERT_NE(nullptr, writer);
    faulty_.diskFull();
    const Status written = writer->write();
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(ENOSPC, written.systemError);
    EXPECT_GE(written.code, k.lowCode);
    EXPECT_LE(written.code, k.lowCode + 0xFFF);
    writer->end();
    writer->discard();
    faulty_.heal();
    EXPECT_TRUE(writer->close().ok());

    std::unique_ptr<MsgArea> area;
    ASSERT_TRUE(openAreaById(&area, id, env()));
    EXPECT_EQ(0, area->messageCount());
    EXPECT_TRUE(closeAreaById(&area));
  }
}

}  // namespace
}  // namespace msgbase
