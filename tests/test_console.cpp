// The cell model: windows, cursor, wrap and scroll, the single-cell write,
// colours, rectangles, the two-step extended keys and the events beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/headless.h"
#include "keynames.h"
#include "screen.h"
#include "text/codepage.h"

using namespace con;
using con::headless::attrAt;
using con::headless::charAt;
using con::headless::ext;
using con::headless::rowText;
using harness::attr;

namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override { headless::start({}); }
};

TEST_F(Console, StartsBlankLightGreyOnBlack) {
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.attribute, attr(LIGHTGRAY, BLACK));
    EXPECT_EQ(ti.normattr, attr(LIGHTGRAY, BLACK));
    EXPECT_EQ(ti.winleft, 1);
    EXPECT_EQ(ti.winbottom, 25);
    EXPECT_EQ(ti.screenwidth, 80);
    EXPECT_EQ(ti.screenheight, 25);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(charAt(col, row), ' ');
            ASSERT_EQ(attrAt(col, row), attr(LIGHTGRAY, BLACK));
        }
}

TEST_F(Console, WindowCoordinatesAreRelativeAndOneBased) {
    window(10, 5, 20, 8);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    cprintf("A");
    EXPECT_EQ(charAt(10, 5), 'A');
    gotoxy(3, 2);
    cprintf("B");
    EXPECT_EQ(charAt(12, 6), 'B');
    EXPECT_EQ(cursorColumn(), 13);
    EXPECT_EQ(cursorRow(), 6);
}

TEST_F(Console, GotoxyOutsideTheWindowIsIgnored) {
    window(10, 5, 20, 8);
    gotoxy(4, 3);
    for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {12, 1}, {1, 5}, {-1, -1}}) {
        gotoxy(x, y);
        EXPECT_EQ(wherex(), 4) << x << "," << y;
        EXPECT_EQ(wherey(), 3) << x << "," << y;
    }
}

TEST_F(Console, InvalidWindowIsIgnored) {
    window(10, 5, 20, 8);
    window(0, 1, 80, 25);
    window(5, 5, 4, 6);
    window(1, 1, 81, 25);
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 10);
    EXPECT_EQ(ti.wintop, 5);
    EXPECT_EQ(ti.winright, 20);
    EXPECT_EQ(ti.winbottom, 8);
}

TEST_F(Console, CprintfWrapsAtTheRightEdge) {
    window(1, 1, 5, 3);
    cprintf("abcdefg");
    EXPECT_EQ(rowText(1, 1, 5), "abcde");
    EXPECT_EQ(rowText(2, 1, 5), "fg   ");
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
}

TEST_F(Console, WritingTheLastCellScrollsAtOnce) {
    window(1, 1, 3, 2);
    textattr(attr(YELLOW, BLUE));
    cprintf("abcdef");
    // "abc" scrolled off; "def" moved up; the new row is blank in the current colours
    EXPECT_EQ(rowText(1, 1, 3), "def");
    EXPECT_EQ(rowText(2, 1, 3), "   ");
    EXPECT_EQ(attrAt(1, 2), attr(YELLOW, BLUE));
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 2);
    // outside the window nothing moved
    EXPECT_EQ(charAt(4, 1), ' ');
    EXPECT_EQ(attrAt(4, 1), attr(LIGHTGRAY, BLACK));
}

TEST_F(Console, ScrollMovesOnlyTheWindow) {
    gotoxy(1, 1);
    cprintf("XXXXXXXXXX");
    window(3, 1, 6, 2);
    cprintf("abcdefgh");  // fills both rows and scrolls once
    EXPECT_EQ(rowText(1, 1, 8), "XXefghXX");
    EXPECT_EQ(rowText(2, 1, 8), "        ");
}

