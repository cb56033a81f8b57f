#include "util/utf8_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/test_machine.h"

namespace util {
namespace {

// Code page 866 bytes of the words the tests use.
const std::string kIvan866 = "\x88\xA2\xA0\xAD";            // Иван
const std::string kPrivet866 = "\x8F\xE0\xA8\xA2\xA5\xE2";  // Привет
const std::string kBars866 = "\xFE\xF9*\xFA\xDB";           // ■∙*·█

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Utf8Input, AFileIsUtf8OnlyWhenAllOfItIs) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"UTF-8 Cyrillic and box characters", "FROM Иван Петров\nUSECHAR ■∙*·█\n; ─────┼─────\n", true},
      {"UTF-8 after a byte-order mark", "\xEF\xBB\xBFSUBJ Статистика\n", true},
      {"a byte-order mark before ASCII", "\xEF\xBB\xBFSUBJ Daily\n", true},
      {"four-byte characters", "SUBJ \xF0\x9F\x93\x8A\n", true},
      {"code page 866 Cyrillic", "FROM " + kIvan866 + "\r\nSUBJ " + kPrivet866 + "\r\n", false},
      {"plain ASCII", "FROM Sysop\nSUBJ Daily\n", false},
      {"empty", "", false},
      // "╨Р╨С" in code page 866 are the bytes of UTF-8 "РС"; the next line
      // is code page 866 that no UTF-8 reads.
      {"code page 866, one line valid UTF-8", "; \xD0\xA0\xD0\xA1 table\nSUBJ " + kPrivet866 + "\n", false},
      {"overlong form", "A\xC0\x80", false},
      {"overlong three-byte form", "A\xE0\x80\xAF", false},
      {"surrogate", "A\xED\xA0\x80", false},
      {"above U+10FFFF", "A\xF4\x90\x80\x80", false},
      {"cut at the end", "SUBJ \xE2\x94", false},
      {"lone continuation byte", "SUBJ \x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isUtf8Text(c.bytes), c.utf8);
    // Fed a byte at a time, as pieces of a file arrive, the answer is the same.
    Utf8Check check;
    for (char b : c.bytes) check.feed(std::string_view(&b, 1));
    EXPECT_EQ(check.isUtf8(), c.utf8);
  }
  EXPECT_TRUE(isUtf8Text("; \xD0\xA0\xD0\xA1 table\n"));  // that one line alone would pass
}

