// Finding a search text in a card's text or an index line. The scans look
// for the places a match can start many bytes at a time (SSE2, and for the
// marks AVX2 or AVX-512BW where the machine has them): places whose byte
// can start the text and, in a card's text, whose byte l - 1 further on can
// end it. From such a place the text is followed one byte at a time,
// keeping the longest partial match as a failure table does, until no
// partial match is left; so a text that almost matches everywhere
// ("AAAA...B" in a card of A's) costs a bounded number of steps a byte,
// never a full compare at every place. The plain loops beside them try
// every place and are what the scans are tested against.
#include "viewer/textscan.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define STACKLEAF_AVX2 1
#include <immintrin.h>
#endif

namespace {

inline unsigned char fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// The bytes that fold to one byte of the text: b is one when (b | Bits)
// equals Target: a letter in either case, any other byte only as itself.
struct FoldedByte {
    unsigned char Bits, Target;
};

FoldedByte foldedByteOf(unsigned char folded) {
    if (folded >= 'A' && folded <= 'Z') return {0x20, static_cast<unsigned char>(folded | 0x20)};
    return {0, folded};
}

bool matchesByte(unsigned char b, FoldedByte f) { return (b | f.Bits) == f.Target; }

// Following the text from a place where a match may start. Returns true at
// a match; otherwise *resume is the first place a match can still start:
// just past the byte where no partial match was left, or n.
bool follow(const unsigned char* s, size_t n, size_t at, const SearchPattern& p, size_t* resume) {
    const auto* t = reinterpret_cast<const unsigned char*>(p.Folded.data());
    const size_t l = p.Folded.size();
    size_t k = 0;  // the bytes of the text matched so far
    for (size_t q = at; q < n; ++q) {
        const unsigned char c = fold(s[q]);
        while (k > 0 && c != t[k]) k = p.Border[k - 1];
        if (c == t[k]) ++k;
        if (k == l) return true;
        if (k == 0) {
            *resume = q + 1;
            return false;
        }
    }
    *resume = n;
    return false;
}

#if defined(__SSE2__)
// One bit for each of the 16 bytes at p that folds to f.
uint32_t byteMask(const unsigned char* p, FoldedByte f) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(f.Bits)));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(f.Target)))));
}

// One bit for each of the 16 bytes at p that is NUL.
uint32_t nulMask(const unsigned char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
}

// Follows the text from the places whose bits are set (bit i: place base +
// i), in increasing order, none beyond last. Places before *x are skipped,
// and *x ends as the first place not ruled out.
enum class Places { Found, GoOn, Past };

Places followPlaces(uint64_t places, size_t base, size_t last, const unsigned char* s, size_t n,
                    const SearchPattern& p, size_t* x) {
    for (;;) {
        if (*x > base) places = *x - base >= 64 ? 0 : places >> (*x - base) << (*x - base);
        if (places == 0) return Places::GoOn;
        const size_t at = base + static_cast<size_t>(std::countr_zero(places));
        if (at > last) return Places::Past;
        if (follow(s, n, at, p, x)) return Places::Found;
    }
}
#endif

