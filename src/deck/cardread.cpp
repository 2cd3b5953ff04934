// One card read from the file: where its parts lie, and its text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "deck/deck.h"
#include "deck/littleendian.h"
#include "deck/textcard.h"
#include "platform/platform.h"
#include "text/utf16.h"

namespace deck {

const char GraphicPlaceholder[] = "<Cannot display because of Graphic.>";
const char DamagePlaceholder[] = "<Cannot display because of damage.>";

namespace {

// The cards' offsets in increasing order, made from the held index the
// first time a card needs them; an index written by Cardfile is in file
// order already, and is only checked. Without memory for them the offsets
// are looked through one by one, so the block is not one whose failure the
// program reports. The order is checked in the same pass as the copy,
// which reads every line of the index: most of what the pass costs.
[[gnu::cold]] void sortOffsets(Deck* d, size_t count) {
    auto* sorted = static_cast<DWORD*>(std::malloc(count * sizeof(DWORD)));
    if (!sorted) return;
    bool inOrder = true;
    DWORD previous = 0;
    for (size_t i = 0; i < count; ++i) {
        const DWORD offset = d->CI[i].cardOffset;
        sorted[i] = offset;
        inOrder &= offset >= previous;
        previous = offset;
    }
    if (!inOrder) std::sort(sorted, sorted + count);
    d->SortedOffsets = sorted;
    d->OffsetsInIndexOrder = inOrder;
    d->NextHint = 0;
}

// A damaged card: its reason, and what lies of its text from at to the data end.
// A text running past the data runs into the next card, or past the file.
void damaged(CardLayoutType& L, CardDamage why, uint64_t at = 0, uint64_t dataEnd = 0) {
    L.Type = CardDamaged;
    L.Damage = why;
    L.TextOffset = at;
    L.TextLength = static_cast<uint32_t>(dataEnd > at ? dataEnd - at : 0);
}

// The placeholder line, a line break, and the text.
constexpr char LineBreak[] = "\r\n";

uint64_t indexEnd(const Deck* d) {
    return uint64_t{d->HeaderSize} + uint64_t{d->IndexSize} * static_cast<uint64_t>(d->Size > 0 ? d->Size : 0);
}

}  // namespace

[[gnu::noinline]] uint64_t searchNextOffset(Deck* d, DWORD CO, size_t count) {
    if (!d->SortedOffsets && d->CI) sortOffsets(d, count);
    if (!d->SortedOffsets) {
        uint64_t next = UINT64_MAX;
        for (size_t i = 0; i < count && d->CI; ++i)
            if (d->CI[i].cardOffset > CO && d->CI[i].cardOffset < next) next = d->CI[i].cardOffset;
        return next;
    }
    const DWORD* sorted = d->SortedOffsets;
    const auto next = static_cast<size_t>(std::upper_bound(sorted, sorted + count, CO) - sorted);
    d->NextHint = next;
    return next == count ? UINT64_MAX : sorted[next];
}

uint64_t cardDataEnd(Deck* d, DWORD CO) {
    const uint64_t size = platform::fileSize(d->Stream);
    const uint64_t next = nextOffset(d, CO);
    return next < size ? next : size;
}

namespace {

// cardHead, inlined into cardLayout: a deck's walk asks for every card's
// layout.
// The card's two words, and in *ahead the bytes the window holds from
// them on (0 when it holds none): the text after them is often there too.
[[gnu::always_inline]] inline size_t headOf(Deck* d, DWORD CO, unsigned char head[4], const unsigned char** bytes,
                                            size_t* ahead) {
    const bool viewed = platform::viewAhead(d->Stream, CO, 4, bytes, ahead);
    if (viewed && *ahead >= 4) {
        std::memcpy(head, *bytes, 4);
        return 4;
    }
    std::memset(head, 0, 4);
    const size_t got = viewed ? *ahead : platform::readAt(d->Stream, CO, head, 4);
    if (viewed) std::memcpy(head, *bytes, got);
    *ahead = 0;
    return got;
}

// A layout of zeros, in pieces of at most 80 bytes: g++ -O2 zeroes a
// larger block with rep stos, whose start alone costs more than the rest
// of a text card's layout.
[[gnu::always_inline]] inline void zeroLayout(CardLayoutType& L) {
    static_assert(std::is_trivially_copyable_v<CardLayoutType>);
    constexpr size_t Piece = 64;
    auto* bytes = reinterpret_cast<unsigned char*>(&L);
    size_t k = 0;
    for (; k + Piece <= sizeof L; k += Piece) std::memset(bytes + k, 0, Piece);
    std::memset(bytes + k, 0, sizeof L - k);
}

// Everything but a text card's layout, into L (all zeros), out of the way
// of the common case.
[[gnu::noinline]] void otherLayout(Deck* d, DWORD CO, const unsigned char* head, uint64_t size, CardLayoutType& L);

}  // namespace

size_t cardHead(Deck* d, DWORD CO, unsigned char head[4]) {
    const unsigned char* bytes;
    size_t ahead;
    return headOf(d, CO, head, &bytes, &ahead);
}

const DWORD* offsetsInIndexOrder(Deck* d) {
    if (!d->CI || d->Size <= 0) return nullptr;
    if (!d->SortedOffsets) sortOffsets(d, static_cast<size_t>(d->Size));
    return d->SortedOffsets && d->OffsetsInIndexOrder ? d->SortedOffsets : nullptr;
}

bool cardInFile(const Deck* d, DWORD CO, uint64_t size) { return CO >= indexEnd(d) && CO < size; }

CardLayoutType cardLayout(Deck* d, DWORD CO, const unsigned char** text) {
    CardLayoutType L;
    zeroLayout(L);
    if (text) *text = nullptr;
    const uint64_t size = platform::fileSize(d->Stream);
    unsigned char head[4] = {};
    if (!cardInFile(d, CO, size)) {
        otherLayout(d, CO, head, size, L);
        return L;
    }
    const unsigned char* bytes = nullptr;
    size_t ahead = 0;
    const size_t held = headOf(d, CO, head, &bytes, &ahead);
    if (!textCardText(d, CO, head, size, &L.TextOffset, &L.TextLength)) {
        otherLayout(d, CO, head, size, L);
        return L;
    }
    L.Type = CardText;
    const auto stored = static_cast<int16_t>(le16(head + 2));
    if (held == 4 && stored > 0) L.StoredLength = static_cast<uint32_t>(stored);
    if (text && ahead >= 4 && ahead - 4 >= L.TextLength) *text = bytes + 4;
    return L;
}

bool heldTextCard(Deck* d, DWORD CO, const unsigned char** text, uint32_t* length) {
    const uint64_t size = platform::fileSize(d->Stream);
    if (!cardInFile(d, CO, size)) return false;
    const unsigned char* bytes = nullptr;
    size_t ahead = 0;
    if (!platform::viewAhead(d->Stream, CO, 4, &bytes, &ahead) || ahead < 4) return false;
    uint64_t at = 0;
    uint32_t n = 0;
    if (!textCardText(d, CO, bytes, size, &at, &n) || ahead - 4 < n) return false;
    *text = bytes + 4;
    *length = n;
    return true;
}

namespace {

void otherLayout(Deck* d, DWORD CO, const unsigned char* head, uint64_t size, CardLayoutType& L) {
    if (!cardInFile(d, CO, size)) {
        damaged(L, CO < indexEnd(d) ? CardDamage::IntoIndex : CardDamage::PastEnd);
        return;
    }
    const uint64_t dataEnd = cardDataEnd(d, CO);
    const CardDamage pastData = dataEnd >= size ? CardDamage::TextPastEnd : CardDamage::TextPastData;
    if (le16(head) == 0) {
        damaged(L, pastData, uint64_t{CO} + 4, dataEnd);
        return;
    }

    L.Type = CardPicture;
    const ByteSource bytes = inFile(d->Stream, CO, dataEnd - CO);
    L.Picture = d->Type == FormMGC ? mgcPicture(bytes) : rrgObject(bytes);
    if (L.Picture.Object == ObjectKind::Unknown) {
        damaged(L, CardDamage::ObjectUnsized);
        return;
    }

    // The text after the picture must end within the card's data too.
    unsigned char word[2] = {};
    if (platform::readAt(d->Stream, L.Picture.TextLenOffset, word, sizeof word) != sizeof word) {
        L.Picture = unknownPicture();
        damaged(L, CardDamage::ObjectUnsized);
        return;
    }
    const UINT stored = le16(word);
    const uint64_t textAt = L.Picture.TextLenOffset + 2;
    const uint64_t unit = lengthUnit(d);
    uint64_t length = stored * unit;
    if (shortLength(stored, textAt, dataEnd, unit)) {
        length = (stored & 0xFFu) * unit;
    } else if (textAt + length > dataEnd) {
        damaged(L, pastData, textAt, dataEnd);
        return;
    }
    L.TextOffset = textAt;
    L.TextLength = static_cast<uint32_t>(length);
}

// The UTF-16LE text of a DKO card, n bytes at offset, as UTF-8 at out,
// which has room for text::utf16::maxUtf8(n); the UTF-8 bytes, and in *got
// the file's bytes read.
size_t readUnicodeText(Deck* d, uint64_t offset, size_t n, char* out, size_t* got) {
    constexpr size_t Stretch = 4096;
    unsigned char units[Stretch];
    text::utf16::Decoder decoder;
    size_t written = 0, done = 0;
    while (done < n) {
        const size_t want = n - done < Stretch ? n - done : Stretch;
        const size_t read = platform::readAt(d->Stream, offset + done, units, want);
        done += read;
        const bool last = read < want || done == n;
        written += text::utf16::decode(decoder, units, read, out + written, last);
        if (read < want) break;
    }
    *got = done;
    return written;
}

}  // namespace

CardRead readCardAt(Deck* d, DWORD CO) {
    const CardLayoutType L = cardLayout(d, CO);
    CardRead card{L.Type, L.Damage, L.Picture, nullptr, 0};

    // What goes before the card's own text: nothing on a text card, the
    // placeholder line on the others.
    const char* line = L.Type == CardPicture   ? GraphicPlaceholder
                       : L.Type == CardDamaged ? DamagePlaceholder
                                               : "";
    const size_t lineLength = std::strlen(line);
    const size_t breakLength = lineLength > 0 && L.TextLength > 0 ? sizeof LineBreak - 1 : 0;
    const size_t wanted = L.TextLength;
    const size_t room = d->Unicode ? text::utf16::maxUtf8(wanted) : wanted;

    auto* text = static_cast<char*>(platform::allocate(lineLength + breakLength + room + 5));
    if (!text) return card;
    std::memcpy(text, line, lineLength);
    std::memcpy(text + lineLength, LineBreak, breakLength);
    char* const own = text + lineLength + breakLength;
    size_t got = 0, shown = 0;
    if (wanted > 0 && d->Unicode) {
        shown = readUnicodeText(d, L.TextOffset, wanted, own, &got);
    } else if (wanted > 0) {
        got = platform::readAt(d->Stream, L.TextOffset, own, wanted);
        shown = got;
    }
    if (L.Type == CardPicture && got < wanted) {
        // The file no longer holds the picture's text in full: none of it is shown.
        shown = 0;
        card.Picture = unknownPicture();
    }
    const size_t length = shown > 0 ? lineLength + breakLength + shown : lineLength;
    text[length] = '\0';
    card.Text = text;
    card.Length = length;
    return card;
}

CardRead readCard(Deck* d, CARDNUM i) { return readCardAt(d, d->CI[i].cardOffset); }

void releaseCard(CardRead* card) {
    platform::release(card->Text);
    card->Text = nullptr;
    card->Length = 0;
}

}  // namespace deck
