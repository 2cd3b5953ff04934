// One card read from the file, and the frames the card view draws its cards in.
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"
#include "stackleaf.h"

using namespace con;

const char GraphicPlaceholder[] = "<Cannot display because of Graphic.>";

// ==== reading one card =====================================================

int indexLineLength(const CardIndexType* e) {
    return static_cast<int>(strnlen(e->szIndexText, IndexTextSize));
}

int getCardInfo(DeckType* D, DWORD CO, CardInfoType* C) {
    *C = CardInfoType{};

    // The first two words; past the end of the file they read as zeros, so
    // such a card is an empty text card.
    unsigned char head[4] = {};
    platform::readAt(D->Stream, CO, head, sizeof head);
    UINT first = static_cast<UINT>(head[0] | (head[1] << 8));
    UINT second = static_cast<UINT>(head[2] | (head[3] << 8));
    C->Data.ANY.flag1 = first;
    C->Data.ANY.bmWidth = second;
    C->Data.T.reserved = first;
    C->Data.T.textLen = static_cast<int16_t>(second);

    if (first == 0) {
        C->Type = 0;
        if (C->Data.T.textLen < 0) C->Data.T.textLen = 0;
        size_t wanted = static_cast<size_t>(C->Data.T.textLen);
        auto* text = static_cast<char*>(platform::allocate(wanted + 5));
        if (!text) {
            errorScreen("Insuficient Memory", "Out of memory loading card contents.", 0);
            platform::exitProgram(1);
        }
        // The text is what the file holds: a card cut short by the end of the
        // file is only as long as what is there.
        size_t got = platform::readAt(D->Stream, uint64_t{CO} + 4, text, wanted);
        text[got] = '\0';
        C->Data.T.textLen = static_cast<int16_t>(got);
        C->Data.T.entryText = text;
    } else {
        C->Type = 1;
        auto* text = static_cast<char*>(platform::allocate(256));
        if (!text) {
            errorScreen("Insuficient Memory", "Out of memory loading the card deck.", 0);
            platform::exitProgram(1);
        }
        std::memcpy(text, GraphicPlaceholder, sizeof GraphicPlaceholder);
        C->Data.T.textLen = static_cast<int16_t>(sizeof GraphicPlaceholder - 1);
        C->Data.T.entryText = text;
    }
    return C->Type;
}

// ==== card frames ==========================================================

namespace {

void frameCell(int x, int y, int c) {
    gotoxy(x, y);
    cprintf("%c", c);
}

}  // namespace

int cardFrame(int x1, int y1, int x2, int y2) {
    for (int x = x1 + 1; x <= x2 - 1; ++x) {
        frameCell(x, y1, 0xC4);
        frameCell(x, y1 + 2, 0xC4);  // the separator under the index line
        frameCell(x, y2, 0xC4);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        if (y == y1 + 2) continue;
        frameCell(x1, y, 0xB3);
        frameCell(x2, y, 0xB3);
    }
    frameCell(x1, y1, 0xDA);
    frameCell(x2, y1, 0xBF);
    frameCell(x1, y1 + 2, 0xC3);
    frameCell(x2, y1 + 2, 0xB4);
    frameCell(x1, y2, 0xC0);
    // The window's last cell in the card view, where cprintf would scroll.
    gotoxy(x2, y2);
    putCell(0xD9);
    return 0;
}

// A card behind the front one: only its top, its index row and the column
// that shows to the right of the card in front.
int partialCardFrame(int x1, int y1, int x2, int y2, int see) {
    for (int x = x1 + 1; x <= x2 - 1; ++x) {
        frameCell(x, y1, 0xC4);
        frameCell(x, y1 + 1, ' ');
    }
    for (int x = x2 - see + 1; x < x2; ++x) {
        frameCell(x, y2, 0xC4);
        frameCell(x, y1 + 2, 0xC4);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        if (y == y1 + 2) continue;
        frameCell(x2, y, 0xB3);
    }
    frameCell(x1, y1 + 1, 0xB3);
    frameCell(x1, y1 + 2, 0xC1);
    frameCell(x2 - see, y1 + 2, 0xC2);
    frameCell(x1, y1, 0xDA);
    frameCell(x2, y1, 0xBF);
    frameCell(x2, y1 + 2, 0xB4);
    frameCell(x2, y2, 0xD9);
    frameCell(x2 - see, y2, 0xC3);
    return 0;
}

// ==== finding a card =======================================================

namespace {

inline unsigned char fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// The l bytes at candidate equal the search text, ASCII letters folded.
bool sameText(const char* candidate, const char* text, size_t l) {
    for (size_t i = 0; i < l; ++i)
        if (fold(static_cast<unsigned char>(candidate[i])) != fold(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The bytes a match can start with: a byte b is one when (b | Bits) equals
// Target: a letter in either case, any other byte only as itself. The scans
// look for such places many bytes at a time and compare only there in full.
struct FirstByte {
    unsigned char Bits, Target;
};

FirstByte firstByteOf(const char* text) {
    const auto c = static_cast<unsigned char>(text[0]);
    const auto lower = static_cast<unsigned char>(c | 0x20);
    if (lower >= 'a' && lower <= 'z') return {0x20, lower};
    return {0, c};
}

bool startsMatch(unsigned char b, FirstByte first) { return (b | first.Bits) == first.Target; }

#if defined(__SSE2__)
// One bit for each of the 16 bytes at p that can start a match.
uint32_t startMask(const char* p, FirstByte first) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(first.Bits)));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(first.Target)))));
}

