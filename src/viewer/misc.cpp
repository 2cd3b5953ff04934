// Frames, the message box, the line editor, the input dialog and the help
// screens: the modal pieces, each opened through modalScreen (modal.h).
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "viewer/modal.h"
#include "viewer/stackleaf.h"

using namespace con;

// ==== frames ===============================================================

int box(int x1, int y1, int x2, int y2) {
    for (int x = x1 + 1; x <= x2 - 1; ++x) {
        gotoxy(x, y1);
        cprintf("%c", BoxHorizontal);
        gotoxy(x, y2);
        cprintf("%c", BoxHorizontal);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        gotoxy(x1, y);
        cprintf("%c", BoxVertical);
        gotoxy(x2, y);
        cprintf("%c", BoxVertical);
    }
    gotoxy(x1, y1);
    cprintf("%c", BoxTopLeft);
    gotoxy(x1, y2);
    cprintf("%c", BoxBottomLeft);
    gotoxy(x2, y1);
    cprintf("%c", BoxTopRight);
    // The last corner is often the window's last cell, where cprintf would scroll.
    gotoxy(x2, y2);
    putCell(BoxBottomRight);
    return 0;
}

// ==== the message box ======================================================

int errorScreen(const char* title, const char* errMsg, int severity) {
    (void)severity;  // every failure looks the same to the user
    // Shown from wherever a failure is met, in the middle of drawing too:
    // the window it found is put back.
    return modalScreen({5, 10, 75, 17}, WindowAfter::Found, nullptr, [&] {
        textbackground(LIGHTGRAY);
        textcolor(RED);
        clrscr();
        box(1, 1, 71, 8);
        // Either may hold a file name: spelled as the locale spells it, its
        // control codes as pictures that move nothing.
        gotoxy(2, 2);
        cputName(title);
        gotoxy(2, 4);
        cputName(errMsg);
        drawButton("OK", 0, 10, 30, 6, 1);
        waitForOk();
        return 0;
    });
}

void exitOutOfMemory(const char* title, const char* message) {
    errorScreen(title, message, 0);
    platform::exitProgram(1);
}

void* allocateOrExit(size_t bytes, const char* title, const char* message) {
    void* block = platform::allocate(bytes);
    if (!block) exitOutOfMemory(title, message);
    return block;
}

// ==== the line editor ======================================================

namespace {

// The characters typing may enter, once small letters are capitals. The
// slash stands beside the backslash: it separates directories here.
bool acceptedChar(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= ':') || c == ' ' || c == '.' || c == '\\' || c == '/';
}

// A character as typing enters it: small letters as capitals.
int capital(int key) { return platform::upper(static_cast<char>(key)) & 0xFF; }

// One field cell, its character shown as it is.
void writeFieldCell(int x, int y, char c) {
    gotoxy(x, y);
    cputGlyphs(&c, 1);
}

// The field being edited: its text, where it is on the screen, the cursor
// and the text the dialog opened with.
struct Field {
    char* Text;
    int X, Y, Len;
    int Pos = 0;
    bool Insert = false;
    char Save[FileSpecSize] = {};
};

static_assert(FileSpecSize == SearchTextSize, "the dialogs edit either");

// What a key leaves the editor doing: still editing, or done with the key
// the dialog returns.
constexpr int StillEditing = -1;

// The field's cells on the screen, in the window win it is edited in: the
// Len - 1 that openField clears.
ScreenRect fieldRect(const Field& f, const ScreenRect& win) {
    const int left = win.Left + f.X - 1, row = win.Top + f.Y - 1;
    return {left, row, left + f.Len - 2, row};
}

// The text as the field shows it: a blank after it when there is room, cut
// to the field, and what Cancel gives back.
void openField(Field& f) {
    size_t n = std::strlen(f.Text);
    if (n < static_cast<size_t>(f.Len)) {
        f.Text[n] = ' ';
        f.Text[n + 1] = '\0';
    }
    textcolor(YELLOW);
    textbackground(BLUE);
    for (int i = 0; i < f.Len - 1; ++i) writeFieldCell(f.X + i, f.Y, ' ');
    std::snprintf(f.Save, sizeof f.Save, "%s", f.Text);
    f.Text[f.Len - 1] = '\0';
    gotoxy(f.X, f.Y);
    cputGlyphs(f.Text, std::strlen(f.Text));
}

int cancelEdit(Field& f) {
    std::memcpy(f.Text, f.Save, std::strlen(f.Save) + 1);
    return KEY_ESC;
}

// The character under the cursor goes; the rest of the text moves left.
void deleteAtCursor(Field& f) {
    char* s = f.Text;
    if (!s[f.Pos]) return;
    int oldLen = static_cast<int>(std::strlen(s));
    std::memmove(s + f.Pos, s + f.Pos + 1, static_cast<size_t>(oldLen - f.Pos));
    for (int i = f.Pos; i < oldLen; ++i) writeFieldCell(f.X + i, f.Y, i < oldLen - 1 ? s[i] : ' ');
}

