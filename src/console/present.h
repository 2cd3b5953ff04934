// The presenter: turns the cell model into the bytes that bring a terminal
// up to date. It remembers what the terminal shows and sends only the
// difference. Pure: no I/O, no allocation; the backend writes the bytes.
#pragma once

#include <cstddef>

#include "console/console.h"

namespace con::present {

// How the colours are sent. Attributes go out the same in Ansi16 and
// Palette256; a cell's own 24-bit colours go out as they are, or as the
// nearest of the palette the mode has (in Ansi16 a background may then be
// one of the bright eight, SGR 100-107).
enum class ColourMode {
    Ansi16,      // the sixteen ANSI colours, however the terminal's theme draws them
    Palette256,  // the same, and the 256-colour palette's cube and greys for 24-bit colours
    TrueColour,  // 24-bit SGR with the VGA palette
};

// The mode for the COLORTERM a terminal announces, its TERM and TMUX (each
// null when unset): 24-bit where COLORTERM says "truecolor" or "24bit",
// outside GNU screen; else the 256 colours where TERM names them (has
// "256color" in it: xterm-256color, screen-256color, tmux-256color); else
// the sixteen.
ColourMode colourModeFor(const char* colorterm, const char* term, const char* tmux);

// The nearest colour to a 24-bit one, 0xRRGGBB, by the sum of the squares of
// the differences of red, green and blue (the first of equals): of the VGA
// palette, as a DOS colour (0-15); of the 256-colour palette's 6x6x6 cube
// and 24 greys (16-255; 0-15 are the terminal theme's own, like the ANSI 16).
uint8_t nearestVga(uint32_t rgb);
uint8_t nearest256(uint32_t rgb);
// The other way, 0xRRGGBB: a DOS colour of the VGA palette; an ANSI colour
// (0-15, red 1) as the VGA palette draws its DOS colour; a colour of the
// 256-colour palette's cube and greys (16-255). Each comes back to its own
// number through nearestVga and nearest256.
uint32_t vgaRgb(int colour);
uint32_t ansiRgb(int ansi);
uint32_t paletteRgb(int index);

// Enough for the largest frame: every cell with a move to a terminal of the
// largest size, a colour change from a reset in 24-bit (a cell's own colours
// are no longer than the palette's) and a character of MaxCellBytes, plus the
// clear and the final cursor move: 60 bytes a cell, 120,038 in all (worked
// out in present.cpp), within a power of two.
constexpr size_t FrameCapacity = 128 * 1024;

// A colour as the terminal was told it: a palette number (a DOS colour
// 0-15, or 16-255 of the 256), or TruePen with 0xRRGGBB.
constexpr uint32_t TruePen = 0x1000000, UnknownPen = 0xFFFFFFFF;

struct PresenterState {
    Cell Shown[ScreenWidth * ScreenHeight];  // what the terminal shows; Attr 0xFF: not known
    int Cols, Rows;                          // the terminal's size
    bool ClearFirst;                         // the next frame starts from a cleared terminal
    bool NoticeShown;                        // the terminal is too small and says so
    int CursorCol, CursorRow;                // terminal cursor, 0-based; -1 when not known
    uint32_t Fg, Bg;                         // colours the terminal draws in; UnknownPen when not known
    int CursorShown;                         // 1 shown, 0 hidden; -1 when not known
};

// A terminal of this size whose contents are not known: the next frame
// clears it and sends everything.
void resetPresenter(PresenterState& state, int cols, int rows);
// The same after a resize (the offset may move; the terminal may have reflowed).
void resizeTerminal(PresenterState& state, int cols, int rows);
// Everything again on the next frame, e.g. after the program was stopped.
void repaintAll(PresenterState& state);

// A terminal of 24 rows shows the screen without its last row, which holds
// only the bottom edge of the front card; a smaller one shows a notice.
constexpr int MinimumRows = ScreenHeight - 1;

// Where the 80x25 screen sits on the terminal (0-based), when it fits.
int offsetColumns(const PresenterState& state);
int offsetRows(const PresenterState& state);
bool screenFits(const PresenterState& state);
// The screen's rows the terminal shows: 25, or 24 on a terminal of 24 rows.
int shownRows(const PresenterState& state);
// The terminal's cell (col, row), 1-based as a mouse report names it, made
// the screen's cell it shows; false when it shows none.
bool screenCell(const PresenterState& state, int& col, int& row);

// The cells of a rectangle (1-based screen cells, inclusive) are not known
// any more: the next frame sends them whatever the model holds, as after a
// picture drawn over them in pixels.
void forgetCells(PresenterState& state, int left, int top, int right, int bottom);

// The bytes for one frame: cells is the 80x25 model, the cursor in 1-based
// screen coordinates (kept to the rows shown), shown or hidden. Writes at
// most cap bytes to out and returns the count; if cap runs short, the cells
// left out are sent by a later frame.
size_t presentFrame(PresenterState& state, const Cell* cells, int cursorCol, int cursorRow, bool cursorShown,
                    ColourMode mode, char* out, size_t cap);

}  // namespace con::present