TEST_F(Console, CarriageReturnLineFeedAndBackspace) {
    window(1, 1, 10, 3);
    cprintf("abc\rX");
    EXPECT_EQ(rowText(1, 1, 3), "Xbc");
    cprintf("\nY");
    EXPECT_EQ(charAt(2, 2), 'Y');  // LF keeps the column
    cprintf("\b\bZ");
    EXPECT_EQ(charAt(1, 2), 'Z');
    gotoxy(1, 3);
    cprintf("\bQ");  // no move at the left edge
    EXPECT_EQ(charAt(1, 3), 'Q');
    gotoxy(1, 3);
    cprintf("\n");  // LF on the bottom row scrolls
    EXPECT_EQ(charAt(1, 2), 'Q');
}

TEST_F(Console, OtherControlCodesAreGlyphs) {
    cprintf("\x01\x07\x09\x1B\x7F");
    EXPECT_EQ(rowText(1, 1, 5), "\x01\x07\x09\x1B\x7F");
    EXPECT_EQ(wherex(), 6);
}

TEST_F(Console, CputGlyphsShowsEveryByte) {
    cputGlyphs("a\r\n\bb", 5);
    EXPECT_EQ(rowText(1, 1, 5), "a\r\n\bb");
}

TEST_F(Console, PutCellKeepsColoursAndNeverScrolls) {
    window(1, 1, 3, 2);
    textattr(attr(WHITE, RED));
    clrscr();
    textattr(attr(BLACK, LIGHTGRAY));
    gotoxy(3, 2);
    putCell('Z');
    EXPECT_EQ(charAt(3, 2), 'Z');
    EXPECT_EQ(attrAt(3, 2), attr(WHITE, RED));
    EXPECT_EQ(wherex(), 3);  // not past the window's edge
    EXPECT_EQ(wherey(), 2);
    EXPECT_EQ(charAt(1, 1), ' ');  // nothing scrolled
    gotoxy(1, 1);
    putCell('A');
    EXPECT_EQ(wherex(), 2);
}

TEST_F(Console, PutCellControlCodesChangeNoCell) {
    window(1, 1, 10, 3);
    gotoxy(5, 2);
    cprintf("ab");
    gotoxy(6, 2);
    for (int c : {'\r', '\n', '\b', '\a'}) {
        gotoxy(6, 2);
        putCell(c);
        EXPECT_EQ(rowText(2, 1, 10), "    ab    ") << c;
    }
    gotoxy(6, 3);
    putCell('\n');  // on the bottom row: no scroll
    EXPECT_EQ(rowText(2, 1, 10), "    ab    ");
}

TEST_F(Console, ClrscrUsesTheCurrentColours) {
    window(2, 2, 4, 3);
    textcolor(YELLOW);
    textbackground(BLUE);
    gotoxy(2, 2);
    clrscr();
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    EXPECT_EQ(attrAt(2, 2), attr(YELLOW, BLUE));
    EXPECT_EQ(attrAt(4, 3), attr(YELLOW, BLUE));
    EXPECT_EQ(attrAt(5, 3), attr(LIGHTGRAY, BLACK));
    EXPECT_EQ(attrAt(2, 4), attr(LIGHTGRAY, BLACK));
}

TEST_F(Console, ColourSetters) {
    struct Row {
        void (*Set)(int);
        int Value;
        uint8_t Expected;
    } rows[] = {
        {textcolor, YELLOW, attr(YELLOW, BLACK)},
        {textbackground, DARKGRAY, attr(BLACK, BLACK)},  // the high bit of a background is dropped
        {textbackground, LIGHTGRAY, attr(BLACK, LIGHTGRAY)},
        {textbackground, WHITE, attr(BLACK, LIGHTGRAY)},
        {textattr, attr(YELLOW, BLUE), attr(YELLOW, BLUE)},
        {textcolor, 0x1F, attr(WHITE, BLACK)},  // a foreground keeps its low four bits
    };
    for (const auto& row : rows) {
        textattr(attr(BLACK, BLACK));
        row.Set(row.Value);
        text_info ti;
        gettextinfo(&ti);
        EXPECT_EQ(ti.attribute, row.Expected) << row.Value;
    }
}

