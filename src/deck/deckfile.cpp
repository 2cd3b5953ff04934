// A deck's file: its name, the open, the header and the index.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "deck/deck.h"
#include "deck/littleendian.h"
#include "platform/platform.h"
#include "text/utf16.h"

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

// ==== a DKO deck's layout ====================================================

// The DKO header in the layout Cardfile for NT writes (RRG's), or in the
// other reading (MGC's).
void unicodeLayout(Deck* d, const unsigned char* bytes, bool ntLayout) {
    d->Unicode = true;
    if (ntLayout) {
        d->Type = FormRRG;
        d->Size = le16(bytes + 7);
        d->HeaderSize = 9;
        d->IndexSize = UnicodeEntrySize;
        d->CountsCharacters = true;
    } else {
        d->Type = FormMGC;
        d->Size = le16(bytes + 3);
        d->HeaderSize = 5;
        d->IndexSize = IndexEntrySize;
        d->CountsCharacters = false;
    }
}

void chooseUnicodeLayout(Deck* d, const unsigned char* bytes) {
    const ByteSource file = inFile(d->Stream, 0, platform::fileSize(d->Stream));
    unicodeLayout(d, bytes, unicodeLayoutHolds(file, true) || !unicodeLayoutHolds(file, false));
}

}  // namespace

// The offsets are read a piece of the index at a time.
bool unicodeLayoutHolds(const ByteSource& file, bool ntLayout) {
    unsigned char header[9] = {};
    readSource(file, 0, header, sizeof header);
    const uint64_t size = file.Length;
    const uint64_t headerSize = ntLayout ? 9 : 5;
    const uint64_t entrySize = ntLayout ? UnicodeEntrySize : IndexEntrySize;
    const uint64_t count = le16(header + (ntLayout ? 7 : 3));
    const uint64_t indexEnd = headerSize + count * entrySize;
    if (indexEnd > size) return false;
    if (count == 0) return size == headerSize;
    constexpr uint64_t Piece = 256;
    unsigned char entries[Piece * UnicodeEntrySize];
    for (uint64_t first = 0; first < count; first += Piece) {
        const uint64_t n = count - first < Piece ? count - first : Piece;
        const size_t want = static_cast<size_t>(n * entrySize);
        if (readSource(file, headerSize + first * entrySize, entries, want) != want) return false;
        for (uint64_t k = 0; k < n; ++k) {
            const DWORD offset = le32(entries + k * entrySize + 6);
            if (offset < indexEnd || offset >= size) return false;
        }
    }
    return true;
}

// Only bytes of this file: what it does not supply stays zero.
HeaderRead readHeader(Deck* d) {
    unsigned char bytes[sizeof(CardHeaderType)] = {};
    const size_t got = platform::readAt(d->Stream, 0, bytes, sizeof bytes);
    HeaderRead read{};
    read.ReadFailed = readFailed(d, 0, sizeof bytes, got);
    read.CardFile = decodeDeckHeader(d, bytes);
    if (read.CardFile && d->Unicode) chooseUnicodeLayout(d, bytes);
    return read;
}

