/*
 * Runs lines through a table of six rows that store into the fixture's own fields, then checks
 * those fields, the settings text and the warnings. GoogleTest builds a new fixture for each
 * TEST_F, so the tests don't see each other's values; rows within one test share them, and the
 * value test resets what its warnings quote. The last test needs no table and checks the address
 * form by itself.
 */
#include "util/config_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "util/address_text.h"
#include "util/text_util.h"

namespace util {
namespace {

// A small table of every form: what a run's tables hold, over local fields.
class ConfigKeysTest : public ::testing::Test {
 protected:
  // The order of these calls is the order of the lines settingsText is expected to give.
  ConfigKeysTest() {
    keys.add(yesNoKey("KILLTIC", killTic));
    keys.add(numberKey("SECTIONSIZE", sectionSize));
    keys.add(stringKey("SUBJ", subject, true));
    // Written out by hand because the key appends to a list, which the ready-made rows for a
    // single variable can't do.
    keys.add(ConfigKey{.name = "ADDRESS",
                       .form = ValueForm::kAddress,
                       .repeat = KeyRepeat::kAddsToList,
                       .apply = [this](std::string_view line) -> KeyResult {
                         addresses.push_back(parseAddressValue(line));
                         return std::nullopt;
                       },
                       .show =
                           [this] {
                             std::vector<std::string> values;
                             for (const platform::FidoAddr& a : addresses)
                               values.push_back(addressText(a).str());
                             return values;
                           }});
    // Without show and check this row is absent from the settings text and gets no value warning;
    // it is here for its exact-case match.
    keys.add(ConfigKey{.name = "FROMADDR",
                       .match = KeyCase::kExact,
                       .form = ValueForm::kLibraryAddress,
                       .apply = [](std::string_view) -> KeyResult { return std::nullopt; }});
    keys.add(ConfigKey{.name = "TICPATH",
                       .form = ValueForm::kRestOfLine,
                       .repeat = KeyRepeat::kActsAtOnce,
                       .apply = [this](std::string_view line) -> KeyResult {
                         // Every applied line leaves an entry, so the test can see how often the
                         // key acted and with what value.
                         scanned.push_back(dropFirstWord(line).str());
                         return std::nullopt;
                       }});
  }

