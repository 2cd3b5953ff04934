// A backend without a terminal, for tests: keys come from a script, and the
// screen model is read back cell by cell.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"

namespace con::headless {

// A script entry: a plain key code (below 256) or ext(scan) for an extended key.
constexpr int ext(int scan) { return 0x100 | scan; }

// Thrown by getch when the script has run out, so a run always ends.
struct ScriptEnd {};

// Resets the screen and makes the script the key source.
void start(const std::vector<int>& keys);
void start(std::initializer_list<int> keys);
void append(const std::vector<int>& keys);
size_t keysLeft();
// How many keys the program has taken from the script.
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
