// File names, one cell a character.
#include "console/names.h"

#include <cstring>

#include "text/codepage.h"
#include "text/utf8.h"

namespace con::names {

namespace {

bool InUtf8 = false;

// A character of one cell in place of a character the screen cannot show in one.
NameChar shownAs(char32_t c, size_t length) {
    const text::codepage::CellChar cell = text::codepage::cellChar(c);
    return {cell.Ch, cell.Glyph, length};
}

}  // namespace

void spellInUtf8(bool on) { InUtf8 = on; }

NameChar nameChar(const char* text, size_t n) {
    const auto first = static_cast<uint8_t>(text[0]);
    if (!InUtf8 || first < 0x80) return {first, 0, 1};
    const text::Utf8Char decoded = text::fromUtf8(text, n);
    if (!decoded.Valid) return {'?', text::codepage::Mark, 1};
    return shownAs(decoded.Char, decoded.Length);
}

size_t nameCells(const char* text) {
    size_t cells = 0;
    for (size_t n = std::strlen(text); n > 0; ++cells) {
        const size_t used = nameChar(text, n).Length;
        text += used;
        n -= used;
    }
    return cells;
}

const char* nameTail(const char* text, size_t cells) {
    size_t total = nameCells(text);
    for (size_t n = std::strlen(text); total > cells; --total) {
        const size_t used = nameChar(text, n).Length;
        text += used;
        n -= used;
    }
    return text;
}

}  // namespace con::names
