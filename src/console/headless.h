// A backend without a terminal, for tests: keys, mouse reports and pastes
// come from a script, and the screen model is read back cell by cell.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"

namespace con::headless {

// A script entry: a plain key code (below 256), ext(scan) for an extended
// key, mouse(...) for a mouse report or paste(text) for a paste.
constexpr int ext(int scan) { return 0x100 | scan; }

constexpr int MouseEntry = 0x10000000;
constexpr int PasteEntry = 0x20000000;
// A report on the screen's cell (col, row), 1-based; mods are MouseMods.
constexpr int mouse(uint8_t button, int col, int row, bool pressed = true, uint8_t mods = 0) {
    return MouseEntry | (mods & 7) << 20 | (pressed ? 1 << 19 : 0) | (button & 7) << 16 | (row & 0xFF) << 8 |
           (col & 0xFF);
}
// A paste of the text: its entry stands for the text, kept as long as the
// tests run. It comes in pieces of PastePiece bytes as a terminal's does.
int paste(const std::string& text);

// Thrown by getEvent (and getch) when the script has run out, so a run always ends.
struct ScriptEnd {};

// The event an entry stands for. A paste takes an event a piece: offset is
// how far it has gone. True when the entry is used up (offset is 0 again).
bool entryEvent(int entry, size_t& offset, Event& event);

// Resets the screen and makes the script the event source.
void start(const std::vector<int>& keys);
void start(std::initializer_list<int> keys);
void append(const std::vector<int>& keys);
size_t keysLeft();
// How many entries the program has taken from the script.
size_t keysRead();

// Snapshots, with 1-based absolute coordinates.
char charAt(int col, int row);
uint8_t attrAt(int col, int row);
// A cell whole: its code, glyph and attribute, and its own colours.
Cell cell(int col, int row);
// Characters of columns first..last of a row, as the raw code page 437 bytes.
std::string rowText(int row, int first = 1, int last = ScreenWidth);
// The whole screen as 25 lines of characters, for failure messages.
std::string dump();

}  // namespace con::headless
