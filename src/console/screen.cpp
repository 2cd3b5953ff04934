// The cell model: the screen, the active window, the cursor and the current
// attribute. Only this file knows about windows; backends see absolute cells.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "text/codepage.h"
#include "text/utf8.h"
#include "console/names.h"
#include "platform/platform.h"

namespace con {

// ---- state ---------------------------------------------------------------

namespace {

constexpr uint8_t StartAttr = 0x07;  // light grey on black
constexpr uint8_t ModeC80 = 3;

// Indexed [row][column] from 0, while windows and the cursor count from 1; the functions below do
// the conversion.
Cell Screen[ScreenHeight][ScreenWidth];
// Inclusive screen coordinates from 1. window() accepts only bounds on the screen, and the cell
// arithmetic relies on that instead of checking again.
int WinLeft = 1, WinTop = 1, WinRight = ScreenWidth, WinBottom = ScreenHeight;
// Both stay within the window, 1 to winWidth() and 1 to winHeight(). Every function that moves the
// cursor must keep this, since cellUnderCursor() indexes with them unchecked.
int CurX = 1, CurY = 1;  // window-relative
uint8_t Attr = StartAttr;
// Read as a character is written, so a change of page leaves the glyphs of cells already on the
// screen alone.
TextPage Page = TextPage::Program;
bool CursorShown = false;

// Null when none is set or once shutdown() has taken it.
ShutdownHook Hook = nullptr;

int winWidth() { return WinRight - WinLeft + 1; }
int winHeight() { return WinBottom - WinTop + 1; }

// Two positions that count from 1 are added for an index from 0, hence the 2: WinTop 5 and CurY 1
// give row index 4.
Cell& cellUnderCursor() { return Screen[WinTop + CurY - 2][WinLeft + CurX - 2]; }

// Rows are copied from the top down, so each is read before it is overwritten. A window of one row
// copies nothing and is just blanked. The new bottom row takes the current attribute, not that of
// the row above.
void scrollWindowUp() {
    for (int row = WinTop; row < WinBottom; ++row)
        std::memcpy(&Screen[row - 1][WinLeft - 1], &Screen[row][WinLeft - 1],
                    sizeof(Cell) * static_cast<size_t>(winWidth()));
    for (int col = WinLeft; col <= WinRight; ++col) Screen[WinBottom - 1][col - 1] = Cell{' ', Attr};
}

// The column is kept: a text needs '\r' as well to begin at the left edge. On the last row the
// cursor stays and the contents move instead.
void lineFeed() {
    if (CurY < winHeight()) {
        ++CurY;
    } else {
        scrollWindowUp();
    }
}

char32_t glyphOf(uint8_t c) { return Page == TextPage::Cards ? text::codepage::cellGlyph(c) : 0; }

// The wrap comes at once, not with the next character: a cell written in the window's bottom-right
// corner scrolls the window. The putters further down that stop at the right edge exist beside
// this for filling that corner.
void emitCell(uint8_t c, char32_t glyph) {
    cellUnderCursor() = Cell{c, Attr, glyph};
    if (++CurX > winWidth()) {
        CurX = 1;
        lineFeed();
    }
}

void emitGlyph(uint8_t c) { emitCell(c, glyphOf(c)); }

// One character through the cprintf rules.
void emit(uint8_t c) {
    switch (c) {
    case '\r': CurX = 1; return;
    case '\n': lineFeed(); return;
    case '\b':
        if (CurX > 1) --CurX;
        return;
    default: emitGlyph(c); return;
    }
}

void emitRepeated(uint8_t c, int count) {
    for (int i = 0; i < count; ++i) emit(c);
}

// ---- the formatter -------------------------------------------------------

// The flags the program's formats use ('-' and '0'), a width and a precision.
struct Conversion {
    bool Left = false, Zero = false;
    int Width = 0;
    int Precision = -1;
};

// "%05d" with -42 has length 3 and so pad 2: the sign, two zeros, then "42". '-' overrules '0',
// and text is padded with spaces even when '0' is given. Text longer than the width is written
// whole.
void emitPadded(const char* text, size_t len, const Conversion& how, bool numeric) {
    int pad = how.Width > static_cast<int>(len) ? how.Width - static_cast<int>(len) : 0;
    if (!how.Left && !(numeric && how.Zero)) emitRepeated(' ', pad);
    size_t start = 0;
    if (numeric && how.Zero && !how.Left) {
        // zeros go after the sign
        if (len > 0 && text[0] == '-') {
            emit('-');
            start = 1;
        }
        emitRepeated('0', pad);
    }
    for (size_t i = start; i < len; ++i) emit(static_cast<uint8_t>(text[i]));
    if (how.Left) emitRepeated(' ', pad);
}

// A number's digits, with '-' in front when it is negative.
void emitNumber(bool negative, unsigned magnitude, unsigned base, const Conversion& how) {
    // Filled from the end backwards, as the lowest digit comes first. A 32-bit value needs at most
    // ten decimal digits and a sign, so 16 is enough.
    char digits[16];
    size_t i = sizeof digits;
    // The test comes last so that 0 still yields one digit.
    do {
        digits[--i] = "0123456789abcdef"[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    if (negative) digits[--i] = '-';
    emitPadded(digits + i, sizeof digits - i, how, true);
}

void emitSigned(int value, const Conversion& how) {
    // Negated as unsigned, because negating the lowest int would overflow: -2147483648 gives the
    // magnitude 2147483648.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    emitNumber(value < 0, magnitude, 10, how);
}

// Without a digit the result is 0 and p does not move, which is how a missing width comes out as
// no padding.
int readNumber(const char*& p) {
    int n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
    return n;
}

// The flags, width and precision after a '%'; p is left on the letter.
Conversion readConversion(const char*& p) {
    Conversion how;
    // Flags may come in any order and repeat. Zeros are taken here before the width is read, so
    // "%08x" is the flag '0' and width 8.
    for (;; ++p) {
        if (*p == '-')
            how.Left = true;
        else if (*p == '0')
            how.Zero = true;
        else
            break;
    }
    how.Width = readNumber(p);
    if (*p == '.') {
        ++p;
        // A dot without digits means precision 0, unlike the -1 of no dot at all: "%.s" writes no
        // text. Only 's' looks at the precision.
        how.Precision = readNumber(p);
    }
    return how;
}

// One conversion with its argument; unknown letters write nothing.
void emitConversion(char letter, const Conversion& how, va_list* args) {
    // The list comes by pointer so that each argument taken here is also gone for the caller's
    // next conversion.
    switch (letter) {
    case '%': emit('%'); break;
    case 'c': {
        char c = static_cast<char>(va_arg(*args, int));
        emitPadded(&c, 1, how, false);
        break;
    }
    case 's': {
        const char* s = va_arg(*args, const char*);
        if (!s) s = "(null)";
        // With a precision the text is read no further than that many bytes, so it need not end in
        // a null within them.
        size_t len = how.Precision >= 0 ? strnlen(s, static_cast<size_t>(how.Precision)) : std::strlen(s);
        emitPadded(s, len, how, false);
        break;
    }
    case 'd':
    case 'i': emitSigned(va_arg(*args, int), how); break;
    case 'u': emitNumber(false, va_arg(*args, unsigned), 10, how); break;
    case 'x': emitNumber(false, va_arg(*args, unsigned), 16, how); break;
    // No argument is taken either. Length modifiers count as unknown letters: "%ld" writes a plain
    // 'd' and leaves its argument to the next conversion.
    default: break;
    }
}

int formatInto(const char* format, va_list args) {
    // A copy, because va_list may be an array type: the parameter would then be a mere pointer,
    // and its address not the va_list* that emitConversion takes.
    va_list ap;
    va_copy(ap, args);
    int written = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            emit(static_cast<uint8_t>(*p));
            ++written;
            continue;
        }
        ++p;
        Conversion how = readConversion(p);
        // Leaving here also keeps the loop's own step from passing the terminator.
        if (*p == '\0') break;  // a lone % at the end
        emitConversion(*p, how, &ap);
        ++written;
    }
    va_end(ap);
    return written;
}

}  // namespace

// ---- drawing -------------------------------------------------------------

void window(int left, int top, int right, int bottom) {
    // A bad rectangle changes nothing: the old window and its cursor stay.
    if (left < 1 || top < 1 || right > ScreenWidth || bottom > ScreenHeight || left > right || top > bottom)
        return;
    WinLeft = left;
    WinTop = top;
    WinRight = right;
    WinBottom = bottom;
    CurX = 1;
    CurY = 1;
}

void gotoxy(int x, int y) {
    // A position outside the window is ignored, not moved to the nearest edge.
    if (x < 1 || y < 1 || x > winWidth() || y > winHeight()) return;
    CurX = x;
    CurY = y;
}

int wherex() { return CurX; }
int wherey() { return CurY; }

int cprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = formatInto(format, args);
    va_end(args);
    return n;
}