TEST_F(Console, GettextAndPuttextUseAbsoluteRectangles) {
    window(10, 10, 20, 20);
    textattr(attr(YELLOW, BLUE));
    gotoxy(1, 1);
    cprintf("hi");
    uint8_t buf[4 * SavedCellBytes];
    ASSERT_EQ(con::gettext(10, 10, 11, 11, buf), 1);
    EXPECT_EQ(buf[0], 'h');
    EXPECT_EQ(buf[1], attr(YELLOW, BLUE));
    EXPECT_EQ(buf[2], 'i');
    EXPECT_EQ(buf[4], ' ');
    EXPECT_EQ(buf[5], attr(LIGHTGRAY, BLACK));
    ASSERT_EQ(con::puttext(1, 1, 2, 2, buf), 1);
    EXPECT_EQ(rowText(1, 1, 2), "hi");
    EXPECT_EQ(attrAt(1, 1), attr(YELLOW, BLUE));
    EXPECT_EQ(con::gettext(0, 1, 2, 2, buf), 0);
    EXPECT_EQ(con::puttext(80, 25, 81, 25, buf), 0);
}

TEST_F(Console, WholeScreenRoundTrip) {
    char saved[ScreenBytes + 1];
    cprintf("something");
    ASSERT_EQ(con::gettext(1, 1, 80, 25, saved), 1);
    clrscr();
    ASSERT_EQ(con::puttext(1, 1, 80, 25, saved), 1);
    EXPECT_EQ(rowText(1, 1, 9), "something");
}

// ---- cells in colours of their own ----------------------------------------

constexpr char32_t Mark = text::codepage::Mark;
constexpr char32_t OnCircle = text::codepage::OnDottedCircle;

Cell rgbCell(uint8_t ch, uint8_t attribute, char32_t glyph, uint32_t fg, uint32_t bg) {
    return Cell{ch, attribute, glyph, fg, bg, true};
}

// Whatever the character, it takes one cell: a code page 437 code where one
// draws it, else its glyph, and Mark where it would not take one column.
TEST_F(Console, RgbCellsTakeOneCellWhateverTheCharacter) {
    const struct {
        const char* What;
        char32_t C;
        uint8_t Ch;
        char32_t Glyph;
    } rows[] = {
        {"a letter", U'A', 'A', 0},
        {"a blank", U' ', ' ', 0},
        {"a full block", U'\u2588', 0xDB, 0},
        {"a control code's picture", U'\u263A', 0x01, 0},
        {"a quadrant", U'\u2596', '?', U'\u2596'},
        {"braille", U'\u28FF', '?', U'\u28FF'},
        {"a sextant", U'\U0001FB00', '?', U'\U0001FB00'},
        {"a Greek letter 437 lacks", U'\u03BB', '?', U'\u03BB'},
        {"a wide character", U'\u4E00', '?', Mark},
        {"a wide emoji", U'\U0001F600', '?', Mark},
        {"a combining mark", U'\u0301', '?', U'\u0301' | OnCircle},
        {"an invisible format character", U'\u200B', '?', Mark},
        {"a line feed", U'\n', '?', Mark},
        {"a bell", U'\a', '?', Mark},
        {"a surrogate", 0xD800, '?', Mark},
        {"past Unicode", 0x110000, '?', Mark},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        resetScreen();
        window(3, 2, 10, 4);
        textattr(attr(YELLOW, BLUE));
        gotoxy(2, 2);
        putRgbCell(row.C, 0x123456, 0xABCDEF);
        EXPECT_EQ(headless::cell(4, 3), rgbCell(row.Ch, attr(YELLOW, BLUE), row.Glyph, 0x123456, 0xABCDEF));
        EXPECT_EQ(wherex(), 3);  // one column on, whatever the character
        EXPECT_EQ(wherey(), 2);
        EXPECT_EQ(headless::cell(3, 3), (Cell{' ', attr(LIGHTGRAY, BLACK)}));
        EXPECT_EQ(headless::cell(5, 3), (Cell{' ', attr(LIGHTGRAY, BLACK)}));
    }
}

