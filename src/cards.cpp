// One card read from the file, and the frames the card view draws its cards in.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "littleendian.h"
#include "platform/platform.h"
#include "stackleaf.h"
#include "textscan.h"

using namespace con;

const char GraphicPlaceholder[] = "<Cannot display because of Graphic.>";
const char DamagePlaceholder[] = "<Cannot display because of damage.>";

// ==== reading one card =====================================================

int indexLineLength(const CardIndexType* e) {
    return static_cast<int>(strnlen(e->szIndexText, IndexTextSize));
}

namespace {

// The first card offset above CO, or UINT64_MAX when there is none. The
// offsets are sorted once, the first time a card needs them; without
// memory for that, they are looked through one by one, so the block is not
// one whose failure the program reports.
uint64_t nextOffset(DeckType* D, DWORD CO) {
    const size_t count = D->CI && D->Size > 0 ? static_cast<size_t>(D->Size) : 0;
    if (!D->SortedOffsets && count > 0) {
        auto* sorted = static_cast<DWORD*>(std::malloc(count * sizeof(DWORD)));
        if (sorted) {
            for (size_t i = 0; i < count; ++i) sorted[i] = D->CI[i].cardOffset;
            std::sort(sorted, sorted + count);
            D->SortedOffsets = sorted;
        }
    }
    if (D->SortedOffsets) {
        const DWORD* next = std::upper_bound(D->SortedOffsets, D->SortedOffsets + count, CO);
        return next == D->SortedOffsets + count ? UINT64_MAX : *next;
    }
    uint64_t next = UINT64_MAX;
    for (size_t i = 0; i < count; ++i)
        if (D->CI[i].cardOffset > CO && D->CI[i].cardOffset < next) next = D->CI[i].cardOffset;
    return next;
}

// Some writers stored a text's length with 0xFF as its high byte and the
// true length in its low byte: taken so only when the stored length runs
// past the card's data and the low byte alone ends exactly at its end.
bool shortLength(UINT stored, uint64_t textAt, uint64_t dataEnd) {
    return (stored >> 8) == 0xFF && textAt + stored > dataEnd && textAt + (stored & 0xFF) == dataEnd;
}

// The placeholder line, a line break, and the text.
constexpr char LineBreak[] = "\r\n";

}  // namespace

uint64_t cardDataEnd(DeckType* D, DWORD CO) {
    const uint64_t size = platform::fileSize(D->Stream);
    const uint64_t next = nextOffset(D, CO);
    return next < size ? next : size;
}

namespace {

// The card's two words; where the file ends within them they read as zeros.
// Returns how many of the 4 bytes the file holds.
size_t cardHead(DeckType* D, DWORD CO, unsigned char head[4]) {
    const unsigned char* bytes;
    size_t got;
    const bool viewed = platform::viewAt(D->Stream, CO, 4, &bytes, &got);
    if (viewed && got >= 4) {
        std::memcpy(head, bytes, 4);
        return 4;
    }
    std::memset(head, 0, 4);
    if (!viewed) return platform::readAt(D->Stream, CO, head, 4);
    std::memcpy(head, bytes, got);
    return got;
}

uint64_t indexEnd(const DeckType* D) {
    return uint64_t{D->HeaderSize} +
           uint64_t{IndexEntrySize} * static_cast<uint64_t>(D->Size > 0 ? D->Size : 0);
}

// A card's data can begin at CO: after the index and before the end of the
// file; otherwise the card is damaged.
bool cardInFile(const DeckType* D, DWORD CO, uint64_t size) { return CO >= indexEnd(D) && CO < size; }

// Where a text card's text lies and how many of its bytes the file holds,
// from the card's two words (head) in a file of size bytes; false when the
// card at CO, which is in the file, is not a text card but a picture. A card
// cut short within its two words reads them as zeros: an empty text card.
bool textCardText(DeckType* D, DWORD CO, const unsigned char* head, uint64_t size, uint64_t* textAt,
                  uint32_t* textLength) {
    if (le16(head) != 0) return false;
    const UINT stored = le16(head + 2);
    const uint64_t at = uint64_t{CO} + 4;
    uint64_t length = static_cast<int16_t>(stored) < 0 ? 0 : stored;
    // The data end is worked out only for a length that may need it.
    if ((stored >> 8) == 0xFF && shortLength(stored, at, cardDataEnd(D, CO))) length = stored & 0xFF;
    // A card cut short by the end of the file is only as long as what is there.
    const uint64_t available = at < size ? size - at : 0;
    *textAt = at;
    *textLength = static_cast<uint32_t>(length < available ? length : available);
    return true;
}

}  // namespace

