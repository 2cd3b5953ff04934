// The frames the card view draws its cards in, and the two finders.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "deck/deck.h"
#include "deck/textcard.h"
#include "platform/platform.h"
#include "viewer/stackleaf.h"
#include "viewer/textscan.h"
#include "viewer/unicodefind.h"

using namespace con;

// ==== reading one card =====================================================

int getCardInfo(DeckType* D, DWORD CO, CardInfoType* C) {
    *C = CardInfoType{};
    deck::CardRead card = deck::readCardAt(D, CO);
    if (!card.Text)
        exitOutOfMemory("Insuficient Memory", card.Type == CardText ? "Out of memory loading card contents."
                                                                    : "Out of memory loading the card deck.");
    C->Type = card.Type;
    C->Picture = card.Picture;
    C->Damage = card.Damage;
    C->Data.T.textLen = static_cast<int32_t>(card.Length);
    C->Data.T.entryText = card.Text;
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
    // A Unicode deck's lines are UTF-8; the text is as the keys typed it.
    if (D->Unicode) return findUnicodeIndexText(D, startCard, typedAsUtf8(findText), mode);
    const size_t l = std::strlen(findText);
    // No line is longer than its 40 bytes.
    if ((mode != SearchIndexExact && mode != SearchIndexSubstring) || l > IndexTextSize)
        return found(startCard, -1);
    const CARDNUM first = firstCardAfter(D, startCard);
    if (mode == SearchIndexExact) {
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
// Beside them one bit a word of them says whether any place in it is
// marked, so that a text with no mark in it, most of any search's, is ruled
// out from one or two words whatever its length.
struct MarkedStretch {
    uint64_t Start = 0, Length = 0;  // the file's bytes the marks are for
    uint64_t* Bits = nullptr;        // Words of them, then the summary's
    size_t Words = 0;                // the room for the marks
    uint64_t* Summary = nullptr;     // bit w % 64 of Summary[w / 64]: Bits[w] is not 0
    bool Any = false;                // some place of the stretch is marked: rare, for most texts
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
            auto* grown = static_cast<uint64_t*>(std::realloc(Bits, (words + summaryWords(words)) * sizeof *Bits));
            if (!grown) {
                Length = 0;
                return false;
            }
            Bits = grown;
            Words = words;
        }
        markPlaces(reinterpret_cast<const char*>(bytes), n, pattern, Bits);
        Summary = Bits + Words;
        // Eight words at a time: most are 0, and their OR says so at once.
        uint64_t anyAtAll = 0;
        for (size_t first = 0; first < words; first += 64) {
            const size_t group = words - first < 64 ? words - first : 64;
            const uint64_t* b = Bits + first;
            uint64_t any = 0;
            size_t k = 0;
            for (; k + 8 <= group; k += 8) {
                if ((b[k] | b[k + 1] | b[k + 2] | b[k + 3] | b[k + 4] | b[k + 5] | b[k + 6] | b[k + 7]) == 0)
                    continue;
                for (size_t j = k; j < k + 8; ++j) any |= uint64_t{b[j] != 0} << j;
            }
            for (; k < group; ++k) any |= uint64_t{b[k] != 0} << k;
            Summary[first / 64] = any;
            anyAtAll |= any;
        }
        Any = anyAtAll != 0;
        Start = offset;
        Length = n;
        return true;
    }
    // Some place from first to last (counted from Start) is marked.
    bool marked(size_t first, size_t last) const {
        return Any && anyMarked(Summary, first / 64, last / 64) && anyMarked(Bits, first, last);
    }

private:
    static size_t summaryWords(size_t words) { return (words + 63) / 64; }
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
// Most cards of a search: a text card whose two words and text lie in what
// the window held, its text covered by the marks. False when the card is
// not one of those; else *found says whether its text holds the search text.
inline bool heldCardContains(DeckType* D, DWORD CO, const SearchPattern& pattern, SearchState& s, bool* found) {
    // Held from a text's start on, so the card lies after the index and
    // before the end of the file.
    if (!s.holds(CO, 4)) return false;
    uint64_t textAt;
    uint32_t textLength;
    const uint64_t heldEnd = s.HeldStart + s.HeldLength;
    if (!deck::textCardText(D, CO, s.at(CO), s.Size, &textAt, &textLength) || textAt + textLength > heldEnd ||
        !s.Marked.covers(textAt, textLength))
        return false;
    const size_t l = pattern.Folded.size();
    if (l == 0 || textLength < l) {
        *found = l == 0;
        return true;
    }
    const auto first = static_cast<size_t>(textAt - s.Marked.Start);
    *found = s.Marked.marked(first, first + textLength - l) &&
             containsText(reinterpret_cast<const char*>(s.at(textAt)), textLength, pattern);
    return true;
}

bool cardContains(DeckType* D, DWORD CO, const SearchPattern& pattern, SearchState& s) {
    bool found = false;
    if (heldCardContains(D, CO, pattern, s, &found)) return found;
    if (!deck::cardInFile(D, CO, s.Size)) {
        s.forgetHeld();
        return cardInfoContains(D, CO, pattern);
    }
    unsigned char own[4];
    const unsigned char* head = own;
    if (s.holds(CO, 4)) {
        head = s.at(CO);
    } else {
        s.forgetHeld();
        deck::cardHead(D, CO, own);
    }
    uint64_t textAt;
    uint32_t textLength;
    if (!deck::textCardText(D, CO, head, s.Size, &textAt, &textLength)) {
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
    if (!s.Marked.marked(first, first + got - l)) return false;
    return containsText(reinterpret_cast<const char*>(bytes), got, pattern);
}

}  // namespace

int findCardText(DeckType* D, CARDNUM* startCard, const char* findText, int mode) {
    (void)mode;  // SearchContent: the one kind there is for the cards' text
    if (D->Unicode) return findUnicodeCardText(D, startCard, typedAsUtf8(findText));
    const SearchPattern pattern = prepareSearch(findText, std::strlen(findText));
    CARDNUM first = firstCardAfter(D, startCard);
    platform::FileOperation operation;
    SearchState state;
    state.Size = platform::fileSize(D->Stream);
    // Read 4 bytes a card where they can be, not from the card's whole entry.
    const DWORD* offsets = deck::offsetsInIndexOrder(D);
    for (CARDNUM i = first; i < D->Size; ++i) {
        // The entry's field taken as a value: the entry is packed.
        const DWORD CO = offsets ? offsets[i] : DWORD{D->CI[i].cardOffset};
        if (cardContains(D, CO, pattern, state)) return found(startCard, i);
    }
    return found(startCard, -1);
}
