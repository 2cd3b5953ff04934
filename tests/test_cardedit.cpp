// The on-card text editor's logic: its rows as the card view lays the text
// out, the cursor keys, the changes, the limit and the deck's characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck/edits.h"
#include "deckwriter.h"
#include "harness.h"
#include "text/codepage.h"
#include "viewer/cardedit.h"

namespace {

// Going through unsigned char keeps byte 0x80 as unit 0x80; a signed char would be extended to
// 0xFFFFFF80.
std::u32string units(const std::string& bytes) {
    std::u32string u;
    for (unsigned char c : bytes) u.push_back(c);
    return u;
}

// Undoes units, and holds for units up to 0xFF, since each is cut to one byte.
std::string bytesOf(const std::u32string& u) {
    std::string s;
    for (char32_t c : u) s.push_back(static_cast<char>(c));
    return s;
}

// The other fields keep their defaults, and TheTextStopsAtItsLimit counts on the default limit.
TextEditor editorOf(const std::string& bytes, size_t cursor = 0) {
    TextEditor ed;
    ed.Text = units(bytes);
    ed.Cursor = cursor;
    return ed;
}

// Exactly one full card row, so that a single character more has to wrap.
const std::string Forty(40, 'a');

// ---- rows, as the card view counts them -------------------------------------------

struct RowsRow {
    const char* Name;
    std::string Text;
};

// The expected count comes from cardTextRows and not from numbers in the table, so the editor and
// the card view can't drift apart on wrapping or control codes unnoticed.
TEST(CardEditor, TakesTheRowsTheCardViewTakes) {
    const RowsRow rows[] = {
        {"empty", ""},
        {"one line", "abc"},
        {"two lines", "abc\r\ndef"},
        {"forty columns", Forty},
        {"forty-one columns wrap", Forty + "b"},
        {"forty columns then a line break leave a row", Forty + "\r\nx"},
        {"a lone LF goes down in the same column", "ab\ncd"},
        {"a lone CR writes over the line", "abc\rX"},
        {"a backspace steps back", "ab\bX"},
        {"a BEL last draws nothing", "ab\r\n\a"},
        {"many lines", std::string(30 * 3, 'x') + "\r\n\r\n\r\n" + Forty + Forty},
    };
    for (const RowsRow& row : rows) {
        const TextEditor ed = editorOf(row.Text);
        const int rowsShown = cardTextRows(row.Text.data(), row.Text.size(), false);
        // cardTextRows gives 0 for an empty text, but the editor still has one row for the cursor
        // to stand on.
        EXPECT_EQ(editorRows(ed), rowsShown > 1 ? rowsShown : 1) << row.Name;
    }
}

// Columns count from 1 and rows from 0. The list holds one place more than the text has
// characters, the last being where the cursor stands at the end: here 48 characters, with "f" in
// column 4 of row 3 and the end in column 5.
TEST(CardEditor, PlacesEachCharacterWhereTheCardViewWritesIt) {
    const TextEditor ed = editorOf(Forty + "b\r\ncd\nef");
    const std::vector<TextPlace> places = textPlaces(ed);
    EXPECT_EQ(places[0], (TextPlace{1, 0}));
    EXPECT_EQ(places[39], (TextPlace{40, 0}));
    EXPECT_EQ(places[40], (TextPlace{1, 1}));  // "b", wrapped
    EXPECT_EQ(places[41], (TextPlace{2, 1}));  // the CR, after it
    EXPECT_EQ(places[43], (TextPlace{1, 2}));  // "c", after CR LF
    EXPECT_EQ(places[46], (TextPlace{3, 3}));  // "e", the LF alone keeps the column
    EXPECT_EQ(places.back(), (TextPlace{5, 3}));
}

TEST(CardEditor, AUnicodeTextTakesACellACharacter) {
    TextEditor ed;
    ed.Unicode = true;
    ed.Units = TextUnits::Utf16;
    // These are 41 characters. The emoji has index 39 and takes the fortieth column as a single
    // cell, so "z", index 40, is the first to wrap.
    ed.Text = std::u32string(39, U'\u03B1') + U"\U0001F600" + U"z";
    const std::string shown = cardViewText(ed);
    EXPECT_EQ(editorRows(ed), cardTextRows(shown.data(), shown.size(), true));
    EXPECT_EQ(textPlaces(ed)[40], (TextPlace{1, 1}));
    EXPECT_EQ(textUnits(ed), 39u + 2u + 1u);  // the emoji is two UTF-16 units
}

// ---- keys -------------------------------------------------------------------------

enum Op { Left, Right, Up, Down, Home, End, Back, Del, Enter, TypeX };

// Both cursors are indexes into the text, where CR and LF count as one each. The wanted values
// hold after the last of the keys.
struct KeyRow {
    const char* Name;
    std::string Text;
    size_t Cursor;
    std::vector<Op> Keys;
    std::string WantText;
    size_t WantCursor;
};

// The results of the inserting calls are dropped here; TheTextStopsAtItsLimit checks them. There
// is no default case, so a new Op without a case would silently do nothing.
void press(TextEditor& ed, Op op) {
    switch (op) {
    case Left: moveLeft(ed); break;
    case Right: moveRight(ed); break;
    case Up: moveUp(ed); break;
    case Down: moveDown(ed); break;
    case Home: moveHome(ed); break;
    case End: moveEnd(ed); break;
    case Back: deleteBefore(ed); break;
    case Del: deleteAt(ed); break;
    case Enter: insertLineBreak(ed); break;
    case TypeX: insertChar(ed, 'X'); break;
    }
}

// Two rows need tracing. In "abcdef\r\nx\r\nabcdef" the cursor starts at 5, column 6; the first
// Down lands at 9, the end of the short row, and the second returns to column 6, index 11 + 5 =
// 16. In "a\rX\nb" deleting "X" brings CR and LF together around the cursor, which moves from 2 to
// 1 so as not to stand inside a line break. A wrapped row ends at 39 and not 40, because index 40
// is already the first place of the next row.
TEST(CardEditor, KeysMoveTheCursorAndChangeTheText) {
    const KeyRow rows[] = {
        {"typing goes in before the cursor", "abc", 1, {TypeX, TypeX}, "aXXbc", 3},
        {"Left and Right step over a line break whole", "ab\r\ncd", 2, {Right}, "ab\r\ncd", 4},
        {"Left back over it", "ab\r\ncd", 4, {Left}, "ab\r\ncd", 2},
        {"Left stops at the start", "ab", 0, {Left, Left}, "ab", 0},
        {"Right stops at the end", "ab", 2, {Right}, "ab", 2},
        {"Backspace after a line break joins the lines", "ab\r\ncd", 4, {Back}, "abcd", 2},
        {"Backspace at the start changes nothing", "ab", 0, {Back}, "ab", 0},
        {"Del at a line break joins the lines", "ab\r\ncd", 2, {Del}, "abcd", 2},
        {"Del at the end changes nothing", "ab", 2, {Del}, "ab", 2},
        {"Del of a character between CR and LF leaves the cursor at the line's end", "a\rX\nb", 2,
         {Del}, "a\r\nb", 1},
        {"Enter puts CR LF in", "abcd", 2, {Enter}, "ab\r\ncd", 4},
        {"Home and End of a row", "ab\r\ncdef\r\ng", 6, {Home}, "ab\r\ncdef\r\ng", 4},
        {"End stops before the line break", "ab\r\ncdef\r\ng", 4, {End}, "ab\r\ncdef\r\ng", 8},
        {"End of a wrapped row is its fortieth column", Forty + "bb", 3, {End}, Forty + "bb", 39},
        {"Up keeps the column", "abcdef\r\nxyz", 10, {Up}, "abcdef\r\nxyz", 2},
        {"Up to a shorter row lands at its end", "ab\r\nwxyz", 8, {Up}, "ab\r\nwxyz", 2},
        {"Up and Down come back to the wanted column", "abcdef\r\nx\r\nabcdef", 5, {Down, Down},
         "abcdef\r\nx\r\nabcdef", 16},
        {"Down into a wrapped row", Forty + "bbb", 2, {Down}, Forty + "bbb", 42},
        {"Down on the last row stays", "ab\r\ncd", 5, {Down}, "ab\r\ncd", 5},
        {"Up on the first row stays", "abcd", 3, {Up}, "abcd", 3},
    };
    for (const KeyRow& row : rows) {
        // Each row of the table gets a fresh editor, so a wanted column can't leak into the next
        // one, while the keys within a row share the editor and so keep it.
        TextEditor ed = editorOf(row.Text, row.Cursor);
        for (Op op : row.Keys) press(ed, op);
        EXPECT_EQ(bytesOf(ed.Text), row.WantText) << row.Name;
        EXPECT_EQ(ed.Cursor, row.WantCursor) << row.Name;
    }
}

// The row is settled before the column. A click at column 2 below the text gives 11, the end of
// everything, and not 9, which is column 2 of the last row.
TEST(CardEditor, AClickPutsTheCursorOnTheCharacterClickedOrTheEndOfItsRow) {
    struct Row {
        int Column, Row;
        size_t Want;
    } rows[] = {
        {3, 0, 2},   // "c"
        {30, 0, 6},  // past the first line: its end, before the CR
        {1, 1, 8},   // the second line's start
        {2, 5, 11},  // below the text: its end
    };
    for (const Row& r : rows) {
        TextEditor ed = editorOf("abcdef\r\nxyz", 0);
        placeCursor(ed, r.Column, r.Row);
        EXPECT_EQ(ed.Cursor, r.Want) << r.Column << "," << r.Row;
    }
}

// Thirty lines fill rows 0 to 29, and the line break after the last one puts the cursor on row 30.
// With 11 rows on the card the first one shown must then be 20, so that row 30 is the bottom one.
TEST(CardEditor, TheCardsRowsFollowTheCursorThroughALongText) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    TextEditor ed = editorOf(text, 0);
    ed.Cursor = ed.Text.size();  // the empty row after the last line break
    keepCursorShown(ed);
    EXPECT_EQ(cursorPlace(ed).Row, 30);
    EXPECT_EQ(ed.Top, 30 - CardTextRows + 1);
    // The empty row under the cursor counts here, although cardTextRows adds no row for a closing
    // CR LF.
    EXPECT_EQ(editorRows(ed), 31);
    // Thirty steps lead from row 30 to row 0, in column 1 all the way, so the cursor ends at index
    // 0. Top is read after keepCursorShown has run again.
    for (int i = 0; i < 30; ++i) moveUp(ed);
    keepCursorShown(ed);
    EXPECT_EQ(ed.Top, 0);
    EXPECT_EQ(ed.Cursor, 0u);
}

