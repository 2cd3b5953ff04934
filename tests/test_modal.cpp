// modalScreen: the whole screen and a window the main loop can go on with
// given back, whatever the view inside draws and wherever it moves the
// window; the view opens in the modal's own window.
#include <gtest/gtest.h>

#include "harness.h"
#include "viewer/modal.h"

using namespace con;
using harness::cellBytes;

namespace {

TEST(ModalScreen, GivesBackTheScreenAndTheWindowWhereverTheViewMovesIt) {
    struct Row {
        const char* Name;
        WindowAfter After;
        int Menu;  // the current menu
        harness::Window Expected;
    } rows[] = {
        {"the bar's window", WindowAfter::CurrentMenu, MenuBar, {1, 2, 80, 2}},
        {"an open pull-down's window", WindowAfter::CurrentMenu, MenuHelp, {70, 3, 78, 6}},
        {"the window it found", WindowAfter::Found, MenuHelp, {30, 20, 40, 21}},
        {"its own window", WindowAfter::Own, MenuHelp, {5, 5, 75, 20}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        harness::resetProgram();
        AllMenusType AM{};
        setUpMenus(&AM);
        AM.Select = static_cast<BYTE>(row.Menu);
        for (int y = 1; y <= ScreenHeight; ++y)
            for (int x = 1; x <= ScreenWidth; ++x) {
                gotoxy(x, y);
                textattr((x * 3 + y) & 0x7F);
                putCell(static_cast<uint8_t>('a' + (x + y) % 26));
            }
        window(30, 20, 40, 21);
        textattr(0x1E);
        const std::string before = cellBytes();

        harness::Window opened{};
        const int rc = modalScreen({5, 5, 75, 20}, row.After, &AM, [&] {
            opened = harness::activeWindow();
            textattr(0x4F);
            clrscr();
            window(1, 1, ScreenWidth, ScreenHeight);
            clrscr();
            cprintf("the view moved the window");
            return 42;
        });
        EXPECT_EQ(rc, 42);
        EXPECT_EQ(opened, (harness::Window{5, 5, 75, 20}));
        EXPECT_TRUE(cellBytes() == before) << "the screen is not as the view found it";
        EXPECT_EQ(harness::activeWindow(), row.Expected);
    }
}

}  // namespace