CardLayoutType cardLayout(DeckType* D, DWORD CO) {
    CardLayoutType L{};
    const uint64_t size = platform::fileSize(D->Stream);
    if (!cardInFile(D, CO, size)) {
        L.Type = CardDamaged;
        L.Damage = CO < indexEnd(D) ? CardDamage::IntoIndex : CardDamage::PastEnd;
        return L;
    }
    unsigned char head[4];
    const size_t held = cardHead(D, CO, head);
    if (textCardText(D, CO, head, size, &L.TextOffset, &L.TextLength)) {
        L.Type = CardText;
        const auto stored = static_cast<int16_t>(le16(head + 2));
        if (held == 4 && stored > 0) L.StoredLength = static_cast<uint32_t>(stored);
        return L;
    }

    L.Type = CardPicture;
    const uint64_t dataEnd = cardDataEnd(D, CO);
    const CardBytes bytes{D->Stream, nullptr, CO, dataEnd};
    L.Picture = D->Type == 0 ? mgcPicture(bytes) : rrgObject(bytes);
    if (L.Picture.Object == ObjectKind::Unknown) return L;

    // The text after the picture must end within the card's data too, or
    // the walk through the picture is not to be trusted.
    unsigned char word[2] = {};
    if (platform::readAt(D->Stream, L.Picture.TextLenOffset, word, sizeof word) != sizeof word) {
        L.Picture = unknownPicture();
        return L;
    }
    const UINT stored = le16(word);
    const uint64_t textAt = L.Picture.TextLenOffset + 2;
    uint64_t length = stored;
    if (shortLength(stored, textAt, dataEnd))
        length = stored & 0xFF;
    else if (textAt + length > dataEnd) {
        L.Picture = unknownPicture();
        return L;
    }
    L.TextOffset = textAt;
    L.TextLength = static_cast<uint32_t>(length);
    return L;
}

int getCardInfo(DeckType* D, DWORD CO, CardInfoType* C) {
    *C = CardInfoType{};

    unsigned char head[4] = {};
    platform::readAt(D->Stream, CO, head, sizeof head);
    C->Data.ANY.flag1 = le16(head);
    C->Data.ANY.bmWidth = le16(head + 2);
    C->Data.T.reserved = C->Data.ANY.flag1;

    const CardLayoutType L = cardLayout(D, CO);
    C->Type = L.Type;
    C->Picture = L.Picture;
    C->Damage = L.Damage;

    // What goes before the card's own text: nothing on a text card, the
    // placeholder line on the others.
    const char* line = L.Type == CardPicture   ? GraphicPlaceholder
                       : L.Type == CardDamaged ? DamagePlaceholder
                                               : "";
    const size_t lineLength = std::strlen(line);
    const size_t breakLength = lineLength > 0 && L.TextLength > 0 ? sizeof LineBreak - 1 : 0;
    const size_t wanted = L.TextLength;

    auto* text =
        static_cast<char*>(allocateOrExit(lineLength + breakLength + wanted + 5, "Insuficient Memory",
                                          L.Type == CardText ? "Out of memory loading card contents."
                                                             : "Out of memory loading the card deck."));
    std::memcpy(text, line, lineLength);
    std::memcpy(text + lineLength, LineBreak, breakLength);
    size_t got =
        wanted > 0 ? platform::readAt(D->Stream, L.TextOffset, text + lineLength + breakLength, wanted) : 0;
    if (L.Type == CardPicture && got < wanted) {
        // The file no longer holds the picture's text in full: none of it is shown.
        got = 0;
        C->Picture = unknownPicture();
    }
    const size_t length = got > 0 ? lineLength + breakLength + got : lineLength;
    text[length] = '\0';
    C->Data.T.textLen = static_cast<int32_t>(length);
    C->Data.T.entryText = text;
    return C->Type;
}

// ==== card frames ==========================================================

namespace {

// A frame is hundreds of cells a redraw: each goes straight in, as
// cprintf("%c") would put it, without the formatter.
void frameCell(int x, int y, int c) {
    gotoxy(x, y);
    const char cell = static_cast<char>(c);
    cputn(&cell, 1);
}

}  // namespace

