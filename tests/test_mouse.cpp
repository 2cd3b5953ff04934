// The mouse and pastes in the viewer: a click on each place the screen
// shows (the menus' titles and items, a disabled title, the open menu's
// frame and what lies outside it, the paging buttons, the index lines of
// the cards behind at each depth, the dialogs' buttons and field, the help
// screens and the message box), the wheel, and pastes into a dialog's field
// and everywhere else; the cursor on every way out of the line editor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "harness.h"

using namespace con;
using con::headless::rowText;
using harness::frontIndex;
using harness::highlightedItem;
using harness::openPullDown;
using harness::typed;
using namespace harness::keynames;

namespace {

using harness::PrintTo;

std::vector<fixture::Card> fruitDeck() {
    return {{"Apple", "red"},   {"Banana", "yellow"}, {"Cherry", "dark red"},
            {"Damson", "blue"}, {"Elder", "black"},   {"Fig", "purple"}};
}

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        deckPath = tmp.path("fruit.crd");
        fixture::writeDeck(deckPath, fruitDeck());
    }
    harness::RunResult run(const std::vector<int>& keys) { return harness::runProgram({deckPath}, keys); }
    harness::TempDir tmp;
    std::string deckPath;
};

// ---- the main screen -------------------------------------------------------

// The cells, as the screen shows them: the bar's titles on row 2 (File 5-8,
// Edit 11-14, Search 17-22, Help 72-75); the File pull-down's frame 3-10 by
// 3-6, its items on rows 4 and 5 from column 5; Search's 15-35 by 3-8, its
// items on rows 4 to 7 from column 17; Help's 70-78 by 3-6, from column 72;
// < on 38-40 and > on 41-43 of row 3; the index lines of the cards behind
// on row 10 (columns 22-61), 8 (23-62) and 6 (24-63).
struct ClickRow {
    const char* Name;
    std::vector<int> Keys;
    int PullDown;       // open at the end: 0 none, 1 File, 2 Search, 3 Help
    int Item;           // highlighted in it, or on the bar when none is open
    const char* Front;  // the front card's index line
};

class MainScreenClicks : public Mouse, public ::testing::WithParamInterface<ClickRow> {};

TEST_P(MainScreenClicks, Script) {
    const ClickRow& row = GetParam();
    ASSERT_TRUE(run(row.Keys).ScriptEnded) << "the program ended";
    EXPECT_EQ(openPullDown(), row.PullDown) << headless::dump();
    EXPECT_EQ(highlightedItem(row.PullDown), row.Item);
    EXPECT_EQ(frontIndex(), row.Front);
    // between events the active window is the current menu's
    const int lefts[] = {1, 3, 15, 70};
    EXPECT_EQ(harness::activeWindow().Left, lefts[row.PullDown]);
}

