// The front card's text: laid out as the console writes it, cut at the
// card's last row with the mark that more follows, and scrolled a row at a
// time by Up and Down on the main screen, back at the top whenever the
// front card changes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "harness.h"
#include "text/codepage.h"

using namespace con;
using con::headless::charAt;
using con::headless::rowText;
using harness::attr;
using harness::frontIndex;
using namespace harness::keynames;

namespace {

using harness::PrintTo;

// A text of rows lines "line 1" ... "line n", CR LF between them.
std::string lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += (i > 1 ? "\r\n" : "") + std::string("line ") + std::to_string(i);
    return text;
}

bool marked() { return static_cast<unsigned char>(charAt(60, 24)) == MoreTextMark; }

// The frame and the index line, wherever the text is.
void expectTheCardInPlace(const std::string& index) {
    EXPECT_EQ(frontIndex(), index);
    EXPECT_EQ(charAt(20, 11), '\xDA');
    EXPECT_EQ(rowText(13, 20, 61), "\xC3" + std::string(40, '\xC4') + "\xB4");
    EXPECT_EQ(charAt(20, 25), '\xC0');
    EXPECT_EQ(charAt(61, 25), '\xD9');
}

class CardText : public ::testing::Test {
protected:
    void TearDown() override { text::codepage::chooseDefault(); }
    std::string deck(const std::vector<fixture::Card>& cards) {
        const std::string path = tmp.path("long.crd");
        fixture::writeDeck(path, cards);
        return path;
    }
    harness::TempDir tmp;
};

// ---- how many rows a text takes --------------------------------------------

TEST(CardTextRows, Table) {
    struct Row {
        const char* Name;
        std::string Text;
        int Rows;
    } rows[] = {
        {"no text", "", 0},
        {"one line", "abc", 1},
        {"a closing CR LF adds no row", "abc\r\n", 1},
        {"closing line feeds add none", "abc\r\n\r\n\n\n", 1},
        {"blanks are characters", "abc\r\n  ", 2},
        {"40 characters fill a row", std::string(40, 'x'), 1},
        {"the 41st wraps", std::string(41, 'x'), 2},
        {"40 and CR LF leave an empty row", std::string(40, 'x') + "\r\nab", 3},
        {"a lone LF keeps the column", "ab\ncd", 2},
        {"CR and BS move on the same row", "abc\rX\b\bY", 1},
        {"a BEL is a character", "a\r\n\a\r\nb", 3},
        {"but not the last one", "a\r\n\a", 1},
        {"11 rows fit", lines(11), 11},
        {"12 rows", lines(12), 12},
        {"440 characters", std::string(440, 'x'), 11},
        {"440 characters and a CR", std::string(440, 'x') + "\r", 11},
        {"441 characters", std::string(441, 'x'), 12},
    };
    for (const auto& row : rows)
        EXPECT_EQ(cardTextRows(row.Text.data(), row.Text.size(), false), row.Rows) << row.Name;
}

// ---- cut and marked --------------------------------------------------------

struct CutRow {
    const char* Name;
    std::string Text;
    bool Marked;
};

class Cut : public CardText, public ::testing::WithParamInterface<CutRow> {};

TEST_P(Cut, AtTheLastRowWithTheMarkWhenMoreFollows) {
    const CutRow& row = GetParam();
    ASSERT_TRUE(harness::runProgram({deck({{"Long", row.Text}, {"Next", "n"}})}, {}).ScriptEnded);
    expectTheCardInPlace("Long");
    EXPECT_EQ(harness::behindIndex(1), "Next");
    EXPECT_EQ(marked(), row.Marked) << headless::dump();
    if (row.Marked) {
        EXPECT_EQ(headless::attrAt(60, 24), attr(BLACK, LIGHTGRAY));
    }
}

const CutRow CutRows[] = {
    {"ElevenLines", lines(11), false},
    {"ElevenLinesAndLineFeeds", lines(11) + "\r\n\r\n\r\n", false},
    {"TwelveLines", lines(12), true},
    {"FullRowsAndACr", std::string(440, 'x') + "\r", false},
    {"OneCharacterMore", std::string(441, 'x'), true},
    {"ALongTextWithoutBreaks", std::string(32767, 'x'), true},
    {"AnEmptyRowThenMore", lines(11) + "\r\n\r\nmore", true},
};

INSTANTIATE_TEST_SUITE_P(Table, Cut, ::testing::ValuesIn(CutRows), harness::CaseName{});

