// The cell model: the screen, the active window, the cursor and the current
// attribute. Only this file knows about windows; backends see absolute cells.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace con {

// ---- state ---------------------------------------------------------------

namespace {

constexpr uint8_t StartAttr = 0x07;  // light grey on black
constexpr uint8_t ModeC80 = 3;

Cell Screen[ScreenHeight][ScreenWidth];
int WinLeft = 1, WinTop = 1, WinRight = ScreenWidth, WinBottom = ScreenHeight;
int CurX = 1, CurY = 1;  // window-relative
uint8_t Attr = StartAttr;

KeySource Source = nullptr;
bool PendingScan = false;
uint8_t PendingCode = 0;
ShutdownHook Hook = nullptr;

int winWidth() { return WinRight - WinLeft + 1; }
int winHeight() { return WinBottom - WinTop + 1; }

Cell& cellUnderCursor() { return Screen[WinTop + CurY - 2][WinLeft + CurX - 2]; }

void scrollWindowUp() {
    for (int row = WinTop; row < WinBottom; ++row)
        std::memcpy(&Screen[row - 1][WinLeft - 1], &Screen[row][WinLeft - 1],
                    sizeof(Cell) * static_cast<size_t>(winWidth()));
    for (int col = WinLeft; col <= WinRight; ++col) Screen[WinBottom - 1][col - 1] = Cell{' ', Attr};
}

void lineFeed() {
    if (CurY < winHeight()) {
        ++CurY;
    } else {
        scrollWindowUp();
    }
}

void emitGlyph(uint8_t c) {
    cellUnderCursor() = Cell{c, Attr};
    if (++CurX > winWidth()) {
        CurX = 1;
        lineFeed();
    }
}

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

struct Conversion {
    bool Left = false, Zero = false, Plus = false, Space = false, Alt = false;
    int Width = 0;
    int Precision = -1;
    int Length = 0;  // 0 int, 1 long, 2 long long, -1 short, -2 char, 3 size_t
};

void emitPadded(const char* text, size_t len, const Conversion& how, bool numeric) {
    int pad = how.Width > static_cast<int>(len) ? how.Width - static_cast<int>(len) : 0;
    if (!how.Left && !(numeric && how.Zero)) emitRepeated(' ', pad);
    size_t start = 0;
    if (numeric && how.Zero && !how.Left) {
        // zeros go after the sign
        if (len > 0 && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) {
            emit(static_cast<uint8_t>(text[0]));
            start = 1;
        }
        emitRepeated('0', pad);
    }
    for (size_t i = start; i < len; ++i) emit(static_cast<uint8_t>(text[i]));
    if (how.Left) emitRepeated(' ', pad);
}

void emitSigned(long long value, const Conversion& how) {
    char digits[32];
    unsigned long long mag =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    int n = std::snprintf(digits, sizeof digits, "%s%llu",
                          value < 0   ? "-"
                          : how.Plus  ? "+"
                          : how.Space ? " "
                                      : "",
                          mag);
    emitPadded(digits, static_cast<size_t>(n), how, true);
}

void emitUnsigned(unsigned long long value, char letter, const Conversion& how) {
    char digits[32];
    int n = letter == 'x'   ? std::snprintf(digits, sizeof digits, "%llx", value)
            : letter == 'X' ? std::snprintf(digits, sizeof digits, "%llX", value)
                            : std::snprintf(digits, sizeof digits, "%llu", value);
    emitPadded(digits, static_cast<size_t>(n), how, true);
}

int formatInto(const char* format, va_list args) {
    int written = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            emit(static_cast<uint8_t>(*p));
            ++written;
            continue;
        }
        Conversion how;
        ++p;
        for (;; ++p) {
            if (*p == '-')
                how.Left = true;
            else if (*p == '0')
                how.Zero = true;
            else if (*p == '+')
                how.Plus = true;
            else if (*p == ' ')
                how.Space = true;
            else if (*p == '#')
                how.Alt = true;
            else
                break;
        }
        if (*p == '*') {
            how.Width = va_arg(args, int);
            if (how.Width < 0) {
                how.Left = true;
                how.Width = -how.Width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') how.Width = how.Width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            how.Precision = 0;
            if (*p == '*') {
                how.Precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') how.Precision = how.Precision * 10 + (*p++ - '0');
            }
        }
        if (*p == 'h') {
            how.Length = -1;
            if (*++p == 'h') {
                how.Length = -2;
                ++p;
            }
        } else if (*p == 'l') {
            how.Length = 1;
            if (*++p == 'l') {
                how.Length = 2;
                ++p;
            }
        } else if (*p == 'z') {
            how.Length = 3;
            ++p;
        }
        switch (*p) {
        case '%': emit('%'); break;
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            emitPadded(&c, 1, how, false);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s) s = "(null)";
            size_t len = how.Precision >= 0 ? strnlen(s, static_cast<size_t>(how.Precision)) : std::strlen(s);
            emitPadded(s, len, how, false);
            break;
        }
        case 'd':
        case 'i': {
            long long v;
            switch (how.Length) {
            case 1: v = va_arg(args, long); break;
            case 2: v = va_arg(args, long long); break;
            case 3: v = static_cast<long long>(va_arg(args, size_t)); break;
            case -1: v = static_cast<short>(va_arg(args, int)); break;
            case -2: v = static_cast<signed char>(va_arg(args, int)); break;
            default: v = va_arg(args, int); break;
            }
            emitSigned(v, how);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v;
            switch (how.Length) {
            case 1: v = va_arg(args, unsigned long); break;
            case 2: v = va_arg(args, unsigned long long); break;
            case 3: v = va_arg(args, size_t); break;
            case -1: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
            case -2: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
            default: v = va_arg(args, unsigned); break;
            }
            emitUnsigned(v, *p, how);
            break;
        }
        case '\0': return written;  // a lone % at the end
        default: break;             // unknown conversions write nothing
        }
        ++written;
    }
    return written;
}

}  // namespace

