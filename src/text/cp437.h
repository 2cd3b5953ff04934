// Code page 437, the character set of the cells, and its Unicode equivalents:
// the terminal is spoken to in UTF-8, the program thinks in CP437.
#pragma once

#include <cstdint>

#include "text/utf8.h"

namespace text::cp437 {

// A single-byte code page's codes, 0 to 255: the size of a table by code.
constexpr unsigned CodeCount = 256;

// The UTF-8 form of one code's character: 1 to 3 bytes.
using Utf8 = text::Utf8;

// The character a code shows as. The control codes show as their classic
// glyphs (1 is a smiling face, 13 a note); code 0 shows as a blank.
char32_t toUnicode(uint8_t code);
const Utf8& utf8(uint8_t code);

// The code whose glyph is this character, or -1 when there is none.
// A blank is code 32, never 0.
int fromUnicode(char32_t codePoint);

}  // namespace text::cp437
