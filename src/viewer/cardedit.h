// The on-card text editor: a card's text as characters, the cursor among
// them, and the text laid out in the card's 40 columns exactly as the card
// view lays it out (viewer/cardlayout.h). The logic draws nothing, so the
// tests take it through its keys headless; editCardText is the editor on
// the front card.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "deck/edits.h"
#include "viewer/stackleaf.h"

// What the text counts against its limit: bytes (an MGC or RRG deck's code
// page), or UTF-16 units (a DKO deck's), two for a character past U+FFFF.
enum class TextUnits { Bytes, Utf16 };

// A line break as Enter puts it in the card: CR LF.
constexpr char32_t LineBreak[] = {U'\r', U'\n'};

struct TextEditor {
    // A deck of bytes: each byte of its code page (0 to 255); a Unicode
    // deck: its characters.
    std::u32string Text;
    // Before which character the cursor stands: 0 to Text.size(), never
    // between a CR and the LF after it.
    size_t Cursor = 0;
    bool Unicode = false;  // drawn as a Unicode deck's text is
    TextUnits Units = TextUnits::Bytes;
    size_t Limit = 32767;  // the most units the text takes
    int Top = 0;           // the first of its rows shown on the card
    // The column Up and Down keep to, from where the cursor last moved
    // across a row; 0 when it is the cursor's own.
    int WantedColumn = 0;
};

// Where a place in the text lands: the cell the character there is written
// in, or where the cursor stands before it. Column 1 to 40 (past the text,
// where the next character would go), row 0 the text's first.
struct TextPlace {
    int Column, Row;
    bool operator==(const TextPlace&) const = default;
};

// The place of every position in the text, 0 to Text.size() (the end last).
std::vector<TextPlace> textPlaces(const TextEditor& ed);
TextPlace cursorPlace(const TextEditor& ed);
// The rows the text takes as the card view counts them, or more, down to
// the cursor's row.
int editorRows(const TextEditor& ed);
// The units the text takes.
size_t textUnits(const TextEditor& ed);

// What a change did.
enum class EditKey {
    Done,
    Full,     // the text would pass its limit: nothing changed
    Nothing,  // nothing to change there (Backspace at the start, Del at the end)
};

// The character c (a byte, or a Unicode character) put in before the cursor.
EditKey insertChar(TextEditor& ed, char32_t c);
// A line break (CR LF) put in before the cursor.
EditKey insertLineBreak(TextEditor& ed);
// Backspace: the character before the cursor goes, a line break whole, so
// that the line joins the one before it.
EditKey deleteBefore(TextEditor& ed);
// Del: the character at the cursor goes, a line break whole.
EditKey deleteAt(TextEditor& ed);

// The cursor keys. Left and Right step over a line break whole; Up and
// Down go to the row above or below, as near the wanted column as that row
// has a place; Home and End to the first and the last place of the
// cursor's row. False when the cursor cannot move.
bool moveLeft(TextEditor& ed);
bool moveRight(TextEditor& ed);
bool moveUp(TextEditor& ed);
bool moveDown(TextEditor& ed);
void moveHome(TextEditor& ed);
void moveEnd(TextEditor& ed);
// A click on the card's text: the cursor on the place of the row clicked
// nearest the column, at or before it; on a row past the text, at its end.
// row counts from the text's first row.
void placeCursor(TextEditor& ed, int column, int row);
// Top moved so that the cursor's row is among the card's rows shown.
void keepCursorShown(TextEditor& ed);

// The text as the card view takes it: bytes, or a Unicode deck's UTF-8.
std::string cardViewText(const TextEditor& ed);

// ==== the editor on the front card ==========================================

// What a character typed or pasted becomes in the text of the deck model
// holds: its byte in the code page, or in a Unicode deck the character
// itself; false when the deck cannot hold it (deck::canWrite).
bool unitFor(const deck::Edits* model, char32_t c, char32_t* unit);
// A line or text in the deck's form as the editors' units (bytes, or a
// Unicode deck's characters), and back.
std::u32string deckUnits(const deck::Edits* model, std::string_view bytes);
std::string deckForm(const deck::Edits* model, const std::u32string& units);
// The editor's text for card i of the model, and the card's text in the
// deck's form from the editor's.
TextEditor editorFor(const deck::Edits* model, CARDNUM i);
std::string deckText(const deck::Edits* model, const TextEditor& ed);

// Edits ed on the front card of D until Esc: typing (a key's character in
// code page 437, a paste's UTF-8), Enter, Backspace, Del, the cursor keys,
// Home and End, Up and Down (the text scrolling with the cursor), a click in
// the text. A character the deck cannot hold and a full text are refused
// and said so on the information bar. kept, when given, is called with the
// text after each key that changed it, so that no change waits for Esc.
// The text stays as the editor left it.
void editCardText(DeckType* D, AllMenusType* AM, TextEditor& ed, const deck::Edits* model,
                  const std::function<void(const TextEditor&)>& kept = {});
