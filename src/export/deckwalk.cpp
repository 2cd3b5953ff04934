// Opening a deck without the screen, and walking its cards.
#include "export/deckwalk.h"

#include <cstdlib>
#include <cstring>

#include "littleendian.h"
#include "platform/platform.h"

namespace exporting {

namespace {

// ==== names ==================================================================

// As the viewer takes a name: letters in upper case, ".CRD" added when the
// last component has no extension (a name ending in "." counts as one).
bool viewerFileSpec(const char* name, char (&path)[FileSpecSize]) {
    const size_t len = std::strlen(name);
    if (len >= static_cast<size_t>(FileSpecSize)) return false;
    std::memcpy(path, name, len + 1);
    platform::strupr(path);
    if (!hasExtension(path)) {
        if (len + 4 >= static_cast<size_t>(FileSpecSize)) return false;
        std::memcpy(path + len, ".CRD", 5);
    }
    return true;
}

// ==== the header and the index ===============================================

enum class Loaded { Ok, NotADeck, Unreadable, NoMemory };

// A read that came back shorter than the file's size allows: the read failed.
bool readFailed(DeckType& D, uint64_t offset, size_t want, size_t got) {
    const uint64_t size = platform::fileSize(D.Stream);
    const uint64_t there = offset >= size ? 0 : size - offset;
    return got < (there < want ? there : want);
}

Loaded readHeader(DeckType& D) {
    unsigned char bytes[sizeof(CardHeaderType)] = {};
    const size_t got = platform::readAt(D.Stream, 0, bytes, sizeof bytes);
    if (readFailed(D, 0, sizeof bytes, got)) return Loaded::Unreadable;
    if (!decodeDeckHeader(&D, bytes)) return Loaded::NotADeck;
    D.IndexSize = IndexEntrySize;
    return Loaded::Ok;
}

// The index as loadDeckIndex holds it: entry bytes the file does not supply
// are zeros. Decoded entry by entry, so any machine reads it the same.
Loaded loadIndex(DeckType& D) {
    const size_t count = D.Size > 0 ? static_cast<size_t>(D.Size) : 0;
    auto* entries = static_cast<CardIndexType*>(platform::allocate(count * sizeof(CardIndexType) + 1));
    if (!entries) return Loaded::NoMemory;
    D.CI = entries;
    unsigned char raw[IndexEntrySize * 256];
    const size_t perRead = sizeof raw / IndexEntrySize;
    for (size_t first = 0; first < count; first += perRead) {
        const size_t n = count - first < perRead ? count - first : perRead;
        const size_t want = n * IndexEntrySize;
        const uint64_t offset = D.HeaderSize + uint64_t{first} * IndexEntrySize;
        const size_t got = platform::readAt(D.Stream, offset, raw, want);
        if (readFailed(D, offset, want, got)) return Loaded::Unreadable;
        std::memset(raw + got, 0, want - got);
        for (size_t k = 0; k < n; ++k) entries[first + k] = decodeIndexEntry(raw + k * IndexEntrySize);
    }
    return Loaded::Ok;
}

}  // namespace

// ==== opening and closing ====================================================

bool openExportDeck(const char* name, ExportDeck& deck, std::string& why, bool withIndex) {
    deck = ExportDeck{};
    deck.Name = name;
    DeckType& D = deck.Deck;
    if (!viewerFileSpec(name, D.FileSpec)) {
        why = "name too long";
        return false;
    }
    bool interrupted = false;
    D.Stream = platform::openCardFile(D.FileSpec, &interrupted);
    if (!D.Stream) {
        why = interrupted ? "cannot open it for reading (interrupted every time it was tried)"
                          : "cannot open it for reading (no such card file, or not a regular file)";
        return false;
    }
    Loaded loaded = readHeader(D);
    if (loaded == Loaded::Ok && withIndex) loaded = loadIndex(D);
    switch (loaded) {
    case Loaded::Ok: return true;
    case Loaded::NotADeck: why = "not a card file (no MGC or RRG signature)"; break;
    case Loaded::Unreadable: why = "cannot read it (a read of the file failed)"; break;
    case Loaded::NoMemory: why = "out of memory loading the index"; break;
    }
    closeExportDeck(deck);
    return false;
}

void closeExportDeck(ExportDeck& deck) {
    releaseRun(&deck.Deck);
    deck.Deck = DeckType{};
}

const char* deckForm(const ExportDeck& deck) { return deck.Deck.Type == 0 ? "MGC" : "RRG"; }

// ==== cards ==================================================================

ExportCard exportCard(ExportDeck& deck, CARDNUM i) {
    ExportCard card;
    DeckType& D = deck.Deck;
    card.Number = i + 1;
    card.Entry = &D.CI[i];
    card.Layout = cardLayout(&D, card.Entry->cardOffset);
    // A length word promising more than the file holds: the text is cut short.
    card.PromisedLength = card.Layout.StoredLength > card.Layout.TextLength ? card.Layout.StoredLength
                                                                            : card.Layout.TextLength;
    return card;
}

const char* cardDamage(const ExportCard& card) {
    switch (card.Layout.Damage) {
    case CardDamage::IntoIndex: return "its offset lies in the header or the index";
    case CardDamage::PastEnd: return "its offset lies past the end of the file";
    case CardDamage::None: break;
    }
    if (card.PromisedLength > card.Layout.TextLength) return "its text is cut short by the end of the file";
    return nullptr;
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
    DeckType& D = deck.Deck;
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
