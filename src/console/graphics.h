// Pictures on the terminal, drawn through libchafa from RGBA pixels over a
// rectangle of cells: in symbols (blocks, half blocks, quadrants, sextants,
// as the terminal's font draws them) put into the cells in colours of their
// own, so that the presenter, the headless backend and tmux carry them like
// any cell; or, where the terminal shows pixels, as one kitty, sixel or
// iTerm2 image placed over blank cells, which the backend sends after the
// cells and takes down again as soon as any cell under it changes (a menu, a
// box or the screen put back over it). The console knows no decks: callers
// hand it pixels.
//
//   con::graphics::Pixels pixels{rgba.data(), width, height};
//   con::graphics::drawPicture(pixels, x, y, cols, rows);  // the window's cells
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/present.h"

namespace con::graphics {

// How pictures are drawn: as asked (--graphics, STACKLEAF_GRAPHICS), and as
// chosen at start-up, where Auto becomes one of the others.
enum class Mode : uint8_t {
    Auto,     // the terminal decides: its environment, then what it answers
    Off,      // no pictures: the cards as they were
    Symbols,  // characters in colours of their own, in any terminal
    Kitty,    // the kitty graphics protocol
    Sixel,    // DEC sixel graphics
    Iterm,    // iTerm2's inline images
};

// "auto", "off", "symbols", "kitty", "sixel", "iterm": true with *mode set;
// false for any other name.
bool modeNamed(const char* name, Mode* mode);
const char* modeName(Mode mode);
// Kitty, Sixel and Iterm: the modes that draw pixels.
bool drawsPixels(Mode mode);

// ==== the choice, at start-up ================================================

// What the environment (a NULL-ended array of "NAME=value") settles, and
// what is to be asked of the terminal for the rest. Under tmux or GNU screen,
// symbols, and nothing asked: pixels do not pass through them. Otherwise
// chafa's terminal database (TERM, TERM_PROGRAM, ...) and KITTY_WINDOW_ID
// name what a terminal draws; where they name nothing, the terminal is asked
// (but not the Linux console, which would print the kitty query).
struct Plan {
    Mode Chosen;       // Auto while the answers are still to decide it
    bool AskKitty;     // the kitty graphics query
    bool AskSixel;     // DA1, whose attribute 4 is sixel graphics
    bool AskCellSize;  // XTWINOPS 16: the cell's size in pixels
};
Plan plan(Mode asked, char* const* envp, bool cellSizeKnown);
// The questions, DA1 last: every terminal answers it, so its answer ends the wait.
std::string questions(const Plan& plan);
// How long the answers are waited for, at most.
constexpr int AnswerWaitMs = 200;

// The answers as they come, in any cuts; other bytes (keys typed meanwhile)
// pass unread here, and the key decoder drops the answers.
struct Answers {
    bool Kitty = false;  // the kitty graphics query was answered OK
    bool Sixel = false;  // DA1 names sixel graphics
    bool Done = false;   // DA1 came: nothing more will
    int CellWidth = 0, CellHeight = 0;
    std::string Held;  // an answer begun and not ended yet
};
void readAnswers(Answers& answers, const uint8_t* bytes, size_t n);
// The mode the plan and the answers give (never Auto).
Mode settle(const Plan& plan, const Answers& answers);

// ==== the state chosen ===========================================================

// The mode pictures are drawn in (Symbols before start-up: the headless
// backend's), the colours symbols are chosen in (the presenter's mode), the
// characters they may use by the terminal's name and environment. Where
// libchafa cannot be loaded every mode is Off, and missing() says why
// (null while nothing is missing).
void setMode(Mode mode);
Mode mode();
const char* missing();
void setColourMode(present::ColourMode colours);
void chooseSymbols(char* const* envp);

// A terminal cell's size in pixels, 0 when not known.
void setCellSize(int width, int height);
struct CellSize {
    int Width, Height;
    bool Known;
};
// The cell's size, held to a sensible range (2 x 6 to 32 x 64); 8 x 16
// (1:2) when not known.
CellSize cellSize();

// ==== drawing ====================================================================

// A picture's pixels: rows top first, Width * 4 bytes each, red, green,
// blue and alpha, every pixel opaque.
struct Pixels {
    const uint8_t* Rgba;
    int Width, Height;
};

// The last row a pixel picture may reach: one on a terminal's last row
// would scroll it (sixel and iTerm2 move the cursor below the picture).
constexpr int LastPixelRow = ScreenHeight - 2;

// The picture over cols x rows cells of the window from (x, y), scaled to
// them: in Symbols each cell a symbol in colours of its own; in a pixel mode
// the cells made blank in the current attribute and the picture placed over
// them, unless it would reach below LastPixelRow or cannot be made, when it
// goes in symbols. Off draws nothing. False when nothing was drawn.
bool drawPicture(const Pixels& pixels, int x, int y, int cols, int rows);

// The picture in symbols alone, cols x rows cells, rows first, for a caller
// that puts only some of them (the cells a card's text leaves blank).
struct SymbolCell {
    char32_t Ch;
    uint32_t Fg, Bg;
};
bool symbolCells(const Pixels& pixels, int cols, int rows, SymbolCell* out);

// The escape sequence that draws the picture over cols x rows cells of
// cellSize()'s pixels in a pixel mode, the cursor on its top left cell; the
// pixels are scaled to the cells' unless they are that size already (for
// sixel, whose height is whole bands of six, the cells' height cut to one):
// kitty with this program's image number, not moving the cursor and asking
// for no answer; empty when it cannot be made.
std::string pixelBytes(Mode mode, const Pixels& pixels, int cols, int rows);

// The kitty image number pixel pictures are placed with, and the bytes that
// take it down (its data too), asking for no answer; the terminal backend's
// give-back sends them as well.
constexpr uint32_t KittyImage = 5316;
constexpr char KittyRemoveBytes[] = "\x1b_Ga=d,d=I,i=5316,q=2\x1b\\";

// ==== for the terminal backend ===================================================

// One frame with the pictures: first the bytes that take down a picture
// whose cells have changed (kitty: its image deleted; sixel and iTerm2: its
// cells sent again), then the cells as presentFrame sends them, then a
// picture not on the terminal yet (after a clear, a repaint, a resize) at
// its place, and the cursor where the frame leaves it. write sends bytes;
// false when it could not. frame is presentFrame's buffer.
using Write = bool (*)(const char* bytes, size_t count);
bool presentWithPictures(present::PresenterState& state, const Cell* cells, int cursorCol, int cursorRow,
                         bool cursorShown, present::ColourMode colours, char* frame, size_t cap, Write write);
// A pixel picture is placed over the cells; none is any more (a test's
// fresh start: nothing is sent).
bool picturePlaced();
void forgetPictures();

}  // namespace con::graphics
