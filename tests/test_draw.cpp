// Frames, buttons, centring and the message box.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

using namespace con;
using con::headless::attrAt;
using con::headless::charAt;
using con::headless::ext;
using con::headless::rowText;
using harness::attr;
using harness::cellBytes;
using namespace harness::keynames;

namespace {

// Starts each test on a blank screen, light gray on black, with no keys to read. Tests that need
// keys or a fresh screen call headless::start again.
class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        harness::installTestExit();
        headless::start({});
    }
};

TEST_F(Draw, BoxDrawsItsEdgesAndCorners) {
    textattr(attr(BLACK, LIGHTGRAY));
    box(2, 2, 6, 4);
    // Five columns wide: a corner, three edge cells and the other corner. The edges take the
    // colours set just before.
    EXPECT_EQ(rowText(2, 2, 6), "\xDA\xC4\xC4\xC4\xBF");
    EXPECT_EQ(rowText(3, 2, 6), "\xB3   \xB3");
    EXPECT_EQ(rowText(4, 2, 6), "\xC0\xC4\xC4\xC4\xD9");
    EXPECT_EQ(attrAt(2, 2), attr(BLACK, LIGHTGRAY));
    EXPECT_EQ(attrAt(3, 3), attr(LIGHTGRAY, BLACK));  // the inside is not touched
}

TEST_F(Draw, SmallBoxesHaveOnlyCorners) {
    // Two by two leaves no cells between the corners, so no edge may be drawn. The blank third
    // column shows that nothing ran over.
    box(1, 1, 2, 2);
    EXPECT_EQ(rowText(1, 1, 3), "\xDA\xBF ");
    EXPECT_EQ(rowText(2, 1, 3), "\xC0\xD9 ");
}

TEST_F(Draw, BoxOnTheWindowEdgeDoesNotScroll) {
    window(5, 10, 75, 17);
    textattr(attr(RED, LIGHTGRAY));
    clrscr();
    // The window is 71 columns by 8 rows, so the box fills it and its last corner lands in the
    // window's last cell. An ordinary write there would scroll the window, moving the top corners
    // out and the bottom ones up to row 16.
    box(1, 1, 71, 8);
    EXPECT_EQ(charAt(5, 10), '\xDA');
    EXPECT_EQ(charAt(75, 10), '\xBF');
    EXPECT_EQ(charAt(5, 17), '\xC0');
    EXPECT_EQ(charAt(75, 17), '\xD9');
    EXPECT_EQ(attrAt(75, 17), attr(RED, LIGHTGRAY));
    EXPECT_EQ(charAt(5, 16), '\xB3');
}

TEST_F(Draw, ButtonLayoutAndColours) {
    struct Row {
        const char* Text;
        // Index of the letter shown in white, counted from 0. -1 gives none, and so does an index
        // past the end of the text, like 5 for OK.
        int Special;
        const char* Face;
        // Cancel begins after two blanks, in column 3, so its letter 3 is in column 3 + 3 = 6.
        int White;  // column of the white letter, 0 for none
    } rows[] = {
        {"OK", 0, "    OK    ", 5}, {"Cancel", 0, "  Cancel  ", 3}, {"OK", -1, "    OK    ", 0},
        {"OK", 5, "    OK    ", 0}, {"Cancel", 3, "  Cancel  ", 6}, {"", 0, "          ", 0},
    };
    for (const auto& row : rows) {
        headless::start({});
        drawButton(row.Text, row.Special, 10, 1, 1, 0);
        EXPECT_EQ(rowText(1, 1, 10), row.Face) << row.Text;
        for (int col = 1; col <= 10; ++col)
            EXPECT_EQ(attrAt(col, 1), col == row.White ? attr(WHITE, RED) : attr(BLACK, RED))
                << row.Text << " col " << col;
        text_info ti;
        gettextinfo(&ti);
        // The button's black on red stays the current colour; a caller that goes on writing has to
        // set its own.
        EXPECT_EQ(ti.attribute, attr(BLACK, RED));
    }
}

