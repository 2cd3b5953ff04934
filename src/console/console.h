// The text console the program draws on: one 80x25 screen of cells with a
// window, a cursor and a current attribute, and the keyboard, the mouse and
// pastes read through getEvent (keys alone through getch). Everything here is
// 1-based, as the program's own coordinates are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace con {

constexpr int ScreenWidth = 80;
constexpr int ScreenHeight = 25;
// gettext saves a cell in 13 bytes, in three runs over the rectangle: first
// the character and attribute pairs, as the PC's screen holds them; then
// each cell's Glyph, 4 bytes little-endian; then each cell's own colours,
// 7 bytes: 1 when it has them (else 0, and six zeros), then the foreground's
// red, green and blue, then the background's.
constexpr int SavedCellBytes = 13;
constexpr int ScreenBytes = ScreenWidth * ScreenHeight * SavedCellBytes;

// clang-format off
enum Colour {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

// Key codes as getch delivers them; an extended key arrives as 0, then its scan code.
enum Key {
    KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_ESC = 27,
    SCAN_ALT_E = 18, SCAN_ALT_Y = 21, SCAN_ALT_O = 24, SCAN_ALT_S = 31, SCAN_ALT_F = 33,
    SCAN_ALT_H = 35, SCAN_ALT_X = 45, SCAN_ALT_C = 46, SCAN_ALT_N = 49,
    SCAN_F1 = 59, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5, SCAN_F6, SCAN_F7, SCAN_F8,
    SCAN_F9, SCAN_F10,
    SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77,
    SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82, SCAN_DEL = 83,
    SCAN_F11 = 133, SCAN_F12 = 134,
};
// clang-format on

struct text_info {
    uint8_t winleft, wintop, winright, winbottom;
    uint8_t attribute, normattr;
    uint8_t currmode;
    uint8_t screenheight, screenwidth;
    uint8_t curx, cury;
};

struct Cell {
    uint8_t Ch;
    uint8_t Attr;
    // What the cell shows when Ch's code page 437 glyph is not it: a card
    // byte in the cards' code page, a letter of a file name; 0 otherwise.
    char32_t Glyph = 0;
    // The cell's own 24-bit colours, 0xRRGGBB, shown instead of Attr's when
    // Rgb is set (a picture's symbols); both 0 when it is not.
    uint32_t Fg = 0, Bg = 0;
    bool Rgb = false;

