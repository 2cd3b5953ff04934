// The program's entry steps, and opening a card file and loading its index.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "littleendian.h"
#include "platform/platform.h"
#include "stackleaf.h"

// ==== index entries and names =============================================

CardIndexType decodeIndexEntry(const unsigned char* p) {
    CardIndexType e;
    for (int i = 0; i < 3; ++i) e.reserved[i] = le16(p + 2 * i);
    e.cardOffset = le32(p + 6);
    e.flag = p[10];
    std::memcpy(e.szIndexText, p + 11, IndexTextSize);
    e.nullByte = static_cast<char>(p[51]);
    return e;
}

// One that ends in "." ("CARDS.", "..") counts, though the splitter reports
// no extension for "." and "..".
bool hasExtension(const char* name) {
    size_t len = std::strlen(name);
    if (len > 0 && name[len - 1] == '.') return true;
    return (platform::fnsplit(name, nullptr, nullptr, nullptr, nullptr) & platform::EXTENSION) != 0;
}

namespace {

// Whatever way the run ends, the deck's index and file are given back.
struct RunGuard {
    DeckType* D;
    explicit RunGuard(DeckType* deck) : D(deck) {}
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    ~RunGuard() {
        releaseRun(D);
        platform::closeAllFiles();
    }
};

}  // namespace

// ==== entry ================================================================

int stackleafMain(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i]) platform::strupr(argv[i]);

    DeckType Deck{};
    if (argc >= 2 && argv[1]) {
        size_t len = std::strlen(argv[1]);
        if (len >= static_cast<size_t>(FileSpecSize)) {
            // Kept cut only to be named in the error box; it is never opened.
            len = FileSpecSize - 1;
            Deck.NameTooLong = 1;
        }
        std::memcpy(Deck.FileSpec, argv[1], len);
        Deck.FileSpec[len] = '\0';
    }

    RunGuard guard(&Deck);
    userInterface(&Deck);
    return 0;
}

// The menus are userInterface's own and are given back there, before its
// menu table goes out of scope; here only the deck remains.
void releaseRun(DeckType* D) {
    releaseIndex(D);
    platform::closeCardFile(D->Stream);
    D->Stream = nullptr;
    D->Size = 0;
}

void releaseIndex(DeckType* D) {
    platform::release(D->CI);
    D->CI = nullptr;
    std::free(D->SortedOffsets);
    D->SortedOffsets = nullptr;
}

// ==== opening a card file ==================================================

namespace {

// The name as the deck is looked for: ".CRD" added when it has no extension.
// False when the name cannot be used (cut on the command line, or no room).
bool completeDeckName(DeckType* D) {
    D->FileSpec[FileSpecSize - 1] = '\0';
    bool usable = D->NameTooLong == 0;
    D->NameTooLong = 0;
    if (!hasExtension(D->FileSpec)) {
        size_t len = std::strlen(D->FileSpec);
        if (len + 4 >= static_cast<size_t>(FileSpecSize))
            usable = false;
        else
            std::memcpy(D->FileSpec + len, ".CRD", 5);
    }
    return usable;
}

// The header's signature and counts; false when the signature is neither
// "MGC" nor "RRG". Only bytes of this file: what it does not supply stays zero.
bool readDeckHeader(DeckType* D) {
    platform::FileOperation operation;
    unsigned char bytes[sizeof(CardHeaderType)] = {};
    platform::readAt(D->Stream, 0, bytes, sizeof bytes);
    return decodeDeckHeader(D, bytes);
}

}  // namespace

bool decodeDeckHeader(DeckType* D, const unsigned char* bytes) {
    RRGCardHeaderType header;
    std::memcpy(header.signature, bytes, sizeof header.signature);
    header.numPCards = le16(bytes + 3);
    header.blank1 = le16(bytes + 5);
    header.numTCards = le16(bytes + 7);
    D->CH.RRG = header;

    // The MGC count is the word the RRG view calls numPCards.
    if (std::memcmp(bytes, "MGC", 3) == 0) {
        D->Type = 0;
        D->Size = header.numPCards;
        D->HeaderSize = 5;
        return true;
    }
    if (std::memcmp(bytes, "RRG", 3) == 0) {
        D->Type = 1;
        D->Size = header.numTCards;
        D->HeaderSize = 9;
        return true;
    }
    return false;
}

DeckOpenResult openDeckFile(DeckType* D) {
    // Callers give the deck back first; this only guards against a leak.
    releaseRun(D);

    bool usable = completeDeckName(D);
    bool interrupted = false;
    if (usable) D->Stream = platform::openCardFile(D->FileSpec, &interrupted);
    if (!D->Stream) return interrupted ? DeckOpenResult::Interrupted : DeckOpenResult::CannotOpen;

    if (!readDeckHeader(D)) {
        releaseRun(D);
        return DeckOpenResult::NotACardFile;
    }
    D->IndexSize = IndexEntrySize;
    D->CurrentCard = 0;
    return DeckOpenResult::Opened;
}

int openDeck(DeckType* D) {
    char message[FileSpecSize + 64];
    DeckOpenResult result = openDeckFile(D);
    if (result == DeckOpenResult::CannotOpen) {
        std::snprintf(message, sizeof message, "Cannot open %s for reading.  (Check Path and Name.)",
                      D->FileSpec);
        errorScreen("File Error", message, 0);
    } else if (result == DeckOpenResult::Interrupted) {
        // Not the path's fault: the same name may well open another time.
        std::snprintf(message, sizeof message, "Cannot open %s for reading.  (Interrupted too often.)",
                      D->FileSpec);
        errorScreen("File Error", message, 0);
    } else if (result == DeckOpenResult::NotACardFile) {
        std::snprintf(message, sizeof message, "%s may not be a valid cardfile.", D->FileSpec);
        errorScreen("File Structure Error", message, 0);
    }
    drawSpecialBars(D);
    return result == DeckOpenResult::Opened ? 0 : 1;
}

// ==== loading the index ====================================================

bool readDeckIndex(DeckType* D) {
    releaseIndex(D);
    size_t count = D->Size > 0 ? static_cast<size_t>(D->Size) : 0;
    size_t bytes = count * IndexEntrySize;
    void* block = platform::allocate(bytes + 1);
    if (!block) return false;

    // The whole index in one read; entry bytes the file does not supply are
    // zeros, so a short file gives empty lines and offset 0, never old memory.
    auto* raw = static_cast<unsigned char*>(block);
    platform::FileOperation operation;
    size_t got = platform::readAt(D->Stream, D->HeaderSize, raw, bytes);
    std::memset(raw + got, 0, bytes + 1 - got);

    // On a little-endian machine the entry's bytes already are the record.
    // Elsewhere each is decoded in place, read whole before it is written back.
    if (std::endian::native != std::endian::little) {
        for (size_t n = 0; n < count; ++n) {
            CardIndexType e = decodeIndexEntry(raw + n * IndexEntrySize);
            std::memcpy(raw + n * IndexEntrySize, &e, sizeof e);
        }
    }
    D->CI = static_cast<CardIndexType*>(block);
    return true;
}

int loadDeckIndex(DeckType* D) {
    if (!readDeckIndex(D)) exitOutOfMemory("Insuficient Memory", "Out of memory loading the card deck.");
    drawSpecialBars(D);
    return 0;
}
