// The menu records and stack: drawing, highlight moves, taking menus down,
// the redraw that keeps them on top, and the fatal paths.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "harness.h"
#include "platform/platform.h"

using namespace con;
using con::headless::attrAt;
using con::headless::charAt;
using con::headless::rowText;
using harness::attr;
using harness::cellBytes;
using namespace harness::keynames;

namespace {

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        harness::resetProgram();
        setUpMenus(&AM);
    }
    void TearDown() override {
        harness::releaseMenus();
        platform::failAllocation(0);
    }
    // A busy picture under the menus, so that restoring can be checked.
    static void paintBackground() {
        for (int row = 1; row <= 25; ++row) {
            gotoxy(1, row);
            textattr((row * 7) & 0x7F);
            for (int col = 1; col <= 80; ++col) {
                if (row == 25 && col == 80) break;
                cprintf("%c", 'a' + (row + col) % 26);
            }
        }
    }
    AllMenusType AM{};
};

TEST_F(Menus, BarIsDrawnWithFileHighlightedAndEditGreyed) {
    drawMenu(&AM.Menu[0]);
    EXPECT_EQ(rowText(2, 5, 8), "File");
    EXPECT_EQ(attrAt(5, 2), attr(CYAN, BLACK));  // highlighted: cyan on black, no hot letter
    EXPECT_EQ(attrAt(6, 2), attr(CYAN, BLACK));
    EXPECT_EQ(rowText(2, 11, 14), "Edit");
    EXPECT_EQ(attrAt(11, 2), attr(DARKGRAY, LIGHTGRAY));  // disabled: dark grey on light grey
    EXPECT_EQ(rowText(2, 17, 22), "Search");
    EXPECT_EQ(attrAt(17, 2), attr(RED, LIGHTGRAY));  // hot letter red
    EXPECT_EQ(attrAt(18, 2), attr(BLACK, LIGHTGRAY));
    EXPECT_EQ(rowText(2, 72, 75), "Help");
    EXPECT_EQ(attrAt(1, 2), attr(BLACK, LIGHTGRAY));
    EXPECT_EQ(attrAt(80, 2), attr(BLACK, LIGHTGRAY));
    EXPECT_EQ(harness::activeWindow(), (harness::Window{1, 2, 80, 2}));
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.attribute, attr(BLACK, LIGHTGRAY));
}

TEST_F(Menus, PullDownsAreFramedOnTheirOuterCells) {
    drawMenu(&AM.Menu[0]);
    AM.Menu[2].Select = 3;
    drawMenu(&AM.Menu[2]);
    EXPECT_EQ(rowText(3, 15, 35), "\xDA" + std::string(19, '\xC4') + "\xBF");
    EXPECT_EQ(rowText(4, 15, 35), "\xB3 Go To      <F4>   \xB3");
    EXPECT_EQ(rowText(5, 17, 28), "Find (Index)");
    EXPECT_EQ(attrAt(23, 5), attr(RED, LIGHTGRAY));  // the I of Index
    EXPECT_EQ(rowText(6, 17, 30), "Find (Content)");
    EXPECT_EQ(rowText(7, 17, 30), "Find Next <F3>");
    EXPECT_EQ(attrAt(17, 7), attr(CYAN, BLACK));  // highlighted
    EXPECT_EQ(rowText(8, 15, 35), "\xC0" + std::string(19, '\xC4') + "\xD9");
    EXPECT_EQ(attrAt(35, 8), attr(BLACK, LIGHTGRAY));
}

