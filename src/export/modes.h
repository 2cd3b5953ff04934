// What each export mode writes for a deck and its cards. The run (export.cpp)
// opens the decks, writes the pictures and objects and reports; these only
// write.
#pragma once

#include <string>

#include "export/deckwalk.h"
#include "export/objectfiles.h"
#include "export/output.h"
#include "export/picturefiles.h"
#include "export/plainrun.h"
#include "export/utf8write.h"

namespace exporting {

// What the run found of a card's picture and object, and the files it wrote.
struct CardFiles {
    PictureSummary Picture;
    ObjectSummary Object;
};

// --print: a header line, the picture's, the object's and the damage's
// lines, the text's lines, and an empty line after each card; a damage line
// after the text when a read failed before the text's end. Each returns
// false when that happened.
bool printCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
               const CardFiles& files);
// The same for a text card the read window holds: nothing can fail.
void printTextCard(Output& out, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card);

// --json: one document, {"schema": 2, "decks": [...]}, a deck's cards one a
// line; a deck that could not be read an entry with its error and no cards.
inline constexpr int JsonSchema = 2;
void jsonBegin(Output& out);
void jsonDeckBegin(Output& out, const ExportDeck& deck, bool first);
bool jsonCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
              const CardFiles& files, bool first);
// The same for a text card the read window holds: nothing can fail.
void jsonTextCard(Output& out, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card);
void jsonDeckEnd(Output& out);
void jsonUnreadDeck(Output& out, const ExportDeck& deck, const DeckProblem& problem, bool first);
void jsonEnd(Output& out);

// --csv: a header row, then one row a card (RFC 4180: every text quoted,
// rows ended by CR LF).
void csvBegin(Output& out);
bool csvCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
             const CardFiles& files);
void csvTextCard(Output& out, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card);

// --html: one page, each deck a section, each card an article.
void htmlBegin(Output& out, const std::vector<const char*>& decks);
void htmlDeckBegin(Output& out, const ExportDeck& deck);
// png: the card's picture as a PNG file, or empty (a picture no bitmap, or
// one an earlier card shares and shows); shown says why when it could not be
// made.
bool htmlCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
              const CardFiles& files, const std::string& png, const std::string& shown);
void htmlTextCard(Output& out, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card);
void htmlDeckEnd(Output& out);
void htmlUnreadDeck(Output& out, const ExportDeck& deck, const DeckProblem& problem);
void htmlEnd(Output& out);

// --list: the deck's index lines, one a line, each after prefix (the deck's
// name and a tab when several decks are listed).
void listDeck(Output& out, const CodeTable& table, const ExportDeck& deck, const std::string& prefix);
// The same from a deck opened without its index; false when a read of the
// index fails (the lines before it are written).
bool listIndex(Output& out, const CodeTable& table, ExportDeck& deck, const std::string& prefix);

// An entry's index line as writer writes it: in one step where the form
// writes each of its bytes as it is (plainIndexLine: most lines), between
// two quotes when quote is not NUL (the quotes the writer puts round it).
template <Special S>
inline void putEntryLine(Output& out, const CodeTable& table, const CardIndexType* e,
                         void (*writer)(Output&, const CodeTable&, const char*, size_t), char quote = '\0') {
    const size_t q = quote ? 1 : 0;
    char* const o = reserve(out, 64 + 2 * q);
    const auto* field = reinterpret_cast<const unsigned char*>(e->szIndexText);
    const size_t n = plainIndexLine<S>(field, IndexTextSize, o + q);
    if (n == NotPlain) {
        const std::string_view line = entryLine(e);
        writer(out, table, line.data(), line.size());
        return;
    }
    if (q) {
        o[0] = quote;
        o[n + 1] = quote;
    }
    out.Used += n + 2 * q;
}

// A line of any length written as putPrintLine, putCsvLine and putHtmlLine
// write an index line, 64 bytes at a time.
template <typename Writer>
void putLongLine(Output& out, const CodeTable& table, const std::string& bytes, Writer&& writer) {
    for (size_t at = 0; at < bytes.size(); at += 64)
        writer(out, table, bytes.data() + at, bytes.size() - at < 64 ? bytes.size() - at : 64);
}

}  // namespace exporting