bool decodeDeckHeader(Deck* d, const unsigned char* bytes) {
    RRGCardHeaderType header;
    std::memcpy(header.signature, bytes, sizeof header.signature);
    header.numPCards = le16(bytes + 3);
    header.blank1 = le16(bytes + 5);
    header.numTCards = le16(bytes + 7);
    d->CH.RRG = header;
    d->IndexSize = IndexEntrySize;
    d->Unicode = false;
    d->CountsCharacters = false;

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
    if (std::memcmp(bytes, "DKO", 3) == 0) {
        unicodeLayout(d, bytes, true);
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

CardIndexType decodeUnicodeEntry(const Deck* d, const unsigned char* p, UnicodeLine* line) {
    CardIndexType e{};
    for (int i = 0; i < 3; ++i) e.reserved[i] = le16(p + 2 * i);
    e.cardOffset = le32(p + 6);
    e.flag = p[10];
    e.nullByte = static_cast<char>(p[d->IndexSize - 1]);
    const size_t units = d->IndexSize == UnicodeEntrySize ? UnicodeIndexChars : UnicodeShortIndexChars;
    line->Length = static_cast<uint8_t>(text::utf16::decodeField(p + 11, units, line->Text));
    return e;
}

namespace {

// A DKO deck's index: the entries read whole into a block of their own,
// then decoded into the records and the lines.
IndexRead readUnicodeIndex(Deck* d) {
    const size_t count = d->Size > 0 ? static_cast<size_t>(d->Size) : 0;
    const size_t bytes = count * d->IndexSize;
    auto* raw = static_cast<unsigned char*>(platform::allocate(bytes + 1));
    auto* records = static_cast<CardIndexType*>(platform::allocate(count * sizeof(CardIndexType) + 1));
    auto* lines = static_cast<UnicodeLine*>(platform::allocate(count * sizeof(UnicodeLine) + 1));
    if (!raw || !records || !lines) {
        platform::release(raw);
        platform::release(records);
        platform::release(lines);
        return IndexRead::NoMemory;
    }
    const size_t got = platform::readAt(d->Stream, d->HeaderSize, raw, bytes);
    const bool failed = readFailed(d, d->HeaderSize, bytes, got);
    std::memset(raw + got, 0, bytes + 1 - got);
    for (size_t n = 0; n < count; ++n) records[n] = decodeUnicodeEntry(d, raw + n * d->IndexSize, &lines[n]);
    platform::release(raw);
    d->CI = records;
    d->Lines = lines;
    return failed ? IndexRead::ReadFailed : IndexRead::Read;
}

}  // namespace

IndexRead readIndex(Deck* d) {
    releaseIndex(d);
    if (d->Unicode) return readUnicodeIndex(d);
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

namespace {

// Entry k's offset from the got bytes of a piece of the index; its bytes
// past them read as zeros.
DWORD entryOffset(const unsigned char* piece, size_t got, size_t k) {
    unsigned char bytes[4] = {};
    const size_t at = k * IndexEntrySize + offsetof(CardIndexType, cardOffset);
    if (at + 4 <= got) return le32(piece + at);
    if (at < got) std::memcpy(bytes, piece + at, got - at);
    return le32(bytes);
}

}  // namespace

IndexRead readOffsets(Deck* d) {
    releaseIndex(d);
    const size_t count = d->Size > 0 ? static_cast<size_t>(d->Size) : 0;
    auto* offsets = static_cast<DWORD*>(platform::allocate(count * sizeof(DWORD)));
    if (!offsets) return IndexRead::NoMemory;
    // A piece at a time through the read window, which holds them without a
    // copy: the index is read again, entry by entry, as the cards are.
    constexpr size_t Piece = 256;
    bool failed = false, inOrder = true;
    for (size_t first = 0; first < count; first += Piece) {
        const size_t n = count - first < Piece ? count - first : Piece;
        const size_t want = n * IndexEntrySize;
        const uint64_t at = d->HeaderSize + uint64_t{first} * IndexEntrySize;
        const unsigned char* bytes = nullptr;
        size_t got = 0;
        unsigned char own[Piece * IndexEntrySize];
        if (!platform::viewAt(d->Stream, at, want, &bytes, &got)) {
            got = platform::readAt(d->Stream, at, own, want);
            bytes = own;
        }
        failed = failed || readFailed(d, at, want, got);
        // The order checked as they are copied: one pass, not two.
        for (size_t k = 0; k < n; ++k) {
            const DWORD offset = entryOffset(bytes, got, k);
            inOrder &= first + k == 0 || offset >= offsets[first + k - 1];
            offsets[first + k] = offset;
        }
    }
    if (!inOrder) std::sort(offsets, offsets + count);
    d->SortedOffsets = offsets;
    d->OffsetsInIndexOrder = false;  // no index is held to walk
    d->NextHint = 0;
    return failed ? IndexRead::ReadFailed : IndexRead::Read;
}

void releaseIndex(Deck* d) {
    platform::release(d->CI);
    d->CI = nullptr;
    platform::release(d->Lines);
    d->Lines = nullptr;
    std::free(d->SortedOffsets);
    d->SortedOffsets = nullptr;
    d->OffsetsInIndexOrder = false;
    d->NextHint = 0;
}

void close(Deck* d) {
    releaseIndex(d);
    platform::closeCardFile(d->Stream);
    d->Stream = nullptr;
    d->Size = 0;
}

// ==== what a deck holds ====================================================

const char* formName(const Deck* d) {
    if (d->Unicode) return "DKO";
    return d->Type == FormMGC ? "MGC" : "RRG";
}

CARDNUM count(const Deck* d) { return d->CI ? d->Size : 0; }

int indexLineLength(const CardIndexType* e) {
    return static_cast<int>(strnlen(e->szIndexText, IndexTextSize));
}

std::string_view indexLine(const Deck* d, CARDNUM i) {
    if (d->Lines) return {d->Lines[i].Text, d->Lines[i].Length};
    const CardIndexType* e = &d->CI[i];
    return {e->szIndexText, static_cast<size_t>(indexLineLength(e))};
}

}  // namespace deck
