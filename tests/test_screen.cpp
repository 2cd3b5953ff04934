// The main screen: title and information bars, the stacked card view, paging,
// start-up with and without a file, and the end of the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "harness.h"
#include "platform/platform.h"

using namespace con;
using con::headless::attrAt;
using con::headless::charAt;
using con::headless::ext;
using con::headless::rowText;
using harness::attr;
using namespace harness::keynames;

namespace {

// Builds n cards named from 'A' upwards, so for n up to 26 each name ends in its own capital
// letter and the cards are already in index order. A test can tell by that letter which card is in
// front. The text repeats the name and has a second line, so a break inside a text is drawn too.
std::vector<fixture::Card> lettersDeck(int n) {
    std::vector<fixture::Card> cards;
    for (int i = 0; i < n; ++i) {
        std::string name = "Card " + std::string(1, static_cast<char>('A' + i));
        cards.push_back({name, "Text of " + name + "\r\nsecond line"});
    }
    return cards;
}

// gtest makes a new fixture for each test, so each has its own temporary directory. Within one
// test, calls of deck() with the same name write to the same path, so a test that needs several
// decks side by side must name them apart.
class Screen : public ::testing::Test {
protected:
    std::string deck(const std::vector<fixture::Card>& cards, const std::string& name = "deck.crd") {
        std::string path = tmp.path(name);
        fixture::writeDeck(path, cards);
        return path;
    }
    harness::TempDir tmp;
};

// Checks the card in front: a frame over columns 20 to 61 and rows 11 to 25, the index line on row
// 12, the separator on 13 and the text from row 14. charAt and attrAt take column then row, but
// rowText takes the row first. The top right corner is left out, because its character depends on
// whether a card stands behind.
void expectFrontCard(const std::string& index, const std::string& firstTextRow) {
    EXPECT_EQ(charAt(20, 11), '\xDA');
    EXPECT_EQ(charAt(20, 13), '\xC3');
    EXPECT_EQ(charAt(61, 13), '\xB4');
    EXPECT_EQ(charAt(20, 25), '\xC0');
    EXPECT_EQ(charAt(61, 25), '\xD9');
    EXPECT_EQ(rowText(13, 21, 60), std::string(40, '\xC4'));
    std::string line = index;
    // Padding to the 40 columns inside the frame makes the comparison cover the whole row, so
    // characters left over from an earlier card fail it too.
    line.resize(40, ' ');
    EXPECT_EQ(rowText(12, 21, 60), line);
    std::string text = firstTextRow;
    text.resize(40, ' ');
    EXPECT_EQ(rowText(14, 21, 60), text);
    EXPECT_EQ(attrAt(21, 12), attr(BLACK, LIGHTGRAY));
    EXPECT_EQ(attrAt(20, 11), attr(BLACK, LIGHTGRAY));
}

// No keys are given, so the script runs out while the About box is still up, and both the box and
// the screen around it can be read.
TEST_F(Screen, StartWithoutAFile) {
    auto run = harness::runProgram({}, {});
    ASSERT_TRUE(run.ScriptEnded);
    // the About box stands over the drawn screen
    EXPECT_EQ(rowText(7, 25, 44), "Stackleaf - Beta 1.0");
    EXPECT_EQ(attrAt(25, 7), attr(BLUE, CYAN));
    // outside it, the main screen
    EXPECT_EQ(charAt(1, 1), '\xFE');
    // The five characters of the title are centred: (80 - 5) / 2 = 37, so they fill columns 37 to
    // 41.
    EXPECT_EQ(rowText(1, 37, 41), " SLF ");
    EXPECT_EQ(attrAt(38, 1), attr(CYAN, BLACK));
    EXPECT_EQ(rowText(2, 5, 8), "File");
    EXPECT_EQ(attrAt(5, 2), attr(CYAN, BLACK));
    EXPECT_EQ(attrAt(11, 2), attr(DARKGRAY, LIGHTGRAY));
    EXPECT_EQ(rowText(3, 60, 69), "Cards - 0 ");
    EXPECT_EQ(rowText(3, 38, 43), " <  > ");
    EXPECT_EQ(attrAt(39, 3), attr(WHITE, RED));
    EXPECT_EQ(attrAt(38, 3), attr(BLACK, RED));
    EXPECT_EQ(attrAt(1, 25), attr(YELLOW, BLUE));
    EXPECT_EQ(charAt(1, 25), ' ');
    EXPECT_EQ(attrAt(80, 4), attr(YELLOW, BLUE));
}

// The key closes the box and the cells it covered are blank blue again. ScriptEnded shows that the
// program then waited for another key instead of returning.
TEST_F(Screen, AboutBoxClosesAndTheLoopWaits) {
    auto run = harness::runProgram({}, {'q'});
    ASSERT_TRUE(run.ScriptEnded);
    EXPECT_EQ(attrAt(25, 7), attr(YELLOW, BLUE));
    EXPECT_EQ(rowText(7, 25, 44), std::string(20, ' '));
}

TEST_F(Screen, StartWithADeck) {
    auto run = harness::runProgram({deck(lettersDeck(6))}, {});
    ASSERT_TRUE(run.ScriptEnded);
    // The title shows the whole path in capitals. The length of the temporary directory's name is
    // not known beforehand, so the column is worked out from the title's size: 40 characters would
    // start at column 20 and end at 59.
    std::string fileSpec = tmp.path("DECK.CRD");
    platform::strupr(fileSpec.data());
    std::string title = "SLF - (" + fileSpec + ")";
    int col = (80 - static_cast<int>(title.size())) / 2;
    EXPECT_EQ(rowText(1, col, col + static_cast<int>(title.size()) - 1), title);
    EXPECT_EQ(rowText(3, 60, 68), "Cards - 6");
    expectFrontCard("Card A", "Text of Card A");
    EXPECT_EQ(rowText(15, 21, 31), "second line");
    // the three cards behind: their index lines
    EXPECT_EQ(rowText(10, 22, 27), "Card B");
    EXPECT_EQ(rowText(8, 23, 28), "Card C");
    EXPECT_EQ(rowText(6, 24, 29), "Card D");
    // The index lines behind go up by two rows a card: 10, 8, 6. A fourth card behind would have
    // its line on row 4, so this row must be blank although two more cards of the six are left.
    EXPECT_EQ(rowText(4, 20, 70), std::string(51, ' '));
    EXPECT_EQ(attrAt(40, 4), attr(YELLOW, BLUE));
}

TEST_F(Screen, CardsBehindFollowTheRectangleTable) {
    auto run = harness::runProgram({deck(lettersDeck(6))}, {});
    ASSERT_TRUE(run.ScriptEnded);
    // The corners of the three cards behind, nearest first: each is one column further right and
    // two rows higher than the one before it.
    struct Row {
        int Left, Top;
    } rows[] = {{21, 9}, {22, 7}, {23, 5}};
    for (const auto& r : rows) {
        // Each card is 42 columns by 15 rows, as the front one is: the nearest covers columns 21
        // to 62 and rows 9 to 23, the farthest 23 to 64 and 5 to 19. The junctions checked below
        // are where the edges of neighbouring cards meet, so changing an offset here moves them
        // all.
        int right = r.Left + 41, bot = r.Top + 14;
        bool farthest = r.Left == 23;  // the others' top corners lie under the next card's junctions
        EXPECT_EQ(charAt(r.Left, r.Top), '\xDA') << r.Left;
        EXPECT_EQ(charAt(right, r.Top), farthest ? '\xBF' : '\xC2') << r.Left;
        EXPECT_EQ(charAt(r.Left + 1, r.Top), farthest ? '\xC4' : '\xC1') << r.Left;
        EXPECT_EQ(charAt(r.Left + 2, r.Top), '\xC4') << r.Left;
        EXPECT_EQ(charAt(r.Left, r.Top + 1), '\xB3') << r.Left;
        EXPECT_EQ(charAt(right, r.Top + 1), '\xB3') << r.Left;
        EXPECT_EQ(charAt(r.Left, r.Top + 2), '\xC1') << r.Left;
        EXPECT_EQ(charAt(right - 1, r.Top + 2), '\xC2') << r.Left;
        EXPECT_EQ(charAt(right, r.Top + 2), '\xB4') << r.Left;
        EXPECT_EQ(charAt(right, r.Top + 3), '\xB3') << r.Left;
        EXPECT_EQ(charAt(right, bot), '\xD9') << r.Left;
        EXPECT_EQ(charAt(right - 1, bot), '\xC3') << r.Left;
        EXPECT_EQ(attrAt(right, bot), attr(BLACK, LIGHTGRAY)) << r.Left;
    }
    // the front card's top edge meets the first card behind
    EXPECT_EQ(charAt(21, 11), '\xC1');
    EXPECT_EQ(charAt(61, 11), '\xC2');
    // nothing of the deck right of the farthest card
    EXPECT_EQ(attrAt(65, 10), attr(YELLOW, BLUE));
}

TEST_F(Screen, CardsBehindAreNeverMoreThanWhatIsLeft) {
    // PGDN goes back towards the first card, so after END each one leaves one more card behind.
    // With END, PGDN, PGDN card D is in front and E and F are behind it: two. The stack stops at
    // three, as the row without keys shows with five cards left.
    struct Row {
        std::vector<int> Keys;
        int Behind;
    } rows[] = {
        {{}, 3}, {{END}, 0}, {{END, PGDN}, 1}, {{END, PGDN, PGDN}, 2}, {{END, PGDN, PGDN, PGDN}, 3},
    };
    for (const auto& row : rows) {
        auto run = harness::runProgram({deck(lettersDeck(6))}, row.Keys);
        ASSERT_TRUE(run.ScriptEnded);
        // The rows where the top left corners of the cards behind belong. A corner must be there
        // exactly for the first Behind places, so a card too many fails as well as one missing.
        int tops[] = {9, 7, 5};
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(charAt(21 + k, tops[k]) == '\xDA', k < row.Behind) << row.Behind << " k " << k;
    }
}

// PGUP moves on to the next card and PGDN back to the one before. Neither wraps round: PGDN on
// card A stays on A, and PGUP on F stays on F.
TEST_F(Screen, Paging) {
    struct Row {
        std::vector<int> Keys;
        std::string Front;
    } rows[] = {
        {{PGUP}, "Card B"},      {{PGUP, PGUP, PGDN}, "Card B"}, {{PGDN}, "Card A"},      {{END}, "Card F"},
        {{END, PGUP}, "Card F"}, {{END, HOME}, "Card A"},        {{END, PGDN}, "Card E"},
    };
    for (const auto& row : rows) {
        auto run = harness::runProgram({deck(lettersDeck(6))}, row.Keys);
        ASSERT_TRUE(run.ScriptEnded);
        std::string line = row.Front;
        line.resize(40, ' ');
        EXPECT_EQ(rowText(12, 21, 60), line);
    }
}

// A redraw reads the front card again and puts the menus back: it allocates.
TEST_F(Screen, PagingAtTheEndsDoesNotRedraw) {
    // Each row runs the same deck twice, with the setup keys and then with one key more, and
    // compares the allocations of the two runs. HOME and END redraw even when their card is
    // already in front; PGUP and PGDN at an end do not.
    struct Row {
        int Cards;
        std::vector<int> Setup;
        int Key;
        bool Redraws;
    } rows[] = {
        {1, {}, PGUP, false},    {1, {}, PGDN, false}, {1, {}, HOME, true}, {1, {}, END, true},
        {3, {END}, PGUP, false}, {3, {}, PGDN, false}, {3, {}, HOME, true}, {3, {END}, END, true},
    };
    for (const auto& row : rows) {
        std::string path = deck(lettersDeck(row.Cards));
        long a0 = platform::allocationCount();
        harness::runProgram({path}, row.Setup);
        long withoutKey = platform::allocationCount() - a0;
        std::vector<int> keys = row.Setup;
        keys.push_back(row.Key);
        // Read only after the key list is built, so that building the list does not count towards
        // the run.
        long a1 = platform::allocationCount();
        harness::runProgram({path}, keys);
        long withKey = platform::allocationCount() - a1;
        EXPECT_EQ(withKey > withoutKey, row.Redraws) << row.Cards << " key " << row.Key;
    }
}

// HOME redraws even a single card, so this is the screen after a second drawing. With no card
// behind, the top right corner is a plain corner and not a junction, and the place of the nearest
// card behind stays blue.
TEST_F(Screen, OneCardDeckShowsTheFrontCardAlone) {
    auto run = harness::runProgram({deck(lettersDeck(1))}, {HOME});
    ASSERT_TRUE(run.ScriptEnded);
    expectFrontCard("Card A", "Text of Card A");
    EXPECT_EQ(attrAt(21, 9), attr(YELLOW, BLUE));
    EXPECT_EQ(charAt(20, 11), '\xDA');
    EXPECT_EQ(charAt(61, 11), '\xBF');
}

TEST_F(Screen, TextOf440CharactersFillsTheCardWithoutScrolling) {
    std::string text;
    // The letters repeat every 26 and a row holds 40, so the 11 rows begin with 11 different
    // letters. A row that is shifted, repeated or scrolled away therefore cannot pass for another.
    for (int i = 0; i < 440; ++i) text += static_cast<char>('a' + i % 26);
    auto run = harness::runProgram({deck({{"Full", text}})}, {});
    ASSERT_TRUE(run.ScriptEnded);
    EXPECT_EQ(rowText(12, 21, 24), "Full");
    // 440 is 11 rows of 40, so the last character lands in the last cell of the text area, column
    // 60 of row 24. The frame beside and below that cell is checked after it.
    for (int r = 0; r < 11; ++r) EXPECT_EQ(rowText(14 + r, 21, 60), text.substr(40 * r, 40)) << r;
    EXPECT_EQ(charAt(61, 24), '\xB3');
    EXPECT_EQ(charAt(61, 25), '\xD9');
}

// A text longer than the card's 11 rows is cut at the last row, the mark
// that more follows in its last cell in the card's colours; the index line,
// the separator and the frame stay where they are.
TEST_F(Screen, LongerTextIsCutWithTheMark) {
    std::string text;
    // 481 characters would need 13 rows. Ten are shown whole, the eleventh shows characters 400 to
    // 438, and the mark takes the cell where character 439 would have been.
    for (int i = 0; i < 481; ++i) text += static_cast<char>('a' + i % 26);
    auto run = harness::runProgram({deck({{"Long", text}})}, {});
    ASSERT_TRUE(run.ScriptEnded);
    EXPECT_EQ(harness::frontIndex(), "Long");
    EXPECT_EQ(rowText(13, 21, 60), std::string(40, '\xC4'));
    for (int r = 0; r < 10; ++r) EXPECT_EQ(rowText(14 + r, 21, 60), text.substr(40 * r, 40)) << r;
    EXPECT_EQ(rowText(24, 21, 59), text.substr(400, 39));
    EXPECT_EQ(headless::cell(60, 24), (Cell{MoreTextMark, attr(BLACK, LIGHTGRAY)}));
    EXPECT_EQ(charAt(20, 11), '\xDA');
    EXPECT_EQ(charAt(61, 24), '\xB3');
    EXPECT_EQ(charAt(20, 25), '\xC0');
    EXPECT_EQ(charAt(61, 25), '\xD9');
}

// The closing line break only ends the second row: the row after it is blank and the top of the
// frame has not moved.
TEST_F(Screen, LineBreaksAndTheClosingLineFeed) {
    auto run = harness::runProgram({deck({{"Lines", "one\r\ntwo\r\n"}})}, {});
    ASSERT_TRUE(run.ScriptEnded);
    EXPECT_EQ(rowText(14, 21, 25), "one  ");
    EXPECT_EQ(rowText(15, 21, 25), "two  ");
    EXPECT_EQ(rowText(16, 21, 60), std::string(40, ' '));
    EXPECT_EQ(charAt(20, 11), '\xDA');  // nothing scrolled
}

// A line of exactly 40 characters ends in the last column inside the frame. The text still
// starting on row 14 shows that it did not wrap.
TEST_F(Screen, FortyCharacterIndexLineFillsItsRow) {
    std::string index(40, 'W');
    auto run = harness::runProgram({deck({{index, "body"}})}, {});
    ASSERT_TRUE(run.ScriptEnded);
    EXPECT_EQ(rowText(12, 21, 60), index);
    EXPECT_EQ(rowText(14, 21, 24), "body");
}

// CR, LF and backspace each take a cell as a character and do not move the cursor, on the front
// card and on one behind alike: "e\bf" fills three cells and keeps its e.
TEST_F(Screen, IndexLineControlCodesStayOnOneLine) {
    auto run = harness::runProgram({deck({{"ab\r\ncd", "x"}, {"e\bf", "y"}})}, {});
    ASSERT_TRUE(run.ScriptEnded);
    EXPECT_EQ(rowText(12, 21, 26), "ab\r\ncd");
    EXPECT_EQ(rowText(10, 22, 24), "e\bf");
    EXPECT_EQ(rowText(14, 21, 22), "x ");
}

TEST_F(Screen, LongFileNameShowsItsLast68Characters) {
    // A directory name of 70 characters makes the path longer than 68 wherever the temporary
    // directory is.
    std::string dir = tmp.path(std::string(70, 'd'));
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    fixture::writeDeck(dir + "/deck.crd", lettersDeck(1));
    std::string arg = dir + "/deck.crd";
    auto run = harness::runProgram({arg}, {});
    ASSERT_TRUE(run.ScriptEnded);
    platform::strupr(arg.data());
    std::string tail = arg.substr(arg.size() - 68);
    EXPECT_EQ(charAt(1, 1), '\xFE');
    // With seven characters before the name and one after it, the title is 7 + 68 + 1 = 76 long,
    // so it starts at column (80 - 76) / 2 = 2 and leaves the mark in column 1 alone.
    EXPECT_EQ(rowText(1, 2, 77), "SLF - (" + tail + ")");
}

// The title still names the file, which tells an open deck of no cards from no deck at all. The
// paging keys must draw nothing when there is no card to show.
TEST_F(Screen, ZeroCardDeckLeavesTheCardAreaBlank) {
    auto run = harness::runProgram({deck({})}, {END, HOME, PGUP});
    ASSERT_TRUE(run.ScriptEnded);
    EXPECT_EQ(rowText(3, 60, 68), "Cards - 0");
    EXPECT_NE(rowText(1, 1, 80).find("DECK.CRD"), std::string::npos);
    for (int row = 4; row <= 25; ++row) EXPECT_EQ(rowText(row), std::string(80, ' ')) << row;
    EXPECT_EQ(attrAt(40, 15), attr(YELLOW, BLUE));
}

TEST_F(Screen, FailedStartUpOpenShowsNoFileAndNoAboutBox) {
    // ENTER closes the message box of the failed open. An About box coming up after it would show
    // in the cells of row 7 checked below.
    auto run = harness::runProgram({tmp.path("nosuch")}, {ENTER});
    ASSERT_TRUE(run.ScriptEnded);
    EXPECT_EQ(rowText(1, 37, 41), " SLF ");
    EXPECT_EQ(rowText(3, 60, 68), "Cards - 0");
    EXPECT_EQ(rowText(7, 25, 44), std::string(20, ' '));
    EXPECT_EQ(attrAt(40, 15), attr(YELLOW, BLUE));
}

TEST_F(Screen, AltXEndsTheRunAndClearsTheScreen) {
    auto run = harness::runProgram({deck(lettersDeck(3))}, {PGUP, ALT_X});
    // Returned, not ScriptEnded: here the program ends by itself, so its exit status can be
    // checked.
    ASSERT_TRUE(run.Returned);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(MenuStackPos, -1);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            // ASSERT stops at the first wrong cell, where EXPECT could report each of the 2000.
            ASSERT_EQ(charAt(col, row), ' ');
            ASSERT_EQ(attrAt(col, row), attr(LIGHTGRAY, BLACK));
        }
    EXPECT_EQ(harness::activeWindow(), (harness::Window{1, 1, 80, 25}));
}

