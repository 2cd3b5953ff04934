// What each export mode writes for a deck and its cards. The run (export.cpp)
// opens the decks, writes the pictures and reports; these only write.
#pragma once

#include "export/deckwalk.h"
#include "export/output.h"
#include "export/picturefiles.h"
#include "export/utf8write.h"

namespace exporting {

// What a card's text is said to be when a read of it fails before its end.
inline constexpr const char* UnreadText = "its text could not be read in full";

// --print: a header line, the picture's and the damage's lines, the text's
// lines, and an empty line after each card; a damage line after the text
// when a read failed before the text's end. Each returns false when that
// happened.
bool printCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
               const PictureSummary& picture);

// --json: one document, {"decks": [...]}, a deck's cards one a line.
void jsonBegin(Output& out);
void jsonDeckBegin(Output& out, const ExportDeck& deck, bool first);
bool jsonCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
              const PictureSummary& picture, bool first);
void jsonDeckEnd(Output& out);
void jsonEnd(Output& out);

// --list: the deck's index lines, one a line.
void listDeck(Output& out, const CodeTable& table, const ExportDeck& deck);
// The same from a deck opened without its index; false when a read of the
// index fails (the lines before it are written).
bool listIndex(Output& out, const CodeTable& table, ExportDeck& deck);

// An index entry's line: its bytes up to the first NUL, at most 40.
inline size_t indexLength(const CardIndexType* e) { return static_cast<size_t>(deck::indexLineLength(e)); }

}  // namespace exporting