#if defined(STACKLEAF_AVX2)
// markPlaces's whole words, 32 bytes a load, where the machine has AVX2;
// returns the first place left for the rest of it.
__attribute__((target("avx2"))) size_t markWordsAvx2(const unsigned char* s, size_t places, size_t l,
                                                     FoldedByte first, FoldedByte end, uint64_t* bits) {
    const __m256i firstBits = _mm256_set1_epi8(static_cast<char>(first.Bits));
    const __m256i firstTarget = _mm256_set1_epi8(static_cast<char>(first.Target));
    const __m256i endBits = _mm256_set1_epi8(static_cast<char>(end.Bits));
    const __m256i endTarget = _mm256_set1_epi8(static_cast<char>(end.Target));
    size_t x = 0;
    for (; x + 64 <= places; x += 64) {
        uint64_t word = 0;
        for (size_t k = 0; k < 64; k += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + k));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + k + l - 1));
            const __m256i both =
                _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstBits), firstTarget),
                                 _mm256_cmpeq_epi8(_mm256_or_si256(b, endBits), endTarget));
            word |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(both))} << k;
        }
        bits[x / 64] = word;
    }
    return x;
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// The same 64 places a load where the machine has AVX-512BW: the compares
// give the word's bits at once.
__attribute__((target("avx512bw"))) size_t markWordsAvx512(const unsigned char* s, size_t places, size_t l,
                                                           FoldedByte first, FoldedByte end, uint64_t* bits) {
    const __m512i firstBits = _mm512_set1_epi8(static_cast<char>(first.Bits));
    const __m512i firstTarget = _mm512_set1_epi8(static_cast<char>(first.Target));
    const __m512i endBits = _mm512_set1_epi8(static_cast<char>(end.Bits));
    const __m512i endTarget = _mm512_set1_epi8(static_cast<char>(end.Target));
    size_t x = 0;
    for (; x + 64 <= places; x += 64) {
        const __m512i a = _mm512_loadu_si512(s + x);
        const __m512i b = _mm512_loadu_si512(s + x + l - 1);
        const __mmask64 starts = _mm512_cmpeq_epi8_mask(_mm512_or_si512(a, firstBits), firstTarget);
        bits[x / 64] = _mm512_mask_cmpeq_epi8_mask(starts, _mm512_or_si512(b, endBits), endTarget);
    }
    return x;
}

bool haveAvx512() {
    static const bool have = __builtin_cpu_supports("avx512bw");
    return have;
}
#endif

}  // namespace

// ==== the search text ======================================================

SearchPattern prepareSearch(const char* text, size_t l) {
    SearchPattern p;
    p.Folded.resize(l);
    for (size_t i = 0; i < l; ++i) p.Folded[i] = static_cast<char>(fold(static_cast<unsigned char>(text[i])));
    p.Border.assign(l, 0);
    for (size_t i = 1, k = 0; i < l; ++i) {
        while (k > 0 && p.Folded[i] != p.Folded[k]) k = p.Border[k - 1];
        if (p.Folded[i] == p.Folded[k]) ++k;
        p.Border[i] = static_cast<uint32_t>(k);
    }
    return p;
}

// ==== comparing ============================================================

