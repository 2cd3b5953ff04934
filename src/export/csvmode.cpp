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

// A card's fields up to its text's opening quote.
void csvCardHead(Output& out, const CodeTable& table, ExportDeck& deck, CARDNUM number,
                 std::string_view line) {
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
    putNumber(out, static_cast<unsigned long long>(number));
    put(out, ",\"", 2);
    putCsvLine(out, table, line.data(), line.size());
    put(out, "\",\"", 3);
}

}  // namespace

void csvTextCard(Output& out, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card) {
    csvCardHead(out, table, deck, card.Number, entryLine(card.Entry));
    putCsvText(out, table, card.Text, card.Length);
    // No picture file, no damage.
    put(out, std::string_view("\",\"\",\"\"\r\n"));
}

bool csvCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
             const CardFiles& files) {
    csvCardHead(out, table, deck, card.Number, card.Line);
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