TEST_F(Console, PutRgbCellMovesAsPutCell) {
    window(1, 1, 3, 2);
    gotoxy(3, 2);
    putRgbCell(U'\u2580', 0xFF123456, 0x01ABCDEF);  // colours of 24 bits
    EXPECT_EQ(headless::cell(3, 2), rgbCell(0xDF, attr(LIGHTGRAY, BLACK), 0, 0x123456, 0xABCDEF));
    EXPECT_EQ(wherex(), 3);  // not past the window's edge
    EXPECT_EQ(wherey(), 2);
    putRgbCell(U'\u2584', 0, 0);  // the last cell again: nothing scrolls
    EXPECT_EQ(charAt(3, 2), '\xDC');
    EXPECT_EQ(rowText(1, 1, 3), "   ");
}

TEST_F(Console, PutRgbCellAtTakesWindowPlaces) {
    window(10, 5, 20, 8);
    gotoxy(3, 2);
    putRgbCellAt(1, 1, U'a', 0x010101, 0x020202);
    putRgbCellAt(11, 4, U'b', 0x030303, 0x040404);
    EXPECT_EQ(headless::cell(10, 5), rgbCell('a', attr(LIGHTGRAY, BLACK), 0, 0x010101, 0x020202));
    EXPECT_EQ(headless::cell(20, 8), rgbCell('b', attr(LIGHTGRAY, BLACK), 0, 0x030303, 0x040404));
    const std::string before = harness::cellBytes();
    for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {12, 1}, {1, 5}, {-1, -1}, {81, 25}}) {
        putRgbCellAt(x, y, U'z', 0xFFFFFF, 0xFFFFFF);
        EXPECT_EQ(harness::cellBytes(), before) << x << "," << y;
    }
    EXPECT_EQ(wherex(), 3);  // the cursor stays
    EXPECT_EQ(wherey(), 2);
}

// Text written over a picture shows in the attribute again; the single-cell
// write keeps the cell's colours, as it keeps an attribute; a scroll moves
// the cells whole.
TEST_F(Console, WritesOverRgbCells) {
    window(1, 1, 3, 2);
    textattr(attr(WHITE, RED));
    for (int x = 1; x <= 3; ++x)
        putRgbCellAt(x, 2, U'\u2588', 0x102030u * static_cast<uint32_t>(x), 0x0A0B0C);

    gotoxy(1, 2);
    textattr(attr(YELLOW, BLUE));
    cprintf("x");
    EXPECT_EQ(headless::cell(1, 2), (Cell{'x', attr(YELLOW, BLUE)}));
    putCell('y');
    EXPECT_EQ(headless::cell(2, 2), rgbCell('y', attr(WHITE, RED), 0, 0x204060, 0x0A0B0C));

    gotoxy(3, 2);
    cprintf("\n");  // a line feed on the bottom row scrolls
    EXPECT_EQ(headless::cell(3, 1), rgbCell(0xDB, attr(WHITE, RED), 0, 0x306090, 0x0A0B0C));
    EXPECT_EQ(headless::cell(3, 2), (Cell{' ', attr(YELLOW, BLUE)}));

    putRgbCellAt(2, 2, U'\u2588', 0x204060, 0x0A0B0C);
    clrscr();
    EXPECT_EQ(headless::cell(2, 2), (Cell{' ', attr(YELLOW, BLUE)}));
}

