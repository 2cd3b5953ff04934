// Opening and closing a modal screen, and the keys that close one.
#include "viewer/modal.h"

using namespace con;

void openModal(SavedScreen& saved, const ModalRect& r) {
    gettextinfo(&saved.Found);
    con::gettext(1, 1, ScreenWidth, ScreenHeight, saved.Cells);
    window(r.Left, r.Top, r.Right, r.Bot);
}

void closeModal(const SavedScreen& saved, const ModalRect& r, WindowAfter after, const AllMenusType* AM) {
    con::puttext(1, 1, ScreenWidth, ScreenHeight, saved.Cells);
    switch (after) {
    case WindowAfter::CurrentMenu: windowToCurrentMenu(AM); break;
    case WindowAfter::Found:
        window(saved.Found.winleft, saved.Found.wintop, saved.Found.winright, saved.Found.winbottom);
        break;
    case WindowAfter::Own: window(r.Left, r.Top, r.Right, r.Bot); break;
    }
}

void waitForAnyKey() {
    if (getch() == 0) getch();
}

void waitForOk() {
    for (;;) {
        int key = getch();
        if (key == KEY_ENTER || key == KEY_ESC) return;
        if (key == 0 && getch() == SCAN_ALT_O) return;
    }
}
