// How a card's text lands in the card's 40 columns, one character at a
// time: the card view and the on-card editor both go through layOutChar, so
// the editor wraps a text exactly where the card view wraps it.
#pragma once

#include "viewer/stackleaf.h"

// Where the console's cursor stands while a text is laid out: the column
// (1-based) and the row (the text's first row 0).
struct LayoutPen {
    int Column = 1;
    int Row = 0;
};

// One character as the console writes it (cputn's rules, cputUtf8's in a
// Unicode deck): CR back to the first column, LF down a row, BS back a
// column; any other character goes in the pen's cell, cell(column, row, c),
// and the pen moves on, to the next row after the 40th column. The last
// character is written in place, as putCell writes it, so that in a deck of
// bytes a BEL there draws nothing.
template <typename Cell>
void layOutChar(LayoutPen& pen, char32_t c, bool last, bool unicode, Cell&& cell) {
    switch (c) {
    case '\r': pen.Column = 1; break;
    case '\n': ++pen.Row; break;
    case '\b':
        if (pen.Column > 1) --pen.Column;
        break;
    default:
        if (last && c == '\a' && !unicode) break;
        cell(pen.Column, pen.Row, c);
        if (++pen.Column > CardTextColumns) {
            pen.Column = 1;
            ++pen.Row;
        }
        break;
    }
}
