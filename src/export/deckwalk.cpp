// Opening a deck without the screen, and walking its cards.
#include "export/deckwalk.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace exporting {

namespace {

// A read that came back shorter than the file's size allows: the read failed.
bool readFailed(const deck::Deck& D, uint64_t offset, size_t want, size_t got) {
    const uint64_t size = platform::fileSize(D.Stream);
    const uint64_t there = offset >= size ? 0 : size - offset;
    return got < (there < want ? there : want);
}

}  // namespace

// ==== opening and closing ====================================================

bool openExportDeck(const char* name, ExportDeck& deck, std::string& why, bool withIndex) {
    deck = ExportDeck{};
    deck.Name = name;
    deck::Deck& D = deck.Deck;
    // As the viewer takes a name: letters in upper case.
    if (!deck::setName(&D, name)) {
        why = "name too long";
        return false;
    }
    platform::strupr(D.FileSpec);
    const deck::Opened opened = deck::openFile(&D);
    if (opened != deck::Opened::Yes) {
        why = opened == deck::Opened::Interrupted
                  ? "cannot open it for reading (interrupted every time it was tried)"
                  : "cannot open it for reading (no such card file, or not a regular file)";
        return false;
    }
    const deck::HeaderRead header = deck::readHeader(&D);
    if (header.ReadFailed)
        why = "cannot read it (a read of the file failed)";
    else if (!header.CardFile)
        why = "not a card file (no MGC or RRG signature)";
    else if (!withIndex && !D.Unicode)  // a DKO deck's lines are decoded with its index
        return true;
    else
        switch (deck::readIndex(&D)) {
        case deck::IndexRead::Read: return true;
        case deck::IndexRead::NoMemory: why = "out of memory loading the index"; break;
        case deck::IndexRead::ReadFailed: why = "cannot read it (a read of the file failed)"; break;
        }
    closeExportDeck(deck);
    return false;
}

void closeExportDeck(ExportDeck& deck) {
    deck::close(&deck.Deck);
    deck.Deck = deck::Deck{};
}

const char* deckForm(const ExportDeck& deck) { return deck::formName(&deck.Deck); }

// ==== cards ==================================================================

ExportCard exportCard(ExportDeck& deck, CARDNUM i) {
    ExportCard card;
    deck::Deck& D = deck.Deck;
    card.Number = i + 1;
    card.Entry = &D.CI[i];
    card.Layout = deck::cardLayout(&D, card.Entry->cardOffset);
    // A length word promising more than the file holds: the text is cut short.
    card.PromisedLength = card.Layout.StoredLength > card.Layout.TextLength ? card.Layout.StoredLength
                                                                            : card.Layout.TextLength;
    return card;
}

const char* cardDamage(const ExportCard& card) {
    switch (card.Layout.Damage) {
    case deck::CardDamage::IntoIndex: return "its offset lies in the header or the index";
    case deck::CardDamage::PastEnd: return "its offset lies past the end of the file";
    case deck::CardDamage::ObjectUnsized:
        return "its picture's object could not be walked to its end; its text is not read";
    case deck::CardDamage::TextPastData: return "its text's length runs into the next card";
    case deck::CardDamage::TextPastEnd: return "its text is cut short by the end of the file";
    case deck::CardDamage::None: break;
    }
    if (card.PromisedLength > card.Layout.TextLength) return "its text is cut short by the end of the file";
    return nullptr;
}

size_t unicodeChunk(ExportDeck& deck, uint64_t offset, uint64_t left, text::utf16::Decoder& decoder,
                    bool& heldCr, char* out, size_t* read) {
    unsigned char units[TextChunkSize];
    const size_t want = left < TextChunkSize ? static_cast<size_t>(left) : TextChunkSize;
    const size_t got = platform::readAt(deck.Deck.Stream, offset, units, want);
    const bool last = got < want || got == left;
    size_t n = 0;
    if (heldCr) {
        out[n++] = '\r';
        heldCr = false;
    }
    n += text::utf16::decode(decoder, units, got, out + n, last);
    if (!last && n > 1 && out[n - 1] == '\r') {
        heldCr = true;
        --n;
    }
    *read = got;
    return n;
}

size_t readTextChunk(ExportDeck& deck, uint64_t offset, size_t n, char* buffer) {
    return platform::readAt(deck.Deck.Stream, offset, buffer, n);
}

size_t viewTextChunk(ExportDeck& deck, uint64_t offset, size_t n, const char** bytes) {
    const unsigned char* held = nullptr;
    size_t got = 0;
    if (!platform::viewAt(deck.Deck.Stream, offset, n, &held, &got)) {
        *bytes = nullptr;
        return 0;
    }
    *bytes = reinterpret_cast<const char*>(held);
    return got;
}

const unsigned char* indexPiece(ExportDeck& deck, size_t first, size_t count,
                                unsigned char (&raw)[IndexPieceBytes]) {
    deck::Deck& D = deck.Deck;
    const size_t want = count * size_t{IndexEntrySize};
    const uint64_t offset = D.HeaderSize + uint64_t{first} * IndexEntrySize;
    const unsigned char* held = nullptr;
    size_t got = 0;
    if (platform::viewAt(D.Stream, offset, want, &held, &got)) {
        if (got == want) return held;
        if (got > 0) std::memcpy(raw, held, got);
    } else {
        got = platform::readAt(D.Stream, offset, raw, want);
    }
    if (readFailed(D, offset, want, got)) return nullptr;
    std::memset(raw + got, 0, want - got);
    return raw;
}

}  // namespace exporting