TEST_F(Menus, HighlightMovesWrapAndSkipDisabled) {
    struct Row {
        int Menu, From, Direction, To;
    } rows[] = {
        {0, 0, +1, 2},  // past the disabled Edit
        {0, 0, -1, 3},  // wraps to Help
        {0, 3, +1, 0},  // wraps to File
        {0, 2, -1, 0}, {2, 0, -1, 3}, {2, 3, +1, 0}, {2, 1, +1, 2},
    };
    for (const auto& row : rows) {
        SetUp();
        drawMenu(&AM.Menu[0]);
        MenuType* M = &AM.Menu[row.Menu];
        if (row.Menu != 0) drawMenu(M);
        M->Select = static_cast<BYTE>(row.From);
        highlightMenuItem(M, row.Direction);
        EXPECT_EQ(M->Select, row.To) << row.Menu << " " << row.From << " " << row.Direction;
        const MenuElementType& to = M->Op[row.To];
        EXPECT_EQ(attrAt(M->Left + to.X - 1, M->Top + to.Y - 1), attr(CYAN, BLACK));
        if (row.From != row.To) {
            const MenuElementType& from = M->Op[row.From];
            EXPECT_EQ(attrAt(M->Left + from.X - 1 + from.SCh, M->Top + from.Y - 1), attr(RED, LIGHTGRAY));
        }
        TearDown();
    }
}

TEST_F(Menus, OnlyEnabledItemStaysHighlighted) {
    MenuType* M = &AM.Menu[3];
    M->Op[1].Enabled = 0;
    drawMenu(&AM.Menu[0]);
    drawMenu(M);
    highlightMenuItem(M, +1);
    EXPECT_EQ(M->Select, 0);
    EXPECT_EQ(attrAt(72, 4), attr(CYAN, BLACK));
    highlightMI(M, 0);
    EXPECT_EQ(M->Select, 0);
    EXPECT_EQ(attrAt(72, 4), attr(CYAN, BLACK));
}

TEST_F(Menus, NoEnabledItemDoesNotHang) {
    MenuType* M = &AM.Menu[3];
    M->Op[0].Enabled = 0;
    M->Op[1].Enabled = 0;
    drawMenu(M);
    highlightMenuItem(M, +1);
    highlightMenuItem(M, -1);
    EXPECT_EQ(M->Select, 0);
    EXPECT_EQ(attrAt(72, 4), attr(DARKGRAY, LIGHTGRAY));  // a disabled item named by Select is still grey
}

TEST_F(Menus, ClosingAPullDownRestoresExactlyTheCellsUnderIt) {
    paintBackground();
    const std::string above = cellBytes(1, 1, 80, 1), below = cellBytes(1, 3, 80, 25);
    drawMenu(&AM.Menu[0]);
    EXPECT_EQ(cellBytes(1, 1, 80, 1), above);  // the bar draws on its own row only
    EXPECT_EQ(cellBytes(1, 3, 80, 25), below);
    std::string withBar = cellBytes();
    drawMenu(&AM.Menu[2]);
    EXPECT_NE(cellBytes(), withBar);
    removeMenu();
    EXPECT_EQ(cellBytes(), withBar);
    EXPECT_EQ(MenuStackPos, 0);
    removeMenu();  // the bar is not put back: its cells stay
    EXPECT_EQ(cellBytes(), withBar);
    EXPECT_EQ(MenuStackPos, -1);
    EXPECT_EQ(AM.Menu[0].Under, nullptr);
}

