// File names as the locale spells them. A name is bytes; in a UTF-8 locale
// they are read as characters, so that "für" shows as three letters, not as
// the code page 437 glyphs of its four bytes. Control codes always show as
// their code page 437 pictures, on the line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace con::names {

// Whether names are spelled in UTF-8 (the locale's character set). Off at
// start-up: each byte is then one cell, as code page 437 draws it.
void spellInUtf8(bool on);

// One character of a name as one cell.
struct NameChar {
    uint8_t Ch;      // the code page 437 code that draws it, or '?' when none does
    char32_t Glyph;  // what the cell shows when no 437 code does, else 0
    size_t Length;   // bytes of the name it takes, at least 1
};

// The character at the start of n bytes (n at least 1). A byte that begins no
// character in UTF-8 takes one cell of its own, shown as the mark of an
// undefined byte.
NameChar nameChar(const char* text, size_t n);

// The cells a name takes, and where its last `cells` of them begin.
size_t nameCells(const char* text);
const char* nameTail(const char* text, size_t cells);

}  // namespace con::names
