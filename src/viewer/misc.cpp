// Frames, the message box, the line editor, the input dialog and the help
// screens: the modal pieces, each opened through modalScreen (modal.h).
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "text/cp437.h"
#include "text/utf8.h"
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

namespace {

// The one-line dialogs' frame: the prompt, the line's box, OK and Cancel.
constexpr DialogButton LineButtons[] = {
    {"OK", {25, 14, 10}, KEY_ENTER},
    {"Cancel", {42, 14, 10}, KEY_ESC},
};

template <typename Prompt>
void drawLineDialog(Prompt putPrompt) {
    textcolor(BLACK);
    textbackground(LIGHTGRAY);
    clrscr();
    box(1, 1, 71, 16);
    gotoxy(2, 2);
    putPrompt();
    box(2, 3, 70, 5);
    for (const DialogButton& b : LineButtons) drawButton(b.Text, 0, b.Place.Width, b.Place.X, b.Place.Y, 1);
}

}  // namespace

int inputDialog(const char* prompt, char* fileName, int type) {
    (void)type;  // file names and search texts are asked for alike
    // The line editor takes the keys. The dialog has no menu table: its
    // callers put the current menu's window back.
    return modalScreen({5, 5, 75, 20}, WindowAfter::Own, nullptr, [&] {
        drawLineDialog([&] { cputs(prompt); });
        int rc = editLine(fileName, 3, 4, 68, LineButtons, std::size(LineButtons));
        trim(fileName);
        return rc;
    });
}

// ==== a line of characters in the input dialog ==============================

namespace {

// The line being edited: its characters, the cursor, the first character
// the field shows (a long path scrolls), and where the field is.
struct LineField {
    std::u32string& Text;
    const LineRules& Rules;
    int X, Y, Width;
    size_t Pos = 0;
    size_t Left = 0;
    bool Overwrite = false;
    bool RefusedShown = false;
};

// The row under the field where a refused character is said.
constexpr int RefusedRow = 7;

void drawLineField(LineField& f) {
    if (f.Pos < f.Left) f.Left = f.Pos;
    if (f.Pos >= f.Left + static_cast<size_t>(f.Width)) f.Left = f.Pos - static_cast<size_t>(f.Width) + 1;
    textcolor(YELLOW);
    textbackground(BLUE);
    for (int k = 0; k < f.Width; ++k) {
        const size_t at = f.Left + static_cast<size_t>(k);
        gotoxy(f.X + k, f.Y);
        if (at >= f.Text.size()) {
            putGlyph(' ');
        } else if (f.Rules.Bytes) {
            textpage(TextPage::Cards);
            putGlyph(static_cast<int>(f.Text[at]));
            textpage(TextPage::Program);
        } else {
            putCharCell(f.Text[at]);
        }
    }
    gotoxy(f.X + static_cast<int>(f.Pos - f.Left), f.Y);
}

void sayRefused(LineField& f, bool refused) {
    if (refused == f.RefusedShown) return;
    f.RefusedShown = refused;
    textcolor(RED);
    textbackground(LIGHTGRAY);
    gotoxy(3, RefusedRow);
    cprintf("%-60s", refused && f.Rules.Refused ? f.Rules.Refused : "");
}

void typeInLine(LineField& f, char32_t c) {
    char32_t unit = 0;
    if (!f.Rules.Accept(f.Rules.Context, c, &unit)) {
        sayRefused(f, true);
        return;
    }
    if (f.Overwrite && f.Pos < f.Text.size()) {
        f.Text[f.Pos++] = unit;
    } else if (f.Text.size() < f.Rules.Max) {
        f.Text.insert(f.Text.begin() + static_cast<std::ptrdiff_t>(f.Pos), unit);
        ++f.Pos;
    }
}

int lineExtendedKey(LineField& f, int scan) {
    switch (scan) {
    case SCAN_ALT_O: return KEY_ENTER;
    case SCAN_ALT_C: return KEY_ESC;
    case SCAN_HOME: f.Pos = 0; break;
    case SCAN_END: f.Pos = f.Text.size(); break;
    case SCAN_LEFT:
        if (f.Pos > 0) --f.Pos;
        break;
    case SCAN_RIGHT:
        if (f.Pos < f.Text.size()) ++f.Pos;
        break;
    case SCAN_INS: f.Overwrite = !f.Overwrite; break;
    case SCAN_DEL:
        if (f.Pos < f.Text.size()) f.Text.erase(f.Pos, 1);
        break;
    default: break;
    }
    return StillEditing;
}

int lineCharacterKey(LineField& f, int key) {
    switch (key) {
    case KEY_ENTER: return KEY_ENTER;
    case KEY_ESC: return KEY_ESC;
    case KEY_BACKSPACE:
        if (f.Pos > 0) f.Text.erase(--f.Pos, 1);
        return StillEditing;
    default:
        if (key >= 0x20 && key != 0x7F) typeInLine(f, text::cp437::toUnicode(static_cast<uint8_t>(key)));
        return StillEditing;
    }
}

void pasteIntoLine(LineField& f, const PasteEvent& paste) {
    for (size_t at = 0; at < paste.Length;) {
        const text::Utf8Char u = text::fromUtf8(paste.Bytes + at, paste.Length - at);
        at += u.Length ? u.Length : 1;
        if (u.Valid && u.Char >= 0x20 && u.Char != 0x7F) typeInLine(f, u.Char);
    }
}

int clickInLine(LineField& f, const MouseEvent& mouse, const DialogButton* buttons, size_t count) {
    text_info ti;
    gettextinfo(&ti);
    const ScreenRect win{ti.winleft, ti.wintop, ti.winright, ti.winbottom};
    for (size_t i = 0; i < count; ++i)
        if (buttonRect(win, buttons[i].Place).holds(mouse.Column, mouse.Row)) return buttons[i].Key;
    const int left = win.Left + f.X - 1, row = win.Top + f.Y - 1;
    if (ScreenRect{left, row, left + f.Width - 1, row}.holds(mouse.Column, mouse.Row)) {
        const size_t at = f.Left + static_cast<size_t>(mouse.Column - left);
        f.Pos = at < f.Text.size() ? at : f.Text.size();
    }
    return StillEditing;
}

}  // namespace

