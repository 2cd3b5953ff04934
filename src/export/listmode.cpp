// --list: the index lines, one a line, as the index holds them; the cards'
// data are never read.
#include "export/modes.h"

namespace exporting {

void listDeck(Output& out, const CodeTable& table, const ExportDeck& deck) {
    const CARDNUM count = deck.Deck.Size;
    for (CARDNUM i = 0; i < count; ++i) {
        const CardIndexType* e = &deck.Deck.CI[i];
        putPrintLine(out, table, e->szIndexText, indexLength(e));
        put(out, '\n');
        if (out.State != OutputState::Good) return;
    }
}

}  // namespace exporting
