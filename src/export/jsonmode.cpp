// --json: the decks as one document, written as the cards are read:
//   {"decks": [
//   {"name": ..., "form": "MGC", "count": N, "cards": [
//   {"number": 1, "index": ..., "text": ..., "picture": null, "damaged": null},
//   ...
//   ]}
//   ]}
#include "export/modes.h"

namespace exporting {

void jsonBegin(Output& out) { put(out, "{\"decks\": [\n"); }

void jsonDeckBegin(Output& out, const ExportDeck& deck, bool first) {
    if (!first) put(out, ",\n");
    put(out, "{\"name\": ");
    putJsonName(out, deck.Name);
    put(out, ", \"form\": \"");
    put(out, deckForm(deck));
    put(out, "\", \"count\": ");
    putNumber(out, static_cast<unsigned long long>(deck.Deck.Size > 0 ? deck.Deck.Size : 0));
    put(out, ", \"cards\": [");
}

bool jsonCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
              const PictureSummary& picture, bool first) {
    put(out, first ? "\n" : ",\n");
    put(out, "{\"number\": ");
    putNumber(out, static_cast<unsigned long long>(card.Number));
    put(out, ", \"index\": ");
    const std::string_view line = deck::indexLine(&deck.Deck, card.Number - 1);
    putJsonLine(out, table, line.data(), line.size());
    put(out, ", \"text\": \"");
    const uint64_t read = forEachTextChunk(
        deck, card, [&](const char* bytes, size_t n) { putJsonChars(out, table, bytes, n, true); });
    const bool whole = read == card.Layout.TextLength;
    put(out, "\", \"picture\": ");
    if (picture.Kind) {
        put(out, "{\"kind\": \"");
        put(out, picture.Kind);
        put(out, "\", \"width\": ");
        putNumber(out, picture.Width);
        put(out, ", \"height\": ");
        putNumber(out, picture.Height);
        put(out, ", \"unit\": \"");
        put(out, picture.Metric ? "0.01 mm" : "pixels");
        put(out, "\", \"file\": ");
        if (picture.File.empty())
            put(out, "null");
        else
            putJsonName(out, picture.File.c_str());
        put(out, '}');
    } else {
        put(out, "null");
    }
    put(out, ", \"damaged\": ");
    if (const char* damage = whole ? cardDamage(card) : UnreadText)
        putJsonAscii(out, damage);
    else
        put(out, "null");
    put(out, '}');
    return whole;
}

void jsonDeckEnd(Output& out) { put(out, "\n]}"); }

void jsonEnd(Output& out) { put(out, "\n]}\n"); }

}  // namespace exporting
