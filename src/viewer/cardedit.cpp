// The on-card text editor: its text, its cursor and its rows as the card
// view lays them out, then the editor on the front card, drawn by the card
// view itself.
#include "viewer/cardedit.h"

#include <algorithm>

#include "text/codepage.h"
#include "text/cp437.h"
#include "text/utf8.h"
#include "viewer/cardlayout.h"

using namespace con;

// ==== the text and its places ===============================================

namespace {

size_t unitsOf(const TextEditor& ed, char32_t c) { return ed.Units == TextUnits::Utf16 && c > 0xFFFF ? 2 : 1; }

// A place the cursor may stand on: any but between a CR and its LF.
bool cursorMayStand(const TextEditor& ed, size_t at) {
    return at == 0 || at >= ed.Text.size() || ed.Text[at - 1] != '\r' || ed.Text[at] != '\n';
}

bool lineBreakAt(const TextEditor& ed, size_t at) {
    return at + 1 < ed.Text.size() && ed.Text[at] == '\r' && ed.Text[at + 1] == '\n';
}

// After a character went from between a CR and an LF, the cursor goes
// before the CR, to the end of its line.
void standOnAPlace(TextEditor& ed) {
    if (!cursorMayStand(ed, ed.Cursor)) --ed.Cursor;
}

EditKey insert(TextEditor& ed, const char32_t* chars, size_t n) {
    size_t more = 0;
    for (size_t i = 0; i < n; ++i) more += unitsOf(ed, chars[i]);
    if (textUnits(ed) + more > ed.Limit) return EditKey::Full;
    // Made room for and copied in, which g++ 12's false overlap warning on
    // basic_string::insert leaves alone in a Release build.
    const size_t tail = ed.Text.size() - ed.Cursor;
    ed.Text.resize(ed.Text.size() + n);
    std::copy_backward(ed.Text.begin() + static_cast<std::ptrdiff_t>(ed.Cursor),
                       ed.Text.begin() + static_cast<std::ptrdiff_t>(ed.Cursor + tail), ed.Text.end());
    std::copy(chars, chars + n, ed.Text.begin() + static_cast<std::ptrdiff_t>(ed.Cursor));
    ed.Cursor += n;
    ed.WantedColumn = 0;
    return EditKey::Done;
}

// The position of row's place nearest column, at or before it (else the
// first after it); false when no place the cursor may stand on is on row.
bool placeOnRow(const TextEditor& ed, const std::vector<TextPlace>& places, int row, int column, size_t* at) {
    bool found = false;
    size_t best = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        if (places[i].Row != row || !cursorMayStand(ed, i)) continue;
        const int c = places[i].Column;
        if (!found) {
            best = i;
            found = true;
            continue;
        }
        const int b = places[best].Column;
        // At or before the column, the nearest; otherwise the nearest after it.
        const bool better = c <= column ? (b > column || c > b) : (b > column && c < b);
        if (better) best = i;
    }
    *at = best;
    return found;
}

int lastRow(const std::vector<TextPlace>& places) {
    int last = 0;
    for (const TextPlace& p : places)
        if (p.Row > last) last = p.Row;
    return last;
}

