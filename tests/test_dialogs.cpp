// The line editor, the input dialog, trim and the two help screens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

using namespace con;
using con::headless::attrAt;
using con::headless::charAt;
using con::headless::rowText;
using harness::attr;
using harness::cellBytes;
using harness::typed;
using namespace harness::keynames;

namespace {

using harness::PrintTo;

// ---- the line editor -----------------------------------------------------

struct EditRow {
    const char* Name;
    // Copied with memcpy into a zeroed buffer of FileSpecSize bytes, so it has to be shorter than
    // that to leave a terminating zero. The longest entry in the table is 70 letters.
    std::string Entry;
    // At least one key is needed, because the first run takes the range that stops one before the
    // end.
    std::vector<int> Keys;  // the closing key included
    std::string Text;       // the buffer after getString
    // Counted from 0 at the field's first cell, which is screen column 7.
    int Pos;                // cursor index when the last key was read
    // 13 when Enter or Alt-O closed the field, 27 when Esc or Alt-C did.
    int Result;
};

class LineEditor : public ::testing::TestWithParam<EditRow> {};

// Runs the same entry twice. The first script lacks the closing key, so getString runs out of keys
// and throws ScriptEnd, which leaves the cursor where the closing key would have found it. The
// second script is whole, so getString returns and its text and result can be compared.
TEST_P(LineEditor, KeysLeaveTextAndCursor) {
    const EditRow& row = GetParam();
    std::vector<int> keys = row.Keys;
    headless::start(keys);
    window(5, 5, 75, 20);
    char s[FileSpecSize] = {};
    std::memcpy(s, row.Entry.data(), row.Entry.size());
    // Stays -1 if the short run returns instead of running out of keys. No row expects a negative
    // position, so the last comparison then fails.
    int cursorBeforeLast = -1;
    // run until the final key, then note the cursor
    std::vector<int> allButLast(keys.begin(), keys.end() - 1);
    // A row with a single key gives an empty script here, and the noted cursor is then the one the
    // field opens with.
    headless::start(allButLast);
    window(5, 5, 75, 20);
    try {
        // Column 3 and row 4 count from the window's corner at 5,5, so the field starts at screen
        // column 5 + 3 - 1 = 7 and row 5 + 4 - 1 = 8.
        getString(s, 3, 4, 68, 0);
    } catch (const headless::ScriptEnd&) {
        // Turns the screen column into an index in the text: column 7 is 0, and column 8, after
        // one typed character, is 1.
        cursorBeforeLast = cursorColumn() - 7;
        EXPECT_EQ(cursorRow(), 8);
    }
    // The first run was cut off in the middle of an edit and may have left its changes in the
    // buffer, so the entry is put back with zeros behind it.
    std::memset(s, 0, sizeof s);
    std::memcpy(s, row.Entry.data(), row.Entry.size());
    headless::start(keys);
    window(5, 5, 75, 20);
    int rc = getString(s, 3, 4, 68, 0);
    EXPECT_EQ(rc, row.Result);
    EXPECT_EQ(std::string(s), row.Text);
    EXPECT_EQ(cursorBeforeLast, row.Pos);
}

// Neighbouring letters differ, so a shifted, dropped or doubled character shows up in a
// comparison. After Z it starts again at A: letters(67) ends in O, since 66 % 26 is 14.
std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

// Parentheses pick the constructor that takes a count and a value; braces would be read as a list
// of elements. A negative n would turn into a huge size in the cast.
std::vector<int> repeat(int key, int n) { return std::vector<int>(static_cast<size_t>(n), key); }

// The field holds 67 characters. A shorter entry gets one blank added behind it, where End stops,
// so ABC closed at once comes back as "ABC ". Overwriting that blank uses it up (a, b, c on an
// empty entry give "ABC"), while inserting before it pushes it along ("AB "). With 66 letters and
// the blank the field is full: End goes to index 66, and b, c and d replace one another there,
// leaving D. Enter cuts a 70-letter entry to 67, but Esc gives back all 70.
const EditRow EditRows[] = {
    {"EmptyBecomesABlank", "", {ENTER}, " ", 0, 13},
    {"TypeOnTheBlank", "", {'a', ENTER}, "A", 1, 13},
    {"TypingAtTheEndAppends", "", {'a', 'b', 'c', ENTER}, "ABC", 3, 13},
    {"InsertBeforeTheBlank", "", harness::keys({{INS}, typed("ab"), {ENTER}}), "AB ", 2, 13},
    {"InsertAtTheEndAppends", "", harness::keys({typed("a"), {INS}, typed("b"), {ENTER}}), "AB", 2, 13},
    {"OverwriteReplaces", "ABC", {'x', 'y', ENTER}, "XYC ", 2, 13},
    {"InsertPushesRight", "ABC", {INS, 'x', ENTER}, "XABC ", 1, 13},
    {"InsToggles", "ABC", {INS, INS, 'x', ENTER}, "XBC ", 1, 13},
    {"OverwriteAtTheLastCellKeepsReplacing", letters(66), harness::keys({{END}, typed("bcd"), {ENTER}}),
     letters(66) + "D", 66, 13},
    {"InsertWithAFullFieldDropsTheLast", letters(67), {INS, 'z', ENTER}, "Z" + letters(66), 1, 13},
    {"LongEntryIsCutToTheField", letters(70), {ENTER}, letters(67), 0, 13},
    {"BackspaceAtZeroDeletesTheFirst", "ABC", {BS, ENTER}, "BC ", 0, 13},
    {"BackspaceDeletesLeft", "ABC", {RIGHT, RIGHT, BS, ENTER}, "AC ", 1, 13},
    {"DelAtTheEndDoesNothing", "AB", {END, DEL, DEL, ENTER}, "AB", 2, 13},
    {"DelAndBackspaceOnEmpty", "", {DEL, DEL, BS, BS, ENTER}, "", 0, 13},
    {"DelInTheMiddle", "ABCD", {RIGHT, DEL, ENTER}, "ACD ", 1, 13},
    {"EndStopsOnTheAddedBlank", "ABC", {END, ENTER}, "ABC ", 3, 13},
    {"EndOnEmptyIsZero", "", {DEL, END, ENTER}, "", 0, 13},
    {"RightStopsOnTheLastCharacter", "AB", harness::keys({repeat(RIGHT, 5), {ENTER}}), "AB ", 2, 13},
    {"RightNeverPastTheField", letters(67), harness::keys({repeat(RIGHT, 80), {ENTER}}), letters(67), 66, 13},
    {"HomeAndLeft", "ABC", {END, LEFT, HOME, LEFT, ENTER}, "ABC ", 0, 13},
    {"SmallLettersBecomeCapitals", "", harness::keys({typed("ab.c"), {ENTER}}), "AB.C", 4, 13},
    {"AcceptedMarks", "", harness::keys({typed("c:\\d/9 "), {ENTER}}), "C:\\D/9 ", 7, 13},
    {"RefusedCharacters", "", {'-', '_', '\t', 0x82, '*', ';', ENTER}, " ", 0, 13},
    {"EntryCharactersStay", "a-b", {ENTER}, "a-b ", 0, 13},
    {"OtherExtendedKeysAreIgnored", "AB", {F1, UP, ENTER}, "AB ", 0, 13},
    {"AltOAccepts", "", {'q', ALT_O}, "Q", 1, 13},
    {"EscGivesBackTheEntry", "  HELLO", {DEL, 'x', ESC}, "  HELLO ", 1, 27},
    {"AltCGivesBackTheEntry", "AB", {'x', ALT_C}, "AB ", 1, 27},
    {"EscGivesBackALongEntryWhole", letters(70), {'x', ESC}, letters(70), 1, 27},
};

INSTANTIATE_TEST_SUITE_P(Table, LineEditor, ::testing::ValuesIn(EditRows), harness::CaseName{});

// The script ends after one key, so the exception leaves the field on the screen as it was drawn.
// The x replaces the a and becomes a capital, while the b of the entry stays small.
TEST(LineEditorScreen, FieldShowsTheTextInYellowOnBlue) {
    headless::start({'x'});
    window(5, 5, 75, 20);
    char s[FileSpecSize] = "a-b";
    EXPECT_THROW(getString(s, 3, 4, 68, 0), headless::ScriptEnd);
    EXPECT_EQ(rowText(8, 7, 11), "X-b  ");
    // Columns 7 to 73 are the 67 cells of the field, one fewer than the 68 passed in. Column 74
    // must keep the screen's own colours.
    for (int col = 7; col <= 73; ++col) EXPECT_EQ(attrAt(col, 8), attr(YELLOW, BLUE)) << col;
    EXPECT_EQ(attrAt(74, 8), attr(LIGHTGRAY, BLACK));
    EXPECT_EQ(cursorColumn(), 8);
}

// The terminal's cursor shows only while the line editor waits for an
// event, whichever event it waits for.
TEST(LineEditorScreen, CursorShownOnlyWhileEditing) {
    std::vector<bool> shown;
    // Runs as a step of the script, between two events, so it sees the cursor while getString is
    // waiting for the next one.
    auto look = harness::then([&] { shown.push_back(cursorShown()); });
    // The three looks come after a key, a paste and a mouse press, so the wait that follows each
    // kind of event is covered. The press at 1,1 lies outside the window and must leave the text
    // alone.
    harness::startScript({harness::key('a'), look, harness::key(paste("bcd")), look,
                          harness::key(press(1, 1)), look, harness::key(ENTER)});
    EXPECT_FALSE(cursorShown());
    window(5, 5, 75, 20);
    char s[FileSpecSize] = "";
    EXPECT_EQ(getString(s, 3, 4, 68, 0), KEY_ENTER);
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(cursorShown());
    // The pasted letters are made capitals just like the typed one.
    EXPECT_STREQ(s, "ABCD");
}

TEST(LineEditorScreen, LongEntryShowsItsFirst67Characters) {
    headless::start({});
    window(5, 5, 75, 20);
    char s[FileSpecSize];
    std::snprintf(s, sizeof s, "%s", letters(70).c_str());
    EXPECT_THROW(getString(s, 3, 4, 68, 0), headless::ScriptEnd);
    // The last three of the 70 letters have no cell, and column 74 must stay blank to show that
    // they did not spill over the edge.
    EXPECT_EQ(rowText(8, 7, 73), letters(67));
    EXPECT_EQ(charAt(74, 8), ' ');
}

TEST(LineEditorScreen, DeleteRedrawsTheRest) {
    headless::start({DEL});
    window(5, 5, 75, 20);
    char s[FileSpecSize] = "ABCD";
    EXPECT_THROW(getString(s, 3, 4, 68, 0), headless::ScriptEnd);
    // The three remaining letters move left, and the cell that held the D has to be blanked or it
    // would be seen twice.
    EXPECT_EQ(rowText(8, 7, 12), "BCD   ");
}

TEST(LineEditorScreen, InsertRedrawsTheRest) {
    headless::start({INS, 'z'});
    window(5, 5, 75, 20);
    char s[FileSpecSize] = "ABCD";
    EXPECT_THROW(getString(s, 3, 4, 68, 0), headless::ScriptEnd);
    EXPECT_EQ(rowText(8, 7, 12), "ZABCD ");
}

TEST(LineEditorScreen, InsChangesNothingOnTheScreen) {
    headless::start({});
    window(5, 5, 75, 20);
    char s[FileSpecSize] = "ABC";
    EXPECT_THROW(getString(s, 3, 4, 68, 0), headless::ScriptEnd);
    std::string before = cellBytes();
    // The second call draws the field again from the same buffer and then takes Ins, so the
    // comparison fails if either of them alters a cell.
    headless::append({INS});
    EXPECT_THROW(getString(s, 3, 4, 68, 0), headless::ScriptEnd);
    EXPECT_EQ(cellBytes(), before);
}

// ---- trim ----------------------------------------------------------------

TEST(Trim, Table) {
    // Blanks inside the text are kept, and all six C white-space characters are cut from the ends.
    // The bytes 0x80 and 0xA0 must stay; they are negative where char is signed, a trap for the
    // character tests of the C library.
    struct Row {
        std::string In, Out;
    } rows[] = {
        {"  AB  ", "AB"},           {"   ", ""}, {"A B", "A B"}, {"", ""},    {"\t\n\v\f\rX\r\n", "X"},
        {"\x80X\xA0", "\x80X\xA0"}, {"X", "X"},  {" X", "X"},    {"X ", "X"},
    };
    for (const auto& row : rows) {
        char s[64] = {};
        std::memcpy(s, row.In.data(), row.In.size());
        char* r = trim(s);
        // The result is the buffer itself, not a pointer past the leading blanks, so the text has
        // to be moved to the front: "  AB  " leaves A in s[0].
        EXPECT_EQ(r, s);
        EXPECT_EQ(std::string(s), row.Out) << row.In;
    }
}

// ---- the input dialog ----------------------------------------------------

TEST(InputDialog, Layout) {
    // With no keys the dialog draws itself completely and throws at its first read, so the
    // finished layout can be examined.
    headless::start({});
    char s[FileSpecSize] = "";
    EXPECT_THROW(inputDialog("Please enter a Card File name:", s, 0), headless::ScriptEnd);
    EXPECT_EQ(charAt(5, 5), '\xDA');
    EXPECT_EQ(charAt(75, 5), '\xBF');
    EXPECT_EQ(charAt(5, 20), '\xC0');
    EXPECT_EQ(charAt(75, 20), '\xD9');
    EXPECT_EQ(attrAt(75, 20), attr(BLACK, LIGHTGRAY));
    EXPECT_EQ(rowText(6, 6, 35), "Please enter a Card File name:");
    EXPECT_EQ(attrAt(6, 6), attr(BLACK, LIGHTGRAY));
    // The field has a frame of its own on rows 7 to 9, columns 6 to 74, which leaves columns 7 to
    // 73 of row 8 for the text.
    EXPECT_EQ(rowText(7, 6, 8), "\xDA\xC4\xC4");
    EXPECT_EQ(charAt(74, 7), '\xBF');
    EXPECT_EQ(charAt(6, 8), '\xB3');
    EXPECT_EQ(charAt(74, 8), '\xB3');
    EXPECT_EQ(charAt(74, 9), '\xD9');
    EXPECT_EQ(attrAt(7, 8), attr(YELLOW, BLUE));
    EXPECT_EQ(attrAt(73, 8), attr(YELLOW, BLUE));
    // OK is centred on ten cells: (10 - 2) / 2 = 4 blanks, so its white O is in column 29 + 4 =
    // 33. Cancel has two blanks in front, and its C is in column 48.
    EXPECT_EQ(rowText(18, 29, 38), "    OK    ");
    EXPECT_EQ(attrAt(33, 18), attr(WHITE, RED));
    EXPECT_EQ(rowText(18, 46, 55), "  Cancel  ");
    EXPECT_EQ(attrAt(48, 18), attr(WHITE, RED));
    EXPECT_EQ(charAt(39, 18), '\xDC');
    EXPECT_EQ(charAt(56, 18), '\xDC');
    // The shadow below starts one column to the right of the button, so the cell under the
    // button's first one stays blank.
    EXPECT_EQ(rowText(19, 30, 39), std::string(10, '\xDF'));
    EXPECT_EQ(charAt(29, 19), ' ');
    EXPECT_EQ(cursorColumn(), 7);
    EXPECT_EQ(cursorRow(), 8);
}

TEST(InputDialog, RestoresTheScreenAndTrimsEitherWay) {
    struct Row {
        std::string Entry;
        std::vector<int> Keys;
        int Result;
        std::string Text;
    } rows[] = {
        {"", {'a', ENTER}, 13, "A"},
        {"  OLD", {ESC}, 27, "OLD"},
        {"OLD", harness::keys({{END}, typed("  "), {ENTER}}), 13, "OLD"},
        {"", harness::keys({typed("   "), {ENTER}}), 13, ""},
    };
    for (const auto& row : rows) {
        headless::start(row.Keys);
        // Text in colours of its own gives the dialog something to restore; on an empty screen a
        // failed restore could go unnoticed.
        textattr(attr(YELLOW, BLUE));
        cprintf("background");
        window(1, 2, 80, 2);
        std::string before = cellBytes();
        char s[SearchTextSize] = {};
        std::memcpy(s, row.Entry.data(), row.Entry.size());
        EXPECT_EQ(inputDialog("Prompt:", s, 1), row.Result);
        EXPECT_EQ(std::string(s), row.Text);
        EXPECT_EQ(cellBytes(), before);
        EXPECT_EQ(harness::activeWindow(),
                  (harness::Window{5, 5, 75, 20}));  // left at the dialog's rectangle
        text_info ti;
        gettextinfo(&ti);
        // The colours are put back although the window is not, so a caller has to set its window
        // again before it writes.
        EXPECT_EQ(ti.attribute, attr(YELLOW, BLUE));
    }
}

// ---- the help screens ----------------------------------------------------

class Help : public ::testing::Test {
protected:
    void SetUp() override {
        setRegions();
        setUpMenus(&AM);
    }
    // The help screens take this menu state to decide which window to select when they close.
    // GoogleTest makes a new fixture for each test, so a changed Select does not carry over.
    AllMenusType AM{};
};

TEST_F(Help, KeysLayout) {
    headless::start({});
    EXPECT_THROW(helpKeys(&AM), headless::ScriptEnd);
    EXPECT_EQ(charAt(5, 5), '\xDA');
    EXPECT_EQ(charAt(74, 5), '\xBF');
    EXPECT_EQ(charAt(5, 24), '\xC0');
    EXPECT_EQ(charAt(74, 24), '\xD9');
    // The frame ends at column 74, one short of the window's edge, so column 75 shows just the
    // cleared background.
    for (int row = 5; row <= 24; ++row) {
        EXPECT_EQ(charAt(75, row), ' ') << row;
        EXPECT_EQ(attrAt(75, row), attr(BLACK, LIGHTGRAY)) << row;
    }
    // The title banner covers columns 18 to 57. The cells on both sides are checked too, so that a
    // banner one column too wide is caught.
    for (int row = 6; row <= 8; ++row) {
        EXPECT_EQ(attrAt(18, row), attr(BLUE, CYAN)) << row;
        EXPECT_EQ(attrAt(57, row), attr(BLUE, CYAN)) << row;
        EXPECT_EQ(attrAt(17, row), attr(BLACK, LIGHTGRAY)) << row;
        EXPECT_EQ(attrAt(58, row), attr(BLACK, LIGHTGRAY)) << row;
    }
    EXPECT_EQ(rowText(7, 18, 57), "     How to get around Stackleaf        ");
    struct Line {
        int Row, Col;
        const char* Text;
    } lines[] = {
        {10, 15, "Stackleaf allows you to view your Card Files"},
        {11, 15, "without starting Windows.  Open your *.CRD files"},
        {12, 15, "from the File menu."},
        {14, 16, "Fast Exit (From Main Menu) ............ ALT-X"},
        {15, 16, "Search Card Index ..................... <F4>"},
        {16, 16, "Repeat Previous Search ................ <F3>"},
        {17, 16, "Goto First Card ....................... HOME"},
        {18, 16, "Goto Last Card ........................ END"},
        {19, 16, "Next Card ............................. PgUp"},
        {20, 16, "Previous Card ......................... PgDn"},
        {21, 16, "Show Card's Picture ................... <F2>"},
    };
    for (const auto& l : lines) {
        int len = static_cast<int>(std::strlen(l.Text));
        // Reads as many columns as the text is long: "from the File menu." has 19 characters, so
        // columns 15 to 33 are compared.
        EXPECT_EQ(rowText(l.Row, l.Col, l.Col + len - 1), l.Text);
        EXPECT_EQ(attrAt(l.Col, l.Row), attr(BLACK, LIGHTGRAY));
    }
    EXPECT_EQ(rowText(22, 34, 43), "    OK    ");
    EXPECT_EQ(attrAt(38, 22), attr(WHITE, RED));
    EXPECT_EQ(charAt(44, 22), '\xDC');
    EXPECT_EQ(rowText(23, 35, 44), std::string(10, '\xDF'));
}

TEST_F(Help, AboutLayout) {
    headless::start({});
    EXPECT_THROW(helpAbout(&AM), headless::ScriptEnd);
    EXPECT_EQ(charAt(5, 22), '\xC0');
    EXPECT_EQ(charAt(74, 22), '\xD9');
    EXPECT_EQ(charAt(75, 22), ' ');
    EXPECT_EQ(attrAt(75, 5), attr(BLACK, LIGHTGRAY));
    EXPECT_EQ(rowText(7, 18, 57), "       Stackleaf - Beta 1.0             ");
    EXPECT_EQ(attrAt(18, 6), attr(BLUE, CYAN));
    EXPECT_EQ(rowText(15, 6, 64), "     This version does not currently support the following:");
    EXPECT_EQ(rowText(16, 6, 59), "         1. Card editing  (Will add if enough demand.)");
    // Pictures are drawn now and the mouse is read: neither line is there.
    for (int row : {17, 18}) EXPECT_EQ(rowText(row, 6, 73), std::string(68, ' ')) << row;
    for (int row : {10, 12, 13}) {
        std::string line = rowText(row, 6, 73);
        // The wording is left open; the row just has to hold something and leave the frame's right
        // edge whole.
        EXPECT_NE(line, std::string(68, ' ')) << row;  // the credit and contact lines
        EXPECT_EQ(charAt(74, row), '\xB3') << row;     // inside the frame
    }
    EXPECT_EQ(rowText(20, 34, 43), "    OK    ");
}

TEST_F(Help, AnyKeyClosesAndRestores) {
    struct Row {
        int (*Screen)(AllMenusType*);
        std::vector<int> Keys;
    } rows[] = {
        {helpKeys, {'q'}},  {helpKeys, {ENTER}}, {helpKeys, {ESC}},
        {helpKeys, {LEFT}}, {helpAbout, {F1}},   {helpAbout, {' '}},
    };
    for (const auto& row : rows) {
        headless::start(row.Keys);
        // The z stands behind the closing key. If the screen took too many keys, or left part of
        // an extended one such as F1, the getch below would not return it.
        headless::append({'z'});
        textattr(attr(YELLOW, BLUE));
        cprintf("under the help");
        // Differs from the menu bar's window on purpose, because the help screen selects the
        // current menu's window rather than going back to the one it found.
        window(30, 20, 40, 21);
        std::string before = cellBytes();
        AM.Select = 0;
        row.Screen(&AM);
        EXPECT_EQ(cellBytes(), before);
        EXPECT_EQ(getch(), 'z');  // the closing key was taken whole
        EXPECT_EQ(harness::activeWindow(), (harness::Window{1, 2, 80, 2}));  // the current menu: the bar
        text_info ti;
        gettextinfo(&ti);
        // Yellow on blue was set before the call, so this shows that the caller's colours are not
        // given back, unlike after inputDialog.
        EXPECT_EQ(ti.attribute, attr(BLACK, RED));
    }
}

TEST_F(Help, WindowGoesBackToTheOpenPullDown) {
    headless::start({'q'});
    // With a pull-down selected instead of the bar, its own rectangle must become the active
    // window.
    AM.Select = 3;
    helpKeys(&AM);
    EXPECT_EQ(harness::activeWindow(), (harness::Window{70, 3, 78, 6}));
}

}  // namespace