TEST_F(Menus, MenusSaveJustTheirRectangle) {
    struct Row {
        int Menu;
        harness::Window Place;
        size_t Bytes;
    } rows[] = {
        {0, {1, 2, 80, 2}, 80 * SavedCellBytes},
        {1, {3, 3, 10, 6}, 32 * SavedCellBytes},
        {2, {15, 3, 35, 8}, 126 * SavedCellBytes},
        {3, {70, 3, 78, 6}, 36 * SavedCellBytes},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("menu " + std::to_string(row.Menu));
        SetUp();
        paintBackground();
        if (row.Menu != 0) drawMenu(&AM.Menu[0]);
        MenuType* M = &AM.Menu[row.Menu];
        EXPECT_EQ((harness::Window{M->Left, M->Top, M->Right, M->Bot}), row.Place);
        const std::string under = cellBytes(M->Left, M->Top, M->Right, M->Bot);
        ASSERT_EQ(under.size(), row.Bytes);
        long calls = platform::allocationCount();
        drawMenu(M);
        EXPECT_EQ(platform::allocationCount(), calls + 1);
        EXPECT_EQ(platform::lastAllocationSize(), row.Bytes);
        ASSERT_NE(M->Under, nullptr);
        EXPECT_EQ(std::string(M->Under, row.Bytes), under);
        removeMenu();
        // The size asked for, as the box names it when there is none.
        platform::failAllocation(1);
        EXPECT_THROW(drawMenu(M), headless::ScriptEnd);
        EXPECT_EQ(harness::shownBox().Title,
                  "Insufficient Memory to allocate " + std::to_string(row.Bytes) + " bytes");
        TearDown();
    }
}

TEST_F(Menus, RemovingMoreMenusThanOpenIsFatal) {
    headless::start({ENTER});
    try {
        removeMenu();
        FAIL() << "removeMenu returned";
    } catch (const harness::ProgramExit& e) {
        EXPECT_EQ(e.Status, 1);
    }
    // the box was shown before the end
    EXPECT_EQ(headless::keysRead(), 1u);
}

TEST_F(Menus, RemovingMoreMenusThanOpenShowsItsBox) {
    headless::start({});
    EXPECT_THROW(removeMenu(), headless::ScriptEnd);
    EXPECT_EQ(rowText(11, 6, 22), "Menu system error");
    EXPECT_EQ(rowText(13, 6, 40), "Attempted to remove too many menus.");
}

TEST_F(Menus, NoMemoryForASearchPullDown) {
    drawMenu(&AM.Menu[0]);
    headless::start({});
    platform::failAllocation(1);
    EXPECT_THROW(drawMenu(&AM.Menu[2]), headless::ScriptEnd);
    const std::string title =
        "Insufficient Memory to allocate " + std::to_string(126 * SavedCellBytes) + " bytes";
    EXPECT_EQ(rowText(11, 6, 5 + static_cast<int>(title.size())), title);
    EXPECT_EQ(rowText(13, 6, 46), "Out of memory saving screen to load menu.");
    headless::start({ESC});
    platform::failAllocation(1);
    MenuStackPos = 0;
    try {
        drawMenu(&AM.Menu[2]);
        FAIL();
    } catch (const harness::ProgramExit& e) {
        EXPECT_EQ(e.Status, 1);
    }
}

TEST_F(Menus, AFullStackIsRefused) {
    MenuType many[MenuStackSize + 1];
    for (auto& M : many) M = AM.Menu[1];
    for (int i = 0; i < MenuStackSize; ++i) drawMenu(&many[i]);
    EXPECT_EQ(MenuStackPos, MenuStackSize - 1);
    headless::start({ENTER});
    EXPECT_THROW(drawMenu(&many[MenuStackSize]), harness::ProgramExit);
    EXPECT_EQ(MenuStackPos, MenuStackSize - 1);
    EXPECT_EQ(many[MenuStackSize].Under, nullptr);
    TearDown();  // while the records on the stack still exist
}

TEST_F(Menus, HotLetterAndItsHighlightedForm) {
    drawMenu(&AM.Menu[0]);
    drawMenu(&AM.Menu[1]);
    EXPECT_EQ(attrAt(5, 4), attr(CYAN, BLACK));  // Open highlighted: no red letter
    EXPECT_EQ(attrAt(6, 4), attr(CYAN, BLACK));
    EXPECT_EQ(attrAt(5, 5), attr(BLACK, LIGHTGRAY));  // Exit: hot letter x
    EXPECT_EQ(attrAt(6, 5), attr(RED, LIGHTGRAY));
    highlightMI(&AM.Menu[1], 1);
    EXPECT_EQ(attrAt(5, 4), attr(RED, LIGHTGRAY));  // Open's O red again
    EXPECT_EQ(attrAt(6, 5), attr(CYAN, BLACK));
}