// gettext keeps all of a cell, in the layout console.h gives, and
// puttext gives the cells back whole, where they were or elsewhere.
TEST_F(Console, SavedRectanglesKeepRgbCellsWhole) {
    textpage(TextPage::Cards);  // a cell with a glyph beside the pictures
    textattr(attr(BLACK, LIGHTGRAY));
    gotoxy(4, 2);
    cputs("t");
    textpage(TextPage::Program);
    window(1, 1, 80, 25);
    putRgbCellAt(2, 2, U'\U0001FB3B', 0x123456, 0x789ABC);
    putRgbCellAt(3, 2, U'\u0301', 0xFEDCBA, 0x000001);
    const Cell before[3] = {headless::cell(2, 2), headless::cell(3, 2), headless::cell(4, 2)};

    uint8_t saved[3 * SavedCellBytes];
    ASSERT_EQ(con::gettext(2, 2, 4, 2, saved), 1);
    // clang-format off
    const uint8_t pairs[] = {
        '?', attr(BLACK, LIGHTGRAY),
        '?', attr(BLACK, LIGHTGRAY),
        't', attr(BLACK, LIGHTGRAY),
    };
    const uint8_t glyphs[] = {
        0x3B, 0xFB, 0x01, 0x00,
        0x01, 0x03, 0x00, 0x80,  // on a dotted circle
        0, 0, 0, 0,
    };
    const uint8_t colours[] = {
        1, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
        1, 0xFE, 0xDC, 0xBA, 0x00, 0x00, 0x01,
        0, 0, 0, 0, 0, 0, 0,
    };
    // clang-format on
    EXPECT_EQ(0, std::memcmp(saved, pairs, sizeof pairs));
    EXPECT_EQ(0, std::memcmp(saved + 6, glyphs, sizeof glyphs));
    EXPECT_EQ(0, std::memcmp(saved + 18, colours, sizeof colours));

    clrscr();
    ASSERT_EQ(con::puttext(2, 2, 4, 2, saved), 1);
    ASSERT_EQ(con::puttext(1, 20, 1, 22, saved), 1);  // the same cells, in a column
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(headless::cell(2 + i, 2), before[i]) << i;
        EXPECT_EQ(headless::cell(1, 20 + i), before[i]) << i;
    }
}

TEST_F(Console, WholeScreenRoundTripWithAPicture) {
    harness::paintPicture(1, 4, 80, 25);
    cprintf("a title");
    const std::string shown = harness::cellBytes();
    std::vector<char> saved(ScreenBytes + 1);
    ASSERT_EQ(con::gettext(1, 1, 80, 25, saved.data()), 1);
    textattr(attr(YELLOW, BLUE));
    clrscr();
    ASSERT_EQ(con::puttext(1, 1, 80, 25, saved.data()), 1);
    EXPECT_EQ(harness::cellBytes(), shown);
    EXPECT_TRUE(headless::cell(40, 12).Rgb);
}

TEST_F(Console, ExtendedKeysArriveInTwoSteps) {
    headless::start({'a', ext(SCAN_PGUP), KEY_ENTER});
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), SCAN_PGUP);
    EXPECT_EQ(getch(), KEY_ENTER);
    EXPECT_THROW(getch(), headless::ScriptEnd);
}

// getch gives keys alone: a mouse report or a paste never acts as a key,
// not even between the two steps of an extended key's.
TEST_F(Console, GetchDropsMouseReportsAndPastes) {
    using harness::keynames::press;
    using harness::keynames::release;
    headless::start({press(3, 4), 'a', headless::paste("x\x1bx\r"), release(3, 4), ext(SCAN_PGUP),
                     headless::paste(std::string(300, 'y')), KEY_ENTER});
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), SCAN_PGUP);
    EXPECT_EQ(getch(), KEY_ENTER);
    EXPECT_THROW(getch(), headless::ScriptEnd);
}

