// File names on the title bar and in the message box: spelled as a UTF-8
// locale spells them, and their control codes drawn as pictures on the line,
// never moving the cursor.
#include <gtest/gtest.h>

#include <string>

#include "console/names.h"
#include "deckwriter.h"
#include "harness.h"
#include "platform/platform.h"
#include "screen.h"

namespace {

using con::headless::charAt;
using harness::shownText;

class Names : public testing::Test {
protected:
    void SetUp() override { con::names::spellInUtf8(true); }
    void TearDown() override { con::names::spellInUtf8(false); }

    // A one-card deck by this name in the temporary folder; the path as
    // the program names it, in capitals.
    std::string deck(const std::string& name) {
        std::string path = tmp.path(name);
        fixture::writeDeck(path, {{"Card", "Text", false}});
        platform::strupr(path.data());
        return path;
    }

    // Columns 2 to 80 of the title bar for a name of this many cells, in UTF-8.
    static std::string titleRow(const std::string& shownName, size_t cells) {
        const size_t width = cells + 8, left = (80 - width) / 2;
        return std::string(left - 2, ' ') + "SLF - (" + shownName + ")" + std::string(81 - left - width, ' ');
    }

    harness::TempDir tmp;
};

TEST_F(Names, TitleSpellsAUtf8NameAsItsLetters) {
    const std::string path = deck("f\xC3\xBCr.crd");  // "für"
    ASSERT_TRUE(harness::runProgram({path}, {}).ScriptEnded);
    const std::string shown = path.substr(0, path.size() - 8) + "F\xC3\xBCR.CRD";
    EXPECT_EQ(shownText(1, 2, 80), titleRow(shown, path.size() - 1));
    EXPECT_EQ(charAt(1, 1), '\xFE');
}

TEST_F(Names, TitleShowsLettersOutsideCodePage437) {
    const std::string path = deck("\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.crd");  // "карта"
    ASSERT_TRUE(harness::runProgram({path}, {}).ScriptEnded);
    const std::string dir = path.substr(0, path.size() - 14);
    EXPECT_EQ(shownText(1, 2, 80),
              titleRow(dir + "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.CRD", dir.size() + 9));
}

TEST_F(Names, TitleKeepsTheLast68LettersNotBytes) {
    // each "é" is two bytes and one cell
    std::string name, tail;
    for (int i = 0; i < 70; ++i) name += "\xC3\xA9";
    for (int i = 0; i < 64; ++i) tail += "\xC3\xA9";
    const std::string path = deck(name + ".crd");
    ASSERT_TRUE(harness::runProgram({path}, {}).ScriptEnded);
    EXPECT_EQ(shownText(1, 1, 80), "\xE2\x96\xA0SLF - (" + tail + ".CRD)   ");
}

TEST_F(Names, ABrokenSequenceShowsTheMark) {
    const std::string path = deck("a\xC3z.crd");
    ASSERT_TRUE(harness::runProgram({path}, {}).ScriptEnded);
    EXPECT_NE(shownText(1).find("/A\xEF\xBF\xBDZ.CRD)"), std::string::npos) << shownText(1);
}

TEST_F(Names, WithoutAUtf8LocaleEachByteIsACell) {
    con::names::spellInUtf8(false);
    const std::string path = deck("f\xC3\xBCr.crd");
    ASSERT_TRUE(harness::runProgram({path}, {}).ScriptEnded);
    // the bytes as code page 437 draws them, as before
    EXPECT_NE(shownText(1).find("/F\xE2\x94\x9C\xE2\x95\x9DR.CRD)"), std::string::npos) << shownText(1);
}

TEST_F(Names, ControlCodesInTheTitleStayOnItsLine) {
    const std::string path = deck("a\nb\rc\bd.crd");
    ASSERT_TRUE(harness::runProgram({path}, {}).ScriptEnded);
    // LF, CR and BS as their pictures, where they stand
    EXPECT_NE(shownText(1).find("/A\xE2\x97\x99"
                                "B\xE2\x99\xAA"
                                "C\xE2\x97\x98"
                                "D.CRD)"),
              std::string::npos)
        << shownText(1);
    EXPECT_EQ(charAt(1, 1), '\xFE');
    EXPECT_EQ(shownText(2, 1, 9), "    File ");
}

TEST_F(Names, ControlCodesInTheMessageBoxStayOnItsLine) {
    // seven LFs used to scroll the box's title and top frame away
    const std::string name = "a\nb\rc\bd\n\n\n\n\n\n\nx";
    ASSERT_TRUE(harness::runProgram({name}, {}).ScriptEnded);
    ASSERT_TRUE(harness::boxUp());
    EXPECT_EQ(shownText(10, 5, 7), "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80");  // the top frame
    EXPECT_EQ(shownText(11, 5, 16),
              "\xE2\x94\x82"
              "File Error ");
    std::string upper = name;
    platform::strupr(upper.data());
    std::string expected;
    for (char c : upper + ".CRD") {
        switch (c) {
        case '\n': expected += "\xE2\x97\x99"; break;
        case '\r': expected += "\xE2\x99\xAA"; break;
        case '\b': expected += "\xE2\x97\x98"; break;
        default: expected += c;
        }
    }
    const int cells = static_cast<int>(std::string("Cannot open .CRD for reading.").size() + upper.size());
    EXPECT_EQ(shownText(13, 6, 6 + cells - 1), "Cannot open " + expected + " for reading.");
    // the left edge is whole: no CR wrote over it
    for (int row = 11; row <= 16; ++row) EXPECT_EQ(charAt(5, row), '\xB3') << row;
}

}  // namespace
