/*
 * Counts the bytes a frame would cost and sends nothing. frameBytes walks the cells row by row,
 * adds a move, a colour change and a character where each is needed, and records the result in the
 * caller's Terminal, so each call is priced against the one before. A new Terminal must go through
 * forget first, as its members have no initial values.
 */
#include "minimal.h"

#include "text/cp437.h"

namespace minimal {

namespace {

constexpr int W = con::ScreenWidth;
constexpr int H = con::ScreenHeight;

// The VGA palette, as 24-bit SGR would name it.
constexpr int Palette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

size_t digits(int value) {
    size_t n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// ESC [ row ; col H
size_t moveBytes(int col, int row) { return 2 + digits(row + 1) + 1 + digits(col + 1) + 1; }

// One colour's parameter: "3x", "9x" or "4x"; or "38;2;r;g;b" / "48;2;r;g;b".
size_t colourBytes(int colour, con::present::ColourMode mode) {
    if (mode == con::present::ColourMode::Ansi16) return 2;
    const int* rgb = Palette[colour];
    // The 5 is "38;2;" or "48;2;". Colour 1 (0, 0, 170) gives 5 + 1 + 1 + 1 + 1 + 3 = 12.
    return 5 + digits(rgb[0]) + 1 + digits(rgb[1]) + 1 + digits(rgb[2]);
}

// ESC [ params m, naming only the halves that change.
size_t colourChangeBytes(int from, int to, con::present::ColourMode mode) {
    const bool fg = from < 0 || (from & 0x0F) != (to & 0x0F);
    const bool bg = from < 0 || ((from >> 4) & 0x07) != ((to >> 4) & 0x07);
    if (!fg && !bg) return 0;
    // ESC, [ and m. From 0x07 to 0x1E in Ansi16 both halves change: 3 + 2 + 2 + 1 = 8.
    size_t n = 3;
    if (fg) n += colourBytes(to & 0x0F, mode);
    if (bg) n += colourBytes((to >> 4) & 0x07, mode);
    if (fg && bg) n += 1;
    return n;
}

}  // namespace

void forget(Terminal& terminal) {
    terminal.Known = false;
    terminal.Attr = -1;
    terminal.Col = terminal.Row = -1;
}

size_t frameBytes(Terminal& terminal, const con::Cell* cells, int cursorCol, int cursorRow,
                  con::present::ColourMode mode) {
    size_t bytes = 0;
    for (int row = 0; row < H; ++row) {
        for (int col = 0; col < W; ++col) {
            const int i = row * W + col;
            const con::Cell want{cells[i].Ch, static_cast<uint8_t>(cells[i].Attr & 0x7F)};
            const con::Cell shown = terminal.Shown[i];
            // A skipped cell leaves Col behind, so the next changed cell after a gap pays for a
            // move.
            if (terminal.Known && shown.Ch == want.Ch && shown.Attr == want.Attr) continue;
            if (terminal.Col != col || terminal.Row != row) bytes += moveBytes(col, row);
            bytes += colourChangeBytes(terminal.Attr, want.Attr, mode);
            bytes += text::cp437::utf8(want.Ch).Length;
            terminal.Attr = want.Attr;
            // After the last column the next run needs a move whatever the terminal did.
            terminal.Col = col + 1 < W ? col + 1 : -1;
            terminal.Row = terminal.Col < 0 ? -1 : row;
        }
    }
    // Bit 7 is masked here as in the comparison above; otherwise a cell with it set would count as
    // changed in every frame.
    for (int i = 0; i < W * H; ++i)
        terminal.Shown[i] = con::Cell{cells[i].Ch, static_cast<uint8_t>(cells[i].Attr & 0x7F)};
    terminal.Known = true;

    // Out-of-range positions are clamped: 0 becomes column 0, W + 1 becomes W - 1.
    const int col = (cursorCol < 1 ? 1 : cursorCol > W ? W : cursorCol) - 1;
    const int row = (cursorRow < 1 ? 1 : cursorRow > H ? H : cursorRow) - 1;
    if (terminal.Col != col || terminal.Row != row) bytes += moveBytes(col, row);
    terminal.Col = col;
    terminal.Row = row;
    return bytes;
}

}  // namespace minimal