  bool killTic = false;
  int32_t sectionSize = 16384;
  platform::Str255 subject;
  std::vector<platform::FidoAddr> addresses;
  std::vector<std::string> scanned;
  // Declared after the fields its rows refer to, so it is destroyed before them.
  ConfigKeys keys;
};

TEST_F(ConfigKeysTest, ALineGoesToTheRowItsFirstWordNames) {
  // "KILLTICX" shows that the whole word is compared and not its beginning. The "fromaddr" line
  // matches no row because of the exact case, and the last line's first word is ";".
  for (const char* line :
       {"killtic yes", "  SectionSize 200", "subj \"Daily stats\"", "ADDRESS 2:5020/9999", "address 2:5020/1",
        "TICPATH in/", "FROMADDR 2:5020/9", "fromaddr 2:5020/9", "KILLTICX Yes", "; SUBJ comment?"}) {
    keys.apply(line);
  }
  EXPECT_TRUE(killTic);
  EXPECT_EQ(sectionSize, 200);
  EXPECT_EQ(subject.str(), "Daily stats");
  // Both spellings of the key reach the same row, since ADDRESS matches in any letter case.
  EXPECT_EQ(addresses.size(), 2u);
  EXPECT_EQ(scanned, (std::vector<std::string>{"in/"}));
  EXPECT_EQ(keys.find("fromaddr 2:5020/9"), nullptr);  // an upper-case key
  EXPECT_NE(keys.find("FROMADDR 2:5020/9"), nullptr);
  EXPECT_TRUE(keys.isTextLine("Subj x"));
  EXPECT_FALSE(keys.isTextLine("TICPATH x"));
  // The quotes around the subject were dropped on reading and are not put back. FROMADDR and
  // TICPATH have no show and so no line.
  EXPECT_EQ(keys.settingsText(),
            "KILLTIC Yes\nSECTIONSIZE 200\nSUBJ Daily stats\nADDRESS 2:5020/9999\nADDRESS 2:5020/1\n");
}

TEST_F(ConfigKeysTest, UnknownKeysAreNamedWithTheNearestKnownOne) {
  struct Row {
    const char* line;
    const char* warning;  // nullptr: none
  };
  // "fromaddr" differs from its key in case alone and gets the extra hint. "SUBJECT" gets no
  // suggestion although it begins with a known key.
  const Row rows[] = {
      {"fromaddr 2:5020/1", "unknown key fromaddr passed over; did you mean FROMADDR (this key is upper case)"},
      {"KILTIC Yes", "unknown key KILTIC passed over; did you mean KILLTIC"},
      {"SECTIONSIZ 100", "unknown key SECTIONSIZ passed over; did you mean SECTIONSIZE"},
      {"SUBJECT text", "unknown key SUBJECT passed over"},
      {"SUBJ text", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"  ; an indented comment", nullptr},
      {"  # another", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::optional<std::string> warning = keys.unknownKeyWarning(row.line);
    if (row.warning == nullptr) {
      // The streamed text is evaluated just when the expectation fails, that is when warning holds
      // a value, so the dereference is valid.
      EXPECT_FALSE(warning.has_value()) << *warning;
    } else {
      // value_or turns a missing warning into a plain mismatch in the report instead of reading an
      // empty optional.
      EXPECT_EQ(warning.value_or("(none)"), row.warning);
    }
  }
}

// The warning is asked after the line is applied, and says what the value
// became.
TEST_F(ConfigKeysTest, ValuesThatDoNotReadWholeAreNamed) {
  struct Row {
    const char* line;
    const char* warning;  // nullptr: none
  };
  // A trailing blank is part of the value: "200 " is no number and reads as 0, and in "2:5020/9999
  // " the node "9999 " becomes 0 while zone and net stand.
  const Row rows[] = {
      {"KILLTIC", "KILLTIC without a value passed over; it stays No"},
      {"KILLTIC ", "KILLTIC without a value reads as No"},
      {"KILLTIC Yes", nullptr},
      {"KILLTIC On", nullptr},  // off, as every value not starting with Y
      {"SECTIONSIZE", "SECTIONSIZE without a value passed over; it stays 16384"},
      {"SECTIONSIZE 16k", "SECTIONSIZE \"16k\" is no number; it reads as 0"},
      {"SECTIONSIZE 200 ", "SECTIONSIZE \"200 \" is no number; it reads as 0"},
      {"SECTIONSIZE 99999999999", "SECTIONSIZE \"99999999999\" is no number; it reads as 0"},
      {"SECTIONSIZE -5", nullptr},
      {"SUBJ", "SUBJ without a value takes its own name as the value"},
      {"SUBJ ", nullptr},
      {"TICPATH", "TICPATH without a value takes its own name as the value"},
      {"ADDRESS 2:5020/9999 ", "ADDRESS \"2:5020/9999 \" is no whole address; it reads as 2:5020/0"},
      {"ADDRESS 2:5020", "ADDRESS \"2:5020\" is no whole address; it reads as 2:0/5020"},
      {"ADDRESS 2:5020/9999.1@fidonet", nullptr},
      {"ADDRESS 463/10", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Each row starts from the same values; otherwise the 0 left by "16k" would show up where a
    // later row expects its own result. The subject is not reset, as no expected text quotes it.
    killTic = false;
    sectionSize = 16384;
    addresses.clear();
    const ConfigKey* key = keys.find(row.line);
    // ASSERT and not EXPECT, because the pointer is used on the next lines; a failure ends the
    // test at this row.
    ASSERT_NE(key, nullptr);
    // Must come before valueWarning: without it the ADDRESS rows would find an empty list and the
    // warning would name no address.
    key->apply(row.line);
    std::optional<std::string> warning = keys.valueWarning(*key, row.line);
    if (row.warning == nullptr) {
      EXPECT_FALSE(warning.has_value()) << *warning;
    } else {
      EXPECT_EQ(warning.value_or("(none)"), row.warning);
    }
  }
}

TEST(WholeAddressTest, OnlyTheFullFormReadsWhole) {
  // "5020/9999" is whole because it is tried again as "0:5020/9999". "2:5020/9999." fails for want
  // of a digit after the dot, and 99999 has five digits but exceeds 65535.
  const std::pair<const char*, bool> rows[] = {
      {"2:5020/9999", true}, {"2:5020/9999.12", true}, {"2:5020/9999@fidonet", true},
      {"5020/9999", true},   {"2:5020/9999 ", false},  {" 2:5020/9999", false},
      {"2:5020", false},     {"2:5020/", false},       {"2:5020/x", false},
      {"", false},           {"2:5020/9999.", false},  {"2:5020/99999", false},
  };
  for (const auto& [text, whole] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(isWholeAddress(text), whole);
  }
}

}  // namespace
}  // namespace util