// A refused insertion must leave the text as it was. The line break is refused whole instead of
// leaving a lone CR, and the one free unit still takes the "a" afterwards.
TEST(CardEditor, TheTextStopsAtItsLimit) {
    TextEditor ed = editorOf(std::string(deck::MaxTextUnits - 1, 'x'), 0);
    EXPECT_EQ(insertLineBreak(ed), EditKey::Full);  // two units, one left
    EXPECT_EQ(insertChar(ed, 'a'), EditKey::Done);
    EXPECT_EQ(insertChar(ed, 'b'), EditKey::Full);
    EXPECT_EQ(ed.Text.size(), deck::MaxTextUnits);
    EXPECT_EQ(ed.Text[0], U'a');

    TextEditor wide;
    wide.Unicode = true;
    wide.Units = TextUnits::Utf16;
    // The limit counts units and not characters: the emoji takes 2 of the 3, a second one would
    // make 4, and "z" fills the last.
    wide.Limit = 3;
    EXPECT_EQ(insertChar(wide, U'\U0001F600'), EditKey::Done);
    EXPECT_EQ(insertChar(wide, U'\U0001F600'), EditKey::Full);  // two more would be four
    EXPECT_EQ(insertChar(wide, U'z'), EditKey::Done);
}

// ---- the deck's characters ------------------------------------------------------------

