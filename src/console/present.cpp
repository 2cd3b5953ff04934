// The presenter. Only this file and the backend's give-back string know
// escape sequences: cursor moves (CUP), colours (SGR), the clear (ED) and
// the cursor shown or hidden (DECTCEM).
#include "console/present.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "text/codepage.h"

namespace con::present {

namespace {

constexpr uint8_t UnknownAttr = 0xFF;  // never a shown attribute: those have bit 7 clear
constexpr size_t CursorReserve = 32;   // the closing cursor move and showing it always fit
constexpr size_t MinimumCapacity = 128;

// ---- colours ---------------------------------------------------------------

struct Rgb {
    uint8_t R, G, B;
};

constexpr Rgb Vga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The PC numbers its colours blue = 1, red = 4; ANSI the other way round.
constexpr uint8_t AnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The 256-colour palette: a 6x6x6 cube from 16 (these levels of red, green
// and blue, blue counting fastest), then 24 greys from 232: 8, 18, ..., 238.
constexpr uint8_t CubeLevels[6] = {0, 95, 135, 175, 215, 255};
constexpr unsigned CubeFirst = 16, GreyFirst = 232, Greys = 24;

constexpr Rgb rgbOf(uint32_t value) {
    return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

constexpr uint32_t valueOf(const Rgb& rgb) {
    return static_cast<uint32_t>(rgb.R) << 16 | static_cast<uint32_t>(rgb.G) << 8 | rgb.B;
}

constexpr unsigned square(int d) { return static_cast<unsigned>(d * d); }

constexpr unsigned distance(const Rgb& a, const Rgb& b) {
    return square(a.R - b.R) + square(a.G - b.G) + square(a.B - b.B);
}

// The cube's level nearest to v (the lower of two as near).
unsigned nearestLevel(uint8_t v) {
    unsigned best = 0;
    for (unsigned i = 1; i < 6; ++i)
        if (square(CubeLevels[i] - v) < square(CubeLevels[best] - v)) best = i;
    return best;
}

// ---- pens: a colour as the terminal is told it ---------------------------------

// The sixteen go by their DOS number in both palette modes, so that an
// attribute is sent the same in each.
uint32_t attributePen(int colour, ColourMode mode) {
    return mode == ColourMode::TrueColour ? TruePen | valueOf(Vga[colour]) : static_cast<uint32_t>(colour);
}

uint32_t rgbPen(uint32_t rgb, ColourMode mode) {
    switch (mode) {
    case ColourMode::TrueColour: return TruePen | rgb;
    case ColourMode::Palette256: return nearest256(rgb);
    case ColourMode::Ansi16: break;
    }
    return nearestVga(rgb);
}

struct Pens {
    uint32_t Fg, Bg;
};

Pens pensOf(const Cell& cell, ColourMode mode) {
    if (cell.Rgb) return {rgbPen(cell.Fg, mode), rgbPen(cell.Bg, mode)};
    return {attributePen(cell.Attr & 0x0F, mode), attributePen((cell.Attr >> 4) & 0x07, mode)};
}

// ---- byte building ---------------------------------------------------------

// A few bytes built before they are known to fit.
struct Piece {
    char Data[96];
    size_t Len = 0;

    void add(std::string_view text) {
        if (text.size() > sizeof Data - Len) return;  // pieces are far shorter
        std::memcpy(Data + Len, text.data(), text.size());
        Len += text.size();
    }
    void add(char c) { add(std::string_view(&c, 1)); }
    void addNumber(unsigned value) {
        char digits[12];
        size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (n) add(digits[--n]);
    }
};

struct Out {
    char* Data;
    size_t Len;
    size_t Cap;

    bool fits(size_t n, size_t reserve) const { return Len + n + reserve <= Cap; }
    bool take(const Piece& piece, size_t reserve) {
        if (!fits(piece.Len, reserve)) return false;
        std::memcpy(Data + Len, piece.Data, piece.Len);
        Len += piece.Len;
        return true;
    }
};

void addMove(Piece& piece, int col, int row) {  // 0-based terminal position
    piece.add("\x1b[");
    piece.addNumber(static_cast<unsigned>(row + 1));
    piece.add(';');
    piece.addNumber(static_cast<unsigned>(col + 1));
    piece.add('H');
}

// One half of the colours: the sixteen as SGR 30-37 and 90-97 (40-47 and
// 100-107 behind), the 256 by number, 24-bit as it is.
void addPen(Piece& piece, uint32_t pen, bool foreground) {
    if (pen & TruePen) {
        const Rgb rgb = rgbOf(pen);
        piece.add(foreground ? "38;2;" : "48;2;");
        piece.addNumber(rgb.R);
        piece.add(';');
        piece.addNumber(rgb.G);
        piece.add(';');
        piece.addNumber(rgb.B);
    } else if (pen >= CubeFirst) {
        piece.add(foreground ? "38;5;" : "48;5;");
        piece.addNumber(pen);
    } else {
        const unsigned base = foreground ? (pen & 8 ? 90u : 30u) : (pen & 8 ? 100u : 40u);
        piece.addNumber(base + AnsiOf[pen & 7]);
    }
}

// SGR for only the half of the colours that changes; both, from a reset,
// when the terminal's colours are not known.
void addColours(Piece& piece, const PresenterState& state, Pens to) {
    const bool known = state.Fg != UnknownPen;
    const bool fgChanges = !known || state.Fg != to.Fg;
    const bool bgChanges = !known || state.Bg != to.Bg;
    if (!fgChanges && !bgChanges) return;
    piece.add("\x1b[");
    if (!known) piece.add("0;");
    if (fgChanges) addPen(piece, to.Fg, true);
    if (fgChanges && bgChanges) piece.add(';');
    if (bgChanges) addPen(piece, to.Bg, false);
    piece.add('m');
}

// The terminal shows the cell as it is: the same character, and the same
// attribute or the same colours of its own. The blink bit is never shown.
bool showsSame(const Cell& shown, const Cell& cell) {
    if (shown.Ch != cell.Ch || shown.Glyph != cell.Glyph || shown.Rgb != cell.Rgb) return false;
    return cell.Rgb ? shown.Fg == cell.Fg && shown.Bg == cell.Bg : shown.Attr == (cell.Attr & 0x7F);
}

// Default colours, blank terminal.
constexpr std::string_view ClearBytes = "\x1b[0m\x1b[2J";
constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view ShowCursor = "\x1b[?25h";

// The largest frame: every cell after a move to the far corner of a terminal
// of the largest size (16 bits a side), with a colour change from a reset in
// 24-bit and the longest character.
constexpr size_t MostMoveBytes = std::string_view("\x1b[65535;65535H").size();
constexpr size_t MostColourBytes = std::string_view("\x1b[0;38;2;255;255;255;48;2;255;255;255m").size();
constexpr size_t MostCellBytes = MostMoveBytes + MostColourBytes + text::codepage::MaxCellBytes;
static_assert(ClearBytes.size() + ScreenWidth * ScreenHeight * MostCellBytes + CursorReserve <= FrameCapacity,
              "a frame of every cell fits at once");

void forgetTerminal(PresenterState& state) {
    for (Cell& cell : state.Shown) cell = Cell{0, UnknownAttr};
    state.Fg = UnknownPen;
    state.Bg = UnknownPen;
    state.CursorCol = -1;
    state.CursorRow = -1;
    state.CursorShown = -1;
}

// ---- the too-small notice --------------------------------------------------

size_t presentNotice(PresenterState& state, Out& out) {
    if (state.NoticeShown) return 0;
    char text[96];
    int length =
        std::snprintf(text, sizeof text, "Stackleaf needs a terminal of %dx%d or larger; this one is %dx%d.",
                      ScreenWidth, MinimumRows, state.Cols, state.Rows);
    if (length < 0) return 0;
    std::string_view rest(text, static_cast<size_t>(length));
    const auto width = static_cast<size_t>(state.Cols);

    Piece clear;
    clear.add(ClearBytes);
    if (!out.take(clear, 0)) return 0;
    // broken at spaces to the terminal's width, as far as its rows go
    for (int row = 0; row < state.Rows && !rest.empty(); ++row) {
        size_t take = rest.size();
        if (take > width) {
            size_t space = rest.rfind(' ', width);
            take = space == std::string_view::npos || space == 0 ? width : space;
        }
        Piece line;
        addMove(line, 0, row);
        line.add(rest.substr(0, take));
        if (!out.take(line, 0)) break;
        rest.remove_prefix(take);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    forgetTerminal(state);
    state.NoticeShown = true;
    state.ClearFirst = true;  // the screen comes back whole
    return out.Len;
}

}  // namespace

// ---- state -----------------------------------------------------------------

ColourMode colourModeFor(const char* colorterm, const char* term, const char* tmux) {
    const bool announced =
        colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
    // GNU screen shows 38;2 colours dim and grey, and COLORTERM is often
    // inherited into it; tmux sets TERM=screen too, but passes them on.
    const bool gnuScreen = term && std::strncmp(term, "screen", 6) == 0 && !tmux;
    if (announced && !gnuScreen) return ColourMode::TrueColour;
    // The terminfo entries of 256 colours say so in their names; GNU screen's
    // too, and it takes 38;5 where its own terminal does.
    if (term && std::strstr(term, "256color")) return ColourMode::Palette256;
    return ColourMode::Ansi16;
}

uint8_t nearestVga(uint32_t rgb) {
    const Rgb want = rgbOf(rgb);
    unsigned best = 0;
    for (unsigned c = 1; c < 16; ++c)
        if (distance(want, Vga[c]) < distance(want, Vga[best])) best = c;
    return static_cast<uint8_t>(best);
}

uint8_t nearest256(uint32_t rgb) {
    const Rgb want = rgbOf(rgb);
    // the channels are apart: the nearest of the cube is the nearest level of each
    const unsigned r = nearestLevel(want.R), g = nearestLevel(want.G), b = nearestLevel(want.B);
    const Rgb cube{CubeLevels[r], CubeLevels[g], CubeLevels[b]};
    unsigned best = CubeFirst + 36 * r + 6 * g + b, bestDistance = distance(want, cube);
    for (unsigned k = 0; k < Greys; ++k) {
        const auto level = static_cast<uint8_t>(8 + 10 * k);
        const unsigned d = distance(want, Rgb{level, level, level});
        if (d < bestDistance) {
            best = GreyFirst + k;
            bestDistance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

uint32_t vgaRgb(int colour) { return valueOf(Vga[colour & 15]); }

// AnsiOf swaps red and blue: it takes an ANSI number back to the DOS one too.
uint32_t ansiRgb(int ansi) { return vgaRgb((ansi & 8) | AnsiOf[ansi & 7]); }

uint32_t paletteRgb(int index) {
    if (index < static_cast<int>(CubeFirst)) return ansiRgb(index);
    if (index >= static_cast<int>(GreyFirst)) {
        const auto level = static_cast<uint8_t>(8 + 10 * (index - static_cast<int>(GreyFirst)));
        return valueOf(Rgb{level, level, level});
    }
    const int cube = index - static_cast<int>(CubeFirst);
    return valueOf(Rgb{CubeLevels[cube / 36], CubeLevels[cube / 6 % 6], CubeLevels[cube % 6]});
}

void forgetCells(PresenterState& state, int left, int top, int right, int bottom) {
    for (int row = top < 1 ? 1 : top; row <= bottom && row <= ScreenHeight; ++row)
        for (int col = left < 1 ? 1 : left; col <= right && col <= ScreenWidth; ++col)
            state.Shown[(row - 1) * ScreenWidth + col - 1] = Cell{0, UnknownAttr};
}

void resetPresenter(PresenterState& state, int cols, int rows) {
    forgetTerminal(state);
    state.Cols = cols > 0 ? cols : 1;
    state.Rows = rows > 0 ? rows : 1;
    state.ClearFirst = true;
    state.NoticeShown = false;
}

void resizeTerminal(PresenterState& state, int cols, int rows) { resetPresenter(state, cols, rows); }

void repaintAll(PresenterState& state) { resetPresenter(state, state.Cols, state.Rows); }

bool screenFits(const PresenterState& state) {
    return state.Cols >= ScreenWidth && state.Rows >= MinimumRows;
}

int shownRows(const PresenterState& state) { return state.Rows < ScreenHeight ? state.Rows : ScreenHeight; }

int offsetColumns(const PresenterState& state) {
    return screenFits(state) ? (state.Cols - ScreenWidth) / 2 : 0;
}

int offsetRows(const PresenterState& state) {
    return screenFits(state) && state.Rows > ScreenHeight ? (state.Rows - ScreenHeight) / 2 : 0;
}

bool screenCell(const PresenterState& state, int& col, int& row) {
    if (!screenFits(state)) return false;
    const int screenCol = col - offsetColumns(state), screenRow = row - offsetRows(state);
    if (screenCol < 1 || screenCol > ScreenWidth || screenRow < 1 || screenRow > shownRows(state))
        return false;
    col = screenCol;
    row = screenRow;
    return true;
}

// ---- the frame -------------------------------------------------------------

size_t presentFrame(PresenterState& state, const Cell* cells, int cursorCol, int cursorRow, bool cursorShown,
                    ColourMode mode, char* out, size_t cap) {
    if (cap < MinimumCapacity) return 0;
    Out frame{out, 0, cap};
    if (!screenFits(state)) return presentNotice(state, frame);

    if (state.ClearFirst) {
        Piece clear;
        clear.add(ClearBytes);
        frame.take(clear, 0);
        forgetTerminal(state);
        state.ClearFirst = false;
        state.NoticeShown = false;
    }

    // Hidden before the cells, so that it is not seen going over them; shown
    // after them, where it is to stay.
    if (!cursorShown && state.CursorShown != 0) {
        Piece hide;
        hide.add(HideCursor);
        if (frame.take(hide, 0)) state.CursorShown = 0;
    }

    const int left = offsetColumns(state), top = offsetRows(state);
    const int rows = shownRows(state);
    for (int i = 0; i < rows * ScreenWidth; ++i) {
        Cell cell = cells[i];
        if (showsSame(state.Shown[i], cell)) continue;
        cell.Attr &= 0x7F;  // no blink on a terminal
        const int col = left + i % ScreenWidth, row = top + i / ScreenWidth;
        Piece piece;
        if (state.CursorCol != col || state.CursorRow != row) addMove(piece, col, row);
        const Pens pens = pensOf(cell, mode);
        addColours(piece, state, pens);
        char glyph[text::codepage::MaxCellBytes];
        piece.add(std::string_view(glyph, text::codepage::cellUtf8(cell.Ch, cell.Glyph, glyph)));
        if (!frame.take(piece, CursorReserve)) break;  // the rest goes with a later frame
        state.Shown[i] = cell;
        state.Fg = pens.Fg;
        state.Bg = pens.Bg;
        if (col + 1 < state.Cols) {
            state.CursorCol = col + 1;
            state.CursorRow = row;
        } else {  // at the last column the terminal may or may not have moved on
            state.CursorCol = -1;
            state.CursorRow = -1;
        }
    }

    auto clamp = [](int v, int high) { return v < 1 ? 1 : v > high ? high : v; };
    const int col = left + clamp(cursorCol, ScreenWidth) - 1;
    const int row = top + clamp(cursorRow, rows) - 1;
    if (state.CursorCol != col || state.CursorRow != row) {
        Piece move;
        addMove(move, col, row);
        frame.take(move, 0);
        state.CursorCol = col;
        state.CursorRow = row;
    }
    if (cursorShown && state.CursorShown != 1) {
        Piece show;
        show.add(ShowCursor);
        if (frame.take(show, 0)) state.CursorShown = 1;
    }
    return frame.Len;
}

}  // namespace con::present