// ---- drawing -------------------------------------------------------------

void window(int left, int top, int right, int bottom) {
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

int cputGlyphs(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) emitGlyph(static_cast<uint8_t>(text[i]));
    return static_cast<int>(n);
}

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
    cellUnderCursor().Ch = static_cast<uint8_t>(c);
    if (CurX < winWidth()) ++CurX;
}

void clrscr() {
    for (int row = WinTop; row <= WinBottom; ++row)
        for (int col = WinLeft; col <= WinRight; ++col) Screen[row - 1][col - 1] = Cell{' ', Attr};
    CurX = 1;
    CurY = 1;
}

void textcolor(int c) { Attr = static_cast<uint8_t>((Attr & 0x70) | (c & 0x0F)); }
void textbackground(int c) { Attr = static_cast<uint8_t>((Attr & 0x0F) | ((c & 0x07) << 4)); }
void textattr(int a) { Attr = static_cast<uint8_t>(a & 0x7F); }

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
bool validRect(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= ScreenWidth && bottom <= ScreenHeight && left <= right &&
           top <= bottom;
}
}  // namespace

int gettext(int left, int top, int right, int bottom, void* buffer) {
    if (!validRect(left, top, right, bottom)) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col) {
            *out++ = Screen[row - 1][col - 1].Ch;
            *out++ = Screen[row - 1][col - 1].Attr;
        }
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void* buffer) {
    if (!validRect(left, top, right, bottom)) return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col) {
            Screen[row - 1][col - 1].Ch = *in++;
            Screen[row - 1][col - 1].Attr = static_cast<uint8_t>(*in++ & 0x7F);
        }
    return 1;
}

// ---- keyboard ------------------------------------------------------------

int getch() {
    if (PendingScan) {
        PendingScan = false;
        return PendingCode;
    }
    KeyEvent key = Source ? Source() : KeyEvent{false, KEY_ESC};
    if (key.Extended) {
        PendingScan = true;
        PendingCode = key.Code;
        return 0;
    }
    return key.Code;
}

void setKeySource(KeySource source) {
    Source = source;
    PendingScan = false;
}

// ---- model access --------------------------------------------------------

const Cell* cells() { return &Screen[0][0]; }

Cell cellAt(int col, int row) { return Screen[row][col]; }

int cursorColumn() { return WinLeft + CurX - 1; }
int cursorRow() { return WinTop + CurY - 1; }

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
    PendingScan = false;
}

void setShutdownHook(ShutdownHook hook) { Hook = hook; }

void shutdown() {
    ShutdownHook hook = Hook;
    Hook = nullptr;  // only once
    if (hook) hook();
}

}  // namespace con
