// Reading the headless screen back: colours by name, the card view, saved
// rectangles, the message box and the menus, as the program draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "console/console.h"

namespace harness {

// A cell attribute by its colours: attr(BLACK, LIGHTGRAY) is black on light grey.
constexpr uint8_t attr(con::Colour foreground, con::Colour background) {
    return static_cast<uint8_t>(background << 4 | foreground);
}
// The attribute the console writes with now.
uint8_t currentAttribute();

// Trailing blanks dropped; blanks added up to a width (a card's 40 columns).
std::string trimmed(std::string s);
std::string padded(std::string s, size_t width = 40);

// What columns first..last of a row show, as UTF-8: each cell's glyph, a
// card byte in the cards' code page, a letter of a file name.
std::string shownText(int row, int first = 1, int last = con::ScreenWidth);

// The card view, trailing blanks dropped: the front card's index line, its
// text row n (0 the first), and the index line of the kth card behind it
// (1 the nearest).
std::string frontIndex();
std::string textRow(int n);
std::string behindIndex(int k);

// The cells of a rectangle (absolute, 1-based) as gettext saves them,
// SavedCellBytes a cell; the whole screen by default.
std::string cellBytes(int left = 1, int top = 1, int right = con::ScreenWidth,
                      int bottom = con::ScreenHeight);

// A picture in symbols over a rectangle (absolute, 1-based): each cell a
// block, braille or sextant character in colours of its own, no two cells
// alike. The window and the cursor stay as they were.
void paintPicture(int left, int top, int right, int bottom);

// The console's active window, in absolute screen coordinates.
struct Window {
    int Left, Top, Right, Bottom;
    bool operator==(const Window&) const = default;
};
Window activeWindow();
std::ostream& operator<<(std::ostream& out, const Window& w);

// A message box's title and message line.
struct Box {
    std::string Title, Message;
    bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Box& box);
// A message box is up and waiting: its frame is drawn and its window active.
bool boxUp();
// What the box shows, trailing blanks dropped.
Box shownBox();
// The text the message box shows from window column 2 of a row, read on as
// the console wraps a long line (over the frame, into the next row).
std::string boxText(int row, size_t length);

// What the screen shows of the menus: the open pull-down (0 none, 1 File,
// 2 Search, 3 Help), found by its frame, and the highlighted item of a menu
// (-1 when none), found by the highlight colours.
int openPullDown();
int highlightedItem(int menu);

}  // namespace harness

namespace con {
// A cell in failure messages: its code, glyph, attribute and own colours.
std::ostream& operator<<(std::ostream& out, const Cell& cell);
}  // namespace con