const ClickRow ClickRows[] = {
    // the bar's titles
    {"FileOpensFile", {press(5, 2)}, 1, 0, "Apple"},
    {"FilesLastLetter", {press(8, 2)}, 1, 0, "Apple"},
    {"SearchOpensSearch", {press(22, 2)}, 2, 0, "Apple"},
    {"HelpOpensHelp", {press(72, 2)}, 3, 0, "Apple"},
    {"TheTitleStaysHighlightedAfterEsc", {press(72, 2), ESC}, 0, 3, "Apple"},
    {"BesideATitleNothing", {press(9, 2)}, 0, 0, "Apple"},
    {"EditIsDisabled", {press(11, 2)}, 0, 0, "Apple"},
    {"ATitleOnlyOnItsRow", {press(5, 1)}, 0, 0, "Apple"},
    {"ReleaseIsNoClick", {release(5, 2)}, 0, 0, "Apple"},
    {"RightButtonIsNoClick", {press(5, 2, MOUSE_RIGHT), press(5, 2, MOUSE_MIDDLE)}, 0, 0, "Apple"},
    {"ModifiersStillClick", {press(17, 2, MOUSE_LEFT, MOUSE_CTRL)}, 2, 0, "Apple"},
    // with a pull-down open
    {"ItsOwnTitleClosesIt", {press(5, 2), press(6, 2)}, 0, 0, "Apple"},
    {"AnotherTitleOpensThatOne", {press(5, 2), press(18, 2)}, 2, 0, "Apple"},
    {"HelpThenFile", {press(72, 2), press(5, 2)}, 1, 0, "Apple"},
    {"EditWithFileOpenDoesNothing", {press(5, 2), press(12, 2)}, 1, 0, "Apple"},
    {"OutsideClosesIt", {press(17, 2), press(50, 20)}, 0, 2, "Apple"},
    {"ACardBehindOnlyClosesIt", {press(17, 2), press(50, 10)}, 0, 2, "Apple"},
    {"APagingButtonOnlyClosesIt", {press(5, 2), press(42, 3)}, 0, 0, "Apple"},
    {"ItsFrameKeepsItOpen", {press(17, 2), press(15, 3), press(35, 8), press(20, 3)}, 2, 0, "Apple"},
    {"ABlankBesideAnItemKeepsItOpen", {press(17, 2), press(33, 5)}, 2, 0, "Apple"},
    {"FindNextByClickWithoutASearch", {press(17, 2), press(20, 7)}, 2, 3, "Apple"},
    {"ItemsOnlyOnTheirText", {press(5, 2), press(9, 5)}, 1, 0, "Apple"},
    // the paging buttons
    {"NextButton", {press(41, 3)}, 0, 0, "Banana"},
    {"NextButtonsLastCell", {press(43, 3), press(43, 3)}, 0, 0, "Cherry"},
    {"PreviousButton", {press(41, 3), press(41, 3), press(38, 3)}, 0, 0, "Banana"},
    {"PreviousAtTheFirstCard", {press(40, 3)}, 0, 0, "Apple"},
    {"NextAtTheLastCard", {END, press(42, 3)}, 0, 0, "Fig"},
    {"BesideTheButtons", {press(37, 3), press(44, 3), press(41, 4)}, 0, 0, "Apple"},
    // the cards behind
    {"TheNearestCardBehind", {press(22, 10)}, 0, 0, "Banana"},
    {"ItsIndexLinesLastCell", {press(61, 10)}, 0, 0, "Banana"},
    {"TheSecondCardBehind", {press(23, 8)}, 0, 0, "Cherry"},
    {"TheThirdCardBehind", {press(63, 6)}, 0, 0, "Damson"},
    {"ThenTheNextOnes", {press(24, 6), press(22, 10)}, 0, 0, "Elder"},
    {"TheirFramesAreNoIndexLines",
     {press(21, 10), press(62, 10), press(40, 9), press(40, 7), press(40, 5)},
     0,
     0,
     "Apple"},
    {"TheFrontCardsIndexLine", {press(30, 12), press(30, 15)}, 0, 0, "Apple"},
    {"OnlyTheCardsThatShow", {END, PGDN, press(23, 8), press(24, 6)}, 0, 0, "Elder"},
    {"TheOneThatShows", {END, PGDN, press(40, 10)}, 0, 0, "Fig"},
    // the wheel: up as PgUp, down as PgDn, wherever it turns
    {"WheelUp", {wheelUp(10, 20)}, 0, 0, "Banana"},
    {"WheelUpAndDown", {wheelUp(10, 20), wheelUp(70, 3), wheelDown(1, 1)}, 0, 0, "Banana"},
    {"WheelDownAtTheFirstCard", {wheelDown(40, 15)}, 0, 0, "Apple"},
    {"WheelWithAPullDownOpen", {press(5, 2), wheelUp(6, 4), wheelDown(6, 4)}, 1, 0, "Apple"},
};

INSTANTIATE_TEST_SUITE_P(Table, MainScreenClicks, ::testing::ValuesIn(ClickRows), harness::CaseName{});

