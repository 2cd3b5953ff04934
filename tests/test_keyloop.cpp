// The main loop's keys: the menu bar and pull-downs, hot letters, keys that
// are ignored while a pull-down is open, and File Open.
#include <gtest/gtest.h>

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
using harness::frontIndex;
using harness::highlightedItem;
using harness::openPullDown;
using harness::typed;
using namespace harness::keynames;

namespace {

using harness::PrintTo;

// Apple is in front once the deck is read, and one PGUP brings Banana there. Later tests press
// PGUP first and then look for Banana, which shows that the deck was not read again.
std::vector<fixture::Card> fruitDeck() {
    return {{"Apple", "red"}, {"Banana", "yellow"}, {"Cherry", "dark red"}, {"Damson", "blue"}};
}

class KeyLoop : public ::testing::Test {
protected:
    void SetUp() override {
        deckPath = tmp.path("fruit.crd");
        fixture::writeDeck(deckPath, fruitDeck());
    }
    // Each call starts the program afresh on the same deck, so nothing carries over from an
    // earlier run. A test that looks at several stages repeats the keys from the start, and the
    // screen is examined as it stood when the keys ran out.
    harness::RunResult run(const std::vector<int>& keys) { return harness::runProgram({deckPath}, keys); }
    harness::TempDir tmp;
    std::string deckPath;
};

// ---- the menu bar and the pull-downs -------------------------------------

struct MenuRow {
    const char* Name;
    std::vector<int> Keys;
    int PullDown;  // open at the end: 0 none, 1 File, 2 Search, 3 Help
    // The two numberings differ. On the bar File is 0, Edit 1, Search 2 and Help 3, whereas
    // PullDown counts File as 1 because 0 there means that none is open.
    int BarItem;   // highlighted title on the bar when no pull-down is open
    int Item;      // highlighted item of the open pull-down
};

// KeyLoop already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in that base a second time.
class MenuKeys : public KeyLoop, public ::testing::WithParamInterface<MenuRow> {};

TEST_P(MenuKeys, Script) {
    const MenuRow& row = GetParam();
    auto result = run(row.Keys);
    ASSERT_TRUE(result.ScriptEnded) << "the program ended";
    EXPECT_EQ(openPullDown(), row.PullDown) << headless::dump();
    // A row fills in the field that applies to its end state and leaves the other at 0, so the
    // unused one is not compared.
    int expected = row.PullDown == 0 ? row.BarItem : row.Item;
    EXPECT_EQ(highlightedItem(row.PullDown), expected);
    // between keys the active window is the current menu
    text_info ti;
    gettextinfo(&ti);
    // Indexed by PullDown: the bar's window begins at column 1, File's at 3, Search's at 15 and
    // Help's at 70. A window left set by a closed menu or dialog fails here even if the screen
    // looks right.
    const int lefts[] = {1, 3, 15, 70};
    EXPECT_EQ(ti.winleft, lefts[row.PullDown]);
}

// Items count from 0. File has two, so DOWN twice returns to 0; Search has four, so UP from the
// first gives 3. A pull-down remembers its item: ALT_S, DOWN, LEFT, RIGHT passes through File and
// comes back to item 1. A hot letter moves the highlight too, as 'n' does to 3. In the F1 rows the
// following key closes the help screen and has no other effect, so LEFT there leaves Help open.
const MenuRow MenuRows[] = {
    {"StartUp", {}, 0, 0, 0},
    {"EnterOpensFileOnOpen", {ENTER}, 1, 0, 0},
    {"AltF", {ALT_F}, 1, 0, 0},
    {"AltS", {ALT_S}, 2, 0, 0},
    {"AltH", {ALT_H}, 3, 0, 0},
    {"PlainLettersDoNothingOnTheBar", {'F', 'S', 'H', 'f', 'o', 'x', 'k'}, 0, 0, 0},
    {"EscOnTheBarDoesNothing", {ESC}, 0, 0, 0},
    {"EscClosesAndKeepsTheTitle", {ALT_S, ESC}, 0, 2, 0},
    {"LeftOnTheBarWrapsToHelp", {LEFT}, 0, 3, 0},
    {"RightOnTheBarSkipsEdit", {RIGHT}, 0, 2, 0},
    {"RightThenEnter", {RIGHT, ENTER}, 2, 0, 0},
    {"LeftThenEnter", {LEFT, ENTER}, 3, 0, 0},
    {"UpDownOnTheBarDoNothing", {UP, DOWN}, 0, 0, 0},
    {"LeftFromSearchOpensFile", {ALT_S, LEFT}, 1, 0, 0},
    {"RightFromHelpOpensFile", {ALT_H, RIGHT}, 1, 0, 0},
    {"RightFromFileOpensSearch", {ALT_F, RIGHT}, 2, 0, 0},
    {"LeftFromFileOpensHelp", {ALT_F, LEFT}, 3, 0, 0},
    {"DownInFile", {ALT_F, DOWN}, 1, 0, 1},
    {"DownWrapsInFile", {ALT_F, DOWN, DOWN}, 1, 0, 0},
    {"UpWrapsInSearch", {ALT_S, UP}, 2, 0, 3},
    {"ReopensOnTheLastItem", {ALT_S, DOWN, DOWN, DOWN, ESC, ALT_S}, 2, 0, 3},
    {"ReopensAfterLeftAndRight", {ALT_S, DOWN, LEFT, RIGHT}, 2, 0, 1},
    {"IgnoredWithAPullDownOpen",
     {ALT_F, ALT_X, HOME, END, PGUP, PGDN, ALT_S, ALT_H, F3, F4, F5, INS},
     1,
     0,
     0},
    {"SearchLettersOutsideTheItemsDoNothing", {ALT_S, 'h', 'j', 'k', 'l', 'm', 'o', 'x', 'e'}, 2, 0, 0},
    {"HelpKeysLetterKeepsThePullDown", {ALT_H, 'k', 'q'}, 3, 0, 0},
    {"HelpAboutLetterKeepsThePullDown", {ALT_H, 'A', ENTER}, 3, 0, 1},
    {"HelpKeysByEnter", {ALT_H, ENTER, ESC}, 3, 0, 0},
    {"F1WithAPullDownOpen", {ALT_S, DOWN, F1, 'q'}, 2, 0, 1},
    {"F1ClosedWithLeftInHelp", {ALT_H, F1, LEFT}, 3, 0, 0},
    {"FindNextWithoutASearchKeepsThePullDown", {ALT_S, 'n'}, 2, 0, 3},
    {"OpenCancelledKeepsThePullDown", {ALT_F, 'o', ESC}, 1, 0, 0},
    {"OpenCancelledThenDown", {ALT_F, ENTER, ESC, DOWN}, 1, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, MenuKeys, ::testing::ValuesIn(MenuRows), harness::CaseName{});

TEST_F(KeyLoop, EscRestoresTheCellsUnderThePullDown) {
    ASSERT_TRUE(run({PGUP}).ScriptEnded);
    // The comparison starts at row 3 because the bar's highlight does change: it stays on Search,
    // which the last check confirms.
    std::string before = harness::cellBytes(1, 3, 80, 25);
    ASSERT_TRUE(run({PGUP, ALT_S, DOWN, ESC}).ScriptEnded);
    EXPECT_EQ(harness::cellBytes(1, 3, 80, 25), before);
    EXPECT_EQ(highlightedItem(0), 2);
}

TEST_F(KeyLoop, ExitEndsTheProgram) {
    // Exit is reached from the bar, by letter in either case, and as the second item of File. The
    // last script also shows that ESC, on the bar or in a pull-down, does not end the program.
    struct Row {
        std::vector<int> Keys;
    } rows[] = {
        {{ALT_X}}, {{ALT_F, 'x'}}, {{ALT_F, 'X'}}, {{ALT_F, DOWN, ENTER}}, {{ESC, ALT_F, ESC, ALT_X}},
    };
    for (const auto& row : rows) {
        auto result = run(row.Keys);
        EXPECT_TRUE(result.Returned);
        EXPECT_EQ(result.Status, 0);
        // With no keys left over, the program ended on the last key of the script and not on an
        // earlier one.
        EXPECT_EQ(result.StepsLeft, 0u);
    }
}

TEST_F(KeyLoop, LetterXEndsWithoutHighlightingExit) {
    // x ends at once; nothing after it is read
    auto result = run({ALT_F, 'x', 'q', 'q'});
    EXPECT_TRUE(result.Returned);
    // Four keys are given and two are used. A program that asked for a confirmation would have
    // taken at least one 'q'.
    EXPECT_EQ(result.StepsLeft, 2u);
}

TEST_F(KeyLoop, HotLettersOpenTheirScreens) {
    struct Row {
        std::vector<int> Keys;
        // Row and Col give the screen cell where the text begins, counted from 1.
        int Row, Col;
        std::string Text;
    } rows[] = {
        {{ALT_H, 'k'}, 7, 23, "How to get around Stackleaf"},
        {{ALT_H, 'a'}, 7, 25, "Stackleaf - Beta 1.0"},
        {{ALT_F, 'o'}, 6, 6, "Please enter a Card File name:"},
        {{ALT_F, 'O'}, 6, 6, "Please enter a Card File name:"},
        {{ALT_S, 'g'}, 6, 6, "Please Enter Text for Exact Index Search:"},
        {{ALT_S, 'i'}, 6, 6, "Please Enter Text for Substring Index Search:"},
        {{ALT_S, 'f'}, 6, 6, "Please Enter Text for Substring Content Search:"},
        {{F1}, 7, 23, "How to get around Stackleaf"},
        {{F4}, 6, 6, "Please Enter Text for Exact Index Search:"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(run(row.Keys).ScriptEnded);
        // The last column is inclusive, hence the - 1: the 20 characters of the About title
        // starting at column 25 end at 44.
        EXPECT_EQ(rowText(row.Row, row.Col, row.Col + static_cast<int>(row.Text.size()) - 1), row.Text);
    }
}

// Keys the PC gives codes for and the loop does not list: Shift-F1, Alt-F1,
// Ctrl-F1, F11, Ctrl-Left, Ctrl-Right, Ctrl-PgUp, Ctrl-Home, Alt-1, Alt-Up,
// Ctrl-J (LF) and a keypad operator.
const std::vector<int> UnlistedKeys = {ext(84),  ext(104), ext(94),  ext(133), ext(115), ext(116),
                                       ext(132), ext(119), ext(120), ext(152), 10,       '*'};

TEST_F(KeyLoop, KeysOutsideTheTableChangeNothing) {
    // The keys are tried in two states, on the bar and with a pull-down open, since either could
    // handle a key wrongly. PGUP comes first so that a return to the starting card would show as a
    // change.
    for (const std::vector<int>& before : {std::vector<int>{PGUP}, std::vector<int>{PGUP, ALT_S, DOWN}}) {
        ASSERT_TRUE(run(before).ScriptEnded);
        const std::string screen = headless::dump();
        ASSERT_TRUE(run(harness::keys({before, UnlistedKeys})).ScriptEnded);
        EXPECT_EQ(headless::dump(), screen);
        // An unchanged screen proves little if the keys were not read; none may be left waiting.
        EXPECT_EQ(headless::keysLeft(), 0u);
    }
}

TEST_F(KeyLoop, AnyKeyClosesTheHelpScreens) {
    ASSERT_TRUE(run({PGUP}).ScriptEnded);
    const std::string screen = headless::dump();
    const struct {
        std::vector<int> Open, After;  // After: Esc closes the Help pull-down under the About box
    } helps[] = {{{F1}, {}}, {{ALT_H, 'a'}, {ESC}}};
    // A new run for each key and screen, 24 in all, because the first key closes the help and
    // later ones would go elsewhere. If a key failed to close the About box, the ESC after it
    // would do so, and the pull-down left open would make the screen differ.
    for (int key : UnlistedKeys)
        for (const auto& help : helps) {
            ASSERT_TRUE(run(harness::keys({{PGUP}, help.Open, {key}, help.After})).ScriptEnded);
            EXPECT_EQ(headless::dump(), screen) << "key " << key;
            EXPECT_EQ(headless::keysLeft(), 0u);
        }
}

TEST_F(KeyLoop, HelpScreenRestoresThePullDownExactly) {
    ASSERT_TRUE(run({ALT_H, DOWN}).ScriptEnded);
    std::string before = headless::dump();
    // LEFT is used to close the help because it has a meaning of its own in a pull-down: were it
    // passed on, Search would open in place of Help.
    ASSERT_TRUE(run({ALT_H, DOWN, F1, LEFT}).ScriptEnded);
    EXPECT_EQ(headless::dump(), before);
    EXPECT_EQ(highlightedItem(3), 1);
}

TEST_F(KeyLoop, StartedWithoutAFileTheAboutBoxComesFirst) {
    auto result = harness::runProgram({}, {LEFT, ENTER});
    ASSERT_TRUE(result.ScriptEnded);
    // Left closed the About box only; Enter then opened File
    EXPECT_EQ(openPullDown(), 1);
}

// ---- File Open -----------------------------------------------------------

using FileOpen = KeyLoop;
using harness::openKeys;

TEST_F(FileOpen, AGoodFile) {
    std::string other = tmp.path("other.crd");
    fixture::writeDeck(other, {{"Zebra", "stripes"}, {"Yak", "hair"}});
    ASSERT_TRUE(run(openKeys(other)).ScriptEnded);
    // The title shows the name in capitals, so the expected text is made with the same strupr,
    // which changes the copy in place.
    std::string upper = other;
    platform::strupr(upper.data());
    EXPECT_NE(rowText(1).find("SLF - (" + upper + ")"), std::string::npos) << rowText(1);
    EXPECT_EQ(rowText(3, 60, 68), "Cards - 2");
    EXPECT_EQ(frontIndex(), "Zebra");
    // Opening a file does not close the menu: File stays open with its first item highlighted.
    EXPECT_EQ(openPullDown(), 1);
    EXPECT_EQ(highlightedItem(1), 0);
}

TEST_F(FileOpen, AMissingFile) {
    ASSERT_TRUE(run({PGUP}).ScriptEnded);
    std::string cardArea = headless::dump().substr(81 * 3);
    // The name has no extension, and the messages must show it with .CRD added.
    std::string missing = tmp.path("nosuch");
    ASSERT_TRUE(run(harness::keys({{PGUP}, openKeys(missing)})).ScriptEnded);
    std::string upper = missing;
    platform::strupr(upper.data());
    EXPECT_EQ(rowText(11, 6, 15), "File Error");
    std::string msg = "Cannot open " + upper + ".CRD for reading.  (Check Path and Name.)";
    EXPECT_EQ(harness::boxText(13, msg.size()), msg);
    // closed: no file, while the card area keeps the old picture
    ASSERT_TRUE(run(harness::keys({{PGUP}, openKeys(missing), {ENTER}})).ScriptEnded);
    EXPECT_EQ(rowText(1, 37, 41), " SLF ");
    EXPECT_EQ(rowText(3, 60, 68), "Cards - 0");
    EXPECT_EQ(frontIndex(), "Banana");
    EXPECT_EQ(openPullDown(), 1);
    // the next Open shows the failed name
    ASSERT_TRUE(run(harness::keys({{PGUP}, openKeys(missing), {ENTER}, {ENTER}})).ScriptEnded);
    // Four is the length of ".CRD": the field begins at column 7, so the name and extension end at
    // column 6 + size + 4.
    EXPECT_EQ(rowText(8, 7, 6 + static_cast<int>(upper.size()) + 4), upper + ".CRD");
}

TEST_F(FileOpen, ABadSignature) {
    std::string bad = tmp.path("bad.crd");
    std::string bytes = fixture::deckBytes(fruitDeck());
    // One changed byte at the very start spoils the signature, while the rest remains a
    // well-formed deck, so the error can come from nothing else.
    bytes[0] = 'm';
    FILE* f = std::fopen(bad.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ASSERT_TRUE(run(openKeys(bad)).ScriptEnded);
    std::string upper = bad;
    platform::strupr(upper.data());
    EXPECT_EQ(rowText(11, 6, 25), "File Structure Error");
    std::string msg = upper + " may not be a valid cardfile.";
    EXPECT_EQ(harness::boxText(13, msg.size()), msg);
}

TEST_F(FileOpen, TheSameNameAgainReadsNothing) {
    std::string upper = deckPath;
    platform::strupr(upper.data());
    std::string lower = deckPath;  // letter case aside, the same name
    struct Row {
        std::vector<int> Keys;
    } rows[] = {
        {{ALT_F, ENTER, ENTER}},
        {openKeys(lower)},
        {{ALT_F, ENTER, ESC}},
    };
    for (const auto& row : rows) {
        // This run is not counted. It lets allocations made once per process happen first, so that
        // the second, identical run gives a steady base.
        ASSERT_TRUE(run({PGUP, ALT_F}).ScriptEnded);
        long a0 = platform::allocationCount();
        run({PGUP, ALT_F});
        long base = platform::allocationCount() - a0;
        // The same keys as the base run, with the dialog added. Reading the deck again would
        // allocate memory for its cards and raise the count.
        auto keys = harness::keys({{PGUP}, row.Keys});
        long a1 = platform::allocationCount();
        ASSERT_TRUE(run(keys).ScriptEnded);
        long with = platform::allocationCount() - a1;
        EXPECT_EQ(with, base);  // no file read, no redraw
        EXPECT_EQ(frontIndex(), "Banana");
        EXPECT_EQ(openPullDown(), 1);
    }
}

TEST_F(FileOpen, EmptyNameAfterAStartWithoutAFile) {
    // The 'q' closes the About box that a start without a file shows. The two ENTERs then choose
    // Open and accept the empty name field.
    auto result = harness::runProgram({}, {'q', ALT_F, ENTER, ENTER});
    ASSERT_TRUE(result.ScriptEnded);
    // Row 11, column 6 is where AMissingFile finds the box's title, so blanks there mean that no
    // error was shown.
    EXPECT_EQ(rowText(11, 6, 15), "          ");  // no "File Error" box
    EXPECT_EQ(rowText(1, 37, 41), " SLF ");
    EXPECT_EQ(openPullDown(), 1);
}

}  // namespace
