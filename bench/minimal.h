// The reference the presenter's bytes are held against: the least a frame
// costs under a plain rule. One cursor move (CUP) per run of changed cells,
// one colour change (SGR, only the half that changes) where the colours
// change, and each changed cell's character in UTF-8. Written apart from the
// presenter on purpose, so that the two cannot share a mistake.
#pragma once

#include <cstddef>

#include "console/console.h"
#include "console/present.h"

namespace minimal {

// What the reference terminal shows, and where its cursor and colours are.
struct Terminal {
    con::Cell Shown[con::ScreenWidth * con::ScreenHeight];
    bool Known;    // false: nothing is known, every cell must be sent
    int Attr;      // -1 when not known
    int Col, Row;  // 0-based; -1 when not known
};

// A terminal whose contents are not known.
void forget(Terminal& terminal);

// The bytes for bringing the terminal to these cells with the cursor at
// (cursorCol, cursorRow), 1-based; the terminal then shows them.
size_t frameBytes(Terminal& terminal, const con::Cell* cells, int cursorCol, int cursorRow,
                  con::present::ColourMode mode);

}  // namespace minimal
