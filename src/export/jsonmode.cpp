// --json: the decks as one document, written as the cards are read:
//   {"schema": 2, "decks": [
//   {"name": ..., "file": ..., "form": "MGC", "count": N, "error": null, "cards": [
//   {"number": 1, "index": ..., "text": ..., "picture": null, "object": null, "damaged": null},
//   ...
//   ]}
//   ]}
#include "export/modes.h"

namespace exporting {

namespace {

// Writes a complete value: null without a reason, else an object. A message passed in replaces the
// reason's own wording, while the code still comes from the reason.
void putJsonReason(Output& out, const Reason* reason, const std::string* message = nullptr) {
    if (!reason) {
        put(out, "null");
        return;
    }
    put(out, "{\"code\": ");
    putJsonAscii(out, reason->Code);
    put(out, ", \"message\": ");
    putJsonName(out, message ? message->c_str() : reason->Message);
    put(out, '}');
}

// Begins with a comma, so it must follow another field of an object still open. Both keys are
// written in every case, with null for an empty name or a sharedWith of 0.
void putJsonFile(Output& out, const std::string& file, CARDNUM sharedWith) {
    put(out, ", \"file\": ");
    if (file.empty())
        put(out, "null");
    else
        putJsonName(out, file.c_str());
    put(out, ", \"shared_with\": ");
    if (sharedWith > 0)
        putNumber(out, static_cast<unsigned long long>(sharedWith));
    else
        put(out, "null");
}

// Writes the whole value after the "picture" key. Width and height are written even when they are
// 0, so a reader finds the same keys in each picture.
void putJsonPicture(Output& out, const PictureSummary& picture) {
    if (!picture.Kind) {
        put(out, "null");
        return;
    }
    put(out, "{\"kind\": \"");
    put(out, picture.Kind);
    put(out, "\", \"width\": ");
    putNumber(out, picture.Width);
    put(out, ", \"height\": ");
    putNumber(out, picture.Height);
    put(out, ", \"unit\": \"");
    put(out, picture.Metric ? "0.01 mm" : "pixels");
    put(out, '"');
    putJsonFile(out, picture.File, picture.SharedWith);
    put(out, '}');
}

void putJsonObject(Output& out, const CodeTable& table, const ObjectSummary& object) {
    if (!object.Kind) {
        put(out, "null");
        return;
    }
    put(out, "{\"kind\": \"");
    put(out, object.Kind);
    put(out, "\", \"class\": ");
    putJsonAscii(out, object.Class.c_str());
    put(out, ", \"link\": ");
    // The kind's first letter decides: a kind beginning with 'l' gets its link as a string, even
    // an empty one, and the others get null. Kind is known not to be null here.
    if (object.Kind[0] == 'l')
        putJsonLine(out, table, object.Link.data(), object.Link.size());
    else
        put(out, "null");
    putJsonFile(out, object.File, object.SharedWith);
    put(out, '}');
}

// Leaves the deck's object open after "count", for the caller to add "error" and "cards". The
// comma goes before each deck but the first, so none is left hanging after the last.
void putJsonDeckHead(Output& out, const ExportDeck& deck, bool first) {
    if (!first) put(out, ",\n");
    put(out, "{\"name\": ");
    putJsonName(out, deck.Name);
    put(out, ", \"file\": ");
    if (deck.File.empty())
        put(out, "null");
    else
        putJsonName(out, deck.File.c_str());
    put(out, ", \"form\": ");
    if (deck.Form) {
        put(out, '"');
        put(out, deck.Form);
        put(out, '"');
    } else {
        put(out, "null");
    }
    put(out, ", \"count\": ");
    // A Count below 0 becomes null, which keeps it apart from the 0 of an empty deck.
    if (deck.Count >= 0)
        putNumber(out, static_cast<unsigned long long>(deck.Count));
    else
        put(out, "null");
}

}  // namespace

// Opens the document and its list of decks. Each deck then needs either jsonDeckBegin, its cards
// and jsonDeckEnd, or jsonUnreadDeck alone; jsonEnd closes the list and the document.
void jsonBegin(Output& out) {
    put(out, "{\"schema\": ");
    putNumber(out, JsonSchema);
    put(out, ", \"decks\": [\n");
}

// "error" is written as null before any card is, so trouble met later can only show in a card's
// "damaged" field.
void jsonDeckBegin(Output& out, const ExportDeck& deck, bool first) {
    putJsonDeckHead(out, deck, first);
    put(out, ", \"error\": null, \"cards\": [");
}

void jsonUnreadDeck(Output& out, const ExportDeck& deck, const DeckProblem& problem, bool first) {
    putJsonDeckHead(out, deck, first);
    put(out, ", \"error\": ");
    // The code comes from the fault, the message from this problem itself.
    putJsonReason(out, &deckFaultReason(problem.Fault), &problem.Message);
    put(out, ", \"cards\": []}");
}

namespace {

// A card's fields up to its index line.
void jsonCardNumber(Output& out, ExportDeck& deck, CARDNUM number, bool first) {
    // The line break comes before each card, not after it; jsonDeckEnd supplies the last one.
    put(out, first ? "\n" : ",\n");
    put(out, "{\"number\": ");
    putCardNumber(out, deck.Numbers, static_cast<unsigned long long>(number));
    put(out, ", \"index\": ");
}

// Ends with the quote that opens the text's string; TextCardTail, or the longer way in jsonCard,
// begins with the one that closes it.
constexpr std::string_view TextField = ", \"text\": \"";

// What follows a text card's text, most of any deck's, in one piece.
constexpr std::string_view TextCardTail = "\", \"picture\": null, \"object\": null, \"damaged\": null}";

}  // namespace

// There is no flag for the first card here: number 1 goes without a comma before it, so a deck's
// cards must be written from number 1 on.
void jsonTextCard(Output& out, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card) {
    jsonCardNumber(out, deck, card.Number, card.Number == 1);
    putEntryLine<Special::Quotes>(out, table, card.Entry, putJsonLine, '"');
    put(out, TextField);
    putJsonChars(out, table, card.Text, card.Length, true);
    put(out, TextCardTail);
}

bool jsonCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
              const CardFiles& files, bool first) {
    jsonCardNumber(out, deck, card.Number, first);
    putJsonLine(out, table, card.Line.data(), card.Line.size());
    put(out, TextField);
    // The chunks all go into one string, so the quotes stay outside the callback.
    const uint64_t read = forEachTextChunk(
        deck, card, [&](const char* bytes, size_t n) { putJsonChars(out, table, bytes, n, true); });
    const bool whole = read == card.Layout.TextLength;
    // A short read takes the place of any damage cardDamage would report, as there is one
    // "damaged" field. It is known only once the text is read, which is why that field follows the
    // text.
    const Reason* damage = whole ? cardDamage(card) : damageReason(CardFault::TextUnread);
    // A shortcut: the tail holds the same bytes the calls below would write for three nulls.
    if (!files.Picture.Kind && !files.Object.Kind && !damage) {
        put(out, TextCardTail);
        return whole;
    }
    put(out, "\", \"picture\": ");
    putJsonPicture(out, files.Picture);
    put(out, ", \"object\": ");
    putJsonObject(out, table, files.Object);
    put(out, ", \"damaged\": ");
    putJsonReason(out, damage);
    put(out, '}');
    return whole;
}

// No line break after the brace, so the comma before the next deck follows it directly.
void jsonDeckEnd(Output& out) { put(out, "\n]}"); }

void jsonEnd(Output& out) { put(out, "\n]}\n"); }

}  // namespace exporting