class DeckCharacters : public ::testing::Test {
protected:
    // The chosen code page outlives a test, so it is reset on both sides. The byte values expected
    // below are those of the default, 1252.
    void SetUp() override { text::codepage::chooseDefault(); }
    void TearDown() override { text::codepage::chooseDefault(); }
    // A model of a one-card deck in the form given.
    deck::Edits modelOf(fixture::Format format) {
        // Each call writes the same path again, so the tests can go through several formats, one
        // deck after the other.
        const std::string path = Dir.path("CHARS.CRD");
        // A byte past ASCII, and in a DKO deck a character past Latin.
        fixture::writeDeck(path, {{"Card", format == fixture::Format::DKO ? "t\u03B1xt" : "t\x80xt"}}, format);
        DeckType D = harness::emptyDeck();
        std::snprintf(D.FileSpec, sizeof D.FileSpec, "%s", path.c_str());
        deck::Edits e;
        // If opening or reading fails, e stays without loaded cards. That is why the tests assert
        // that Cards is not empty before they use the model.
        if (openDeckFile(&D) == DeckOpenResult::Opened && readDeckIndex(&D)) deck::loadEdits(&D, &e);
        deck::close(&D);
        return e;
    }
    harness::TempDir Dir;
};

// The unit depends on the deck's form: a byte deck stores the euro sign as 0x80, while a DKO deck
// keeps the Greek alpha as its own code. The C1 control is refused in both.
TEST_F(DeckCharacters, ACharacterTheCodePageCannotHoldIsRefused) {
    struct Row {
        fixture::Format Format;
        char32_t C;
        bool Taken;
        char32_t Unit;
    } rows[] = {
        {fixture::Format::MGC, U'a', true, 'a'},
        {fixture::Format::MGC, U'\u20AC', true, 0x80},  // the euro sign, byte 0x80 of 1252
        {fixture::Format::MGC, U'\u03B1', false, 0},    // no Greek in 1252
        {fixture::Format::RRG, U'\u00E9', true, 0xE9},
        {fixture::Format::MGC, U'\u0085', false, 0},  // a C1 control
        {fixture::Format::DKO, U'\u03B1', true, U'\u03B1'},
        {fixture::Format::DKO, U'\u0085', false, 0},
    };
    for (const Row& r : rows) {
        const deck::Edits e = modelOf(r.Format);
        ASSERT_FALSE(e.Cards.empty());
        char32_t unit = 0;
        EXPECT_EQ(unitFor(&e, r.C, &unit), r.Taken) << static_cast<unsigned>(r.C);
        // A refused character has no unit to compare, so the 0 in those rows is not read.
        if (r.Taken) {
            EXPECT_EQ(unit, r.Unit) << static_cast<unsigned>(r.C);
        }
    }
}

// Nothing is edited between loading and converting back. The card's text has a character past
// ASCII in both forms, so a conversion that loses or changes it makes the comparison fail.
TEST_F(DeckCharacters, AnEditorsTextGoesBackToTheDeckByteForByte) {
    for (fixture::Format format : {fixture::Format::MGC, fixture::Format::DKO}) {
        const deck::Edits e = modelOf(format);
        ASSERT_FALSE(e.Cards.empty());
        const TextEditor ed = editorFor(&e, 0);
        EXPECT_EQ(deckText(&e, ed), deck::cardText(&e, 0));
    }
}

}  // namespace
