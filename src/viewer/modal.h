// A modal screen opened and closed in one way: the whole screen saved, the
// screen's own window, then the screen put back and a window the main loop
// can go on with. The message box, the input dialog and the help screens
// all open through modalScreen, so each keeps the window rule of the code
// map (doc/ARCHITECTURE.md) whatever it draws and whichever window it moves
// to while it is open.
#pragma once

#include "viewer/stackleaf.h"

// Where a modal screen draws: the window it opens with, in screen cells.
using ModalRect = ScreenRect;

// The window a modal screen leaves when it closes.
enum class WindowAfter {
    CurrentMenu,  // the current menu's: a screen opened from the menus
    Found,        // the window it found: the message box, shown wherever a failure is met
    Own,          // its own rectangle: the input dialog, whose callers then put the menu's back
};

// The screen as a modal screen found it, and whether the cursor showed (a
// modal screen over the line editor hides it while it is up). On the stack,
// never on the heap: the message box is what shows when no memory is left.
struct SavedScreen {
    char Cells[SaveScreenSize];
    con::text_info Found;
    bool CursorShown;
};

// The steps of modalScreen, for it alone.
void openModal(SavedScreen& saved, const ModalRect& r);
void closeModal(const SavedScreen& saved, const ModalRect& r, WindowAfter after, const AllMenusType* AM);

// Saves the whole screen, makes r the window and runs view, which draws the
// screen and takes its keys; then puts the screen back and the window after
// says (AM's current menu for CurrentMenu; AM is not looked at otherwise).
// Returns what view returns. When view throws (a test's key script running
// out), the screen stays as the view left it.
template <typename View>
int modalScreen(const ModalRect& r, WindowAfter after, const AllMenusType* AM, View&& view) {
    SavedScreen saved;
    openModal(saved, r);
    const int rc = view();
    closeModal(saved, r, after, AM);
    return rc;
}

// What closes a modal screen: any key at all (an extended key taken whole),
// or one of OK's (Enter, Esc, Alt-O); a click anywhere closes either. A
// paste and the wheel close neither.
void waitForAnyKey();
void waitForOk();