int cputs(const char* text) {
    int n = 0;
    for (; text[n]; ++n) emit(static_cast<uint8_t>(text[n]));
    return n;
}

int cputn(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) emit(static_cast<uint8_t>(text[i]));
    return static_cast<int>(n);
}

// Goes straight to emitCell, so a control code in a name fills a cell and cannot move the cursor.
// The result counts cells, not bytes. The loop relies on nameChar giving a Length from 1 to n.
int cputName(const char* text) {
    int cells = 0;
    for (size_t n = std::strlen(text); n > 0; ++cells) {
        const names::NameChar c = names::nameChar(text, n);
        emitCell(c.Ch, c.Glyph);
        text += c.Length;
        n -= c.Length;
    }
    return cells;
}

int cputGlyphs(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) emitGlyph(static_cast<uint8_t>(text[i]));
    return static_cast<int>(n);
}

namespace {

// A Unicode character's cell: a control code as its code page 437 picture,
// any other as cellChar has it.
text::codepage::CellChar unicodeCell(char32_t c) {
    if (c < 0x20 || c == 0x7F) return {static_cast<uint8_t>(c), 0};
    return text::codepage::cellChar(c);
}

// With acting, '\r', '\n' and '\b' move the cursor; without it they are drawn. With lastInPlace,
// the final character neither wraps nor scrolls, so a text may end in the window's bottom-right
// corner. Returns characters, not bytes.
int putUtf8(const char* text, size_t n, bool acting, bool lastInPlace) {
    int count = 0;
    for (size_t i = 0; i < n; ++count) {
        const text::Utf8Char u = text::fromUtf8(text + i, n - i);
        i += u.Length;
        const char32_t c = u.Char;
        // i is already past this character, so this holds for the last one only.
        const bool inPlace = lastInPlace && i >= n;
        if (acting && (c == '\r' || c == '\n' || c == '\b')) {
            if (inPlace)
                putCell(static_cast<int>(c));
            else
                emit(static_cast<uint8_t>(c));
            continue;
        }
        const text::codepage::CellChar shown = unicodeCell(c);
        if (!inPlace) {
            emitCell(shown.Ch, shown.Glyph);
            continue;
        }
        // Only the character and glyph change; the cell keeps its attribute, as in putCell, where
        // emitCell would set the current one.
        Cell& cell = cellUnderCursor();
        cell.Ch = shown.Ch;
        cell.Glyph = shown.Glyph;
        if (CurX < winWidth()) ++CurX;
    }
    return count;
}

}  // namespace