int cardFrame(int x1, int y1, int x2, int y2) {
    for (int x = x1 + 1; x <= x2 - 1; ++x) {
        frameCell(x, y1, BoxHorizontal);
        frameCell(x, y1 + 2, BoxHorizontal);  // the separator under the index line
        frameCell(x, y2, BoxHorizontal);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        if (y == y1 + 2) continue;
        frameCell(x1, y, BoxVertical);
        frameCell(x2, y, BoxVertical);
    }
    frameCell(x1, y1, BoxTopLeft);
    frameCell(x2, y1, BoxTopRight);
    frameCell(x1, y1 + 2, BoxTeeRight);
    frameCell(x2, y1 + 2, BoxTeeLeft);
    frameCell(x1, y2, BoxBottomLeft);
    // The window's last cell in the card view, where cprintf would scroll.
    gotoxy(x2, y2);
    putCell(BoxBottomRight);
    return 0;
}

// A card behind the front one: only its top, its index row and the column
// that shows to the right of the card in front.
int partialCardFrame(int x1, int y1, int x2, int y2, int see) {
    for (int x = x1 + 1; x <= x2 - 1; ++x) {
        frameCell(x, y1, BoxHorizontal);
        frameCell(x, y1 + 1, ' ');
    }
    for (int x = x2 - see + 1; x < x2; ++x) {
        frameCell(x, y2, BoxHorizontal);
        frameCell(x, y1 + 2, BoxHorizontal);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        if (y == y1 + 2) continue;
        frameCell(x2, y, BoxVertical);
    }
    frameCell(x1, y1 + 1, BoxVertical);
    frameCell(x1, y1 + 2, BoxTeeUp);
    frameCell(x2 - see, y1 + 2, BoxTeeDown);
    frameCell(x1, y1, BoxTopLeft);
    frameCell(x2, y1, BoxTopRight);
    frameCell(x2, y1 + 2, BoxTeeLeft);
    frameCell(x2, y2, BoxBottomRight);
    frameCell(x2 - see, y2, BoxTeeRight);
    return 0;
}

// ==== finding a card =======================================================

namespace {

// The scan starts after the card named, and at card 0 when that is not a card.
CARDNUM firstCardAfter(const DeckType* D, const CARDNUM* startCard) {
    CARDNUM start = *startCard + 1;
    return (start < 0 || start >= D->Size) ? 0 : start;
}

int found(CARDNUM* startCard, CARDNUM card) {
    *startCard = card;
    return card;
}

}  // namespace

int findIndexText(DeckType* D, CARDNUM* startCard, const char* findText, int mode) {
    const size_t l = std::strlen(findText);
    // No line is longer than its 40 bytes.
    if ((mode != 0 && mode != 1) || l > IndexTextSize) return found(startCard, -1);
    const CARDNUM first = firstCardAfter(D, startCard);
    if (mode == 0) {
        // A line shorter than the text fails at its NUL: the text holds none.
        for (CARDNUM i = first; i < D->Size; ++i)
            if (sameText(D->CI[i].szIndexText, findText, l)) return found(startCard, i);
    } else {
        const SearchPattern pattern = prepareSearch(findText, l);
        for (CARDNUM i = first; i < D->Size; ++i)
            if (lineContains(&D->CI[i], pattern)) return found(startCard, i);
    }
    return found(startCard, -1);
}

namespace {

// The places where a match can start in one stretch of the file, marked in
// one pass over what the read window holds, so that each text card lying
// in the stretch is compared only when a place in its text is marked. The
// bits are a help only: without memory for them every text is compared.
struct MarkedStretch {
    uint64_t Start = 0, Length = 0;  // the file's bytes the marks are for
    uint64_t* Bits = nullptr;
    size_t Words = 0;  // the room in Bits
    MarkedStretch() = default;
    MarkedStretch(const MarkedStretch&) = delete;
    MarkedStretch& operator=(const MarkedStretch&) = delete;
    ~MarkedStretch() { std::free(Bits); }