// A key without a character: the buttons' Alt keys, the cursor keys, Ins, Del.
int extendedKey(Field& f, int scan) {
    switch (scan) {
    case SCAN_ALT_O: return KEY_ENTER;
    case SCAN_ALT_C: return cancelEdit(f);
    case SCAN_HOME: f.Pos = 0; break;
    case SCAN_LEFT:
        if (f.Pos > 0) --f.Pos;
        break;
    case SCAN_RIGHT:
        if (f.Text[f.Pos] && f.Text[f.Pos + 1] && f.Pos < f.Len - 2) ++f.Pos;
        break;
    case SCAN_END: {
        int l = static_cast<int>(std::strlen(f.Text));
        f.Pos = l > 0 ? l - 1 : 0;
        break;
    }
    case SCAN_INS: f.Insert = !f.Insert; break;
    case SCAN_DEL: deleteAtCursor(f); break;
    default: break;
    }
    return StillEditing;
}

// A character typed, in capitals: written over the cursor's, or in front of
// it in insert mode, and the cursor moves on unless at the field's end.
void typeCharacter(Field& f, int key) {
    char* s = f.Text;
    int c = capital(key);
    if (!acceptedChar(c)) return;
    if (!s[f.Pos]) {
        s[f.Pos + 1] = '\0';
    } else if (f.Insert) {
        if (std::strlen(s) > static_cast<size_t>(f.Len - 2)) s[f.Len - 2] = '\0';
        int l = static_cast<int>(std::strlen(s));
        s[l + 1] = '\0';
        for (int i = l; i >= f.Pos + 1; --i) {
            s[i] = s[i - 1];
            writeFieldCell(f.X + i, f.Y, s[i]);
        }
    }
    s[f.Pos] = static_cast<char>(c);
    writeFieldCell(f.X + f.Pos, f.Y, s[f.Pos]);
    if (f.Pos < f.Len - 2) ++f.Pos;
}

// A key with a character: Enter and Esc end the edit, Backspace deletes the
// character before the cursor (the first at the first position).
int characterKey(Field& f, int key) {
    switch (key) {
    case KEY_ENTER: return KEY_ENTER;
    case KEY_ESC: return cancelEdit(f);
    case KEY_BACKSPACE:
        if (f.Pos > 0) --f.Pos;
        deleteAtCursor(f);
        return StillEditing;
    default: typeCharacter(f, key); return StillEditing;
    }
}

// Whether a character inserted now would push a character that is not a
// blank out of the field's last cell.
bool insertWouldLose(const Field& f) {
    return f.Insert && f.Text[f.Pos] && std::strlen(f.Text) >= static_cast<size_t>(f.Len - 1) &&
           f.Text[f.Len - 2] != ' ';
}

// A paste types its characters as keys would, those the field takes, while
// the field has room: it stops once a character has gone into the field's
// last cell, where the cursor moves no further, and in insert mode before
// a character would be pushed out of the field. Nothing in it acts as a
// key. full: the field filled up in an earlier piece of the same paste.
void pasteIntoField(Field& f, const PasteEvent& paste, bool& full) {
    for (size_t i = 0; i < paste.Length && !full; ++i) {
        const int c = capital(static_cast<unsigned char>(paste.Bytes[i]));
        if (!acceptedChar(c)) continue;
        if (insertWouldLose(f)) {
            full = true;
            break;
        }
        const bool lastCell = f.Pos == f.Len - 2;
        typeCharacter(f, c);
        full = lastCell;
    }
    if (paste.Last) full = false;
}

// A click in the field puts the cursor on the cell clicked, or, beyond the
// text, just after its last character that is not a blank (the blanks at
// its end go when the dialog closes).
void clickInField(Field& f, int column) {
    int end = static_cast<int>(std::strlen(f.Text));
    while (end > 0 && f.Text[end - 1] == ' ') --end;
    int pos = column < end ? column : end;
    f.Pos = pos < f.Len - 2 ? pos : f.Len - 2;
}

// A click on a button presses its key; in the field it moves the cursor.
int clickInDialog(Field& f, const MouseEvent& mouse, const DialogButton* buttons, size_t count) {
    text_info ti;
    gettextinfo(&ti);
    const ScreenRect win{ti.winleft, ti.wintop, ti.winright, ti.winbottom};
    for (size_t i = 0; i < count; ++i)
        if (buttonRect(win, buttons[i].Place).holds(mouse.Column, mouse.Row))
            return characterKey(f, buttons[i].Key);
    const ScreenRect field = fieldRect(f, win);
    if (field.holds(mouse.Column, mouse.Row)) clickInField(f, mouse.Column - field.Left);
    return StillEditing;
}

// The cursor shows while the editor waits, and is hidden again however the
// editor is left.
struct CursorWhileEditing {
    CursorWhileEditing() { _setcursortype(NORMALCURSOR); }
    ~CursorWhileEditing() { _setcursortype(NOCURSOR); }
    CursorWhileEditing(const CursorWhileEditing&) = delete;
    CursorWhileEditing& operator=(const CursorWhileEditing&) = delete;
};

}  // namespace

