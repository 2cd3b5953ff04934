// A deck's file: its name, the open, the header and the index.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "deck/deck.h"
#include "deck/littleendian.h"
#include "platform/platform.h"

namespace deck {

// ==== names ================================================================

// One that ends in "." ("CARDS.", "..") counts, though the splitter reports
// no extension for "." and "..".
bool hasExtension(const char* name) {
    size_t len = std::strlen(name);
    if (len > 0 && name[len - 1] == '.') return true;
    return (platform::fnsplit(name, nullptr, nullptr, nullptr, nullptr) & platform::EXTENSION) != 0;
}

bool completeName(Deck* d) {
    d->FileSpec[FileSpecSize - 1] = '\0';
    if (hasExtension(d->FileSpec)) return true;
    const size_t len = std::strlen(d->FileSpec);
    if (len + 4 >= static_cast<size_t>(FileSpecSize)) return false;
    std::memcpy(d->FileSpec + len, ".CRD", 5);
    return true;
}

bool setName(Deck* d, const char* name) {
    const size_t len = std::strlen(name);
    const size_t kept = len < static_cast<size_t>(FileSpecSize) ? len : FileSpecSize - 1;
    std::memcpy(d->FileSpec, name, kept);
    d->FileSpec[kept] = '\0';
    return kept == len && completeName(d);
}

// ==== the file =============================================================

Opened openFile(Deck* d, int* error) {
    bool interrupted = false;
    d->Stream = platform::openCardFile(d->FileSpec, &interrupted, error);
    if (d->Stream) return Opened::Yes;
    return interrupted ? Opened::Interrupted : Opened::CannotOpen;
}

namespace {

// A read that came back shorter than the file's size allows: the read failed.
bool readFailed(const Deck* d, uint64_t offset, size_t want, size_t got) {
    const uint64_t size = platform::fileSize(d->Stream);
    const uint64_t there = offset >= size ? 0 : size - offset;
    return got < (there < want ? there : want);
}

}  // namespace

// Only bytes of this file: what it does not supply stays zero.
HeaderRead readHeader(Deck* d) {
    unsigned char bytes[sizeof(CardHeaderType)] = {};
    const size_t got = platform::readAt(d->Stream, 0, bytes, sizeof bytes);
    HeaderRead read{};
    read.ReadFailed = readFailed(d, 0, sizeof bytes, got);
    read.CardFile = decodeDeckHeader(d, bytes);
    if (read.CardFile) d->IndexSize = IndexEntrySize;
    return read;
}

bool decodeDeckHeader(Deck* d, const unsigned char* bytes) {
    RRGCardHeaderType header;
    std::memcpy(header.signature, bytes, sizeof header.signature);
    header.numPCards = le16(bytes + 3);
    header.blank1 = le16(bytes + 5);
    header.numTCards = le16(bytes + 7);
    d->CH.RRG = header;

    // The MGC count is the word the RRG view calls numPCards.
    if (std::memcmp(bytes, "MGC", 3) == 0) {
        d->Type = FormMGC;
        d->Size = header.numPCards;
        d->HeaderSize = 5;
        return true;
    }
    if (std::memcmp(bytes, "RRG", 3) == 0) {
        d->Type = FormRRG;
        d->Size = header.numTCards;
        d->HeaderSize = 9;
        return true;
    }
    return false;
}

// ==== the index ============================================================

CardIndexType decodeIndexEntry(const unsigned char* p) {
    CardIndexType e;
    for (int i = 0; i < 3; ++i) e.reserved[i] = le16(p + 2 * i);
    e.cardOffset = le32(p + 6);
    e.flag = p[10];
    std::memcpy(e.szIndexText, p + 11, IndexTextSize);
    e.nullByte = static_cast<char>(p[51]);
    return e;
}

IndexRead readIndex(Deck* d) {
    releaseIndex(d);
    const size_t count = d->Size > 0 ? static_cast<size_t>(d->Size) : 0;
    const size_t bytes = count * IndexEntrySize;
    void* block = platform::allocate(bytes + 1);
    if (!block) return IndexRead::NoMemory;

    // The whole index in one read.
    auto* raw = static_cast<unsigned char*>(block);
    const size_t got = platform::readAt(d->Stream, d->HeaderSize, raw, bytes);
    const bool failed = readFailed(d, d->HeaderSize, bytes, got);
    std::memset(raw + got, 0, bytes + 1 - got);

    // On a little-endian machine the entry's bytes already are the record.
    // Elsewhere each is decoded in place, read whole before it is written back.
    if (std::endian::native != std::endian::little) {
        for (size_t n = 0; n < count; ++n) {
            CardIndexType e = decodeIndexEntry(raw + n * IndexEntrySize);
            std::memcpy(raw + n * IndexEntrySize, &e, sizeof e);
        }
    }
    d->CI = static_cast<CardIndexType*>(block);
    return failed ? IndexRead::ReadFailed : IndexRead::Read;
}

void releaseIndex(Deck* d) {
    platform::release(d->CI);
    d->CI = nullptr;
    std::free(d->SortedOffsets);
    d->SortedOffsets = nullptr;
}

void close(Deck* d) {
    releaseIndex(d);
    platform::closeCardFile(d->Stream);
    d->Stream = nullptr;
    d->Size = 0;
}

// ==== what a deck holds ====================================================

const char* formName(const Deck* d) { return d->Type == FormMGC ? "MGC" : "RRG"; }

CARDNUM count(const Deck* d) { return d->CI ? d->Size : 0; }

int indexLineLength(const CardIndexType* e) {
    return static_cast<int>(strnlen(e->szIndexText, IndexTextSize));
}

std::string_view indexLine(const Deck* d, CARDNUM i) {
    const CardIndexType* e = &d->CI[i];
    return {e->szIndexText, static_cast<size_t>(indexLineLength(e))};
}

}  // namespace deck