int lineDialog(const char* prompt, std::u32string& line, const LineRules& rules) {
    return modalScreen({5, 5, 75, 20}, WindowAfter::Own, nullptr, [&] {
        drawLineDialog([&] { cputName(prompt); });
        const std::u32string before = line;
        // A short line's field is as long as the line may be, and a cell.
        const int width = rules.Max + 1 < 67 ? static_cast<int>(rules.Max) + 1 : 67;
        LineField f{line, rules, 3, 4, width};
        f.Pos = line.size();
        CursorWhileEditing cursor;
        int rc = StillEditing;
        while (rc == StillEditing) {
            drawLineField(f);
            const Event event = getEvent();
            sayRefused(f, false);
            switch (event.Kind) {
            case EventKind::Key:
                // A letter is a letter here, though eight-bit meta would make it Alt.
                if (event.Key.Char >= 0x20 && event.Key.Char != 0x7F)
                    typeInLine(f, event.Key.Char);
                else
                    rc = event.Key.Extended ? lineExtendedKey(f, event.Key.Code) : lineCharacterKey(f, event.Key.Code);
                break;
            case EventKind::Mouse:
                if (isClick(event)) rc = clickInLine(f, event.Mouse, LineButtons, std::size(LineButtons));
                break;
            case EventKind::Paste: pasteIntoLine(f, event.Paste); break;
            }
        }
        if (rc == KEY_ESC) line = before;
        return rc;
    });
}

// ==== a question ===========================================================

