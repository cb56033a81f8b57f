#include "msgbase/msg_area.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/msg_dir_area.h"
#include "msgbase/testing/library_env.h"
#include "msgbase/testing/stream_bytes.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

// The operations MsgArea implements, over a *.MSG area with a message begun.
class MsgAreaTest : public LibraryTest {
 protected:
  MsgArea& area() {
    if (!area_.isOpen()) {
      EXPECT_TRUE(area_.createArea(path("area")));
      EXPECT_TRUE(area_.startMessage());
    }
    return area_;
  }
  std::string bodyBytes() { return testing::streamBytes(*area_.body().stream()); }
  MsgDirArea area_{env()};
};

TEST_F(MsgAreaTest, FromAddressWritesMsgidFirstAndKeepsTheSerialOnRequest) {
  MsgArea& t = area();
  t.setFromAddress(platform::FidoAddr{2, 50, 1, 5}, true);
  std::string first = bodyBytes();
  ASSERT_EQ(std::string("\x01"
                        "MSGID: 2:50/1.5 "),
            first.substr(0, 17));
  // The serial starts at 17: one byte 0x01, 7 characters of "MSGID: ", 8 of the address and a
  // space. With 8 digits and the CR the line has 26 bytes.
  std::string serial = first.substr(17, 8);
  EXPECT_EQ(std::string::npos, serial.find_first_not_of("0123456789abcdef"));
  EXPECT_EQ(first.size(), 26u);
  EXPECT_EQ('\r', first.back());
  // Without freshId the address is replaced and the old serial stays.
  t.setFromAddress(platform::FidoAddr{2, 50, 7, 0}, false);
  EXPECT_EQ(
      "\x01"
      "MSGID: 2:50/7 " +
          serial + "\r",
      bodyBytes());
  t.setFromAddress(platform::FidoAddr{2, 50, 7, 0}, true);
  EXPECT_NE(
      "\x01"
      "MSGID: 2:50/7 " +
          serial + "\r",
      bodyBytes());
  // No INTL, FMPT or TOPT outside netmail.
  t.setToAddress(platform::FidoAddr{2, 50, 9, 3});
  EXPECT_EQ(std::string::npos, bodyBytes().find("INTL"));
}

TEST_F(MsgAreaTest, NetmailAddressKludges) {
  MsgArea& t = area();
  // Both address setters test this bit when called, so it comes before them.
  t.setKindBits(kKindNetmail, true);
  t.setFromAddress(platform::FidoAddr{2, 50, 1, 5}, true);
  t.setToAddress(platform::FidoAddr{2, 50, 7, 0});
  t.body().writeLine(
      Str255("\x01"
             "PID: test"));
  std::string body = bodyBytes();
  // The address is again 8 characters long, so the serial is at the same offset.
  std::string serial = body.substr(17, 8);
  EXPECT_EQ(
      "\x01"
      "MSGID: 2:50/1.5 " +
          serial +
          "\r\x01"
          "INTL 2:50/7 2:50/1\r\x01"
          "FMPT 5\r\x01"
          "PID: test\r",
      body);
  // A destination point adds TOPT (after the run of kludges); a point 0
  // removes FMPT again.
  t.setToAddress(platform::FidoAddr{1, 2, 3, 4});
  // Keeps the serial and reads destination 1:2/3.4 back from INTL and TOPT, so the new INTL still
  // names 1:2/3.
  t.setFromAddress(platform::FidoAddr{2, 50, 1, 0}, false);
  EXPECT_EQ(
      "\x01"
      "MSGID: 2:50/1 " +
          serial +
          "\r\x01"
          "INTL 1:2/3 2:50/1\r\x01"
          "PID: test\r\x01"
          "TOPT 4\r",
      bodyBytes());
  platform::FidoAddr from, to;
  t.addresses(&from, &to);
  EXPECT_EQ((platform::FidoAddr{2, 50, 1, 0}), from);
  // The point 4 is found in TOPT, since INTL has none.
  EXPECT_EQ((platform::FidoAddr{1, 2, 3, 4}), to);
}

TEST_F(MsgAreaTest, KindBits) {
  MsgArea& t = area();
  t.setAreaKind(1);
  EXPECT_TRUE(t.hasKindBits(kKindEchomail));
  EXPECT_FALSE(t.hasKindBits(kKindNetmail));
  // Adds bits and leaves echomail set; hasKindBits is true only if the whole mask is present.
  t.setKindBits(kKindNetmail | kKindLocal, true);
  EXPECT_TRUE(t.hasKindBits(kKindNetmail | kKindLocal));
  // Unlike setKindBits, this also clears the local and echomail bits set above.
  t.setAreaKind(0);
  EXPECT_TRUE(t.hasKindBits(kKindNetmail));
  EXPECT_FALSE(t.hasKindBits(kKindEchomail));
  EXPECT_FALSE(t.hasKindBits(kKindLocal));
}

}  // namespace
}  // namespace msgbase
