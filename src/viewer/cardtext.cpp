// The front card's text: laid out as the console would write it on a card
// as tall as it needs, then drawn from the row the card view shows first,
// cut at the card's last row, so that a long text never scrolls the card's
// window and its index line and frame away.
#include <cstddef>

#include "text/utf8.h"
#include "viewer/stackleaf.h"

using namespace con;

namespace {

// Calls cell(column, row, character) for each character in the cell it
// lands on, the text's first row 0, in the order the console writes them (a
// later one in the same cell wins). A character is a byte, or in a Unicode
// deck one UTF-8 character. The rules are cputn's (cputUtf8's), with the
// last character written in place: in a deck of bytes as putCell writes it,
// so that a BEL there draws nothing.
template <typename Cell>
void layOut(const char* text, size_t n, bool unicode, Cell cell) {
    int column = 1, row = 0;
    for (size_t i = 0; i < n;) {
        char32_t c = static_cast<unsigned char>(text[i]);
        if (unicode) {
            const text::Utf8Char u = text::fromUtf8(text + i, n - i);
            c = u.Char;
            i += u.Length;
        } else {
            ++i;
        }
        const bool last = i >= n;
        switch (c) {
        case '\r': column = 1; break;
        case '\n': ++row; break;
        case '\b':
            if (column > 1) --column;
            break;
        default:
            if (last && c == '\a' && !unicode) break;
            cell(column, row, c);
            if (++column > CardTextColumns) {
                column = 1;
                ++row;
            }
            break;
        }
    }
}

}  // namespace

int cardTextRows(const char* text, size_t n, bool unicode) {
    int rows = 0;
    layOut(text, n, unicode, [&](int, int row, char32_t) {
        if (row >= rows) rows = row + 1;
    });
    return rows;
}

void showCardText(DeckType* D, const char* text, size_t n, CardTextCellsType* written) {
    if (written) *written = CardTextCellsType{};
    CardTextView& view = D->TextView;
    if (view.Card != D->CurrentCard) {
        view.Card = D->CurrentCard;
        view.Top = 0;
    }
    view.Rows = cardTextRows(text, n, D->Unicode);
    // The card may have changed in the file since it was scrolled.
    const int lastTop = view.Rows > CardTextRows ? view.Rows - CardTextRows : 0;
    if (view.Top > lastTop) view.Top = lastTop;
    const int top = view.Top;
    const bool unicode = D->Unicode;
    layOut(text, n, unicode, [&](int column, int row, char32_t c) {
        if (row < top || row >= top + CardTextRows) return;
        if (written) written->Written[row - top][column - 1] = true;
        gotoxy(column, CardTextFirstRow + row - top);
        if (unicode)
            putCharCell(c);
        else
            putGlyph(static_cast<int>(c));
    });
    if (view.Rows > top + CardTextRows) {
        textpage(TextPage::Program);
        if (written) written->Written[CardTextRows - 1][CardTextColumns - 1] = true;
        gotoxy(CardTextColumns, CardTextFirstRow + CardTextRows - 1);
        putGlyph(MoreTextMark);
        textpage(TextPage::Cards);
    }
}

bool scrollCardText(DeckType* D, int rows) {
    CardTextView& view = D->TextView;
    if (!D->CI || D->Size <= 0 || view.Card != D->CurrentCard) return false;
    const int top = view.Top + rows;
    if (top < 0 || top + CardTextRows > (view.Rows > CardTextRows ? view.Rows : CardTextRows)) return false;
    view.Top = top;
    return true;
}
