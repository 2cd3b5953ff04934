// --list: the index lines, one a line, as the index holds them (over several
// decks, each after its deck's name and a tab, as grep -H writes); the cards'
// data are never read, and the index is not held, only read through the
// read window a piece at a time.
#include "export/modes.h"
#include "export/plainrun.h"

#include <cstddef>
#include <cstring>

namespace exporting {

void listDeck(Output& out, const CodeTable& table, const ExportDeck& deck, const std::string& prefix) {
    const CARDNUM count = deck.Deck.Size;
    for (CARDNUM i = 0; i < count; ++i) {
        const std::string_view line = deck::indexLine(&deck.Deck, i);
        if (!prefix.empty()) put(out, prefix);
        putPrintLine(out, table, line.data(), line.size());
        put(out, '\n');
        if (out.State != OutputState::Good) return;
    }
}

bool listIndex(Output& out, const CodeTable& table, ExportDeck& deck, const std::string& prefix) {
    // A DKO deck was opened with its index, its lines decoded.
    if (deck.Deck.CI) {
        listDeck(out, table, deck, prefix);
        return true;
    }
    return forEachIndexPiece(deck, [&](const unsigned char* entries, size_t count) {
        for (size_t k = 0; k < count; ++k) {
            const char* text = reinterpret_cast<const char*>(entries + k * size_t{IndexEntrySize} +
                                                             offsetof(CardIndexType, szIndexText));
            if (!prefix.empty()) put(out, prefix);
            // A line of printable ASCII, most lines, in one step.
            const size_t plain = plainIndexLine<Special::None>(reinterpret_cast<const unsigned char*>(text),
                                                               IndexTextSize, reserve(out, 65));
            if (plain != NotPlain) {
                out.Buffer[out.Used + plain] = '\n';
                out.Used += plain + 1;
                continue;
            }
            putPrintLine(out, table, text, strnlen(text, size_t{IndexTextSize}));
            put(out, '\n');
        }
        return out.State == OutputState::Good;
    });
}

}  // namespace exporting