int cputUtf8(const char* text, size_t n, bool lastInPlace) { return putUtf8(text, n, true, lastInPlace); }

int cputUtf8Glyphs(const char* text, size_t n) { return putUtf8(text, n, false, false); }

// Changes a cell's character under the attribute it already has, and never wraps or scrolls: at
// the right edge the cursor stays, so the next character overwrites the same cell, and '\n' stops
// at the last row.
void putCell(int c) {
    switch (c) {
    case '\r': CurX = 1; return;
    case '\n':
        if (CurY < winHeight()) ++CurY;
        return;
    case '\b':
        if (CurX > 1) --CurX;
        return;
    case '\a': return;
    default: break;
    }
    Cell& cell = cellUnderCursor();
    cell.Ch = static_cast<uint8_t>(c);
    cell.Glyph = glyphOf(cell.Ch);
    if (CurX < winWidth()) ++CurX;
}

// Unlike putCell, control codes are drawn and the cell takes the current attribute.
void putGlyph(int c) {
    const auto ch = static_cast<uint8_t>(c);
    cellUnderCursor() = Cell{ch, Attr, glyphOf(ch)};
    if (CurX < winWidth()) ++CurX;
}

void putCharCell(char32_t c) {
    const text::codepage::CellChar shown = unicodeCell(c);
    cellUnderCursor() = Cell{shown.Ch, Attr, shown.Glyph};
    if (CurX < winWidth()) ++CurX;
}