bool moveRows(TextEditor& ed, int direction) {
    const std::vector<TextPlace> places = textPlaces(ed);
    const TextPlace now = places[ed.Cursor];
    const int column = ed.WantedColumn ? ed.WantedColumn : now.Column;
    const int last = lastRow(places);
    for (int row = now.Row + direction; row >= 0 && row <= last; row += direction) {
        size_t at;
        if (placeOnRow(ed, places, row, column, &at)) {
            ed.Cursor = at;
            ed.WantedColumn = column;
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<TextPlace> textPlaces(const TextEditor& ed) {
    std::vector<TextPlace> places;
    places.reserve(ed.Text.size() + 1);
    LayoutPen pen;
    const size_t n = ed.Text.size();
    for (size_t i = 0; i < n; ++i) {
        places.push_back({pen.Column, pen.Row});
        layOutChar(pen, ed.Text[i], i + 1 == n, ed.Unicode, [](int, int, char32_t) {});
    }
    places.push_back({pen.Column, pen.Row});
    return places;
}

TextPlace cursorPlace(const TextEditor& ed) { return textPlaces(ed)[ed.Cursor]; }

int editorRows(const TextEditor& ed) {
    int rows = 0;
    LayoutPen pen;
    const size_t n = ed.Text.size();
    for (size_t i = 0; i < n; ++i)
        layOutChar(pen, ed.Text[i], i + 1 == n, ed.Unicode, [&](int, int row, char32_t) {
            if (row >= rows) rows = row + 1;
        });
    const int cursorRows = cursorPlace(ed).Row + 1;
    return rows > cursorRows ? rows : cursorRows;
}

size_t textUnits(const TextEditor& ed) {
    size_t units = 0;
    for (char32_t c : ed.Text) units += unitsOf(ed, c);
    return units;
}

// ==== changes ==================================================================

EditKey insertChar(TextEditor& ed, char32_t c) { return insert(ed, &c, 1); }

EditKey insertLineBreak(TextEditor& ed) { return insert(ed, LineBreak, 2); }

EditKey deleteBefore(TextEditor& ed) {
    if (ed.Cursor == 0) return EditKey::Nothing;
    const size_t n = ed.Cursor >= 2 && lineBreakAt(ed, ed.Cursor - 2) ? 2 : 1;
    ed.Cursor -= n;
    ed.Text.erase(ed.Cursor, n);
    standOnAPlace(ed);
    ed.WantedColumn = 0;
    return EditKey::Done;
}

EditKey deleteAt(TextEditor& ed) {
    if (ed.Cursor >= ed.Text.size()) return EditKey::Nothing;
    ed.Text.erase(ed.Cursor, lineBreakAt(ed, ed.Cursor) ? 2 : 1);
    standOnAPlace(ed);
    ed.WantedColumn = 0;
    return EditKey::Done;
}

// ==== the cursor =================================================================

bool moveLeft(TextEditor& ed) {
    if (ed.Cursor == 0) return false;
    --ed.Cursor;
    standOnAPlace(ed);
    ed.WantedColumn = 0;
    return true;
}

bool moveRight(TextEditor& ed) {
    if (ed.Cursor >= ed.Text.size()) return false;
    ++ed.Cursor;
    if (!cursorMayStand(ed, ed.Cursor)) ++ed.Cursor;
    ed.WantedColumn = 0;
    return true;
}

bool moveUp(TextEditor& ed) { return moveRows(ed, -1); }
bool moveDown(TextEditor& ed) { return moveRows(ed, +1); }

void moveHome(TextEditor& ed) {
    const std::vector<TextPlace> places = textPlaces(ed);
    const int row = places[ed.Cursor].Row;
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i].Row == row && cursorMayStand(ed, i)) {
            ed.Cursor = i;
            break;
        }
    ed.WantedColumn = 0;
}

void moveEnd(TextEditor& ed) {
    const std::vector<TextPlace> places = textPlaces(ed);
    const int row = places[ed.Cursor].Row;
    for (size_t i = places.size(); i-- > 0;)
        if (places[i].Row == row && cursorMayStand(ed, i)) {
            ed.Cursor = i;
            break;
        }
    ed.WantedColumn = 0;
}

void placeCursor(TextEditor& ed, int column, int row) {
    const std::vector<TextPlace> places = textPlaces(ed);
    size_t at = ed.Text.size();
    if (row <= lastRow(places)) placeOnRow(ed, places, row, column, &at);
    ed.Cursor = at;
    ed.WantedColumn = 0;
}

void keepCursorShown(TextEditor& ed) {
    const int row = cursorPlace(ed).Row;
    if (row < ed.Top) ed.Top = row;
    if (row >= ed.Top + CardTextRows) ed.Top = row - CardTextRows + 1;
    const int rows = editorRows(ed);
    const int lastTop = rows > CardTextRows ? rows - CardTextRows : 0;
    if (ed.Top > lastTop) ed.Top = lastTop;
    if (ed.Top < 0) ed.Top = 0;
}

std::string cardViewText(const TextEditor& ed) {
    std::string shown;
    shown.reserve(ed.Text.size());
    for (char32_t c : ed.Text) {
        if (!ed.Unicode) {
            shown.push_back(static_cast<char>(c));
            continue;
        }
        const text::Utf8 u = text::toUtf8(c);
        shown.append(u.Bytes, u.Length);
    }
    return shown;
}

// ==== the deck's characters =====================================================

namespace {

bool unicodeForm(const deck::Edits* model) {
    return model->Form == deck::DeckForm::DKO || model->Form == deck::DeckForm::DKOShort;
}

}  // namespace

bool unitFor(const deck::Edits* model, char32_t c, char32_t* unit) {
    if (!deck::canWrite(model, c)) return false;
    if (unicodeForm(model)) {
        *unit = c;
        return true;
    }
    uint8_t byte = 0;
    if (!text::codepage::encode(c, &byte)) return false;
    *unit = byte;
    return true;
}

std::u32string deckUnits(const deck::Edits* model, std::string_view bytes) {
    std::u32string units;
    if (!unicodeForm(model)) {
        for (char c : bytes) units.push_back(static_cast<unsigned char>(c));
        return units;
    }
    const std::string utf8 = deck::decodeText(model, bytes);
    for (size_t at = 0; at < utf8.size();) {
        const text::Utf8Char u = text::fromUtf8(utf8.data() + at, utf8.size() - at);
        units.push_back(u.Char);
        at += u.Length ? u.Length : 1;
    }
    return units;
}

std::string deckForm(const deck::Edits* model, const std::u32string& units) {
    std::string out;
    if (!unicodeForm(model)) {
        for (char32_t c : units) out.push_back(static_cast<char>(c));
        return out;
    }
    // What the deck cannot hold (a text read with such a character in it)
    // is left out rather than losing the whole text.
    std::string utf8;
    for (char32_t c : units) {
        if (!deck::canWrite(model, c)) continue;
        const text::Utf8 u = text::toUtf8(c);
        utf8.append(u.Bytes, u.Length);
    }
    deck::encodeText(model, utf8, &out);
    return out;
}

TextEditor editorFor(const deck::Edits* model, CARDNUM i) {
    TextEditor ed;
    ed.Unicode = unicodeForm(model);
    ed.Text = deckUnits(model, deck::cardText(model, i));
    if (ed.Unicode) {
        ed.Units = TextUnits::Utf16;
        // A DKOShort deck's length counts bytes, two a UTF-16 unit.
        if (model->Form == deck::DeckForm::DKOShort) ed.Limit = deck::MaxTextUnits / 2;
    }
    return ed;
}

std::string deckText(const deck::Edits* model, const TextEditor& ed) { return deckForm(model, ed.Text); }

// ==== the editor on the front card ==============================================

namespace {

constexpr const char* NotInCodePage = "Not in this deck's code page";
constexpr const char* CannotHold = "A card cannot hold that character";
constexpr const char* TextFull = "The card's text is full";

// While the editor is open the card view shows its text, the cursor shows,
// and both are given back however the editor is left.
struct EditorOnCard {
    DeckType* D;
    EditedTextView View{};
    EditorOnCard(DeckType* deck) : D(deck) {
        View.Card = D->CurrentCard;
        D->Editing = &View;
        _setcursortype(NORMALCURSOR);
    }
    ~EditorOnCard() {
        D->Editing = nullptr;
        _setcursortype(NOCURSOR);
    }
    EditorOnCard(const EditorOnCard&) = delete;
    EditorOnCard& operator=(const EditorOnCard&) = delete;
};

// A character typed or pasted, as the deck holds it.
void typeChar(DeckType* D, TextEditor& ed, const deck::Edits* model, char32_t c) {
    char32_t unit = 0;
    if (!unitFor(model, c, &unit)) {
        D->Notice = unicodeForm(model) ? CannotHold : NotInCodePage;
        return;
    }
    if (insertChar(ed, unit) == EditKey::Full) D->Notice = TextFull;
}

void lineBreak(DeckType* D, TextEditor& ed) {
    if (insertLineBreak(ed) == EditKey::Full) D->Notice = TextFull;
}

// A paste's UTF-8: its line ends (CR LF, LF or CR) as line breaks, its
// other characters as typed ones.
void pasteText(DeckType* D, TextEditor& ed, const deck::Edits* model, const PasteEvent& paste,
               bool& afterCr) {
    for (size_t at = 0; at < paste.Length;) {
        const text::Utf8Char u = text::fromUtf8(paste.Bytes + at, paste.Length - at);
        at += u.Length ? u.Length : 1;
        const bool cr = u.Char == '\r';
        if (u.Char == '\n' && afterCr) {
            afterCr = false;
            continue;
        }
        afterCr = cr;
        if (cr || u.Char == '\n')
            lineBreak(D, ed);
        else if (u.Valid)
            typeChar(D, ed, model, u.Char);
    }
    if (paste.Last) afterCr = false;
}

// The card's text cells on the screen: the rows shown, 40 columns each.
ScreenRect textArea() {
    const int left = FrontCardX + 1, top = FrontCardY + CardTextFirstRow;
    return {left, top, left + CardTextColumns - 1, top + CardTextRows - 1};
}

// Not false while the editor goes on.
bool extendedKey(TextEditor& ed, int scan) {
    switch (scan) {
    case SCAN_LEFT: moveLeft(ed); break;
    case SCAN_RIGHT: moveRight(ed); break;
    case SCAN_UP: moveUp(ed); break;
    case SCAN_DOWN: moveDown(ed); break;
    case SCAN_HOME: moveHome(ed); break;
    case SCAN_END: moveEnd(ed); break;
    case SCAN_DEL: deleteAt(ed); break;
    case SCAN_PGUP:
        for (int i = 0; i < CardTextRows && moveUp(ed); ++i) {}
        break;
    case SCAN_PGDN:
        for (int i = 0; i < CardTextRows && moveDown(ed); ++i) {}
        break;
    default: break;
    }
    return true;
}

}  // namespace

void editCardText(DeckType* D, AllMenusType* AM, TextEditor& ed, const deck::Edits* model,
                  const std::function<void(const TextEditor&)>& kept) {
    EditorOnCard open(D);
    bool afterCr = false;
    std::u32string keptText = ed.Text;
    for (;;) {
        if (kept && ed.Text != keptText) {
            kept(ed);
            keptText = ed.Text;
        }
        keepCursorShown(ed);
        const std::string shown = cardViewText(ed);
        open.View.Text = shown.data();
        open.View.Length = shown.size();
        open.View.Rows = editorRows(ed);
        D->TextView.Card = D->CurrentCard;
        D->TextView.Top = ed.Top;
        drawSpecialBars(D);
        const TextPlace place = cursorPlace(ed);
        const ScreenRect area = textArea();
        window(1, 1, ScreenWidth, ScreenHeight);
        gotoxy(area.Left + place.Column - 1, area.Top + place.Row - ed.Top);

        const Event event = getEvent();
        D->Notice = nullptr;
        if (event.Kind == EventKind::Paste) {
            pasteText(D, ed, model, event.Paste, afterCr);
            continue;
        }
        if (event.Kind == EventKind::Mouse) {
            const MouseEvent& m = event.Mouse;
            if (m.Button == MOUSE_WHEEL_UP) moveUp(ed);
            if (m.Button == MOUSE_WHEEL_DOWN) moveDown(ed);
            if (isClick(m) && area.holds(m.Column, m.Row))
                placeCursor(ed, m.Column - area.Left + 1, m.Row - area.Top + ed.Top);
            continue;
        }
        const KeyEvent key = event.Key;
        // A letter is a letter here, though eight-bit meta would make it Alt.
        if (key.Char >= 0x20 && key.Char != 0x7F) {
            typeChar(D, ed, model, key.Char);
            continue;
        }
        if (key.Extended) {
            extendedKey(ed, key.Code);
            continue;
        }
        switch (key.Code) {
        case KEY_ESC: windowToCurrentMenu(AM); return;
        case KEY_ENTER: lineBreak(D, ed); break;
        case KEY_BACKSPACE: deleteBefore(ed); break;
        default:
            // Control codes typed are no characters of a text.
            if (key.Code >= 0x20 && key.Code != 0x7F) typeChar(D, ed, model, text::cp437::toUnicode(key.Code));
            break;
        }
    }
}