int editLine(char* s, int X, int Y, int len, const DialogButton* buttons, size_t count) {
    Field f{s, X, Y, len};
    openField(f);
    CursorWhileEditing cursor;  // shown only where a character is typed
    bool pasteFull = false;
    int rc = StillEditing;
    while (rc == StillEditing) {
        gotoxy(X + f.Pos, Y);
        const Event event = getEvent();
        switch (event.Kind) {
        case EventKind::Key:
            rc = event.Key.Extended ? extendedKey(f, event.Key.Code) : characterKey(f, event.Key.Code);
            break;
        case EventKind::Mouse:
            if (isClick(event)) rc = clickInDialog(f, event.Mouse, buttons, count);
            break;
        case EventKind::Paste: pasteIntoField(f, event.Paste, pasteFull); break;
        }
    }
    return rc;
}

int getString(char* s, int X, int Y, int len, int mode) {
    (void)mode;
    return editLine(s, X, Y, len, nullptr, 0);
}

// ==== the input dialog =====================================================

char* trim(char* s) {
    auto white = [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
    size_t lead = 0;
    while (white(s[lead])) ++lead;
    if (lead > 0) std::memmove(s, s + lead, std::strlen(s + lead) + 1);
    size_t len = std::strlen(s);
    if (len > 0) {
        size_t last = len - 1;
        while (last > 0 && white(s[last])) --last;
        s[last + 1] = '\0';
    }
    return s;
}

int inputDialog(const char* prompt, char* fileName, int type) {
    (void)type;  // file names and search texts are asked for alike
    // The line editor takes the keys. The dialog has no menu table: its
    // callers put the current menu's window back.
    return modalScreen({5, 5, 75, 20}, WindowAfter::Own, nullptr, [&] {
        textcolor(BLACK);
        textbackground(LIGHTGRAY);
        clrscr();
        box(1, 1, 71, 16);
        gotoxy(2, 2);
        cputs(prompt);
        box(2, 3, 70, 5);
        static constexpr DialogButton buttons[] = {
            {"OK", {25, 14, 10}, KEY_ENTER},
            {"Cancel", {42, 14, 10}, KEY_ESC},
        };
        for (const DialogButton& b : buttons) drawButton(b.Text, 0, b.Place.Width, b.Place.X, b.Place.Y, 1);
        int rc = editLine(fileName, 3, 4, 68, buttons, std::size(buttons));
        trim(fileName);
        return rc;
    });
}

// ==== the help screens =====================================================

namespace {

struct HelpLine {
    int Row, Column;
    const char* Text;
};

void helpScreen(AllMenusType* AM, int H, const char* title, int titleColumn, const HelpLine* lines,
                size_t count) {
    modalScreen({5, 5, 75, 5 + H - 1}, WindowAfter::CurrentMenu, AM, [&] {
        textbackground(LIGHTGRAY);
        textcolor(BLACK);
        clrscr();
        box(1, 1, 70, H);

        textcolor(BLUE);
        textbackground(CYAN);
        for (int row = 2; row <= 4; ++row) {
            gotoxy(14, row);
            cprintf("%40s", "");
        }
        gotoxy(titleColumn, 3);
        cputs(title);

        textcolor(BLACK);
        textbackground(LIGHTGRAY);
        for (size_t i = 0; i < count; ++i) {
            gotoxy(lines[i].Column, lines[i].Row);
            cputs(lines[i].Text);
        }
        drawButton("OK", 0, 10, 30, H - 2, 1);
        waitForAnyKey();
        return 0;
    });
}

}  // namespace

int helpKeys(AllMenusType* AM) {
    static const HelpLine lines[] = {
        {6, 11, "Stackleaf allows you to view your Card Files"},
        {7, 11, "without starting Windows.  Open your *.CRD files"},
        {8, 11, "from the File menu."},
        {10, 12, "Fast Exit (From Main Menu) ............ ALT-X"},
        {11, 12, "Search Card Index ..................... <F4>"},
        {12, 12, "Repeat Previous Search ................ <F3>"},
        {13, 12, "Goto First Card ....................... HOME"},
        {14, 12, "Goto Last Card ........................ END"},
        {15, 12, "Next Card ............................. PgUp"},
        {16, 12, "Previous Card ......................... PgDn"},
        {17, 12, "Show Card's Picture ................... <F2>"},
    };
    helpScreen(AM, 20, "How to get around Stackleaf", 19, lines, std::size(lines));
    return 0;
}

int helpAbout(AllMenusType* AM) {
    static const HelpLine lines[] = {
        {6, 2, "Stackleaf shows Windows 3.x Cardfile decks (*.CRD) in a terminal."},
        {8, 2, "Source: the Stackleaf source tree (src/), built with CMake."},
        {9, 2, "Documentation: README.md and the manual page stackleaf(1)."},
        {11, 2, "     This version does not currently support the following:"},
        {12, 2, "         1. Card editing  (Will add if enough demand.)"},
    };
    helpScreen(AM, 18, "Stackleaf - Beta 1.0", 21, lines, std::size(lines));
    return 0;
}