// The mark stands in the last cell, over the character there.
TEST_F(CardText, TheMarkTakesTheLastCell) {
    const std::string text = std::string(40 * 11, 'a') + "b";
    ASSERT_TRUE(harness::runProgram({deck({{"Long", text}})}, {}).ScriptEnded);
    EXPECT_EQ(rowText(24, 21, 59), std::string(39, 'a'));
    EXPECT_EQ(headless::cell(60, 24), (Cell{MoreTextMark, attr(BLACK, LIGHTGRAY)}));
}

// ---- Up and Down -----------------------------------------------------------

TEST_F(CardText, DownAndUpScrollARowAtATime) {
    const std::string path = deck({{"Long", lines(15)}});
    struct Row {
        const char* Name;
        std::vector<int> Keys;
        int FirstLine;
        bool Marked;
    } rows[] = {
        {"at the top", {}, 1, true},
        {"a row down", {DOWN}, 2, true},
        {"to the last row", {DOWN, DOWN, DOWN, DOWN}, 5, false},
        {"no further", {DOWN, DOWN, DOWN, DOWN, DOWN, DOWN}, 5, false},
        {"and back up", {DOWN, DOWN, DOWN, UP}, 3, true},
        {"Up at the top does nothing", {UP, UP, DOWN}, 2, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(harness::runProgram({path}, row.Keys).ScriptEnded);
        expectTheCardInPlace("Long");
        EXPECT_EQ(harness::textRow(0), "line " + std::to_string(row.FirstLine));
        if (!row.Marked) {
            EXPECT_EQ(harness::textRow(10), "line " + std::to_string(row.FirstLine + 10));
        }
        EXPECT_EQ(marked(), row.Marked);
    }
}

// Whatever changes the front card shows the new one from its first row;
// Home and End are still the first and the last card, from the top even
// when that card is in front already.
TEST_F(CardText, TheScrollStartsAgainOnEveryOtherCard) {
    const std::string path = deck({{"A", lines(20)}, {"B", lines(20)}, {"C", lines(20)}});
    struct Row {
        const char* Name;
        std::vector<int> Keys;
        const char* Front;
        int FirstLine;
    } rows[] = {
        {"PgUp", {DOWN, DOWN, PGUP}, "B", 1},
        {"PgUp then PgDn", {DOWN, PGUP, DOWN, PGDN}, "A", 1},
        {"End", {DOWN, END}, "C", 1},
        {"Home", {END, DOWN, HOME}, "A", 1},
        {"Home on the first card shows it from the top", {DOWN, DOWN, HOME}, "A", 1},
        {"End on the last card too", {END, DOWN, END}, "C", 1},
        {"the wheel", {DOWN, wheelUp(40, 18)}, "B", 1},
        {"a card behind clicked", {DOWN, press(40, 10)}, "B", 1},
        {"a search", harness::keys({{DOWN, F4}, harness::typed("c"), {ENTER}}), "C", 1},
        {"scrolled on the card it went to", {DOWN, PGUP, DOWN, DOWN}, "B", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(harness::runProgram({path}, row.Keys).ScriptEnded);
        EXPECT_EQ(frontIndex(), row.Front);
        EXPECT_EQ(harness::textRow(0), "line " + std::to_string(row.FirstLine));
    }
}

// With a pull-down open Up and Down move in it and leave the text alone;
// on a card that fits they redraw nothing.
TEST_F(CardText, UpAndDownElsewhereLeaveTheText) {
    const std::string path = deck({{"Long", lines(15)}, {"Short", "short"}});
    ASSERT_TRUE(harness::runProgram({path}, {ALT_S, DOWN, DOWN, ESC}).ScriptEnded);
    EXPECT_EQ(harness::textRow(0), "line 1");
    EXPECT_EQ(harness::highlightedItem(MenuSearch), -1);
    ASSERT_TRUE(harness::runProgram({path}, {PGUP}).ScriptEnded);
    const std::string before = harness::cellBytes();
    ASSERT_TRUE(harness::runProgram({path}, {PGUP, DOWN, UP, DOWN}).ScriptEnded);
    EXPECT_EQ(harness::cellBytes(), before);
}

// A deck opened from File Open starts at the top of its first card, even
// when the card before had the same number and was scrolled.
TEST_F(CardText, AnotherDeckStartsAtTheTop) {
    const std::string first = deck({{"Long", lines(15)}});
    const std::string second = tmp.path("other.crd");
    fixture::writeDeck(second, {{"Other", lines(15)}});
    ASSERT_TRUE(
        harness::runProgram({first}, harness::keys({{DOWN, DOWN}, harness::openKeys(second)})).ScriptEnded);
    EXPECT_EQ(frontIndex(), "Other");
    EXPECT_EQ(harness::textRow(0), "line 1");
}

// ---- the same cells the console writes -------------------------------------

// The characters of a text, each whole: a byte, or in a Unicode deck a
// UTF-8 character.
std::vector<std::string> characters(const std::string& text, bool unicode) {
    std::vector<std::string> all;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        if (unicode)
            while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
                ++length;
        all.push_back(text.substr(i, length));
        i += length;
    }
    return all;
}

// What the console shows of a text written from the top of a 40-column
// window as tall as the screen, as the card view wrote it before texts were
// cut (cputn and putCell, or cputUtf8 for a Unicode deck's): its rows from
// top on, or nothing when the text would scroll even that window.
bool consoleRows(const std::string& text, bool unicode, int top, std::vector<std::string>& rows) {
    headless::start({});
    window(1, 1, CardTextColumns, ScreenHeight);
    const std::vector<std::string> all = characters(text, unicode);
    for (size_t i = 0; i < all.size(); ++i) {
        if (wherey() == ScreenHeight) return false;
        const bool last = i + 1 == all.size();
        if (unicode)
            cputUtf8(all[i].data(), all[i].size(), last);
        else if (!last)
            cputn(all[i].data(), 1);
        else
            putCell(static_cast<unsigned char>(all[i][0]));
    }
    rows.clear();
    for (int r = 0; r < CardTextRows; ++r)
        rows.push_back(harness::shownText(1 + top + r, 1, CardTextColumns));
    return true;
}

std::vector<std::string> shownRows() {
    std::vector<std::string> rows;
    for (int r = 0; r < CardTextRows; ++r) rows.push_back(harness::shownText(14 + r, 21, 60));
    return rows;
}

// Random texts of characters, blanks and control codes, in a deck of bytes
// and in a Unicode deck, each scrolled to every row it has: the card shows
// what the console writes there, but for the mark in the last cell when
// more follows. The cards in code page 437, the console's own.
TEST_F(CardText, RowsAreTheConsolesRowsScrolled) {
    ASSERT_EQ(text::codepage::choose("437"), text::codepage::Choice::Chosen);
    const std::string marked = "\xe2\x96\xbc";  // the mark, as the screen shows it
    std::mt19937 rng(437);
    for (const auto form : {fixture::Format::MGC, fixture::Format::DKO}) {
        const bool unicode = form == fixture::Format::DKO;
        SCOPED_TRACE(unicode ? "a Unicode deck" : "a deck of bytes");
        const std::vector<std::string> alphabet =
            unicode
                ? std::vector<std::string>{"a",    " ",        "\r",       "\n",       "\b",          "\a",
                                           "\x01", "\xc3\xa9", "\xce\xa9", "\xd0\x96", "\xe2\x82\xac"}
                : std::vector<std::string>{"a", " ", "\r", "\n", "\b", "\a", "\x01", "\xb3"};
        bool scrolled = false;
        for (int sample = 0; sample < 40; ++sample) {
            std::string text;
            const size_t length = rng() % 500;
            for (size_t i = 0; i < length; ++i) {
                const size_t k = rng() % 40;
                text += k < alphabet.size() ? alphabet[k] : std::string(1, static_cast<char>('c' + k % 20));
            }
            std::vector<std::string> expected;
            if (!consoleRows(text, unicode, 0, expected)) continue;
            const int rows = cardTextRows(text.data(), text.size(), unicode);
            const std::string path = tmp.path("text.crd");
            fixture::writeDeck(path, {{"Text", text}}, form);
            for (int top = 0; top == 0 || top + CardTextRows <= rows; ++top) {
                SCOPED_TRACE("sample " + std::to_string(sample) + ", from row " + std::to_string(top));
                ASSERT_TRUE(consoleRows(text, unicode, top, expected));
                const bool more = rows > top + CardTextRows;
                if (more) {
                    const std::vector<std::string> cells = characters(expected.back(), true);
                    expected.back() =
                        expected.back().substr(0, expected.back().size() - cells.back().size()) + marked;
                }
                ASSERT_TRUE(harness::runProgram({path}, std::vector<int>(static_cast<size_t>(top), DOWN))
                                .ScriptEnded);
                EXPECT_EQ(shownRows(), expected);
                EXPECT_EQ(marked == harness::shownText(24, 60, 60), more);
                scrolled = scrolled || top > 0;
            }
        }
        EXPECT_TRUE(scrolled) << "no sample reached past the card's rows";
    }
}

}  // namespace
