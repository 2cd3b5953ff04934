// --print: every card as lines a person reads and a program splits. Each line
// begins with a mark of its kind: "@ " the card's header (the deck's name,
// the card's number and its index line, split by tabs), "+ " its picture,
// "! " its damage, "|" a line of its text; an empty line ends the card.
// Names and index lines hold no tab of their own (it is shown as its control
// picture), so the header splits at its tabs without doubt.
#include "export/modes.h"

#include <cstring>

namespace exporting {

namespace {

// A header's bytes besides the name: "@ ", a tab, the number, a tab.
constexpr size_t HeaderRoom = 32;
// A deck is opened only by a name shorter than FileSpecSize (openExportDeck
// refuses a longer one), and printed, a byte of a name takes at most 3 bytes
// (U+FFFD, a control picture), so a header always fits in the buffer.
static_assert(3 * (FileSpecSize - 1) + HeaderRoom <= sizeof(Output::Buffer));

// A file's path, escaped as names are; a card sharing its data names the
// card whose file it is.
void putFileOf(Output& out, const std::string& file, CARDNUM sharedWith) {
    if (!file.empty()) {
        put(out, ", file ");
        putPrintName(out, file.c_str());
    }
    if (sharedWith > 0) {
        put(out, " (shared with card ");
        putNumber(out, static_cast<unsigned long long>(sharedWith));
        put(out, ')');
    }
}

void putPictureLine(Output& out, const PictureSummary& picture) {
    put(out, "+ picture: ");
    put(out, picture.Kind);
    if (picture.Width > 0 && picture.Height > 0) {
        put(out, ", ");
        putNumber(out, picture.Width);
        put(out, 'x');
        putNumber(out, picture.Height);
        put(out, picture.Metric ? " (0.01 mm)" : " pixels");
    }
    putFileOf(out, picture.File, picture.SharedWith);
    put(out, '\n');
}

void putObjectLine(Output& out, const CodeTable& table, const ObjectSummary& object) {
    put(out, "+ object: ");
    put(out, object.Kind);
    put(out, ' ');
    putPrintName(out, object.Class.c_str());
    if (!object.Link.empty()) {
        put(out, ", link ");
        putLongLine(out, table, object.Link, putPrintLine);
    }
    putFileOf(out, object.File, object.SharedWith);
    put(out, '\n');
}

void putDamageLine(Output& out, const Reason& reason) {
    put(out, "! damaged: ");
    put(out, reason.Message);
    put(out, '\n');
}

// The header in one piece: "@ ", the name, a tab, the number, a tab.
void putHeader(Output& out, ExportDeck& deck, CARDNUM number) {
    if (deck.PrintedName.empty()) deck.PrintedName = printedName(deck.Name);
    const std::string& name = deck.PrintedName;
    char* const begin = reserve(out, name.size() + HeaderRoom);
    char* o = begin;
    o[0] = '@';
    o[1] = ' ';
    std::memcpy(o + 2, name.data(), name.size());
    o += 2 + name.size();
    *o++ = '\t';
    o = putCardNumber(o, deck.Numbers, static_cast<unsigned long long>(number));
    *o++ = '\t';
    out.Used += static_cast<size_t>(o - begin);
}

}  // namespace

void printTextCard(Output& out, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card) {
    putHeader(out, deck, card.Number);
    putEntryLine<Special::None>(out, table, card.Entry, putPrintLine);
    put(out, '\n');
    PrintTextState state;
    putPrintText(out, table, card.Text, card.Length, state);
    endPrintText(out, state);
    put(out, '\n');
}

bool printCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
               const CardFiles& files) {
    putHeader(out, deck, card.Number);
    const std::string_view line = card.Line;
    putPrintLine(out, table, line.data(), line.size());
    put(out, '\n');

    if (files.Picture.Kind) putPictureLine(out, files.Picture);
    if (files.Object.Kind) putObjectLine(out, table, files.Object);
    if (const Reason* damage = cardDamage(card)) putDamageLine(out, *damage);
    PrintTextState state;
    const uint64_t read = forEachTextChunk(
        deck, card, [&](const char* bytes, size_t n) { putPrintText(out, table, bytes, n, state); });
    endPrintText(out, state);
    const bool whole = read == card.Layout.TextLength;
    if (!whole) putDamageLine(out, *damageReason(CardFault::TextUnread));
    put(out, '\n');
    return whole;
}

}  // namespace exporting