namespace {
Cell rgbCell(char32_t c, uint32_t fg, uint32_t bg) {
    const text::codepage::CellChar shown = text::codepage::cellChar(c);
    return Cell{shown.Ch, Attr, shown.Glyph, fg & 0xFFFFFF, bg & 0xFFFFFF, true};
}
}  // namespace

void putRgbCell(char32_t c, uint32_t fg, uint32_t bg) {
    cellUnderCursor() = rgbCell(c, fg, bg);
    if (CurX < winWidth()) ++CurX;
}

// Relative to the window like gotoxy, but the cursor does not move and a position outside is
// ignored.
void putRgbCellAt(int x, int y, char32_t c, uint32_t fg, uint32_t bg) {
    if (x < 1 || y < 1 || x > winWidth() || y > winHeight()) return;
    Screen[WinTop + y - 2][WinLeft + x - 2] = rgbCell(c, fg, bg);
}

void clrscr() {
    for (int row = WinTop; row <= WinBottom; ++row)
        for (int col = WinLeft; col <= WinRight; ++col) Screen[row - 1][col - 1] = Cell{' ', Attr};
    CurX = 1;
    CurY = 1;
}

// The background bits stay: 0x1F with colour 12 becomes 0x1C.
void textcolor(int c) { Attr = static_cast<uint8_t>((Attr & 0x70) | (c & 0x0F)); }
void textbackground(int c) { Attr = static_cast<uint8_t>((Attr & 0x0F) | ((c & 0x07) << 4)); }
// Bit 7 is dropped here as in the other setters and puttext, so no attribute they store equals
// 0xFF, the presenter's mark for a cell not known.
void textattr(int a) { Attr = static_cast<uint8_t>(a & 0x7F); }
void textpage(TextPage page) { Page = page; }
void _setcursortype(int type) { CursorShown = type != NOCURSOR; }

void gettextinfo(text_info* info) {
    info->winleft = static_cast<uint8_t>(WinLeft);
    info->wintop = static_cast<uint8_t>(WinTop);
    info->winright = static_cast<uint8_t>(WinRight);
    info->winbottom = static_cast<uint8_t>(WinBottom);
    info->attribute = Attr;
    info->normattr = StartAttr;
    info->currmode = ModeC80;
    info->screenheight = ScreenHeight;
    info->screenwidth = ScreenWidth;
    info->curx = static_cast<uint8_t>(CurX);
    info->cury = static_cast<uint8_t>(CurY);
}

namespace {
// For gettext and puttext, whose rectangles are screen coordinates whatever the window is.
bool validRect(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= ScreenWidth && bottom <= ScreenHeight && left <= right &&
           top <= bottom;
}

// Cells of a rectangle: each run of a saved rectangle (console.h) holds this many.
size_t rectCells(int left, int top, int right, int bottom) {
    return static_cast<size_t>((right - left + 1) * (bottom - top + 1));
}

void saveRgb(uint8_t*& out, uint32_t rgb) {
    *out++ = static_cast<uint8_t>(rgb >> 16);
    *out++ = static_cast<uint8_t>(rgb >> 8);
    *out++ = static_cast<uint8_t>(rgb);
}

uint32_t loadRgb(const uint8_t*& in) {
    const uint32_t rgb = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
    in += 3;
    return rgb;
}
}  // namespace

