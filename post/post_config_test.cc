#include "post/post_config.h"

#include <gtest/gtest.h>

#include "post/testing/post_fixture.h"

namespace post {
namespace {

using platform::FidoAddr;

class PostConfigTest : public testing::PostFixture {};

TEST_F(PostConfigTest, DefaultsWithoutAnyPostingKey) {
  PostConfig c = initPostConfig();
  EXPECT_EQ(c.msgFrom.str(), "Sysop");
  EXPECT_EQ(c.msgTo.str(), "All");
  EXPECT_EQ(c.msgFromAddr, platform::kZeroAddress);
  EXPECT_EQ(c.msgToAddr, platform::kZeroAddress);
  EXPECT_TRUE(c.msgSubject.empty());
  EXPECT_EQ(c.msgOrigin.str(), "Autoposted message");
  EXPECT_TRUE(c.msgTearLine.empty());
  EXPECT_EQ(c.sectionSize, 16384);
  EXPECT_TRUE(c.useAsKludge);
  EXPECT_FALSE(c.useEncodedMessage);
  EXPECT_FALSE(c.useEncodedString);
  EXPECT_EQ(c.encodedMessage.str(), "For decode use \"KelpDec.exe /decode\"");
  EXPECT_EQ(c.beginEncodedString.str(), "Text.Section % of % of file %");
  EXPECT_TRUE(c.echoTossLogPath.empty());
  EXPECT_TRUE(c.areaDefineCfg.empty());
  EXPECT_EQ(c.postWhen.str(), "DAILY");
  EXPECT_EQ(c.msgFlags, 0u);
  EXPECT_EQ(c.endEncodedString.str(), "Text.End");
  EXPECT_TRUE(c.fileName.empty());
  EXPECT_EQ(c.msgidState.str(), "/var/lib/fennick/msgid.state");
}

// --show-settings: every posting key in force, as a line that reads back
// to the same value (values with a double quote aside).
TEST_F(PostConfigTest, SettingsTextShowsEveryKeyAndReadsBack) {
  configure({"FROMADDR 2:5020/1.3", "FLAGS Pvt cra", "FROM Stat Robot", "SECTIONSIZE 0", "USEASKLUDGE No",
             "AREADEFINECFG H/etc/fido/config", "ENCODEDMESSAGE plain", "WHEN WEEKLY 1 3"});
  const std::string text = keys.settingsText();
  for (const char* line : {"FROMADDR 2:5020/1.3\n", "TOADDR 0:0/0\n", "FLAGS Pvt Cra\n", "FROM Stat Robot\n",
                           "TO All\n", "SUBJ \n", "SECTIONSIZE 0\n", "USEASKLUDGE No\n",
                           "USEENCODEDSTRING No\n", "AREADEFINECFG H/etc/fido/config\n", "WHEN WEEKLY 1 3\n",
                           "PATHTOECHOTOSSLOG \n", "SECPERAREACOUNT 0\n", "ENDENCODEDSTRING Text.End\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  PostConfig again = initPostConfig();
  const util::ConfigKeys againKeys = postingKeys(again, log);
  for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    againKeys.apply(std::string_view(text).substr(from, end - from));
  EXPECT_EQ(againKeys.settingsText(), text);
}

TEST_F(PostConfigTest, EachKeyLandsInItsField) {
  configure({
      "from Stat Robot",
      "TO \"All of you\"",
      "subj Daily statistics",
      "Origin The node, Moscow",
      "TEARLINE Fennick",
      "AreaDefineCfg H/etc/fido/config",
      "USEENCODEDMESSAGE Yes",
      "ENCODEDMESSAGE Decode me",
      "useencodedstring y",
      "BEGINENCODEDSTRING Part % / %",
      "USEASKLUDGE No",
      "PATHTOECHOTOSSLOG /var/spool/echotoss.log",
      "SectionSize 8000",
      "FILE whatever.txt",
      "SECPERAREACOUNT 3",
      "secsinglefilecount 7",
      "ENDENCODEDSTRING Text.Stop",
      "when MONTHLY 1 15",
      "MsgidState /srv/fido/msgid.state",
  });
  EXPECT_EQ(config.msgFrom.str(), "Stat Robot");
  EXPECT_EQ(config.msgTo.str(), "All of you");
  EXPECT_EQ(config.msgSubject.str(), "Daily statistics");
  EXPECT_EQ(config.msgOrigin.str(), "The node, Moscow");
  EXPECT_EQ(config.msgTearLine.str(), "Fennick");
  EXPECT_EQ(config.areaDefineCfg.str(), "H/etc/fido/config");
  EXPECT_TRUE(config.useEncodedMessage);
  EXPECT_EQ(config.encodedMessage.str(), "Decode me");
  EXPECT_TRUE(config.useEncodedString);
  EXPECT_EQ(config.beginEncodedString.str(), "Part % / %");
  EXPECT_FALSE(config.useAsKludge);
  EXPECT_EQ(config.echoTossLogPath.str(), "/var/spool/echotoss.log");
  EXPECT_EQ(config.sectionSize, 8000);
  EXPECT_EQ(config.fileName.str(), "whatever.txt");
  EXPECT_EQ(config.secPerAreaCount, 3);
  EXPECT_EQ(config.secSingleFileCount, 7);
  EXPECT_EQ(config.endEncodedString.str(), "Text.Stop");
  EXPECT_EQ(config.postWhen.str(), "MONTHLY 1 15");
  EXPECT_EQ(config.msgidState.str(), "/srv/fido/msgid.state");
  EXPECT_TRUE(logText().empty());
}

TEST_F(PostConfigTest, AddressKeysAreCaseSensitive) {
  struct Row {
    const char* line;
    platform::FidoAddr from;
    platform::FidoAddr to;
    bool error;
  };
  const Row rows[] = {
      {"FROMADDR 2:50/1", {2, 50, 1, 0}, {}, false},
      {"fromaddr 2:50/1", {}, {}, false},  // not this key, and not FROM either
      {"FromAddr 2:50/1", {}, {}, false},
      {"   FROMADDR 2:50/1.5@fidonet", {2, 50, 1, 5}, {}, false},
      {"FROMADDR 2:50/1   ", {2, 50, 1, 0}, {}, false},  // trailing blanks
      {"TOADDR 2:5020/7.3", {}, {2, 5020, 7, 3}, false},
      {"toaddr 2:5020/7", {}, {}, false},
      {"FROMADDR two:fifty", {}, {}, true},
      {"FROMADDR", {}, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    config = initPostConfig();
    console.clear();
    keys.apply(row.line);
    EXPECT_EQ(config.msgFromAddr, row.from);
    EXPECT_EQ(config.msgToAddr, row.to);
    EXPECT_EQ(config.msgFrom.str(), "Sysop");
    EXPECT_EQ(config.msgTo.str(), "All");
    EXPECT_EQ(logText().find("[err] Error converting ") != std::string::npos, row.error);
  }
}

TEST_F(PostConfigTest, BadAddressKeepsThePartsItHad) {
  // The x cannot be read as a node, so the address of the first line stands whole, with its point
  // 5 not cleared to 0.
  configure({"FROMADDR 2:50/1.5", "FROMADDR 2:50/x"});
  EXPECT_EQ(config.msgFromAddr, (platform::FidoAddr{2, 50, 1, 5}));
  EXPECT_NE(logText().find("[err] Error converting 2:50/x\n"), std::string::npos);
  // A partial address replaces only the parts it names.
  configure({"FROMADDR 463/10"});
  // 463/10 names no zone, so the 2 of the earlier lines stays. The point does not stay: 5 becomes
  // 0, although the text names no point.
  EXPECT_EQ(config.msgFromAddr, (platform::FidoAddr{2, 463, 10, 0}));
}

TEST_F(PostConfigTest, ValueFormsAndTheLastLineWins) {
  configure({"SUBJ first", "SUBJ second", "SECTIONSIZE 12k", "USEASKLUDGE", "FROM"});
  EXPECT_EQ(config.msgSubject.str(), "second");
  // The digits in front of the k do not count, and the default of 16384 does not stay either. The
  // resulting 0 means that the file is posted as one message.
  EXPECT_EQ(config.sectionSize, 0);         // not a number
  EXPECT_TRUE(config.useAsKludge);          // a yes/no key alone is not read
  EXPECT_EQ(config.msgFrom.str(), "FROM");  // a string key alone takes its own name
  configure({"; SUBJ comment", "SUBJECT other", "SUBJ"});
  EXPECT_EQ(config.msgSubject.str(), "SUBJ");
}

TEST_F(PostConfigTest, FlagsWords) {
  struct Row {
    const char* line;
    uint32_t mask;
  };
  const Row rows[] = {
      {"FLAGS Pvt", 0x0001},
      {"FLAGS pvt K/s HLD", 0x0001 | 0x0080 | 0x0200},
      {"FLAGS Cra Rcv Snt Att Trs Orp Loc FRq RRq RRc ARq URq Sca", 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0020 |
                                                                        0x0040 | 0x0100 | 0x0400 | 0x0800 |
                                                                        0x1000 | 0x2000 | 0x4000 | 0x8000},
      {"FLAGS Private Pvt Crash", 0x0001},
      {"FLAGS", 0},
      {"flags Pvt", 0x0200},  // matched as exactly FLAGS: the earlier value stays
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    config.msgFlags = 0x0200;
    keys.apply(row.line);
    EXPECT_EQ(config.msgFlags, row.mask);
  }
}

}  // namespace
}  // namespace post