TEST_F(Screen, NoFileKeysLeaveTheScreenAlone) {
    // Both runs close the About box with the same first key, so the two dumps differ only by what
    // the paging keys do.
    auto first = harness::runProgram({}, {'q'});
    ASSERT_TRUE(first.ScriptEnded);
    // Taken before the second run, which draws on the same headless screen.
    std::string before = headless::dump();
    auto run = harness::runProgram({}, {'q', PGUP, PGDN, HOME, END});
    ASSERT_TRUE(run.ScriptEnded);
    EXPECT_EQ(headless::dump(), before);
}

// ---- row 25 ----------------------------------------------------------------

// A terminal of 24 rows shows all but row 25, so nothing but the front
// card's bottom edge may ever be drawn there: in every state the row is
// blank blue, with the edge when a card is in front.
TEST_F(Screen, RowTwentyFiveHoldsNothingButTheFrontCardsBottomEdge) {
    std::string longText;
    for (int i = 0; i < 30; ++i) longText += "line " + std::to_string(i) + " of a card that scrolls\r\n";
    // The four decks are in use together in the table below, so all but this one are given a file
    // name of their own.
    const std::string cards = deck(lettersDeck(5));
    const std::string scrolling =
        deck({{"Scrolls", longText}, {"Full", std::string(440, 'x')}}, "scroll.crd");
    const std::string picture = deck({{"Picture", "", true}}, "picture.crd");
    const std::string empty = deck({}, "empty.crd");
    // Each state is a run of its own that stops where its keys run out, with the menu, box or
    // dialog still open. FrontCard tells whether the bottom edge belongs on row 25.
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::vector<int> Keys;
        bool FrontCard;
    } states[] = {
        {"the About box at start", {}, {}, false},
        {"no file", {}, {ESC}, false},
        {"the message box at start", {tmp.path("missing")}, {}, false},
        {"a deck", {cards}, {}, true},
        {"the last card", {cards}, {END}, true},
        {"the File menu", {cards}, {ALT_F}, true},
        {"the Search menu", {cards}, {ALT_S}, true},
        {"the Help menu", {cards}, {ALT_H}, true},
        {"the keys help", {cards}, {F1}, true},
        {"the About box", {cards}, {ALT_H, 'a'}, true},
        {"the input dialog", {cards}, {F4, 'Q'}, true},
        {"File Open", {cards}, {ALT_F, ENTER}, true},
        {"a failed Open's message box",
         {cards},
         harness::keys({{ALT_F, 'o'}, harness::typed("NOSUCH"), {13}}),
         true},
        {"a text that scrolls", {scrolling}, {}, true},
        {"a text of 440 characters", {scrolling}, {PGUP}, true},
        {"a picture card", {picture}, {}, true},
        {"a deck of no cards", {empty}, {}, false},
    };
    for (const auto& state : states) {
        ASSERT_TRUE(harness::runProgram(state.Args, state.Keys).ScriptEnded) << state.Name;
        for (int col = 1; col <= 80; ++col) {
            // The nearest card behind ends on row 23, so only the front card reaches this row:
            // corners in columns 20 and 61, a line between them, and blank blue on both sides.
            const bool edge = state.FrontCard && col >= 20 && col <= 61;
            const char ch = !edge ? ' ' : col == 20 ? '\xC0' : col == 61 ? '\xD9' : '\xC4';
            ASSERT_EQ(charAt(col, 25), ch) << state.Name << ", column " << col << "\n" << headless::dump();
            ASSERT_EQ(attrAt(col, 25), edge ? attr(BLACK, LIGHTGRAY) : attr(YELLOW, BLUE))
                << state.Name << ", column " << col;
        }
    }
}

}  // namespace