TEST(Utf8Input, ConvertsToCodePage866) {
  struct Case {
    std::string utf8;
    std::string cp866;
    bool unmapped;
  };
  const Case cases[] = {
      {"Иван Петров", kIvan866 + " \x8F\xA5\xE2\xE0\xAE\xA2", false},
      {"■∙*·█", kBars866, false},
      {"─│┌┼╬ Ёё №", "\xC4\xB3\xDA\xC5\xCE \xF0\xF1 \xFC", false},
      {"Price: 5 € für ü", "Price: 5 ? f?r ?", true},
      {"\xF0\x9F\x93\x8A!", "?!", true},
      {"cut \xE2\x94", "cut ??", true},
      {std::string(300, 'x'), std::string(255, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    bool unmapped = false;
    EXPECT_EQ(utf8ToCp866(c.utf8, &unmapped).str(), c.cp866);
    EXPECT_EQ(unmapped, c.unmapped);
  }
  // The cut counts characters: 300 two-byte letters give 255 letters, and
  // what lies past the 255th is never looked at.
  std::string ya;
  for (int i = 0; i < 300; ++i) ya += "Я";
  bool unmapped = false;
  EXPECT_EQ(utf8ToCp866(ya + "€", &unmapped).str(), std::string(255, '\x9F'));
  EXPECT_FALSE(unmapped);
}

class TextFileReaderTest : public ::testing::Test {
 protected:
  // Every line of the file through next() and text().
  void readAll(const std::string& bytes, bool* utf8) {
    machine_.dir.write("t.cfg", bytes);
    std::unique_ptr<platform::File> file;
    ASSERT_EQ(machine_.fs.open(machine_.dir.file("t.cfg"), {platform::OpenMode::kRead, false}, &file), 0);
    TextFileReader reader(*file, "t.cfg", log_);
    *utf8 = reader.isUtf8();
    raw_.clear();
    text_.clear();
    for (std::string raw; reader.next(&raw);) {
      raw_.push_back(raw);
      text_.push_back(reader.text(raw).str());
    }
  }

  platform::testing::TestMachine machine_;
  LogFile log_{machine_.platform};
  std::vector<std::string> raw_;
  std::vector<std::string> text_;
};

TEST_F(TextFileReaderTest, Utf8LinesAreConvertedAndPathsKeptAsSpelt) {
  std::string longLine = "SUBJ ";
  for (int i = 0; i < 300; ++i) longLine += "ж";
  bool utf8 = false;
  readAll(
      "\xEF\xBB\xBF"
      "FROM Иван\r\nTPLFILENAME шаблон.tpl\r\n" +
          longLine + "\n",
      &utf8);
  EXPECT_TRUE(utf8);
  ASSERT_EQ(raw_.size(), 3u);
  EXPECT_EQ(raw_[0], "FROM Иван");  // the byte-order mark is gone
  EXPECT_EQ(text_[0], "FROM " + kIvan866);
  EXPECT_EQ(raw_[1], "TPLFILENAME шаблон.tpl");
  EXPECT_EQ(raw_[2], longLine);  // 605 bytes, all kept
  EXPECT_EQ(text_[2], "SUBJ " + std::string(250, '\xA6'));
  EXPECT_EQ(machine_.console.output(), "");
}

TEST_F(TextFileReaderTest, CodePage866FilesReadAsTheyStand) {
  bool utf8 = true;
  const std::string longLine = "; " + std::string(400, '\xC4');
  readAll(
      "\xEF\xBB\xBF"
      "FROM " +
          kIvan866 + "\n" + longLine + "\n",
      &utf8);
  EXPECT_FALSE(utf8);
  ASSERT_EQ(raw_.size(), 2u);
  EXPECT_EQ(text_[0],
            "\xEF\xBB\xBF"
            "FROM " +
                kIvan866);  // not UTF-8: those three bytes are text
  EXPECT_EQ(text_[1], longLine.substr(0, 255));
}

TEST_F(TextFileReaderTest, OneLogLineNamesTheFileWithUnmappedCharacters) {
  bool utf8 = false;
  readAll("SUBJ Цена 5 €\nORIGIN ™ Узел\nFROM Иван\n", &utf8);
  EXPECT_TRUE(utf8);
  ASSERT_EQ(text_.size(), 3u);
  EXPECT_EQ(text_[0], "SUBJ \x96\xA5\xAD\xA0 5 ?");
  EXPECT_EQ(text_[1], "ORIGIN ? \x93\xA7\xA5\xAB");
  const std::string& shown = machine_.console.output();
  EXPECT_EQ(countOf(shown, "\n"), 1u) << shown;
  EXPECT_NE(shown.find(" \"?\": t.cfg\n"), std::string::npos) << shown;
  // Cron sees it: the stamped line on standard error.
  EXPECT_EQ(machine_.console.errors(), shown);
  EXPECT_EQ(shown.substr(0, 19), " 21.12.02 12:00:00 ");
}

TEST_F(TextFileReaderTest, ASequenceAcrossTheReadPiecesCounts) {
  // The detection reads 4096 bytes at a time: a letter split between two
  // pieces is still one letter.
  bool utf8 = false;
  readAll("; " + std::string(4093, 'x') + "\xD0\xAF\n", &utf8);
  EXPECT_TRUE(utf8);
  ASSERT_EQ(text_.size(), 1u);
  EXPECT_EQ(text_[0], "; " + std::string(253, 'x'));
}

}  // namespace
}  // namespace util
