// Finding a search text in a card's text or an index line. The scans look
// for the places a match can start many bytes at a time (SSE2, where the
// machine has it) and compare only there in full; the plain loops beside
// them try every place and are what the scans are tested against.
#include "textscan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline unsigned char fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// The bytes a match can start with: a byte b is one when (b | Bits) equals
// Target: a letter in either case, any other byte only as itself.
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

}  // namespace

// ==== comparing ============================================================

bool sameText(const char* candidate, const char* text, size_t l) {
    for (size_t i = 0; i < l; ++i)
        if (fold(static_cast<unsigned char>(candidate[i])) != fold(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// ==== the scans ============================================================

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

bool lineContains(const CardIndexType* e, const char* text, size_t l) {
    if (l == 0) return true;
#if defined(__SSE2__)
    // The 40 bytes as loads at 0, 16 and 24, of the last only the bytes not
    // seen; where the line ends matters only when a match can start.
    const FirstByte first = firstByteOf(text);
    const char* s = e->szIndexText;
    uint64_t starts = startMask(s, first) | uint64_t{startMask(s + 16, first)} << 16 |
                      uint64_t{startMask(s + 24, first) >> 8} << 32;
    if (starts == 0) return false;
    const uint64_t nuls = nulMask(s) | uint64_t{nulMask(s + 16)} << 16 | uint64_t{nulMask(s + 24) >> 8} << 32;
    const size_t n = nuls ? static_cast<size_t>(std::countr_zero(nuls)) : IndexTextSize;
    if (n < l) return false;
    return tryPlaces(starts, 0, n - l, s, text, l) == Places::Found;
#else
    return containsText(e->szIndexText, static_cast<size_t>(indexLineLength(e)), text, l);
#endif
}

// ==== the reference ========================================================

bool containsTextPlain(const char* bytes, size_t n, const char* text, size_t l) {
    for (size_t x = 0; x + l <= n; ++x)
        if (sameText(bytes + x, text, l)) return true;
    return false;
}

bool lineContainsPlain(const CardIndexType* e, const char* text, size_t l) {
    return containsTextPlain(e->szIndexText, static_cast<size_t>(indexLineLength(e)), text, l);
}
