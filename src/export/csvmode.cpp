// --csv: one table for every deck named, as RFC 4180 lays it out: a header
// row, then a row a card, each text field quoted (a quote in it doubled), a
// line break inside a field as LF, and every row ended by CR LF:
//   deck,number,index,text,picture file,damaged
//   "cards.crd",1,"Bread","Flour 500 g
//   Water 350 ml","",""
#include "export/modes.h"

#include <memory>

namespace exporting {

void csvBegin(Output& out) { put(out, "deck,number,index,text,picture file,damaged\r\n"); }

namespace {

// A card's fields up to its index line's.
void csvCardNumber(Output& out, ExportDeck& deck, CARDNUM number) {
    if (deck.PrintedName.empty()) {
        // The name's field, made once for all the deck's cards.
        std::string field;
        auto named = std::make_unique<Output>();
        named->Capture = &field;
        put(*named, '"');
        putCsvName(*named, deck.Name);
        put(*named, "\",", 2);
        flush(*named);
        deck.PrintedName = std::move(field);
    }
    put(out, deck.PrintedName);
    putCardNumber(out, deck.Numbers, static_cast<unsigned long long>(number));
    put(out, ",\"", 2);
}

}  // namespace

void csvTextCard(Output& out, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card) {
    csvCardNumber(out, deck, card.Number);
    putEntryLine<Special::Quotes>(out, table, card.Entry, putCsvLine);
    put(out, "\",\"", 3);
    putCsvText(out, table, card.Text, card.Length);
    // No picture file, no damage.
    put(out, std::string_view("\",\"\",\"\"\r\n"));
}

bool csvCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
             const CardFiles& files) {
    csvCardNumber(out, deck, card.Number);
    putCsvLine(out, table, card.Line.data(), card.Line.size());
    put(out, "\",\"", 3);
    const uint64_t read = forEachTextChunk(
        deck, card, [&](const char* bytes, size_t n) { putCsvText(out, table, bytes, n); });
    const bool whole = read == card.Layout.TextLength;
    put(out, "\",\"", 3);
    if (!files.Picture.File.empty()) putCsvName(out, files.Picture.File.c_str());
    put(out, "\",\"", 3);
    if (const Reason* damage = whole ? cardDamage(card) : damageReason(CardFault::TextUnread))
        put(out, damage->Message);
    put(out, "\"\r\n", 3);
    return whole;
}

}  // namespace exporting