TEST_F(Menus, RedrawKeepsThePullDownOnTop) {
    DeckType deck = harness::emptyDeck();
    drawMenu(&AM.Menu[0]);
    AM.Select = 2;
    AM.Menu[2].Select = 2;
    drawMenu(&AM.Menu[2]);
    const std::string bar = cellBytes(1, 2, 80, 2), pullDown = cellBytes(15, 3, 35, 8);
    drawSpecialBars(&deck);
    EXPECT_EQ(MenuStackPos, 1);
    EXPECT_EQ(MenuStack[0], &AM.Menu[0]);
    EXPECT_EQ(MenuStack[1], &AM.Menu[2]);
    // Both drawn again as they were, the pull-down over the information bar.
    EXPECT_EQ(cellBytes(1, 2, 80, 2), bar);
    EXPECT_EQ(cellBytes(15, 3, 35, 8), pullDown);
    EXPECT_EQ(harness::activeWindow(), (harness::Window{15, 3, 35, 8}));
    // closing it shows the fresh information bar under it
    removeMenu();
    EXPECT_EQ(rowText(3, 60, 68), "Cards - 0");
    EXPECT_EQ(attrAt(15, 3), attr(CYAN, BLACK));
}

// ---- over a picture --------------------------------------------------------

// Where the cells of the card area differ from those of a snapshot: "" when
// none does, else the first and how many.
std::string differences(const std::vector<Cell>& snapshot) {
    std::ostringstream out;
    int count = 0;
    for (int i = (CardAreaTop - 1) * ScreenWidth; i < CardAreaBot * ScreenWidth; ++i) {
        const Cell now = cells()[i];
        if (now == snapshot[static_cast<size_t>(i)]) continue;
        if (count++ == 0)
            out << "cell " << i % ScreenWidth + 1 << "," << i / ScreenWidth + 1 << " was "
                << snapshot[static_cast<size_t>(i)] << ", now " << now;
    }
    if (count > 1) out << ", and " << count - 1 << " more";
    return out.str();
}

// A picture in the card area, in cells of their own colours: whatever opens
// over it through the program's keys and closes again gives every cell of
// it back (the bar shows which menu was last open).
TEST(MenusOverAPicture, EveryCellComesBack) {
    harness::TempDir tmp;
    const std::string deck = tmp.path("deck.crd");
    fixture::writeDeck(deck, fixture::sampleDeck());
    const struct {
        const char* What;
        std::vector<int> Open, Close;
    } rows[] = {
        // clang-format off
        {"the File pull-down", {ALT_F}, {ESC}},
        {"the Search pull-down", {ALT_S}, {ESC}},
        {"the Help pull-down", {ALT_H}, {ESC}},
        {"one pull-down after another", {ALT_F, RIGHT, RIGHT}, {ESC}},
        {"the keys help", {F1}, {ESC}},
        {"the search dialog", {F4}, {ESC}},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        std::vector<Cell> picture;
        std::vector<harness::Step> steps = {harness::then([&] {
            harness::paintPicture(CardAreaLeft, CardAreaTop, CardAreaRight, CardAreaBot);
            picture.assign(cells(), cells() + ScreenWidth * ScreenHeight);
        })};
        for (int k : row.Open) steps.push_back(harness::key(k));
        steps.push_back(harness::then([&] { EXPECT_NE(differences(picture), ""); }));
        for (int k : row.Close) steps.push_back(harness::key(k));
        steps.push_back(harness::then([&] { EXPECT_EQ(differences(picture), ""); }));
        const harness::RunResult run = harness::runSession({deck}, steps);
        EXPECT_TRUE(run.ScriptEnded);
        EXPECT_EQ(run.StepsLeft, 0u);
    }
}

}  // namespace