// Three runs follow each other: 2 bytes a cell for character and attribute, 4 for the glyph, 7 for
// the colours. The buffer must hold 13 bytes a cell: for the full screen 26,000, with glyphs from
// 4,000 and colours from 12,000.
int gettext(int left, int top, int right, int bottom, void* buffer) {
    if (!validRect(left, top, right, bottom)) return 0;
    const size_t cells = rectCells(left, top, right, bottom);
    auto* pairs = static_cast<uint8_t*>(buffer);
    uint8_t* glyphs = pairs + 2 * cells;
    uint8_t* colours = glyphs + 4 * cells;
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col) {
            const Cell& cell = Screen[row - 1][col - 1];
            *pairs++ = cell.Ch;
            *pairs++ = cell.Attr;
            // Low byte first whatever the machine's order; puttext puts it together the same way.
            for (int shift = 0; shift < 32; shift += 8) *glyphs++ = static_cast<uint8_t>(cell.Glyph >> shift);
            *colours++ = cell.Rgb ? 1 : 0;
            saveRgb(colours, cell.Rgb ? cell.Fg : 0);
            saveRgb(colours, cell.Rgb ? cell.Bg : 0);
        }
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void* buffer) {
    if (!validRect(left, top, right, bottom)) return 0;
    const size_t cells = rectCells(left, top, right, bottom);
    const auto* pairs = static_cast<const uint8_t*>(buffer);
    const uint8_t* glyphs = pairs + 2 * cells;
    const uint8_t* colours = glyphs + 4 * cells;
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col) {
            Cell& cell = Screen[row - 1][col - 1];
            cell.Ch = *pairs++;
            cell.Attr = static_cast<uint8_t>(*pairs++ & 0x7F);
            cell.Glyph = 0;
            for (int shift = 0; shift < 32; shift += 8)
                cell.Glyph |= static_cast<char32_t>(*glyphs++) << shift;
            cell.Rgb = *colours++ != 0;
            // Both are read even for a cell without its own colours, to keep the pointer in step
            // at 7 bytes a cell.
            const uint32_t fg = loadRgb(colours), bg = loadRgb(colours);
            cell.Fg = cell.Rgb ? fg : 0;  // a cell without colours of its own holds none
            cell.Bg = cell.Rgb ? bg : 0;
        }
    return 1;
}

// ---- model access --------------------------------------------------------

const Cell* cells() { return &Screen[0][0]; }

// Counts from 0, unlike the drawing calls, and is not checked: col must be 0-79 and row 0-24.
Cell cellAt(int col, int row) { return Screen[row][col]; }

// Window-relative made absolute, still from 1: WinLeft 10 and CurX 3 give column 12.
int cursorColumn() { return WinLeft + CurX - 1; }
int cursorRow() { return WinTop + CurY - 1; }
bool cursorShown() { return CursorShown; }

// Clears the whole screen whatever the window, in the start attribute where clrscr uses the
// current one. The shutdown hook stays set.
void resetScreen() {
    for (auto& row : Screen)
        for (auto& cell : row) cell = Cell{' ', StartAttr};
    WinLeft = 1;
    WinTop = 1;
    WinRight = ScreenWidth;
    WinBottom = ScreenHeight;
    CurX = 1;
    CurY = 1;
    Attr = StartAttr;
    Page = TextPage::Program;
    CursorShown = false;
}

void setShutdownHook(ShutdownHook hook) {
    Hook = hook;
    platform::setBeforeExit(shutdown);
}

void shutdown() {
    ShutdownHook hook = Hook;
    // Cleared before the call, so a hook that leads back here finds nothing to run.
    Hook = nullptr;  // only once
    if (hook) hook();
}

}  // namespace con
