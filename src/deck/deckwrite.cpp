// The deck's bytes, from its edit model: laid out first, then written in
// file order through one buffer.
#include "deck/deckwrite.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/writes.h"

namespace deck {

namespace {

// ==== where the bytes go ==========================================================

// Bytes written to a file through a buffer, or gathered in memory.
struct Sink {
    static constexpr size_t BufferBytes = size_t{64} << 10;

    int Fd = -1;
    std::string* Memory = nullptr;
    std::vector<uint8_t> Buffer;
    int Error = 0;

    void flush() {
        if (Error == 0 && !Buffer.empty()) Error = platform::writeAll(Fd, Buffer.data(), Buffer.size());
        Buffer.clear();
    }
    void put(const void* data, size_t n) {
        if (Error != 0 || n == 0) return;
        if (Memory) {
            Memory->append(static_cast<const char*>(data), n);
            return;
        }
        if (Buffer.size() + n > BufferBytes) flush();
        if (n >= BufferBytes) {
            if (Error == 0) Error = platform::writeAll(Fd, data, n);
            return;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        Buffer.insert(Buffer.end(), bytes, bytes + n);
    }
    void put16(unsigned value) {
        const uint8_t b[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8 & 0xFF)};
        put(b, 2);
    }
};

void setLe16(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8 & 0xFF);
}

void setLe32(uint8_t* p, uint32_t value) {
    setLe16(p, value & 0xFFFF);
    setLe16(p + 2, value >> 16);
}

// ==== one card ======================================================================

bool countsCharacters(const Edits* e) { return e->Form == DeckForm::DKO; }

const OriginalCard* originalOf(const Edits* e, const EditCard& card) {
    return card.Origin >= 0 ? &e->Originals[static_cast<size_t>(card.Origin)] : nullptr;
}

// The bytes of a card's own that its data begin with: all of an unedited
// card's, a kept picture's up to its text's length word, none of a text
// written afresh.
uint64_t keptBytes(const Edits* e, const EditCard& card) {
    const OriginalCard* original = originalOf(e, card);
    if (!original) return 0;
    if (!card.TextEdited) return original->DataEnd - original->Offset;
    return card.PictureKept ? original->PictureEnd - original->Offset : 0;
}

// The card's data bytes before any filling out.
uint64_t dataBytes(const Edits* e, const EditCard& card) {
    if (!card.TextEdited) return keptBytes(e, card);
    return keptBytes(e, card) + (card.PictureKept ? 2 : 4) + card.Text.size();
}

// A card's two words are read whole, past its data end where its data are
// shorter than that: from the bytes after it, or as zeros past the end of
// the file. Such a card is followed, in the file written, by the bytes it
// was followed by, which come after it as they are when the card after it
// begins with them, else as bytes of its own.
constexpr uint64_t HeadBytes = 4;

// Byte k of what followed a short card's data in the file. Only an
// original card can be short: any other has its two words.
uint8_t followedBy(const Edits* e, const OriginalCard* original, uint64_t k) {
    if (!original) return 0;
    const uint64_t at = original->DataEnd + k;
    return at < e->Bytes.size() ? e->Bytes[static_cast<size_t>(at)] : 0;
}

// Byte k of card's data as written: its own bytes (own of them), then those
// it keeps of what followed it.
uint8_t cardByte(const Edits* e, const EditCard& card, uint64_t own, uint64_t k) {
    const OriginalCard* original = originalOf(e, card);
    if (k >= own) return followedBy(e, original, k - own);
    const uint64_t kept = keptBytes(e, card);
    if (k < kept) {
        if (card.ObjectId != 0 && original->Type == CardPicture && k >= 2 && k < 6)
            return static_cast<uint8_t>(card.ObjectId >> (8 * (k - 2)) & 0xFF);
        return e->Bytes[static_cast<size_t>(original->Offset + k)];
    }
    uint64_t fresh = k - kept;
    if (!card.PictureKept) {
        if (fresh < 2) return 0;
        fresh -= 2;
    }
    const size_t units = countsCharacters(e) ? card.Text.size() / 2 : card.Text.size();
    if (fresh < 2) return static_cast<uint8_t>(units >> (8 * fresh) & 0xFF);
    return static_cast<uint8_t>(card.Text[static_cast<size_t>(fresh - 2)]);
}

// Byte m of what follows card i in the file written: the cards after it as
// the layout has them so far, then the end of the file, read as zeros.
uint8_t followingByte(const Edits* e, const DeckLayout& layout, size_t i, uint64_t m) {
    for (size_t j = i + 1; j < e->Cards.size(); ++j) {
        if (m < layout.Bytes[j]) return cardByte(e, e->Cards[j], dataBytes(e, e->Cards[j]), m);
        m -= layout.Bytes[j];
    }
    return 0;
}

void putCard(const Edits* e, const EditCard& card, uint64_t bytes, Sink& out) {
    const OriginalCard* original = originalOf(e, card);
    const uint64_t kept = keptBytes(e, card);
    if (kept > 0) {
        const uint8_t* from = e->Bytes.data() + original->Offset;
        if (card.ObjectId != 0 && original->Type == CardPicture && kept >= 6) {
            // A copied picture: its object's ID, just after the object's flag, is its own.
            uint8_t head[6];
            std::memcpy(head, from, 6);
            setLe32(head + 2, card.ObjectId);
            out.put(head, 6);
            out.put(from + 6, static_cast<size_t>(kept - 6));
        } else {
            out.put(from, static_cast<size_t>(kept));
        }
    }
    if (card.TextEdited) {
        if (!card.PictureKept) out.put16(0);
        out.put16(static_cast<unsigned>(countsCharacters(e) ? card.Text.size() / 2 : card.Text.size()));
        out.put(card.Text.data(), card.Text.size());
    }
    const uint64_t own = dataBytes(e, card);
    for (uint64_t k = own; k < bytes; ++k) {
        const uint8_t b = followedBy(e, original, k - own);
        out.put(&b, 1);
    }
}

// ==== the index =====================================================================

void putEntry(const Edits* e, const EditCard& card, DWORD offset, Sink& out) {
    uint8_t entry[UnicodeEntrySize] = {};
    if (card.Origin >= 0) {
        const size_t at = e->HeaderSize + static_cast<size_t>(card.Origin) * e->IndexSize;
        std::memcpy(entry, e->Bytes.data() + at, e->IndexSize);
    }
    setLe32(entry + 6, offset);
    if (card.Renamed) {
        std::memset(entry + 11, 0, e->IndexSize - 11u);
        std::memcpy(entry + 11, card.Line.data(), card.Line.size());
    }
    out.put(entry, e->IndexSize);
}

void putHeader(const Edits* e, const DeckLayout& layout, Sink& out) {
    uint8_t header[9];
    std::memcpy(header, e->Bytes.data(), e->HeaderSize);
    const auto count = static_cast<unsigned>(e->Cards.size());
    if (e->HeaderSize == 5) {
        setLe16(header + 3, count);
    } else {
        if (layout.LastObjectId != e->LastObjectId) setLe32(header + 3, layout.LastObjectId);
        setLe16(header + 7, count);
    }
    out.put(header, e->HeaderSize);
}

bool isUnicode(const Edits* e) { return e->Form == DeckForm::DKO || e->Form == DeckForm::DKOShort; }

// A DKO deck is read in Cardfile for NT's layout unless only the other
// holds together (deck.h): its bytes, written, must still choose its own.
bool readsInItsLayout(const Edits* e, const std::string& bytes) {
    const ByteSource file = inMemory({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    const bool nt = unicodeLayoutHolds(file, true) || !unicodeLayoutHolds(file, false);
    return nt == (e->Form == DeckForm::DKO);
}

int writeAll(const Edits* e, Sink& out) {
    if (isUnicode(e) && !out.Memory) {
        // Made whole first, so that its layout is checked before a byte goes.
        std::string bytes;
        Sink whole;
        whole.Memory = &bytes;
        try {
            if (const int error = writeAll(e, whole); error != 0) return error;
            out.put(bytes.data(), bytes.size());
            out.flush();
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
        return out.Error;
    }
    DeckLayout layout;
    if (const int error = layoutDeck(e, &layout); error != 0) return error;
    try {
        if (out.Memory)
            out.Memory->reserve(static_cast<size_t>(layout.Size));
        else
            out.Buffer.reserve(Sink::BufferBytes);
        putHeader(e, layout, out);
        for (size_t i = 0; i < e->Cards.size(); ++i) putEntry(e, e->Cards[i], layout.Offsets[i], out);
        const uint64_t indexEnd = uint64_t{e->HeaderSize} + uint64_t{e->IndexSize} * e->Originals.size();
        out.put(e->Bytes.data() + indexEnd, static_cast<size_t>(layout.PreambleBytes));
        for (size_t i = 0; i < e->Cards.size(); ++i) putCard(e, e->Cards[i], layout.Bytes[i], out);
        out.flush();
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    if (out.Error == 0 && out.Memory && isUnicode(e) && !readsInItsLayout(e, *out.Memory)) return EILSEQ;
    return out.Error;
}

}  // namespace

// ==== the layout =====================================================================

int layoutDeck(const Edits* e, DeckLayout* layout) {
    const size_t count = e->Cards.size();
    if (count > static_cast<size_t>(MaxCards)) return EOVERFLOW;
    try {
        layout->Offsets.assign(count, 0);
        layout->Bytes.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    const uint64_t oldIndexEnd = uint64_t{e->HeaderSize} + uint64_t{e->IndexSize} * e->Originals.size();
    const uint64_t indexEnd = uint64_t{e->HeaderSize} + uint64_t{e->IndexSize} * count;
    layout->PreambleBytes = e->PreambleEnd - oldIndexEnd;
    layout->LastObjectId = e->LastObjectId;

    for (size_t i = 0; i < count; ++i) {
        layout->Bytes[i] = dataBytes(e, e->Cards[i]);
        if (e->Cards[i].ObjectId > layout->LastObjectId) layout->LastObjectId = e->Cards[i].ObjectId;
    }
    // From the last card back, so that what follows a short card is known.
    for (size_t i = count; i-- > 0;) {
        const uint64_t own = layout->Bytes[i];
        if (own == 0 || own >= HeadBytes) continue;
        const OriginalCard* original = originalOf(e, e->Cards[i]);
        bool same = true;
        for (uint64_t m = 0; m + own < HeadBytes; ++m)
            if (followingByte(e, *layout, i, m) != followedBy(e, original, m)) same = false;
        if (!same) layout->Bytes[i] = HeadBytes;
    }
    uint64_t at = indexEnd + layout->PreambleBytes;
    for (size_t i = 0; i < count; ++i) {
        if (layout->Bytes[i] > 0) {
            if (at > UINT32_MAX) return EFBIG;
            layout->Offsets[i] = static_cast<DWORD>(at);
        }
        at += layout->Bytes[i];
    }
    if (at > UINT32_MAX) return EFBIG;
    layout->Size = at;

    // A damaged card without data keeps its offset where it still lies in
    // the index, or past the end.
    for (size_t i = 0; i < count; ++i) {
        if (layout->Bytes[i] > 0) continue;
        const OriginalCard* original = originalOf(e, e->Cards[i]);
        const DWORD offset = original ? original->Offset : 0;
        if (original && original->Damage == CardDamage::PastEnd)
            layout->Offsets[i] = offset >= layout->Size ? offset : UINT32_MAX;
        else
            layout->Offsets[i] = offset < indexEnd ? offset : e->HeaderSize;
    }
    return 0;
}

int deckBytes(const Edits* e, std::string* out) {
    out->clear();
    Sink sink;
    sink.Memory = out;
    return writeAll(e, sink);
}

int writeDeck(const Edits* e, int fd) {
    Sink sink;
    sink.Fd = fd;
    return writeAll(e, sink);
}

}  // namespace deck