// A click on an item runs it as its key does: the screen it opens is up.
TEST_F(Mouse, AClickOnAnItemRunsIt) {
    struct Row {
        const char* Name;
        std::vector<int> Keys;
        int Row, Col;
        std::string Text;
    } rows[] = {
        {"Open", {press(5, 2), press(5, 4)}, 6, 6, "Please enter a Card File name:"},
        {"Go To", {press(17, 2), press(31, 4)}, 6, 6, "Please Enter Text for Exact Index Search:"},
        {"Find (Index)", {press(17, 2), press(17, 5)}, 6, 6, "Please Enter Text for Substring Index Search:"},
        {"Find (Content)",
         {press(17, 2), press(30, 6)},
         6,
         6,
         "Please Enter Text for Substring Content Search:"},
        {"Keys", {press(72, 2), press(72, 4)}, 7, 23, "How to get around Stackleaf"},
        {"About", {press(72, 2), press(76, 5)}, 7, 25, "Stackleaf - Beta 1.0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(run(row.Keys).ScriptEnded);
        EXPECT_EQ(rowText(row.Row, row.Col, row.Col + static_cast<int>(row.Text.size()) - 1), row.Text);
    }
}

TEST_F(Mouse, ExitByClickEndsTheRun) {
    auto result = run({press(5, 2), press(8, 5), 'q'});
    EXPECT_TRUE(result.Returned);
    EXPECT_EQ(result.StepsLeft, 1u);
}

// Find Next by click repeats the last search, as F3 does: "e" in an index
// line finds Apple, then Cherry.
TEST_F(Mouse, FindNextByClick) {
    ASSERT_TRUE(run({ALT_S, 'i', 'e', ENTER, press(18, 7)}).ScriptEnded);
    EXPECT_EQ(frontIndex(), "Cherry");
    EXPECT_EQ(openPullDown(), 2);
    EXPECT_EQ(highlightedItem(2), 3);
}

// ---- pastes elsewhere --------------------------------------------------------

// Nowhere but in a dialog's field does a paste do anything: nothing in it
// acts as a key, in the main screen, a pull-down, a help screen or the
// message box.
TEST_F(Mouse, APasteElsewhereIsDroppedWhole) {
    const std::string keysInside =
        "\x1b[6~\x1bx\x1b"
        "f\rxo";
    struct Row {
        const char* Name;
        std::vector<int> Before;
    } rows[] = {
        {"the main screen", {PGUP}},
        {"a pull-down", {ALT_F}},
        {"the keys help", {F1}},
        {"the About box", {ALT_H, 'a'}},
        {"the message box", harness::openKeys(tmp.path("nosuch"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(run(row.Before).ScriptEnded);
        const std::string screen = harness::cellBytes();
        const harness::Window window = harness::activeWindow();
        ASSERT_TRUE(
            run(harness::keys({row.Before, {paste(keysInside), paste(std::string(300, 'x')), paste("")}}))
                .ScriptEnded);
        EXPECT_EQ(harness::cellBytes(), screen);
        EXPECT_EQ(harness::activeWindow(), window);
        EXPECT_EQ(headless::keysLeft(), 0u);
    }
}

// ---- the help screens and the message box ----------------------------------

// A click anywhere closes them; its release, the other buttons, the wheel
// and a paste do not.
TEST_F(Mouse, AClickClosesTheHelpScreensAndTheMessageBox) {
    const struct {
        const char* Name;
        std::vector<int> Open;
    } screens[] = {
        {"the keys help", {F1}},
        {"the About box", {ALT_H, 'a'}},
        {"the message box", harness::openKeys(tmp.path("nosuch"))},
    };
    const std::vector<int> notClicks = {release(40, 12), press(40, 12, MOUSE_RIGHT), wheelUp(40, 12),
                                        wheelDown(40, 12), paste("x")};
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.Name);
        ASSERT_TRUE(run(screen.Open).ScriptEnded);
        const std::string open = harness::cellBytes();
        ASSERT_TRUE(run(harness::keys({screen.Open, notClicks})).ScriptEnded);
        EXPECT_EQ(harness::cellBytes(), open) << "still open";
        for (int click : {press(40, 12), press(1, 1), press(80, 25)}) {
            ASSERT_TRUE(run(harness::keys({screen.Open, notClicks, {click}})).ScriptEnded);
            EXPECT_NE(harness::cellBytes(), open) << "closed";
            EXPECT_EQ(harness::activeWindow().Top, screen.Open.front() == F1 ? 2 : 3) << "back in the menus";
        }
    }
}

// Started without a deck, the About box closes with a click too.
TEST_F(Mouse, TheFirstAboutBoxClosesWithAClick) {
    ASSERT_TRUE(harness::runProgram({}, {press(40, 12), ENTER}).ScriptEnded);
    EXPECT_EQ(openPullDown(), 1);
}

// ---- the dialogs --------------------------------------------------------------

// The input dialog's cells: the field on row 8, columns 7 to 73; OK on
// columns 29 to 38 and Cancel on 46 to 55 of row 18.
struct DialogRow {
    const char* Name;
    std::string Entry;
    std::vector<int> Events;  // after the dialog opens
    int Result;               // of inputDialog: 13 Enter, 27 Esc; 0 still open
    std::string Text;         // the buffer after it, trimmed when it has closed
};

class DialogEvents : public ::testing::TestWithParam<DialogRow> {};

TEST_P(DialogEvents, Script) {
    const DialogRow& row = GetParam();
    headless::start(row.Events);
    char s[FileSpecSize] = {};
    std::memcpy(s, row.Entry.data(), row.Entry.size());
    int rc = 0;
    try {
        rc = inputDialog("Prompt:", s, AskFileName);
    } catch (const headless::ScriptEnd&) {
        rc = 0;
    }
    EXPECT_EQ(rc, row.Result);
    EXPECT_EQ(std::string(s), row.Text);
    EXPECT_FALSE(cursorShown());
}

std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

const DialogRow DialogRows[] = {
    // the buttons
    {"OkAccepts", "", {'a', press(29, 18)}, 13, "A"},
    {"OkOnItsLastCell", "", {'a', press(38, 18)}, 13, "A"},
    {"CancelGivesBackTheEntry", "OLD", {'x', press(46, 18)}, 27, "OLD"},
    {"CancelOnItsLastCell", "OLD", {'x', press(55, 18)}, 27, "OLD"},
    {"TheShadowsAndBetweenAreNoButtons",
     "",
     {'a', press(39, 18), press(30, 19), press(45, 18), press(56, 18), press(40, 17)},
     0,
     "A"},
    {"ReleaseOnOkIsNoClick", "", {'a', release(30, 18), press(30, 18, MOUSE_RIGHT)}, 0, "A"},
    {"ClicksElsewhereDoNothing", "AB", {press(1, 1), press(6, 8), press(74, 8), press(20, 9), 'x'}, 0, "XB "},
    // the field: the cursor goes where the click is, but not past the text
    {"ClickMovesTheCursor", "ABCDEF", {press(9, 8), 'x', ENTER}, 13, "ABXDEF"},
    {"ClickOnTheFirstCell", "ABCDEF", {END, press(7, 8), 'x', ENTER}, 13, "XBCDEF"},
    {"ClickPastTheTextAppends", "ABC", {press(40, 8), 'x', 'y', ENTER}, 13, "ABCXY"},
    {"ClickOnTheFieldsLastCell", "ABC", {press(73, 8), 'x', ENTER}, 13, "ABCX"},
    {"ClickPastTheTextAfterTyping", "", {'a', 'b', HOME, press(50, 8), 'c', ENTER}, 13, "ABC"},
    {"ClickThenInsert", "ABCD", {press(8, 8), INS, 'x', ENTER}, 13, "AXBCD"},
    {"ClickThenDel", "ABCD", {press(8, 8), DEL, ENTER}, 13, "ACD"},
    {"ClickInAFullField", letters(67), {press(73, 8), 'z', ENTER}, 13, letters(66) + "Z"},
    {"ClickInsideBlanks", "A  B", {press(9, 8), 'x', ENTER}, 13, "A XB"},
    // pastes: the characters the field takes, as typed, up to its end
    {"APasteTypes", "", {paste("hello"), ENTER}, 13, "HELLO"},
    {"APasteOverwrites", "ABCDE", {paste("xy"), ENTER}, 13, "XYCDE"},
    {"APasteInserts", "ABC", {INS, paste("xy"), ENTER}, 13, "XYABC"},
    {"APasteAtTheCursor", "ABC", {END, paste("de"), ENTER}, 13, "ABCDE"},
    {"UnacceptedCharactersGo", "", {paste("a-b_c d/e\\f:1.2\xc3\xa9*?\t"), ENTER}, 13, "ABC D/E\\F:1.2"},
    {"EscAndCrInsideAreNoKeys",
     "",
     {paste("ab\x1b[Dc\rd\x1b"
            "e"),
      'x'},
     0,
     "ABDCDEX"},
    {"NoKeyEndsTheEditFromAPaste", "OLD", {paste("\x1b"), paste("\r"), paste("\x1bo"), 'x'}, 0, "OXD "},
    {"APasteStopsAtTheFieldsEnd", "", {paste(letters(100)), ENTER}, 13, letters(67)},
    {"ALongPasteStopsInItsFirstPiece",
     "",
     {paste(std::string(300, 'q') + "END"), ENTER},
     13,
     std::string(67, 'Q')},
    {"TheNextPasteTypesAgain",
     "",
     {paste(std::string(300, 'q')), paste("rs"), ENTER},
     13,
     std::string(66, 'Q') + "R"},
    {"APasteIntoAFullFieldInsertsNothing", letters(67), {INS, paste("xyz"), ENTER}, 13, letters(67)},
    {"APasteFillsTheFieldInInsert",
     letters(60),
     {INS, paste("0123456789"), ENTER},
     13,
     "0123456" + letters(60)},
    {"InsertPushesOutOnlyBlanks", "AB" + std::string(65, ' '), {INS, paste("xyz"), ENTER}, 13, "XYZAB"},
    {"AnEmptyPaste", "AB", {paste(""), ENTER}, 13, "AB"},
    {"APasteThenCancel", "OLD", {paste("new"), ESC}, 27, "OLD"},
};

INSTANTIATE_TEST_SUITE_P(Table, DialogEvents, ::testing::ValuesIn(DialogRows), harness::CaseName{});

// ---- the cursor ----------------------------------------------------------------

// Hidden again on every way out of the line editor, a test's script
// running out included; and a message box over the dialog hides it while
// it is up, then shows it again.
TEST(Cursor, HiddenOnEveryWayOutOfTheLineEditor) {
    const std::vector<int> ways[] = {
        {ENTER}, {ESC}, {ALT_O}, {ALT_C}, {press(30, 18)}, {press(50, 18)}, {'a', paste("b")},
    };
    for (const auto& way : ways) {
        headless::start(way);
        char s[FileSpecSize] = {};
        try {
            inputDialog("Prompt:", s, AskFileName);
        } catch (const headless::ScriptEnd&) {}
        EXPECT_FALSE(cursorShown());
    }
}

TEST(Cursor, AMessageBoxOverTheDialogHidesIt) {
    bool shownUnderTheBox = true;
    harness::startScript({harness::then([&] {
                              errorScreen("Title", "Message", 0);
                              EXPECT_TRUE(cursorShown()) << "shown again after the box";
                          }),
                          harness::then([&] { shownUnderTheBox = cursorShown(); }), harness::key(ENTER),
                          harness::key('a'), harness::key(ENTER)});
    char s[FileSpecSize] = {};
    window(5, 5, 75, 20);
    EXPECT_EQ(getString(s, 3, 4, 68, 0), KEY_ENTER);
    EXPECT_FALSE(shownUnderTheBox);
    EXPECT_STREQ(s, "A");
}

}  // namespace