TEST_F(Draw, ButtonArrowOnThreeCells) {
    drawButton("<", 0, 3, 38, 3, 0);
    EXPECT_EQ(rowText(3, 38, 40), " < ");
    // One character on three cells gets (3 - 1) / 2 = 1 blank in front, which puts it in column
    // 39.
    EXPECT_EQ(attrAt(39, 3), attr(WHITE, RED));
}

TEST_F(Draw, ButtonWithoutShadowTouchesOnlyItsCells) {
    drawButton("OK", 0, 10, 5, 5, 0);
    for (int row = 4; row <= 6; ++row)
        for (int col = 1; col <= 20; ++col) {
            bool face = row == 5 && col >= 5 && col <= 14;
            if (!face) {
                // ASSERT stops at the first wrong cell, where EXPECT could report 50 of them.
                ASSERT_EQ(attrAt(col, row), attr(LIGHTGRAY, BLACK)) << col << "," << row;
            }
        }
}

TEST_F(Draw, ButtonShadowIsMovedRightAndHalfARowDown) {
    drawButton("OK", 0, 10, 5, 5, 1);
    // The column after the face, 5 + 10 = 15, gets a lower half block, and the row below gets
    // upper half blocks, so the shadow appears half a row lower than the button.
    EXPECT_EQ(charAt(15, 5), '\xDC');
    EXPECT_EQ(attrAt(15, 5), attr(BLACK, LIGHTGRAY));
    for (int col = 6; col <= 15; ++col) {
        EXPECT_EQ(charAt(col, 6), '\xDF') << col;
        EXPECT_EQ(attrAt(col, 6), attr(BLACK, LIGHTGRAY)) << col;
    }
    EXPECT_EQ(charAt(5, 6), ' ');  // never under the first cell
    EXPECT_EQ(attrAt(5, 6), attr(LIGHTGRAY, BLACK));
    EXPECT_EQ(charAt(16, 6), ' ');
}

TEST_F(Draw, CenterTable) {
    struct Row {
        std::string Text;
        // Half of the free space, rounded down, but at least 1: SLF gives (80 - 3) / 2 = 38, and
        // 79 characters give 0, raised to 1.
        int Column;         // where it starts
        // A text longer than the row leaves its last 80 characters: five x and 80 d show just the
        // d. Percent signs must come out as they are, not be taken as a format.
        std::string Shown;  // what is written from there
    } rows[] = {
        {"SLF", 38, "SLF"},
        {std::string(79, 'a'), 1, std::string(79, 'a')},
        {std::string(80, 'b'), 1, std::string(80, 'b')},
        {std::string(70, 'c') + "0123456789", 1, std::string(70, 'c') + "0123456789"},
        {std::string(5, 'x') + std::string(80, 'd'), 1, std::string(80, 'd')},
        {"100%s%d", 37 - 1, "100%s%d"},
    };
    for (const auto& row : rows) {
        headless::start({});
        // Two rows, so that a text filling the first does not scroll it away.
        window(1, 1, 80, 2);
        center(row.Text.c_str(), 1, 80);
        // Blanks up to the start column, then the text, then blanks to 80. For SLF that is 37, 3
        // and 40 cells.
        std::string expected = std::string(static_cast<size_t>(row.Column - 1), ' ') + row.Shown;
        expected.resize(80, ' ');
        EXPECT_EQ(rowText(1), expected) << row.Text;
        EXPECT_EQ(rowText(2), std::string(80, ' ')) << row.Text;  // nothing past the row
    }
}

TEST_F(Draw, CenterOnAWideWindowRow) {
    window(1, 5, 80, 6);
    center(std::string(79, 'z').c_str(), 1, 80);
    EXPECT_EQ(charAt(1, 5), 'z');
    EXPECT_EQ(charAt(79, 5), 'z');
    EXPECT_EQ(charAt(80, 5), ' ');
    // Clears the first text away; the window has to be set again afterwards. Row 1 of this window
    // is screen row 5.
    headless::start({});
    window(1, 5, 80, 6);
    center((std::string(20, 'x') + std::string(80, 'y')).c_str(), 1, 80);
    EXPECT_EQ(rowText(5), std::string(80, 'y'));
}