    bool operator==(const Cell&) const = default;
};

// Whose bytes the writes draw: the program's own, in code page 437, or the
// cards', in their code page (codepage.h). Control codes keep their meaning
// and their pictures in both.
enum class TextPage : uint8_t { Program, Cards };

// ---- drawing -------------------------------------------------------------

void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex();
int wherey();

// printf-like, for the conversions the program uses: %s %c %d %i %u %x and
// %%, with the flags '-' and '0', a width and a precision; numbers are int or
// unsigned (no length letters). Streams straight into the cells: nothing is
// allocated and no length is imposed.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a text literally through the cprintf rules.
int cputs(const char* text);
// Writes n characters literally through the cprintf rules.
int cputn(const char* text, size_t n);
// Writes a file name, or a message that holds one, as the locale spells it
// (names.h) through the cprintf wrap and scroll rules, its control codes
// (CR, LF, BS too) shown as their code page 437 pictures. Returns the cells
// written.
int cputName(const char* text);
// Writes n characters as glyphs through the cprintf wrap and scroll rules,
// control codes (CR, LF, BS too) shown as their code page 437 pictures.
int cputGlyphs(const char* text, size_t n);
// Writes n bytes of UTF-8 (a Unicode deck's text) one character a cell
// through the cprintf rules: CR, LF and BS act as cputn has them act, any
// other control code shows as its code page 437 picture, and every other
// character as cellChar shows it (codepage.h), so that one the screen cannot
// draw in one cell shows as the replacement mark; so does a byte that
// begins no character. With lastInPlace the last character goes in as
// putCell puts one, never wrapping or scrolling. Returns the characters.
int cputUtf8(const char* text, size_t n, bool lastInPlace = false);
// The same as one line of glyphs, as cputGlyphs writes bytes: every control
// code, CR, LF and BS too, as its picture.
int cputUtf8Glyphs(const char* text, size_t n);
// The single-cell write: writes at the cursor keeping the cell's colours
// (its own 24-bit ones too), never wraps or scrolls; the cursor moves one
// column right, not past the window's edge. CR, LF, BS and BEL change no
// cell.
void putCell(int c);
// The single-cell write of a character as its glyph, in the page the writes
// draw in: control codes too show their pictures and move nothing. The cell
// takes the current attribute and no colours of its own, as a cprintf
// write's does; the cursor moves as putCell's does, never wrapping or
// scrolling.
void putGlyph(int c);
// The same for a Unicode character, shown as cputUtf8 shows one (a control
// code as its code page 437 picture).
void putCharCell(char32_t c);
// A character in colours of its own, 0xRRGGBB each, for pictures drawn in
// symbols and letters no code page holds: the cell shows it as cellForm
// does (codepage.h), so that a character of two columns or of none still
// takes one cell, and its attribute is the current one. At the cursor it
// moves as putCell does; at (x, y) of the window it leaves the cursor where
// it is, and a place outside the window is not written.
void putRgbCell(char32_t c, uint32_t fg, uint32_t bg);
void putRgbCellAt(int x, int y, char32_t c, uint32_t fg, uint32_t bg);

void clrscr();
void textcolor(int c);
void textbackground(int c);
void textattr(int a);
// The page the writes that follow draw in; Program at start-up.
void textpage(TextPage page);
void gettextinfo(text_info* info);
int gettext(int left, int top, int right, int bottom, void* buffer);
int puttext(int left, int top, int right, int bottom, const void* buffer);

// conio's cursor shapes. A terminal has one shape: every one but NOCURSOR
// shows its cursor. (conio spells them with a leading underscore, which C++
// keeps for the compiler.)
enum CursorType { NOCURSOR = 0, SOLIDCURSOR = 1, NORMALCURSOR = 2 };
// Shows or hides the cursor; hidden at start-up.
void _setcursortype(int type);

// ---- keyboard, mouse and paste -------------------------------------------

// A decoded key: a plain character code, or an extended key's scan code.
// Char is the character the key typed, where it typed one: what a text
// being edited takes, whatever the PC's code for it. U+00C0 to U+00FF come
// as Alt keys too (eight-bit meta says Alt so), and a character the PC has
// no code for as the extended code 0, which getch drops.
struct KeyEvent {
    bool Extended;
    uint8_t Code;
    char32_t Char = 0;
};

// The buttons a mouse report names; a turn of the wheel comes as a press.
enum MouseButton : uint8_t { MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT, MOUSE_WHEEL_UP, MOUSE_WHEEL_DOWN };
// The keys held with it, as bits.
enum MouseMods : uint8_t { MOUSE_SHIFT = 1, MOUSE_ALT = 2, MOUSE_CTRL = 4 };

struct MouseEvent {
    uint8_t Button;   // a MouseButton
    bool Pressed;     // false: released
    uint8_t Mods;     // MouseMods
    int Column, Row;  // the screen's cell, 1-based (the key decoder gives the terminal's)
};

// A paste comes in pieces of at most PastePiece bytes, in order, as the
// terminal sent them; the last piece of each paste says so, and may be
// empty. A piece ends inside a UTF-8 character only where the paste does.
// Nothing holds a whole paste, however long it is.
constexpr size_t PastePiece = 128;
struct PasteEvent {
    size_t Length;
    bool Last;
    char Bytes[PastePiece];
};

enum class EventKind : uint8_t { Key, Mouse, Paste };

// What the keyboard, the mouse and pastes give: Kind says which field holds it.
struct Event {
    EventKind Kind;
    KeyEvent Key;
    MouseEvent Mouse;
    PasteEvent Paste;
};

// The next event. It is the one place the program waits, so a backend
// presents the screen there. Called between getch's two steps of an
// extended key, it drops the second.
Event getEvent();
// The next key through getEvent, mouse reports and pastes dropped: a paste
// never acts as keys. An extended key arrives as 0, then its scan code.
int getch();

// ---- the screen model, for backends and tests ----------------------------

// Absolute, 0-based cell access.
const Cell* cells();
Cell cellAt(int col, int row);
// Cursor in absolute 1-based screen coordinates.
int cursorColumn();
int cursorRow();
// Whether the cursor is shown (_setcursortype).
bool cursorShown();
// Blank screen in light grey on black, full-screen window, cursor at (1,1)
// and hidden.
void resetScreen();

// Where getEvent takes its events from. The source blocks until one is
// there; it is the one place the program waits, so a backend presents the
// screen there.
using EventSource = Event (*)();
void setEventSource(EventSource source);
// A source of keys alone (scripts, benchmarks), given as key events.
using KeySource = KeyEvent (*)();
void setKeySource(KeySource source);

// Called once before the program ends, from any path (normal end, fatal
// error). The terminal backend gives the terminal back here.
using ShutdownHook = void (*)();
void setShutdownHook(ShutdownHook hook);
void shutdown();

}  // namespace con
