// The cell model: windows, cursor, wrap and scroll, the single-cell write,
// colours, rectangles, the two-step extended keys and the events beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "console/headless.h"
#include "keynames.h"
#include "screen.h"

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