// ---- the message box -----------------------------------------------------

TEST_F(Draw, MessageBoxLayout) {
    headless::start({});
    window(1, 2, 80, 2);
    try {
        errorScreen("File Error", "Something went wrong.", 0);
    } catch (const headless::ScriptEnd&) {}
    EXPECT_EQ(charAt(5, 10), '\xDA');
    EXPECT_EQ(charAt(75, 17), '\xD9');
    EXPECT_EQ(rowText(11, 6, 15), "File Error");
    EXPECT_EQ(attrAt(6, 11), attr(RED, LIGHTGRAY));
    EXPECT_EQ(rowText(13, 6, 26), "Something went wrong.");
    // No text is written in this cell, so it shows the colours the window was cleared with.
    EXPECT_EQ(attrAt(7, 14), attr(RED, LIGHTGRAY));  // the cleared window
    EXPECT_EQ(rowText(15, 34, 43), "    OK    ");
    EXPECT_EQ(attrAt(38, 15), attr(WHITE, RED));
    EXPECT_EQ(attrAt(39, 15), attr(BLACK, RED));
    EXPECT_EQ(charAt(44, 15), '\xDC');
    EXPECT_EQ(charAt(35, 16), '\xDF');
    EXPECT_EQ(charAt(34, 16), ' ');
    EXPECT_EQ(attrAt(34, 16), attr(RED, LIGHTGRAY));
}

TEST_F(Draw, MessageBoxClosesOnlyOnEnterEscOrAltO) {
    struct Row {
        std::vector<int> Keys;
        // In the fourth row o, O, F1, Alt-C and a blank are passed over, and Enter closes the box
        // as the sixth key.
        size_t Closer;  // keys read when it closed
    } rows[] = {
        {{ENTER}, 1}, {{ESC}, 1}, {{ALT_O}, 1}, {{'o', 'O', F1, ALT_C, ' ', ENTER}, 6}, {{ext(28), ALT_O}, 2},
    };
    for (const auto& row : rows) {
        headless::start(row.Keys);
        headless::append({'z'});
        textattr(attr(YELLOW, BLUE));
        cprintf("before");
        window(3, 4, 30, 9);
        gotoxy(2, 2);
        std::string before = cellBytes();
        errorScreen("T", "M", 0);
        EXPECT_EQ(headless::keysRead(), row.Closer);
        EXPECT_EQ(cellBytes(), before);
        // Unlike the input dialog, the message box puts the caller's window back, but not its
        // colours.
        EXPECT_EQ(harness::activeWindow(), (harness::Window{3, 4, 30, 9}));
        text_info ti;
        gettextinfo(&ti);
        EXPECT_EQ(ti.attribute, attr(BLACK, RED));  // left at black on red
        EXPECT_EQ(getch(), 'z');                    // nothing of the closing key is left
    }
}

TEST_F(Draw, MessageBoxOverAPictureGivesItBack) {
    headless::start({ENTER});
    harness::paintPicture(1, 4, 80, 25);
    const std::string before = cellBytes();
    errorScreen("T", "M", 0);
    EXPECT_EQ(cellBytes(), before);
    // The cell lies under the box. Saving just characters and attributes would bring it back
    // without its picture colour.
    EXPECT_TRUE(headless::cell(40, 12).Rgb);
}

TEST_F(Draw, LongMessageFoldsOverTheFrame) {
    headless::start({});
    std::string msg(75, 'm');
    try {
        errorScreen("T", msg.c_str(), 0);
    } catch (const headless::ScriptEnd&) {}
    // The message starts in column 6, so 70 characters reach column 75 and replace the frame
    // there. The other five go on in column 5 of the next row, over the left edge.
    EXPECT_EQ(charAt(75, 13), 'm');  // the 70th character on the frame's edge
    EXPECT_EQ(rowText(14, 5, 9), "mmmmm");
}

}  // namespace