// The script's events as getEvent gives them: a paste in pieces, the last
// saying so, as the terminal backend gives them.
TEST_F(Console, GetEventGivesEachEventInOrder) {
    const std::string text = std::string(PastePiece, 'p') + std::string(10, 'q');
    headless::start({harness::keynames::press(80, 25, MOUSE_RIGHT, MOUSE_CTRL | MOUSE_SHIFT),
                     headless::paste(text), headless::paste(""), harness::keynames::wheelDown(1, 2),
                     ext(SCAN_F1)});
    Event e = getEvent();
    ASSERT_EQ(e.Kind, EventKind::Mouse);
    EXPECT_EQ(e.Mouse.Button, MOUSE_RIGHT);
    EXPECT_TRUE(e.Mouse.Pressed);
    EXPECT_EQ(e.Mouse.Mods, MOUSE_CTRL | MOUSE_SHIFT);
    EXPECT_EQ(e.Mouse.Column, 80);
    EXPECT_EQ(e.Mouse.Row, 25);

    std::string joined;
    for (bool last : {false, true}) {
        e = getEvent();
        ASSERT_EQ(e.Kind, EventKind::Paste);
        EXPECT_EQ(e.Paste.Last, last);
        joined.append(e.Paste.Bytes, e.Paste.Length);
    }
    EXPECT_EQ(joined, text);
    e = getEvent();
    ASSERT_EQ(e.Kind, EventKind::Paste);
    EXPECT_EQ(e.Paste.Length, 0u);
    EXPECT_TRUE(e.Paste.Last);

    e = getEvent();
    ASSERT_EQ(e.Kind, EventKind::Mouse);
    EXPECT_EQ(e.Mouse.Button, MOUSE_WHEEL_DOWN);
    EXPECT_EQ(e.Mouse.Column, 1);
    EXPECT_EQ(e.Mouse.Row, 2);
    e = getEvent();
    ASSERT_EQ(e.Kind, EventKind::Key);
    EXPECT_TRUE(e.Key.Extended);
    EXPECT_EQ(e.Key.Code, SCAN_F1);
    EXPECT_THROW(getEvent(), headless::ScriptEnd);
}

TEST_F(Console, Formatting) {
    cprintf("%i|%5d|%-3s|%c|%%|%.3s|%03d|%u|%x", -42, 7, "ab", 'Z', "abcdef", 5, 65535u, 255u);
    EXPECT_EQ(rowText(1, 1, 34), "-42|    7|ab |Z|%|abc|005|65535|ff");
}

// The digits are the formatter's own: signs, the extremes, padding wider
// and narrower than the number; what it returns counts the characters of
// the format and each conversion once.
TEST_F(Console, FormattingNumbersAndCounts) {
    struct Row {
        const char* What;
        int (*Print)();
        std::string Shown;
        int Returned;
    } rows[] = {
        {"zeros after the sign", [] { return cprintf("%05d", -42); }, "-0042", 1},
        {"the smallest int", [] { return cprintf("%d", -2147483647 - 1); }, "-2147483648", 1},
        {"the largest unsigned", [] { return cprintf("%u|%x", 4294967295u, 4294967295u); },
         "4294967295|ffffffff", 3},
        {"zero", [] { return cprintf("%i%x%u", 0, 0u, 0u); }, "000", 3},
        {"narrower than the number", [] { return cprintf("%2d", 12345); }, "12345", 1},
        {"left in its width", [] { return cprintf("%-5d|", -7); }, "-7   |", 2},
        {"blanks only", [] { return cprintf("[%40s]", ""); }, "[" + std::string(40, ' ') + "]", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        resetScreen();
        EXPECT_EQ(row.Print(), row.Returned);
        EXPECT_EQ(rowText(1, 1, 80).substr(0, row.Shown.size()), row.Shown);
        EXPECT_EQ(cursorColumn(), 1 + static_cast<int>(row.Shown.size()));
    }
}

TEST_F(Console, LongTextsNeedNoBuffer) {
    std::string text(3000, 'x');
    text.back() = 'y';
    cprintf("%s", text.c_str());
    // 3000 characters: 37.5 rows of 80; the last half-row holds the end
    EXPECT_EQ(charAt(40, 25), 'y');
}

}  // namespace