bool sameText(const char* candidate, const char* text, size_t l) {
    for (size_t i = 0; i < l; ++i)
        if (fold(static_cast<unsigned char>(candidate[i])) != fold(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// ==== the scans ============================================================

bool containsText(const char* bytes, size_t n, const SearchPattern& p) {
    const size_t l = p.Folded.size();
    if (l == 0) return true;
    if (l > n) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    const size_t last = n - l;  // the last place a match can start
    const FoldedByte first = foldedByteOf(static_cast<unsigned char>(p.Folded[0]));
    size_t x = 0;  // every place before x is ruled out
#if defined(__SSE2__)
    // A place is looked at 16 at a time by the text's first and last bytes:
    // a load at x and one at x + l - 1, so 16 places need last >= x + 15.
    const FoldedByte end = foldedByteOf(static_cast<unsigned char>(p.Folded[l - 1]));
    auto places16 = [&](size_t at) -> uint64_t {
        const uint32_t starts = byteMask(s + at, first);
        return l == 1 ? starts : starts & byteMask(s + at + l - 1, end);
    };
    if (last >= 15) {
        while (x + 31 <= last) {
            const uint64_t places = places16(x) | places16(x + 16) << 16;
            const size_t base = x;
            const Places found = followPlaces(places, base, last, s, n, p, &x);
            if (found != Places::GoOn) return found == Places::Found;
            if (x < base + 32) x = base + 32;
        }
        // The rest, looked at from the last place back, without the places ruled out.
        while (x <= last) {
            const size_t base = x + 15 <= last ? x : last - 15;
            const Places found = followPlaces(places16(base), base, last, s, n, p, &x);
            if (found != Places::GoOn) return found == Places::Found;
            if (x < base + 16) x = base + 16;
        }
        return false;
    }
#endif
    while (x <= last) {
        if (!matchesByte(s[x], first)) {
            ++x;
            continue;
        }
        if (follow(s, n, x, p, &x)) return true;
    }
    return false;
}

ScanWidth widestScan() {
#if defined(STACKLEAF_AVX2)
    if (haveAvx512()) return ScanWidth::Avx512;
    if (haveAvx2()) return ScanWidth::Avx2;
#endif
#if defined(__SSE2__)
    return ScanWidth::Sse2;
#else
    return ScanWidth::Bytes;
#endif
}

void markPlaces(const char* bytes, size_t n, const SearchPattern& p, uint64_t* bits) {
    markPlacesAt(widestScan(), bytes, n, p, bits);
}

void markPlacesAt(ScanWidth width, const char* bytes, size_t n, const SearchPattern& p, uint64_t* bits) {
    const size_t words = (n + 63) / 64;
    const size_t l = p.Folded.size();
    if (l > n) {
        std::memset(bits, 0, words * sizeof *bits);
        return;
    }
    if (l == 0) {
        std::memset(bits, 0xFF, words * sizeof *bits);
        if (n % 64) bits[words - 1] = ~uint64_t{0} >> (64 - n % 64);
        return;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    const FoldedByte first = foldedByteOf(static_cast<unsigned char>(p.Folded[0]));
    const FoldedByte end = foldedByteOf(static_cast<unsigned char>(p.Folded[l - 1]));
    const size_t places = n - l + 1;
    size_t x = 0;
    // 64 places a word, each from a load at x and one at x + l - 1: the
    // last load of the word ends at x + l + 62.
#if defined(STACKLEAF_AVX2)
    if (width == ScanWidth::Avx512 && haveAvx512())
        x = markWordsAvx512(s, places, l, first, end, bits);
    else if (width == ScanWidth::Avx2 && haveAvx2())
        x = markWordsAvx2(s, places, l, first, end, bits);
#endif
#if defined(__SSE2__)
    for (; width != ScanWidth::Bytes && x + 64 <= places; x += 64) {
        uint64_t word = 0;
        for (size_t k = 0; k < 64; k += 16) {
            uint32_t m = byteMask(s + x + k, first);
            if (l > 1) m &= byteMask(s + x + k + l - 1, end);
            word |= uint64_t{m} << k;
        }
        bits[x / 64] = word;
    }
#endif
    // The words the steps above did not write, for the places one at a time.
    std::memset(bits + x / 64, 0, (words - x / 64) * sizeof *bits);
    for (; x < places; ++x)
        if (matchesByte(s[x], first) && matchesByte(s[x + l - 1], end))
            bits[x / 64] |= uint64_t{1} << (x % 64);
}

bool lineContains(const CardIndexType* e, const SearchPattern& p) {
    const size_t l = p.Folded.size();
    if (l == 0) return true;
#if defined(__SSE2__)
    // The 40 bytes as loads at 0, 16 and 24, of the last only the bytes not
    // seen; where the line ends matters only when a match can start.
    const FoldedByte first = foldedByteOf(static_cast<unsigned char>(p.Folded[0]));
    const auto* s = reinterpret_cast<const unsigned char*>(e->szIndexText);
    const uint64_t starts = byteMask(s, first) | uint64_t{byteMask(s + 16, first)} << 16 |
                            uint64_t{byteMask(s + 24, first) >> 8} << 32;
    if (starts == 0) return false;
    const uint64_t nuls = nulMask(s) | uint64_t{nulMask(s + 16)} << 16 | uint64_t{nulMask(s + 24) >> 8} << 32;
    const size_t n = nuls ? static_cast<size_t>(std::countr_zero(nuls)) : IndexTextSize;
    if (n < l) return false;
    size_t x = 0;
    return followPlaces(starts, 0, n - l, s, n, p, &x) == Places::Found;
#else
    return containsText(e->szIndexText, static_cast<size_t>(indexLineLength(e)), p);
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
