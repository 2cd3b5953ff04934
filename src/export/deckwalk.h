// A deck read from start to end for the export modes: opened by name as the
// viewer finds it, its index loaded, then one card after another, each told
// by where its parts lie, its text read a bounded stretch at a time. Nothing
// is drawn and no card is held whole: memory is the index and the file's
// read window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "deck/deck.h"
#include "export/output.h"
#include "export/reasons.h"
#include "text/utf16.h"

namespace exporting {

// A deck open for export.
struct ExportDeck {
    const char* Name = nullptr;  // as the command line gave it
    std::string File;            // the file opened for it; empty when none was
    const char* Form = nullptr;  // "MGC" or "RRG" once its header is read
    CARDNUM Count = -1;          // the cards its header counts, once it is read
    deck::Deck Deck{};
    // The name as the mode writes it with each card (the print layout's
    // header, the CSV's first field), made once for all the deck's cards.
    std::string PrintedName;
    // What its pictures' and objects' file names begin with, this deck's
    // alone in the run.
    std::string Base;
    // Its cards' numbers as the mode writes them.
    CardNumbers Numbers;
};

// Why a deck is not written: its reason, and the words for it.
struct DeckProblem {
    DeckFault Fault = DeckFault::NotFound;
    std::string Message;
};

// Opens the deck and reads what its cards' walk needs of its index. False
// with the problem when it cannot be opened or is no card file; the record
// then holds nothing to release (File and Form say how far it got).
// Open and walk the deck inside one platform::FileOperation, so that the
// read window grows as the cards are read in turn and the file's size is
// the one taken at the start.
// The index is not held: its entries are read a piece at a time as the
// cards are walked (forEachCard), and only the cards' offsets are kept,
// sorted, for their data ends. A DKO deck's index is held, its lines decoded.
// With withIndex false only the header is read, for a walk of the index
// alone through forEachIndexPiece.
bool openExportDeck(const char* name, ExportDeck& deck, DeckProblem& problem, bool withIndex = true);
void closeExportDeck(ExportDeck& deck);

// "MGC" or "RRG".
const char* deckForm(const ExportDeck& deck);

// What one card holds, and where.
struct ExportCard {
    CARDNUM Number = 0;  // from 1
    // Its index entry, valid while the card is handed on.
    const CardIndexType* Entry = nullptr;
    std::string_view Line;  // its index line (a DKO deck's as UTF-8)
    deck::CardLayoutType Layout{};
    // A text card's text where the read window held it whole as the card
    // was looked at, else null: what forEachTextChunk hands on without a
    // second look, since the card's text is the next thing read of it.
    const char* Held = nullptr;
};

// Hands each card in index order to sink(const ExportCard&), which returns
// false to stop. False when a read of the index fails, after the cards
// before it.
template <typename Sink>
bool forEachCard(ExportDeck& deck, Sink&& sink);

// A text card whose text the read window holds whole, most of any deck:
// what a walk hands on without the card's layout.
struct HeldTextCard {
    CARDNUM Number = 0;                    // from 1
    const CardIndexType* Entry = nullptr;  // valid while the card is handed on
    const char* Text = nullptr;            // valid while the card is handed on
    uint32_t Length = 0;
};

// An entry's index line as the file holds it (not a DKO deck's).
inline std::string_view entryLine(const CardIndexType* e) {
    return {e->szIndexText, static_cast<size_t>(deck::indexLineLength(e))};
}

// forEachCard, with such a card of a deck of single-byte text handed to
// textSink(const HeldTextCard&) instead (false to stop), every other card to
// sink.
template <typename TextSink, typename Sink>
bool forEachCard(ExportDeck& deck, TextSink&& textSink, Sink&& sink);

// Why the card is damaged (export/reasons.h), else null. A picture of a
// layout the reader does not know is not damage; a text that could not be
// read in full is found only as it is read (CardFault::TextUnread). A text
// card, most of any deck, never is: told without a call.
const Reason* otherCardDamage(const ExportCard& card);
inline const Reason* cardDamage(const ExportCard& card) {
    return card.Layout.Type == deck::CardText ? nullptr : otherCardDamage(card);
}

// Hands the card's text to sink a bounded stretch at a time, split only
// between a CR and an LF when the stretch would end there (so a sink sees CR
// LF whole). Returns the bytes handed on: fewer than the layout says when a
// read comes back short. A DKO deck's text goes to sink as UTF-8, and the
// count is of the file's bytes read.
template <typename Sink>
uint64_t forEachTextChunk(ExportDeck& deck, const ExportCard& card, Sink&& sink);

// Hands the index's entries, as the file holds them (52 bytes each, an
// entry's bytes the file does not supply as zeros), to sink(bytes, count) up
// to IndexPieceEntries at a time, without holding the index. False when a
// read fails, after the entries read before it.
constexpr size_t IndexPieceEntries = 256;
constexpr size_t IndexPieceBytes = size_t{IndexEntrySize} * IndexPieceEntries;
template <typename Sink>
bool forEachIndexPiece(ExportDeck& deck, Sink&& sink);

// ==== the text's stretches ===================================================

constexpr size_t TextChunkSize = size_t{16} << 10;

// A DKO card's text a stretch at a time, its UTF-16LE decoded into UTF-8.
template <typename Sink>
uint64_t forEachUnicodeChunk(ExportDeck& deck, const ExportCard& card, Sink&& sink);

// One stretch of a DKO card's text as UTF-8: up to TextChunkSize bytes of
// the file at offset, of which left are still the text's, decoded through
// decoder into out (room for UnicodeChunkRoom); a CR held back from the
// stretch before is put first, and one that ends this stretch is held for
// the next. Returns the UTF-8 bytes; *read, the file's bytes read.
constexpr size_t UnicodeChunkRoom = text::utf16::maxUtf8(TextChunkSize) + 1;
size_t unicodeChunk(ExportDeck& deck, uint64_t offset, uint64_t left, text::utf16::Decoder& decoder,
                    bool& heldCr, char* out, size_t* read);

size_t readTextChunk(ExportDeck& deck, uint64_t offset, size_t n, char* buffer);
// The same bytes where the read window holds them; *bytes null when it
// cannot hold them.
size_t viewTextChunk(ExportDeck& deck, uint64_t offset, size_t n, const char** bytes);
// The entries from first on, count of them, where the read window holds
// them or else in raw: null when a read fails.
const unsigned char* indexPiece(ExportDeck& deck, size_t first, size_t count,
                                unsigned char (&raw)[IndexPieceBytes]);

// The card at position i (0-based) of the index, whose entry is e.
ExportCard exportCard(ExportDeck& deck, size_t i, const CardIndexType* e);

// The walk reads the index in pieces of its own, beside the read window
// that reads ahead through the cards: as many entries as make a few
// hundred cards' worth of the file, in a few dozen calls for the most a
// deck holds.
constexpr size_t WalkPieceEntries = 1024;
constexpr size_t WalkPieceBytes = size_t{IndexEntrySize} * WalkPieceEntries;
// The entries from first on, count of them, read into raw; null when a read
// fails.
const unsigned char* walkPiece(ExportDeck& deck, size_t first, size_t count,
                               unsigned char (&raw)[WalkPieceBytes]);
// Entry k of a piece as the record (decoded into own where the machine's
// byte order is not the file's).
const CardIndexType* pieceEntry(const unsigned char* entries, size_t k, CardIndexType& own);

// Hands each index entry in turn to f(i, entry), which returns false to
// stop: the held index's, or the file's read a piece at a time. False when a
// read of the index fails.
template <typename F>
bool forEachEntry(ExportDeck& deck, F&& f) {
    const deck::Deck& D = deck.Deck;
    const size_t count = D.Size > 0 ? static_cast<size_t>(D.Size) : 0;
    if (D.CI) {
        for (size_t i = 0; i < count; ++i)
            if (!f(i, &D.CI[i])) break;
        return true;
    }
    unsigned char raw[WalkPieceBytes];
    for (size_t first = 0; first < count; first += WalkPieceEntries) {
        const size_t n = count - first < WalkPieceEntries ? count - first : WalkPieceEntries;
        const unsigned char* entries = walkPiece(deck, first, n, raw);
        if (!entries) return false;
        for (size_t k = 0; k < n; ++k) {
            CardIndexType own;
            if (!f(first + k, pieceEntry(entries, k, own))) return true;
        }
    }
    return true;
}

template <typename Sink>
bool forEachCard(ExportDeck& deck, Sink&& sink) {
    return forEachEntry(deck, [&](size_t i, const CardIndexType* e) { return sink(exportCard(deck, i, e)); });
}

template <typename TextSink, typename Sink>
bool forEachCard(ExportDeck& deck, TextSink&& textSink, Sink&& sink) {
    if (deck.Deck.Unicode) return forEachCard(deck, sink);
    deck::Deck* D = &deck.Deck;
    return forEachEntry(deck, [&](size_t i, const CardIndexType* e) {
        const unsigned char* text = nullptr;
        uint32_t length = 0;
        if (deck::heldTextCard(D, e->cardOffset, &text, &length))
            return textSink(
                HeldTextCard{static_cast<CARDNUM>(i + 1), e, reinterpret_cast<const char*>(text), length});
        return sink(exportCard(deck, i, e));
    });
}

template <typename Sink>
bool forEachIndexPiece(ExportDeck& deck, Sink&& sink) {
    unsigned char raw[IndexPieceBytes];
    const size_t count = deck.Deck.Size > 0 ? static_cast<size_t>(deck.Deck.Size) : 0;
    for (size_t first = 0; first < count; first += IndexPieceEntries) {
        const size_t n = count - first < IndexPieceEntries ? count - first : IndexPieceEntries;
        const unsigned char* entries = indexPiece(deck, first, n, raw);
        if (!entries) return false;
        if (!sink(entries, n)) break;
    }
    return true;
}

template <typename Sink>
uint64_t forEachUnicodeChunk(ExportDeck& deck, const ExportCard& card, Sink&& sink) {
    char out[UnicodeChunkRoom];
    text::utf16::Decoder decoder;
    bool heldCr = false;
    uint64_t offset = card.Layout.TextOffset;
    uint64_t left = card.Layout.TextLength;
    uint64_t done = 0;
    while (left > 0) {
        size_t read = 0;
        const size_t n = unicodeChunk(deck, offset, left, decoder, heldCr, out, &read);
        if (n > 0) sink(static_cast<const char*>(out), n);
        offset += read;
        left -= read;
        done += read;
        if (read == 0 || (left > 0 && read < TextChunkSize)) break;
    }
    return done;
}

template <typename Sink>
uint64_t forEachTextChunk(ExportDeck& deck, const ExportCard& card, Sink&& sink) {
    if (deck.Deck.Unicode) return forEachUnicodeChunk(deck, card, sink);
    const uint32_t length = card.Layout.TextLength;
    if (card.Held && length > 0 && length <= TextChunkSize) {
        sink(card.Held, size_t{length});
        return length;
    }
    char buffer[TextChunkSize];
    uint64_t offset = card.Layout.TextOffset;
    uint64_t left = card.Layout.TextLength;
    uint64_t done = 0;
    while (left > 0) {
        size_t want = left < TextChunkSize ? static_cast<size_t>(left) : TextChunkSize;
        // Where the read window holds them, the bytes are handed on from
        // there; else they are read into the buffer.
        const char* bytes = buffer;
        size_t got = viewTextChunk(deck, offset, want, &bytes);
        if (bytes == nullptr) {
            bytes = buffer;
            got = readTextChunk(deck, offset, want, buffer);
        }
        if (got == 0) break;
        // A CR at the end of a stretch waits for the next one, which may
        // start with its LF.
        size_t pass = got;
        if (got == want && left > got && bytes[got - 1] == '\r' && got > 1) --pass;
        sink(bytes, pass);
        offset += pass;
        left -= pass;
        done += pass;
        if (got < want) break;
    }
    return done;
}

}  // namespace exporting