Answer askBox(const char* title, const char* question, bool withCancel) {
    struct Choice {
        DialogButton Button;
        Answer Means;
        char Letter;
        int AltScan;
    };
    const Choice two[] = {
        {{"Yes", {20, 6, 10}, 0}, Answer::Yes, 'Y', SCAN_ALT_Y},
        {{"No", {42, 6, 10}, 0}, Answer::No, 'N', SCAN_ALT_N},
    };
    const Choice three[] = {
        {{"Yes", {12, 6, 10}, 0}, Answer::Yes, 'Y', SCAN_ALT_Y},
        {{"No", {31, 6, 10}, 0}, Answer::No, 'N', SCAN_ALT_N},
        {{"Cancel", {50, 6, 10}, 0}, Answer::Cancel, 'C', SCAN_ALT_C},
    };
    const Choice* choices = withCancel ? three : two;
    const size_t count = withCancel ? std::size(three) : std::size(two);
    const Answer escape = withCancel ? Answer::Cancel : Answer::No;
    const int rc = modalScreen({5, 10, 75, 17}, WindowAfter::Found, nullptr, [&] {
        textbackground(LIGHTGRAY);
        textcolor(RED);
        clrscr();
        box(1, 1, 71, 8);
        gotoxy(2, 2);
        cputName(title);
        gotoxy(2, 4);
        cputName(question);
        for (size_t i = 0; i < count; ++i) {
            const DialogButton& b = choices[i].Button;
            drawButton(b.Text, 0, b.Place.Width, b.Place.X, b.Place.Y, 1);
        }
        const ScreenRect win{5, 10, 75, 17};
        for (;;) {
            const Event event = getEvent();
            if (isClick(event)) {
                for (size_t i = 0; i < count; ++i)
                    if (buttonRect(win, choices[i].Button.Place).holds(event.Mouse.Column, event.Mouse.Row))
                        return static_cast<int>(choices[i].Means);
                continue;
            }
            if (event.Kind != EventKind::Key) continue;
            const KeyEvent key = event.Key;
            if (!key.Extended && key.Code == KEY_ENTER) return static_cast<int>(Answer::Yes);
            if (!key.Extended && key.Code == KEY_ESC) return static_cast<int>(escape);
            for (size_t i = 0; i < count; ++i) {
                const bool letter = !key.Extended && platform::upper(static_cast<char>(key.Code)) == choices[i].Letter;
                if (letter || (key.Extended && key.Code == choices[i].AltScan)) return static_cast<int>(choices[i].Means);
            }
        }
    });
    return static_cast<Answer>(rc);
}

// ==== the help screens =====================================================

namespace {

struct HelpLine {
    int Row, Column;
    const char* Text;
};

void helpScreen(AllMenusType* AM, int H, const char* title, int titleColumn, const HelpLine* lines,
                size_t count, int top = 5) {
    modalScreen({5, top, 75, top + H - 1}, WindowAfter::CurrentMenu, AM, [&] {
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
    // A read-only run's screen is the DOS program's.
    static const HelpLine readOnly[] = {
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
    static const HelpLine editing[] = {
        {6, 4, "View and edit your *.CRD files; they are written only when saved."},
        {8, 12, "Fast Exit (From Main Menu) ............ ALT-X"},
        {9, 12, "Search Card Index ..................... <F4>"},
        {10, 12, "Repeat Previous Search ................ <F3>"},
        {11, 12, "Goto First Card ....................... HOME"},
        {12, 12, "Goto Last Card ........................ END"},
        {13, 12, "Next Card ............................. PgUp"},
        {14, 12, "Previous Card ......................... PgDn"},
        {15, 12, "Scroll a Long Card's Text ............. Up/Down"},
        {16, 12, "Show Card's Picture ................... <F2>"},
        {17, 12, "Edit the Index Line ................... <F6>"},
        {18, 12, "Add a Card ............................ <F7>"},
        {19, 12, "Edit the Card's Text (Esc ends) ....... <F9>"},
        {20, 4, "Mouse: click a menu, an item, < or >, a card behind; wheel pages."},
    };
    if (ReadOnlyRun)
        helpScreen(AM, 20, "How to get around Stackleaf", 19, readOnly, std::size(readOnly));
    else
        helpScreen(AM, 24, "How to get around Stackleaf", 19, editing, std::size(editing), 2);
    return 0;
}

int helpAbout(AllMenusType* AM) {
    static const HelpLine readOnly[] = {
        {6, 2, "Stackleaf shows Windows 3.x Cardfile decks (*.CRD) in a terminal."},
        {8, 2, "Source: the Stackleaf source tree (src/), built with CMake."},
        {9, 2, "Documentation: README.md and the manual page stackleaf(1)."},
        {11, 2, "     This version does not currently support the following:"},
        {12, 2, "         1. Card editing  (Will add if enough demand.)"},
    };
    static const HelpLine editing[] = {
        {6, 2, "Stackleaf shows Windows 3.x Cardfile decks (*.CRD) in a terminal."},
        {8, 2, "Source: the Stackleaf source tree (src/), built with CMake."},
        {9, 2, "Documentation: README.md and the manual page stackleaf(1)."},
        {11, 2, "     Cards are edited from the Edit menu; a deck is written only"},
        {12, 2, "     when it is saved, and changes not saved are kept beside it."},
    };
    helpScreen(AM, 18, "Stackleaf - Beta 1.0", 21, ReadOnlyRun ? readOnly : editing, std::size(editing));
    return 0;
}