    bool covers(uint64_t offset, size_t n) const {
        return Length > 0 && offset >= Start && offset + n <= Start + Length;
    }
    // Marks the places of the n bytes at offset; false without room for it.
    bool mark(uint64_t offset, const unsigned char* bytes, size_t n, const SearchPattern& pattern) {
        const size_t words = (n + 63) / 64;
        if (words > Words) {
            auto* grown = static_cast<uint64_t*>(std::realloc(Bits, words * sizeof *Bits));
            if (!grown) {
                Length = 0;
                return false;
            }
            Bits = grown;
            Words = words;
        }
        markPlaces(reinterpret_cast<const char*>(bytes), n, pattern, Bits);
        Start = offset;
        Length = n;
        return true;
    }
};

// What one content search keeps from card to card: the file's size in its
// operation, the marks, and a view of what the read window holds, good
// until the next read of the file, so that a card lying in it is looked at
// there without a read at all.
struct SearchState {
    uint64_t Size = 0;
    MarkedStretch Marked;
    const unsigned char* Held = nullptr;  // the window's bytes from HeldStart on
    uint64_t HeldStart = 0;
    size_t HeldLength = 0;

    bool holds(uint64_t offset, size_t n) const {
        return Held && offset >= HeldStart && offset - HeldStart <= HeldLength &&
               n <= HeldLength - (offset - HeldStart);
    }
    const unsigned char* at(uint64_t offset) const { return Held + (offset - HeldStart); }
    // A read of the file may move the window.
    void forgetHeld() { Held = nullptr; }
};

// A card read through getCardInfo, its text as the card view has it.
bool cardInfoContains(DeckType* D, DWORD CO, const SearchPattern& pattern) {
    CardInfoType C;
    getCardInfo(D, CO, &C);
    const bool match = containsText(C.Data.T.entryText, static_cast<size_t>(C.Data.T.textLen), pattern);
    platform::release(C.Data.T.entryText);
    return match;
}

// The text getCardInfo would give the card holds the search text. A text
// card's text is what the file holds from its offset on, so it is compared
// where the read window has it, without a copy of its own, and only when
// the marks leave a place for a match in it; every other card is read
// through getCardInfo.
bool cardContains(DeckType* D, DWORD CO, const SearchPattern& pattern, SearchState& s) {
    if (!cardInFile(D, CO, s.Size)) {
        s.forgetHeld();
        return cardInfoContains(D, CO, pattern);
    }
    unsigned char own[4];
    const unsigned char* head = own;
    if (s.holds(CO, 4)) {
        head = s.at(CO);
    } else {
        s.forgetHeld();
        cardHead(D, CO, own);
    }
    uint64_t textAt;
    uint32_t textLength;
    if (!textCardText(D, CO, head, s.Size, &textAt, &textLength)) {
        s.forgetHeld();
        return cardInfoContains(D, CO, pattern);
    }
    const size_t l = pattern.Folded.size();
    if (l == 0) return true;

    const unsigned char* bytes;
    size_t got = textLength;
    if (s.holds(textAt, textLength)) {
        bytes = s.at(textAt);
    } else {
        s.forgetHeld();
        if (!platform::viewAt(D->Stream, textAt, textLength, &bytes, &got))
            return cardInfoContains(D, CO, pattern);
        // From the text on, all the window holds: the cards after it, in file order.
        const unsigned char* ahead;
        const size_t held = platform::heldFrom(D->Stream, textAt, &ahead);
        if (held >= got) {
            s.Held = ahead;
            s.HeldStart = textAt;
            s.HeldLength = held;
        }
    }
    if (got < l) return false;
    if (!s.Marked.covers(textAt, got)) {
        const size_t ahead =
            s.holds(textAt, got) ? s.HeldLength - static_cast<size_t>(textAt - s.HeldStart) : 0;
        if (ahead == 0 || !s.Marked.mark(textAt, s.at(textAt), ahead, pattern))
            return containsText(reinterpret_cast<const char*>(bytes), got, pattern);
    }
    const auto first = static_cast<size_t>(textAt - s.Marked.Start);
    if (!anyMarked(s.Marked.Bits, first, first + got - l)) return false;
    return containsText(reinterpret_cast<const char*>(bytes), got, pattern);
}

}  // namespace

int findCardText(DeckType* D, CARDNUM* startCard, const char* findText, int mode) {
    (void)mode;
    const SearchPattern pattern = prepareSearch(findText, std::strlen(findText));
    CARDNUM first = firstCardAfter(D, startCard);
    platform::FileOperation operation;
    SearchState state;
    state.Size = platform::fileSize(D->Stream);
    for (CARDNUM i = first; i < D->Size; ++i)
        if (cardContains(D, D->CI[i].cardOffset, pattern, state)) return found(startCard, i);
    return found(startCard, -1);
}
