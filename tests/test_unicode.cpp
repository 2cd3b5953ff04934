// DKO decks, Windows NT's Unicode Cardfile: both layouts and the choice
// between them, their lines and texts as UTF-8 (surrogates, odd bytes,
// damage), the card view's cells, the searches that fold the case of
// Latin, Greek and Cyrillic, the export modes, and samples/ntdeck.crd.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless.h"
#include "deckwriter.h"
#include "export/export.h"
#include "exportcapture.h"
#include "harness.h"
#include "picturebytes.h"
#include "platform/platform.h"
#include "text/casefold.h"
#include "text/codepage.h"
#include "viewer/unicodefind.h"

using harness::le16;
using harness::le32;
using harness::writeFile;

namespace {

using harness::PrintTo;

// ==== decks byte by byte ====================================================

// UTF-16LE units, written out one by one.
std::string units(std::initializer_list<unsigned> us) {
    std::string out;
    // le16 puts the low byte first: 0x0416 goes out as 16 04. A character past U+FFFF has to be
    // given as its two surrogates.
    for (unsigned u : us) out += le16(u);
    return out;
}

// ASCII as UTF-16LE.
std::string wide(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += le16(static_cast<unsigned char>(c));
    return out;
}

// A 93-byte entry: reserved, offset, flag, the line's units in 81 bytes, NUL.
std::string ntEntry(unsigned long offset, const std::string& line) {
    std::string text = line;
    // Pads a short line with NULs and cuts a longer one. 81 is odd: 40 whole units and one byte
    // over, which makes 6 + 4 + 1 + 81 + 1 = 93.
    text.resize(81, '\0');
    return std::string(6, '\0') + le32(offset) + '\0' + text + '\0';
}

// A 52-byte entry of the other reading: up to 20 units in its 40 bytes.
std::string shortEntry(unsigned long offset, const std::string& line) {
    std::string text = line;
    text.resize(40, '\0');
    return std::string(6, '\0') + le32(offset) + '\0' + text + '\0';
}

// A deck as Cardfile for NT lays it out: the cards' lines (UTF-16 bytes)
// and data.
std::string ntDeck(const std::vector<std::pair<std::string, std::string>>& cards) {
    std::string out = "DKO" + le32(0) + le16(static_cast<unsigned>(cards.size()));
    // Offsets count from the start of the file, and the data lies after all the entries. With a
    // 9-byte header and three cards the first body is at 9 + 3 * 93 = 288, and each next one where
    // the last ended.
    size_t at = out.size() + 93 * cards.size();
    std::string data;
    for (const auto& [line, body] : cards) {
        out += ntEntry(at, line);
        at += body.size();
        data += body;
    }
    return out + data;
}

// The same in the other reading: the MGC header and 52-byte entries.
std::string shortDeck(const std::vector<std::pair<std::string, std::string>>& cards) {
    // Five bytes of header: the count follows the three letters at once, where the NT layout has
    // four zero bytes between.
    std::string out = "DKO" + le16(static_cast<unsigned>(cards.size()));
    size_t at = out.size() + 52 * cards.size();
    std::string data;
    for (const auto& [line, body] : cards) {
        out += shortEntry(at, line);
        at += body.size();
        data += body;
    }
    return out + data;
}

// A text card whose length counts characters (the NT layout), or bytes.
std::string ntText(const std::string& utf16) { return le16(0) + le16(static_cast<unsigned>(utf16.size() / 2)) + utf16; }
// For Жж the length word is 4 here and 2 in ntText, before the same four bytes of text, so a
// length read by the wrong rule comes out half or double.
std::string byteText(const std::string& utf16) { return le16(0) + le16(static_cast<unsigned>(utf16.size())) + utf16; }

const std::string Damage = "<Cannot display because of damage.>";
const std::string Graphic = "<Cannot display because of Graphic.>";
const std::string Below = "\r\n";
// U+FFFD in UTF-8. It takes the place of what makes no character to show, such as a lone
// surrogate, a C1 control or an odd last byte.
const std::string Mark = "\xEF\xBF\xBD";

struct UnicodeDeck {
    const char* Name;
    std::string Bytes;
    BYTE Layout;  // FormRRG: the NT layout; FormMGC: the other reading
    std::vector<std::string> Lines;
    std::vector<std::string> Texts;  // as readCard gives them
    // May be shorter than Texts: a card with no entry here is expected to be undamaged.
    std::vector<CardDamage> Damage = {};
};

// An RRG static picture, then its text: UTF-16 whose length counts characters.
std::string picture(const std::string& utf16) {
    using namespace harness::picturecards;
    // Built with an empty text, the card ends in its two-byte length; that is cut off and the
    // length in characters put there, with the UTF-16 after it. For Жж that is 2 and four bytes.
    const std::string card = rrgCard(staticPicture("DIB", standard(3, 2, Dib)), 2, "");
    return card.substr(0, card.size() - 2) + le16(static_cast<unsigned>(utf16.size() / 2)) + utf16;
}

// All rows begin with DKO, so the layout has to be told from what follows. Where a length claims
// more than there is, the text that is there is still given: in the row cut inside a character, 9
// characters are claimed and 7 bytes are there, which give abc and a mark for the odd byte. A lone
// surrogate costs one mark and the unit after it is kept, so D800 and A give a mark and A.
std::vector<UnicodeDeck> unicodeDecks() {
    const std::string sigma = units({0x03A3, 0x03C3, 0x03C2});  // Σσς
    const std::string zhe = units({0x0416, 0x0436});          // Жж
    const std::string acute = units({0x00C9, 0x00E9});        // Éé
    std::string fullLine;
    for (int i = 0; i < 40; ++i) fullLine += le16('a' + i % 26);
    return {
        {"NT layout, three scripts",
         ntDeck({{sigma, ntText(sigma + wide(" ok"))}, {zhe, ntText(zhe)}, {acute, ntText(acute + wide("\r\nx"))}}),
         FormRRG,
         {"Σσς", "Жж", "Éé"},
         {"Σσς ok", "Жж", "Éé\r\nx"}},
        {"NT layout, a line of 40 characters and the 81st byte",
         [&] {
             // 80 bytes of letters and a Z fill the 81 bytes of the entry; being only half a unit,
             // the Z must not show in the line.
             std::string deck = ntDeck({{fullLine + "Z", ntText(wide("t"))}});
             return deck;
         }(),
         FormRRG,
         {"abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
         {"t"}},
        {"the other reading: 52-byte entries of 20 characters, lengths in bytes",
         shortDeck({{zhe + wide("123456789012345678"), byteText(zhe)}, {sigma, byteText(sigma + wide("!"))}}),
         FormMGC,
         {"Жж123456789012345678", "Σσς"},
         {"Жж", "Σσς!"}},
        {"an odd byte count: the last byte a mark",
         shortDeck({{wide("Odd"), le16(0) + le16(5) + wide("ab") + "c"}}),
         FormMGC,
         {"Odd"},
         {"ab" + Mark}},
        {"surrogates: a pair, a lone high one, a lone low one",
         ntDeck({{units({0xD83D, 0xDE00}), ntText(units({0xD834, 0xDD1E, 0xD800, 'A', 0xDC00, 'B', 0xD800}))}}),
         FormRRG,
         {"\xF0\x9F\x98\x80"},
         {"\xF0\x9D\x84\x9E" + Mark + "A" + Mark + "B" + Mark}},
        {"a C1 control and a NUL in the text",
         ntDeck({{wide("C1"), ntText(units({'a', 0x85, 'b', 0, 'c'}))}}),
         FormRRG,
         {"C1"},
         {"a" + Mark + "b" + std::string(1, '\0') + "c"}},
        {"a length past the next card: what lies before it, and damage",
         ntDeck({{wide("Long"), le16(0) + le16(9) + wide("abc")}, {wide("Next"), ntText(wide("n"))}}),
         FormRRG,
         {"Long", "Next"},
         {Damage + Below + "abc", "n"},
         {CardDamage::TextPastData, CardDamage::None}},
        {"a length past the end of the file, cut inside a character",
         ntDeck({{wide("Cut"), le16(0) + le16(9) + wide("abc") + "d"}}),
         FormRRG,
         {"Cut"},
         {Damage + Below + "abc" + Mark},
         {CardDamage::TextPastEnd}},
        {"a picture card, its text after the object in UTF-16", ntDeck({{wide("Pic"), picture(zhe)}}), FormRRG,
         {"Pic"}, {Graphic + Below + "Жж"}},
        {"a picture card whose text runs past the file", ntDeck({{wide("Pic"), picture(zhe).substr(0, 0) + [&] {
                                                                       std::string p = picture(zhe);
                                                                       // Drops the last unit but leaves the length at 2:
                                                                       // only Ж can be read, and the card counts as
                                                                       // damaged.
                                                                       return p.substr(0, p.size() - 2);
                                                                   }()}}),
         FormRRG, {"Pic"}, {Damage + Below + "Ж"}, {CardDamage::TextPastEnd}},
        // Neither layout holds: the NT layout, whose cards are damaged.
        {"neither layout holds", "DKO" + le32(0) + le16(1) + ntEntry(3, wide("Lost")), FormRRG, {"Lost"}, {Damage},
         {CardDamage::IntoIndex}},
        {"no cards", "DKO" + le32(0) + le16(0), FormRRG, {}, {}},
    };
}

class UnicodeDecks : public ::testing::TestWithParam<UnicodeDeck> {
protected:
    void SetUp() override { harness::resetProgram(); }
    void TearDown() override { releaseRun(&D); }
    harness::TempDir tmp;
    DeckType D = harness::emptyDeck();
};

TEST_P(UnicodeDecks, GiveTheirLinesAndTextsAsUtf8) {
    const UnicodeDeck& row = GetParam();
    const std::string path = tmp.path("nt.crd");
    writeFile(path, row.Bytes);
    ASSERT_TRUE(harness::openAndLoad(D, path));
    EXPECT_STREQ(deck::formName(&D), "DKO");
    EXPECT_TRUE(D.Unicode);
    EXPECT_EQ(D.Type, row.Layout);
    EXPECT_EQ(D.IndexSize, row.Layout == FormRRG ? 93 : 52);
    // Fatal, since the loop below asks the deck for as many cards as the row has lines.
    ASSERT_EQ(deck::count(&D), static_cast<CARDNUM>(row.Lines.size()));
    platform::FileOperation operation;
    for (size_t i = 0; i < row.Lines.size(); ++i) {
        const auto n = static_cast<CARDNUM>(i);
        EXPECT_EQ(deck::indexLine(&D, n), row.Lines[i]) << i;
        EXPECT_EQ(indexLineLength(&D.CI[i]), 0) << "the 8-bit line stays empty";
        deck::CardRead card = deck::readCard(&D, n);
        // Holds for damaged cards too: they bring at least the damage line.
        ASSERT_NE(card.Text, nullptr);
        // Taken by its length, not up to a NUL, as one row has a NUL inside its text.
        EXPECT_EQ(std::string(card.Text, card.Length), row.Texts[i]) << i;
        EXPECT_EQ(card.Damage, i < row.Damage.size() ? row.Damage[i] : CardDamage::None) << i;
        EXPECT_EQ(card.Type == CardDamaged, card.Damage != CardDamage::None) << i;
        deck::releaseCard(&card);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnicodeDecks, ::testing::ValuesIn(unicodeDecks()), harness::CaseName{});

// ==== case folding ============================================================

TEST(CaseFolding, FoldsEachScriptsCapitalsAndSmallLettersTogether) {
    // Each pair has to fold to one value, whichever of the two that is. Σ, σ and ς are joined by
    // two pairs, so all three must agree.
    struct Same {
        char32_t A, B;
    } same[] = {
        {U'A', U'a'}, {U'É', U'é'}, {U'Ÿ', U'ÿ'}, {U'Ł', U'ł'}, {U'Ž', U'ž'}, {U'ſ', U's'},  {U'Ǆ', U'ǆ'},
        {U'Σ', U'σ'}, {U'ς', U'σ'}, {U'Ά', U'ά'}, {U'Ω', U'ω'}, {U'ϴ', U'θ'}, {U'Ж', U'ж'}, {U'Ё', U'ё'},
        {U'Ї', U'ї'}, {U'Ґ', U'ґ'}, {U'Ѣ', U'ѣ'}, {U'Ӂ', U'ӂ'}, {U'Ԁ', U'ԁ'}, {U'Ạ', U'ạ'}, {U'ẞ', U'ß'},
    };
    for (const Same& s : same)
        EXPECT_EQ(text::foldCase(s.A), text::foldCase(s.B)) << static_cast<unsigned>(s.A);
    // Letters that only look alike, and what has no case, stay apart.
    EXPECT_NE(text::foldCase(U'E'), text::foldCase(U'É'));
    EXPECT_NE(text::foldCase(U'Σ'), text::foldCase(U'S'));
    EXPECT_NE(text::foldCase(U'И'), text::foldCase(U'Й'));
    EXPECT_EQ(text::foldCase(U'ı'), U'ı');
    // U+00D7 stands among the capitals of Latin-1, and adding 0x20 as for them would make it the
    // division sign, U+00F7.
    EXPECT_EQ(text::foldCase(U'×'), U'×');
    EXPECT_EQ(text::foldCase(U'中'), U'中');
}

// ==== the searches =============================================================

class UnicodeSearch : public ::testing::Test {
protected:
    void SetUp() override {
        harness::resetProgram();
        const std::string path = tmp.path("search.crd");
        fixture::writeDeck(path,
                           {{"Café", "Crème brûlée"},
                            {"ΣΟΦΙΑ", "Η τελική σίγμα: ς"},
                            {"Жук", "ЁЛКА и ёж"},
                            {"plain", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"}},
                           fixture::Format::DKO);
        ASSERT_TRUE(harness::openAndLoad(D, path));
    }
    void TearDown() override { releaseRun(&D); }
    // start is taken by value, so whatever the finder writes to it is lost and every call begins
    // where it is told, by default before the first card.
    int index(const std::string& text, int mode, CARDNUM start = -1) {
        return findUnicodeIndexText(&D, &start, text, mode);
    }
    int content(const std::string& text, CARDNUM start = -1) { return findUnicodeCardText(&D, &start, text); }
    harness::TempDir tmp;
    DeckType D = harness::emptyDeck();
};

// Accents count though case does not: CAFÉ finds Café and CAFE does not. In ΣΊΓΜΑ: Σ the capital
// at the end meets the final ς of the text. The run of a's before a single b gives aaaaaaab many
// partial matches to fall back from before the one at the end.
TEST_F(UnicodeSearch, FindLinesAndTextsWhateverTheirLettersCase) {
    struct Row {
        const char* Text;
        // SearchIndexExact asks for the text at the start of the line, not for the whole line: σοφ
        // finds ΣΟΦΙΑ, οφι does not.
        int Mode;
        int Found;
    } rows[] = {
        {"σοφ", SearchIndexExact, 1},       {"ΣΟΦ", SearchIndexExact, 1},  {"ςοφια", SearchIndexExact, 1},
        {"οφι", SearchIndexExact, -1},      {"ΟΦΙ", SearchIndexSubstring, 1}, {"жУК", SearchIndexExact, 2},
        {"ук", SearchIndexSubstring, 2},    {"CAFÉ", SearchIndexExact, 0},  {"CAFE", SearchIndexExact, -1},
        {"é", SearchIndexSubstring, 0},     {"caféx", SearchIndexExact, -1}, {"ж", SearchContent, 2},
        {"ΣΊΓΜΑ: Σ", SearchContent, 1},     {"ёлка И ЁЖ", SearchContent, 2}, {"CRÈME", SearchContent, 0},
        {"aaaaaaab", SearchContent, 3},     {"aaab!", SearchContent, -1},   {"", SearchContent, 0},
    };
    for (const Row& row : rows) {
        const int found = row.Mode == SearchContent ? content(row.Text) : index(row.Text, row.Mode);
        EXPECT_EQ(found, row.Found) << row.Text;
    }
    // Find Next goes on after the card it starts from, and round to the first.
    EXPECT_EQ(index("a", SearchIndexSubstring, 0), 3);
    // é is in card 0 alone, and the search goes on after it: from a card that is not the last it
    // does not come round.
    EXPECT_EQ(content("é", 0), -1);
}

TEST_F(UnicodeSearch, TheViewersFindersTakeTheTextAsTyped) {
    // Code page 437, as the keys come: 0x90 is É, 0x82 é, 0xE4 Σ, 0xE5 σ.
    CARDNUM start = -1;
    // The same finders that serve the 8-bit decks must take the typed bytes as letters in a
    // Unicode deck: CAF and 0x90 stand for CAFÉ, which folds together with Café.
    EXPECT_EQ(findIndexText(&D, &start, "CAF\x90", SearchIndexExact), 0);
    start = -1;
    EXPECT_EQ(findIndexText(&D, &start, "\xE4", SearchIndexExact), 1);
    // Needed here: the last search left start at 1, and going on from there would pass the one
    // card that has a sigma in its text.
    start = -1;
    EXPECT_EQ(findCardText(&D, &start, "\xE4", SearchContent), 1);  // Σ: the text has σ and ς
    start = -1;
    EXPECT_EQ(findCardText(&D, &start, "cr\x8Ame", SearchContent), 0);
    EXPECT_EQ(typedAsUtf8("\xE4\x82z"), "Σéz");
}

// ==== the card view ============================================================

TEST(UnicodeView, EachCharacterTakesOneCell) {
    harness::resetProgram();
    harness::TempDir tmp;
    const std::string path = tmp.path("view.crd");
    fixture::writeDeck(path, {{"ΣΟΦΙΑ Жж", "Σίσυφος\r\nЁЛКА\tx\x01\r\n中文 e\xCC\x81"}}, fixture::Format::DKO);
    harness::runProgram({path}, {});
    using con::headless::cell;
    // The front card's line from column 21 of row 12, its text from row 14.
    EXPECT_EQ(harness::shownText(12, 21, 28), "ΣΟΦΙΑ Жж");
    // cell takes the column first, shownText the row. A character that code page 437 has is kept
    // as its byte with Glyph 0; one that it lacks has ? for its byte and its code point in Glyph,
    // as the Ο beside it.
    EXPECT_EQ(cell(21, 12).Ch, 0xE4) << "Σ is code page 437's own";
    EXPECT_EQ(cell(21, 12).Glyph, 0u);
    EXPECT_EQ(cell(22, 12).Ch, '?');
    EXPECT_EQ(cell(22, 12).Glyph, U'Ο');
    EXPECT_EQ(cell(27, 12).Glyph, U'Ж');
    EXPECT_EQ(harness::shownText(14, 21, 27), "Σίσυφος");
    EXPECT_EQ(cell(22, 14).Glyph, U'ί');
    // A tab and a control code show as their pictures, one cell each.
    EXPECT_EQ(harness::shownText(15, 21, 27), "ЁЛКА○x☺");
    // A character of two columns is the mark; a combining one sits on a
    // dotted circle of its own.
    EXPECT_EQ(cell(21, 16).Glyph, text::codepage::Mark);
    // The blank and the e follow in columns 23 and 24, so the two wide characters have taken one
    // cell each, not two.
    EXPECT_EQ(cell(22, 16).Glyph, text::codepage::Mark);
    EXPECT_EQ(harness::shownText(16, 23, 24), " e");
    EXPECT_EQ(cell(25, 16).Glyph, U'\u0301' | text::codepage::OnDottedCircle);
    EXPECT_EQ(harness::textRow(3), "");
    // The title and information bars as for any deck.
    EXPECT_NE(harness::trimmed(con::headless::rowText(1)).find("VIEW.CRD"), std::string::npos);
    EXPECT_EQ(harness::trimmed(con::headless::rowText(3, 60, 80)), "Cards - 1");
}

// ==== the export modes =========================================================

using Exported = harness::ExportRun;

Exported exportDeck(exporting::Mode form, const std::string& deckPath, const exporting::CodeTable* table) {
    exporting::Request request;
    request.Form = form;
    request.Table = table;
    request.Decks.push_back(deckPath.c_str());
    return harness::runExport(request);
}

// Latin-1's bytes are the code points U+0000 to U+00FF.
char32_t decodeLatin1(uint8_t b) { return b; }

TEST(UnicodeExport, WritesTheLettersAsTheyAreWhateverTheCodePage) {
    harness::TempDir tmp;
    const std::string path = tmp.path("nt.crd");
    writeFile(path, ntDeck({{units({0x03A3, 0x0416, 0x00E9, '\t'}), ntText(units({0x0416, '\r', '\n', 0x03C2, 1, '"'}))},
                            {wide("Long"), le16(0) + le16(9) + wide("ab")}}));
    static exporting::CodeTable latin1;
    exporting::buildCodeTable(latin1, decodeLatin1);
    // Latin-1 has neither Σ nor Ж, so the same output with it as with no table shows that a
    // Unicode deck's letters are not passed through the table.
    for (const exporting::CodeTable* table : std::vector<const exporting::CodeTable*>{nullptr, &latin1}) {
        const Exported print = exportDeck(exporting::Mode::Print, path, table);
        // A damaged card does not make the export fail: it is told of both in Out and in Err, and
        // the status stays 0.
        EXPECT_EQ(print.Status, 0);
        EXPECT_EQ(print.Out, "@ " + path + "\t1\tΣЖé␉\n| Ж\n| ς␁\"\n\n" + "@ " + path +
                                 "\t2\tLong\n! damaged: its text is cut short by the end of the file\n| ab\n\n");
        EXPECT_EQ(print.Err, "stackleaf: " + path + ": card 2: its text is cut short by the end of the file\n");
        const Exported json = exportDeck(exporting::Mode::Json, path, table);
        EXPECT_NE(json.Out.find("\"form\": \"DKO\""), std::string::npos) << json.Out;
        EXPECT_NE(json.Out.find("{\"number\": 1, \"index\": \"ΣЖé\\t\", \"text\": \"Ж\\nς\\u0001\\\"\""),
                  std::string::npos)
            << json.Out;
        const Exported list = exportDeck(exporting::Mode::List, path, table);
        EXPECT_EQ(list.Out, "ΣЖé␉\nLong\n");
    }
}

TEST(UnicodeExport, ALongTextGoesOutWholeAcrossItsStretches) {
    // Three stretches of the file: a CR LF, then a surrogate pair, across
    // their edges.
    harness::TempDir tmp;
    const std::string path = tmp.path("long.crd");
    const size_t edge = 16 << 10;  // the export's stretch, in bytes
    // 16384 bytes are 8192 units: 8191 x's and the CR fill the first stretch. LF, Ж, 8189 y's and
    // the high surrogate are again 8192, so the low surrogate opens the third.
    std::string text = std::string(edge / 2 - 1, 'x');
    std::string expected = text;
    std::string utf16 = wide(text) + units({'\r', '\n', 0x0416});
    expected += "\n| Ж";
    // The second stretch: LF, Ж, the y's and the high surrogate.
    utf16 += wide(std::string(edge / 2 - 3, 'y')) + units({0xD83D, 0xDE00, 'z'});
    expected += std::string(edge / 2 - 3, 'y') + "\xF0\x9F\x98\x80z";
    writeFile(path, ntDeck({{wide("Long"), ntText(utf16)}}));
    const Exported print = exportDeck(exporting::Mode::Print, path, nullptr);
    EXPECT_EQ(print.Status, 0);
    EXPECT_EQ(print.Out, "@ " + path + "\t1\tLong\n| " + expected + "\n\n");
}

// ==== the sample ================================================================

TEST(NtSample, TheCommittedFileIsTheWritersAndHoldsItsScripts) {
    const std::string path = STACKLEAF_SAMPLES_DIR "/ntdeck.crd";
    const auto cards = fixture::sampleDeckNt();
    // A change to the sample's cards or to the writer's bytes means the file has to be written
    // anew. Compared inside EXPECT_TRUE, so a mismatch does not print both files' bytes.
    EXPECT_TRUE(harness::readFile(path) == fixture::deckBytes(cards, fixture::Format::DKO))
        << "regenerate samples/ntdeck.crd with mksample --nt";
    harness::resetProgram();
    DeckType D = harness::emptyDeck();
    ASSERT_TRUE(harness::openAndLoad(D, path));
    ASSERT_EQ(D.Size, static_cast<CARDNUM>(cards.size()));
    EXPECT_EQ(D.Type, FormRRG);
    platform::FileOperation operation;
    // Set by at least one static picture, so the sample cannot lose its picture card unnoticed.
    bool picture = false;
    for (size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(deck::indexLine(&D, static_cast<CARDNUM>(i)), cards[i].Index);
        deck::CardRead card = deck::readCard(&D, static_cast<CARDNUM>(i));
        const std::string text(card.Text, card.Length);
        EXPECT_EQ(text, cards[i].Picture ? Graphic + Below + cards[i].Text : cards[i].Text) << i;
        picture = picture || (card.Type == CardPicture && card.Picture.Object == ObjectKind::Static);
        deck::releaseCard(&card);
    }
    EXPECT_TRUE(picture);
    releaseRun(&D);
}

}  // namespace
