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

void addRgb(Piece& piece, const char* lead, const Rgb& rgb) {
    piece.add(lead);
    piece.addNumber(rgb.R);
    piece.add(';');
    piece.addNumber(rgb.G);
    piece.add(';');
    piece.addNumber(rgb.B);
}

void addForeground(Piece& piece, int colour, ColourMode mode) {
    if (mode == ColourMode::TrueColour) return addRgb(piece, "38;2;", Vga[colour]);
    piece.addNumber((colour & 8 ? 90u : 30u) + AnsiOf[colour & 7]);
}

void addBackground(Piece& piece, int colour, ColourMode mode) {
    if (mode == ColourMode::TrueColour) return addRgb(piece, "48;2;", Vga[colour]);
    piece.addNumber(40u + AnsiOf[colour & 7]);
}

// SGR for only the half of the attribute that changes; all of it, from a
// reset, when the terminal's colours are not known.
void addColours(Piece& piece, int from, uint8_t to, ColourMode mode) {
    const int fg = to & 0x0F, bg = (to >> 4) & 0x07;
    const bool known = from >= 0;
    const bool fgChanges = !known || (from & 0x0F) != fg;
    const bool bgChanges = !known || ((from >> 4) & 0x07) != bg;
    if (!fgChanges && !bgChanges) return;
    piece.add("\x1b[");
    if (!known) piece.add("0;");
    if (fgChanges) addForeground(piece, fg, mode);
    if (fgChanges && bgChanges) piece.add(';');
    if (bgChanges) addBackground(piece, bg, mode);
    piece.add('m');
}

// Default colours, blank terminal.
constexpr std::string_view ClearBytes = "\x1b[0m\x1b[2J";
constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view ShowCursor = "\x1b[?25h";

void forgetTerminal(PresenterState& state) {
    for (Cell& cell : state.Shown) cell = Cell{0, UnknownAttr};
    state.Attr = -1;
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
    return announced && !gnuScreen ? ColourMode::TrueColour : ColourMode::Ansi16;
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
        const Cell cell = cells[i];
        const auto attr = static_cast<uint8_t>(cell.Attr & 0x7F);  // no blink on a terminal
        if (state.Shown[i].Ch == cell.Ch && state.Shown[i].Attr == attr && state.Shown[i].Glyph == cell.Glyph)
            continue;
        const int col = left + i % ScreenWidth, row = top + i / ScreenWidth;
        Piece piece;
        if (state.CursorCol != col || state.CursorRow != row) addMove(piece, col, row);
        addColours(piece, state.Attr, attr, mode);
        char glyph[text::codepage::MaxCellBytes];
        piece.add(std::string_view(glyph, text::codepage::cellUtf8(cell.Ch, cell.Glyph, glyph)));
        if (!frame.take(piece, CursorReserve)) break;  // the rest goes with a later frame
        state.Shown[i] = Cell{cell.Ch, attr, cell.Glyph};
        state.Attr = attr;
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