// One bit for each of the 16 bytes at p that is NUL.
uint32_t nulMask(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
}

enum class Places { Found, GoOn, Past };

// Compares the text at the places whose bits are set (bit i: place base + i),
// in increasing order, none beyond last.
Places tryPlaces(uint64_t places, size_t base, size_t last, const char* candidate, const char* text,
                 size_t l) {
    for (; places != 0; places &= places - 1) {
        const size_t at = base + static_cast<size_t>(std::countr_zero(places));
        if (at > last) return Places::Past;
        if (sameText(candidate + at, text, l)) return Places::Found;
    }
    return Places::GoOn;
}
#endif

// The text occurs in the n bytes from candidate on; no byte past them is read.
bool containsText(const char* candidate, size_t n, const char* text, size_t l) {
    if (l == 0) return true;
    if (l > n) return false;
    const size_t last = n - l;  // the last place a match can start
    const FirstByte first = firstByteOf(text);
#if defined(__SSE2__)
    // Places are found 16 at a time by the text's first two bytes (by its one
    // byte when it has only one), which leaves few to compare in full.
    const bool pair = l >= 2;
    const FirstByte second = pair ? firstByteOf(text + 1) : FirstByte{};
    const size_t span = pair ? 17 : 16;  // the bytes read to look at 16 places
    auto places16 = [&](size_t at) -> uint64_t {
        const uint32_t places = startMask(candidate + at, first);
        return pair ? places & startMask(candidate + at + 1, second) : places;
    };
    if (n >= span) {
        size_t x = 0;
        for (; x + 16 + span <= n && x <= last; x += 32) {
            const uint64_t places = places16(x) | places16(x + 16) << 16;
            if (places == 0) continue;
            const Places p = tryPlaces(places, x, last, candidate, text, l);
            if (p != Places::GoOn) return p == Places::Found;
        }
        // The rest, looked at from the end of the bytes, without the places seen already.
        for (; x <= last; x += 16) {
            const size_t base = x + span <= n ? x : n - span;
            const uint64_t places = places16(base) >> (x - base) << (x - base);
            const Places p = tryPlaces(places, base, last, candidate, text, l);
            if (p != Places::GoOn) return p == Places::Found;
        }
        return false;
    }
#endif
    for (size_t x = 0; x <= last; ++x)
        if (startsMatch(static_cast<unsigned char>(candidate[x]), first) && sameText(candidate + x, text, l))
            return true;
    return false;
}

// An index line, searched within its 40 bytes: they are never read past, and
// the line ends at its first NUL.
bool lineContains(const CardIndexType* e, const char* text, size_t l, FirstByte first) {
#if defined(__SSE2__)
    // The 40 bytes as loads at 0, 16 and 24, of the last only the bytes not
    // seen; where the line ends matters only when a match can start.
    const char* s = e->szIndexText;
    uint64_t starts = startMask(s, first) | uint64_t{startMask(s + 16, first)} << 16 |
                      uint64_t{startMask(s + 24, first) >> 8} << 32;
    if (starts == 0) return false;
    const uint64_t nuls = nulMask(s) | uint64_t{nulMask(s + 16)} << 16 | uint64_t{nulMask(s + 24) >> 8} << 32;
    const size_t n = nuls ? static_cast<size_t>(std::countr_zero(nuls)) : IndexTextSize;
    if (n < l) return false;
    return tryPlaces(starts, 0, n - l, s, text, l) == Places::Found;
#else
    (void)first;
    return containsText(e->szIndexText, static_cast<size_t>(indexLineLength(e)), text, l);
#endif
}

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
        const FirstByte start = l > 0 ? firstByteOf(findText) : FirstByte{};
        for (CARDNUM i = first; i < D->Size; ++i)
            if (l == 0 || lineContains(&D->CI[i], findText, l, start)) return found(startCard, i);
    }
    return found(startCard, -1);
}

int findCardText(DeckType* D, CARDNUM* startCard, const char* findText, int mode) {
    (void)mode;
    size_t l = std::strlen(findText);
    CARDNUM first = firstCardAfter(D, startCard);
    if (first < D->Size) platform::beginFileOperation(D->Stream);
    for (CARDNUM i = first; i < D->Size; ++i) {
        CardInfoType C;
        getCardInfo(D, D->CI[i].cardOffset, &C);
        bool match = containsText(C.Data.T.entryText, static_cast<size_t>(C.Data.T.textLen), findText, l);
        platform::release(C.Data.T.entryText);
        if (match) return found(startCard, i);
    }
    return found(startCard, -1);
}
