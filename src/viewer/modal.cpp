// Opening and closing a modal screen, and the keys that close one.
#include "viewer/modal.h"

using namespace con;

// Records the window, the whole screen's cells and the cursor's visibility before changing them,
// since closeModal puts back what is saved here.
void openModal(SavedScreen& saved, const ModalRect& r) {
    gettextinfo(&saved.Found);
    con::gettext(1, 1, ScreenWidth, ScreenHeight, saved.Cells);
    saved.CursorShown = cursorShown();
    _setcursortype(NOCURSOR);
    window(r.Left, r.Top, r.Right, r.Bot);
}

void closeModal(const SavedScreen& saved, const ModalRect& r, WindowAfter after, const AllMenusType* AM) {
    con::puttext(1, 1, ScreenWidth, ScreenHeight, saved.Cells);
    _setcursortype(saved.CursorShown ? NORMALCURSOR : NOCURSOR);
    switch (after) {
    case WindowAfter::CurrentMenu: windowToCurrentMenu(AM); break;
    case WindowAfter::Found:
        window(saved.Found.winleft, saved.Found.wintop, saved.Found.winright, saved.Found.winbottom);
        break;
    // The old cells are back, but output still goes to the closed dialog's rectangle until the
    // caller sets another window.
    case WindowAfter::Own: window(r.Left, r.Top, r.Right, r.Bot); break;
    }
}

void waitForAnyKey() {
    for (;;) {
        const Event event = getEvent();
        // Pastes, and mouse events that isClick rejects, leave it waiting.
        if (event.Kind == EventKind::Key || isClick(event)) return;
    }
}

void waitForOk() {
    for (;;) {
        const Event event = getEvent();
        if (isClick(event)) return;
        if (event.Kind != EventKind::Key) continue;
        const KeyEvent key = event.Key;
        // Extended decides how Code is read: Alt-O as a scan code, Enter or Esc as a character.
        if (key.Extended ? key.Code == SCAN_ALT_O : key.Code == KEY_ENTER || key.Code == KEY_ESC) return;
    }
}
