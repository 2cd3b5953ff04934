/*
 * Reads the headless console's screen back as text, attributes and saved cells, so a test can
 * compare what the program drew with what it expects. Positions are fixed screen columns and rows,
 * counted from 1, so these helpers hold only while the program keeps its layout. Nothing is
 * cached: every call looks at the screen as it stands, and only paintPicture draws on it.
 */
#include "screen.h"

#include <iterator>
#include <utility>
#include <vector>

#include "text/codepage.h"
#include "console/headless.h"

namespace harness {

using con::headless::attrAt;
using con::headless::charAt;
using con::headless::rowText;

uint8_t currentAttribute() {
    con::text_info ti;
    con::gettextinfo(&ti);
    return ti.attribute;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Also cuts: "abcdef" at width 4 gives "abcd".
std::string padded(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

std::string shownText(int row, int first, int last) {
    std::string text;
    for (int col = first; col <= last; ++col) {
        // cellAt counts from 0, the arguments here from 1. A cell may give several bytes, so the
        // text can be longer than its columns.
        const con::Cell cell = con::cellAt(col - 1, row - 1);
        char bytes[text::codepage::MaxCellBytes];
        text.append(bytes, text::codepage::cellUtf8(cell.Ch, cell.Glyph, bytes));
    }
    return text;
}

// ==== the card view ========================================================

std::string frontIndex() { return trimmed(rowText(12, 21, 60)); }
std::string textRow(int n) { return trimmed(rowText(14 + n, 21, 60)); }
// Each step back moves the line two rows up and one column right: k = 1 is row 10, columns 22 to
// 61.
std::string behindIndex(int k) { return trimmed(rowText(12 - 2 * k, 21 + k, 60 + k)); }

std::string cellBytes(int left, int top, int right, int bottom) {
    std::string bytes(static_cast<size_t>(con::SavedCellBytes * (right - left + 1) * (bottom - top + 1)),
                      '\0');
    con::gettext(left, top, right, bottom, bytes.data());
    return bytes;
}

void paintPicture(int left, int top, int right, int bottom) {
    static const char32_t Symbols[] = {
        U'\u2580', U'\u2584', U'\u2588',     U'\u258C',     U'\u2596',
        U'\u28FF', U'\u2847', U'\U0001FB00', U'\U0001FB3B', U' ',
    };
    con::text_info ti;
    con::gettextinfo(&ti);
    con::window(1, 1, con::ScreenWidth, con::ScreenHeight);
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col) {
            // odd multipliers: no two cells of the screen alike in 24 bits
            const auto k = static_cast<uint32_t>(row * con::ScreenWidth + col);
            // Unsigned arithmetic wraps and the mask keeps 24 bits. For k = 81 the colours are
            // 51A2F3 on 0C5DAE, with the second symbol.
            const uint32_t fg = (0x010203 * k) & 0xFFFFFF, bg = (0xFFFFFF - 0x030201 * k) & 0xFFFFFF;
            con::putRgbCellAt(col, row, Symbols[k % std::size(Symbols)], fg, bg);
        }
    // The window goes back before the cursor, whose position is relative to it.
    con::window(ti.winleft, ti.wintop, ti.winright, ti.winbottom);
    con::gotoxy(ti.curx, ti.cury);
}

Window activeWindow() {
    con::text_info ti;
    con::gettextinfo(&ti);
    return {ti.winleft, ti.wintop, ti.winright, ti.winbottom};
}

std::ostream& operator<<(std::ostream& out, const Window& w) {
    return out << "(" << w.Left << "," << w.Top << ")-(" << w.Right << "," << w.Bottom << ")";
}

// ==== the message box ======================================================

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "[" << box.Title << "] " << box.Message;
}

// The window's bounds alone would not show that a frame was drawn, so two opposite corners are
// checked too.
bool boxUp() {
    return activeWindow() == Window{5, 10, 75, 17} && charAt(5, 10) == '\xDA' && charAt(75, 17) == '\xD9';
}

Box shownBox() { return {trimmed(rowText(11, 6, 74)), trimmed(rowText(13, 6, 74))}; }

std::string boxText(int row, size_t length) {
    std::string text;
    int col = 6;
    // Follows text that wraps at the window's edge: 72 characters from row 13 are columns 6 to 75,
    // then columns 5 and 6 of row 14. Past row 25 the result is shorter than length.
    while (text.size() < length && row <= 25) {
        text += charAt(col, row);
        if (++col > 75) {
            col = 5;
            ++row;
        }
    }
    return text;
}

// ==== the menus ============================================================

namespace {
struct MenuPlace {
    int Left, Right;                         // the frame's columns on row 3
    std::vector<std::pair<int, int>> Items;  // screen column and row of each label
};
// Indexed by menu number: 0 is the menu bar, which has no frame, so openPullDown starts at 1 and
// can return 0 for none.
const MenuPlace Places[] = {
    {0, 0, {{5, 2}, {11, 2}, {17, 2}, {72, 2}}},
    {3, 10, {{5, 4}, {5, 5}}},
    {15, 35, {{17, 4}, {17, 5}, {17, 6}, {17, 7}}},
    {70, 78, {{72, 4}, {72, 5}}},
};
constexpr uint8_t Highlight = attr(con::CYAN, con::BLACK);
}  // namespace

int openPullDown() {
    for (int m = 1; m <= 3; ++m)
        if (charAt(Places[m].Left, 3) == '\xDA' && charAt(Places[m].Right, 3) == '\xBF') return m;
    return 0;
}

// Menu must be 0 to 3, as it is not checked. A label counts only when its first two cells are both
// highlighted; -1 means none is.
int highlightedItem(int menu) {
    const auto& items = Places[menu].Items;
    for (size_t i = 0; i < items.size(); ++i)
        if (attrAt(items[i].first, items[i].second) == Highlight &&
            attrAt(items[i].first + 1, items[i].second) == Highlight)
            return static_cast<int>(i);
    return -1;
}

}  // namespace harness

namespace con {

// Lives in con so that argument-dependent lookup finds it. Code and attribute print in decimal,
// glyph and colours in hex, and the stream is left in decimal.
std::ostream& operator<<(std::ostream& out, const Cell& cell) {
    out << "{code " << int(cell.Ch) << ", attribute " << int(cell.Attr) << std::hex;
    if (cell.Glyph) out << ", U+" << uint32_t(cell.Glyph);
    if (cell.Rgb) out << ", colours " << cell.Fg << " on " << cell.Bg;
    return out << std::dec << "}";
}

}  // namespace con
