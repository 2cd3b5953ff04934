// Runs of printable ASCII found and copied a block at a time. Each block
// is stored whole at once and the run's end found after: the bytes past it
// are written over by whatever the form writes next. A line break between
// two runs is written and passed in the same loop, so that a card's lines
// cost no call each. A stretch's last block is the one that ends at its
// end, so nothing past it is ever read.
//
// AVX2 (32 bytes a step, or a card's line in one 64-byte step) was tried
// here and measured no faster: a text of lines of 40 bytes costs what its
// line breaks cost, one chain of dependent steps a line, not its bytes.
// AVX-512 takes a block of 64 whose only odd bytes are the breaks the form
// takes in one step, the breaks written by a blend, a compress or moves by
// a byte permute, so that a card's lines cost no branch each.
#include "export/plainrun.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define STACKLEAF_AVX512 1
#include <immintrin.h>
#define STACKLEAF_AVX512_TARGET \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#endif

namespace exporting {

namespace {

constexpr bool plainByte(unsigned char b, Special special) {
    if (b < 0x20 || b > 0x7E) return false;
    switch (special) {
    case Special::None: return true;
    case Special::Quotes: return b != '"' && b != '\\';
    case Special::Html: return b != '"' && b != '&' && b != '<' && b != '>' && b != '\'';
    }
    return true;
}

}  // namespace

TextWidth widestTextWidth() {
#if defined(STACKLEAF_AVX512)
    // Asked before main, from the width's initialiser.
    __builtin_cpu_init();
    static const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
                               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
    if (avx512) return TextWidth::Avx512;
#endif
#if defined(__SSE2__)
    return TextWidth::Sse2;
#else
    return TextWidth::Bytes;
#endif
}

TextWidth PlainWidth = widestTextWidth();

TextWidth useTextWidth(TextWidth width) {
    const TextWidth before = PlainWidth;
    PlainWidth = width > widestTextWidth() ? widestTextWidth() : width;
    return before;
}

// ==== line breaks =============================================================

namespace {

// The line break at s[i] that the form's Break takes: its length in the
// text (CR LF 2, a lone LF 1) when a byte the form writes as it is follows
// it before end; else 0.
template <Special S, Break B>
inline size_t takenBreak(const unsigned char* s, size_t i, size_t end) {
    if constexpr (B == Break::None) {
        return 0;
    } else {
        size_t k = 0;
        if (s[i] == '\n')
            k = 1;
        else if (s[i] == '\r' && i + 1 < end && s[i + 1] == '\n')
            k = 2;
        return k > 0 && i + k < end && plainByte(s[i + k], S) ? k : 0;
    }
}

// What the form writes for it, four bytes stored at once.
template <Break B>
inline void putBreak(char*& o) {
    constexpr const char* Bytes = B == Break::Print ? "\n| " : B == Break::Json ? "\\n\0" : "\n\0\0";
    constexpr size_t Length = B == Break::Print ? 3 : B == Break::Json ? 2 : 1;
    std::memcpy(o, Bytes, 4);
    o += Length;
}

// Passes the line break at s[i] that the form takes, with what the form
// writes for it; false when the form takes none there.
template <Special S, Break B>
inline bool passBreak(const unsigned char* s, size_t& i, size_t end, char*& o) {
    const size_t brk = takenBreak<S, B>(s, i, end);
    if (brk == 0) return false;
    putBreak<B>(o);
    i += brk;
    return true;
}

}  // namespace

// ==== one byte at a time ======================================================

template <Special S, Break B>
size_t copyPlainBytes(const unsigned char* s, size_t i, size_t end, char*& out) {
    char* o = out;  // in a register, not through the reference
    while (i < end) {
        if (plainByte(s[i], S)) {
            *o++ = static_cast<char>(s[i++]);
            continue;
        }
        if (!passBreak<S, B>(s, i, end, o)) break;
    }
    out = o;
    return i;
}

// ==== 16 bytes a step (SSE2) ==================================================

namespace {

#if defined(__SSE2__)
// The bytes of 16 that are not printable ASCII, as a bit each, and those the
// form writes otherwise. A signed compare takes the control codes and the
// bytes from 0x80 on (negative) at once; the bits are or-ed, so that a
// line's end is found in a short chain of steps after its bytes' load.
template <Special S>
inline unsigned specialMask(__m128i v) {
    __m128i odd =
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    if constexpr (S != Special::None) {
        odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        if constexpr (S == Special::Quotes) {
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        } else {
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
        }
    }
    return static_cast<unsigned>(_mm_movemask_epi8(odd));
}

inline __m128i load16(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(char* o, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v); }

// Fewer than 16 bytes in at most two overlapping moves.
inline void copyShort(char* o, const unsigned char* p, size_t n) {
    if (n >= 8) {
        std::memcpy(o, p, 8);
        std::memcpy(o + n - 8, p + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(o, p, 4);
        std::memcpy(o + n - 4, p + n - 4, 4);
    } else {
        for (size_t k = 0; k < n; ++k) o[k] = static_cast<char>(p[k]);
    }
}
#endif

}  // namespace

template <Special S, Break B>
size_t copyPlainSse2(const unsigned char* s, size_t i, size_t end, char*& out) {
#if defined(__SSE2__)
    char* o = out;
    for (;;) {
        size_t run;
        if (i + 16 <= end) {
            const __m128i v = load16(s + i);
            store16(o, v);
            const unsigned mask = specialMask<S>(v);
            if (mask == 0) {
                i += 16;
                o += 16;
                continue;
            }
            run = static_cast<size_t>(std::countr_zero(mask));
        } else {
            if (i >= end || end < 16) {
                out = o;
                return copyPlainBytes<S, B>(s, i, end, out);
            }
            // The block that ends at end, its last bytes the ones not looked at yet.
            const size_t rest = end - i;
            const unsigned mask = (specialMask<S>(load16(s + end - 16)) >> (16 - rest)) | (1u << rest);
            run = static_cast<size_t>(std::countr_zero(mask));
            copyShort(o, s + i, run);
        }
        i += run;
        o += run;
        if (i >= end || !passBreak<S, B>(s, i, end, o)) break;
    }
    out = o;
    return i;
#else
    return copyPlainBytes<S, B>(s, i, end, out);
#endif
}

// ==== 64 bytes a step (AVX-512) ===============================================

#if defined(STACKLEAF_AVX512)
namespace {

// As specialMask, a bit a byte of 64.
template <Special S>
STACKLEAF_AVX512_TARGET inline uint64_t specialMask64(__m512i v) {
    uint64_t odd =
        _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(0x20)) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x7F));
    if constexpr (S != Special::None) {
        odd |= _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
        if constexpr (S == Special::Quotes) {
            odd |= _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
        } else {
            odd |= _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('&')) |
                   _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('<')) |
                   _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('>')) |
                   _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\''));
        }
    }
    return odd;
}

inline uint64_t firstBits(size_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// The first n bytes of v at o: a whole block stored at once where the
// block was whole (what lies past n is written over next), else under a
// mask, so that the stretch's last block writes no more than its bytes.
STACKLEAF_AVX512_TARGET inline void storeFirst(char* o, __m512i v, size_t n, bool whole) {
    if (whole)
        _mm512_storeu_si512(o, v);
    else
        _mm512_mask_storeu_epi8(o, firstBits(n), v);
}

// From q on, the indexes of a vpermb that moves a block down by q places
// (q at most 64): its bytes from q on first, its first ones wrapping round.
constexpr auto IotaTwice = [] {
    std::array<unsigned char, 128> iota{};
    for (size_t k = 0; k < iota.size(); ++k) iota[k] = static_cast<unsigned char>(k);
    return iota;
}();

// The block w from its first LF on (of lf, the LFs left), the LF's place
// a blank, stored at at places past the LF's own; for the last block only
// the places before written. The LF is taken off lf; with none left, the
// move is of the whole block to 64 + at, past what the block writes.
template <bool Whole>
STACKLEAF_AVX512_TARGET inline void fromFirstBreak(char* o, __m512i w, uint64_t& lf, size_t at,
                                                   size_t written) {
    const auto q = static_cast<size_t>(std::countr_zero(lf));
    const __m512i moved = _mm512_mask_permutexvar_epi8(_mm512_set1_epi8(' '), ~1ull,
                                                       _mm512_loadu_si512(IotaTwice.data() + q), w);
    if constexpr (Whole)
        _mm512_storeu_si512(o + q + at, moved);
    else
        _mm512_mask_storeu_epi8(o + q + at, firstBits(written > q + at ? written - q - at : 0), moved);
    lf &= lf - 1;
}

// A block of n valid bytes with its CR LFs (lf their LFs) as the print
// layout's "\n| ": stored with each CR a line feed and each LF a bar, then
// for each LF the block from it on stored again, a blank in the LF's place,
// one place further on for each blank before it. A move is a vpermb and a
// store, cheaper than building an expand's mask, and a block holds a line
// or two. The first two moves are made whatever the block holds, so that
// such a block takes no branch: a whole block's move without its break
// lands past what the block writes and is written over next; the last
// block's stores are masked to what it writes.
template <bool Whole>
STACKLEAF_AVX512_TARGET inline char* printBreaks(char* o, __m512i v, uint64_t cr, uint64_t lf, size_t n) {
    const __m512i w =
        _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(v, cr, _mm512_set1_epi8('\n')), lf, _mm512_set1_epi8('|'));
    const size_t written = n + static_cast<size_t>(std::popcount(lf));
    storeFirst(o, w, n, Whole);
    fromFirstBreak<Whole>(o, w, lf, 1, written);
    fromFirstBreak<Whole>(o, w, lf, 2, written);
    for (size_t at = 3; lf != 0; ++at) fromFirstBreak<Whole>(o, w, lf, at, written);
    return o + written;
}

// The print layout's block whose odd bytes (m, of the first n) are all CR
// LFs, each followed in the block by a byte written as it is, written at o
// in one step; false, with nothing written, for any other block.
template <bool Whole>
STACKLEAF_AVX512_TARGET inline bool printBlock(__m512i v, uint64_t m, size_t n, char*& o) {
    const uint64_t cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
    const uint64_t lf = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
    const uint64_t after = cr << 1;
    const uint64_t beyond = Whole ? 0 : ~firstBits(n);
    if (((m ^ (cr | after)) | (lf ^ after) | ((cr << 2) & (m | beyond)) | (cr >> 62)) != 0) return false;
    o = printBreaks<Whole>(o, v, cr, lf, n);
    return true;
}

// As printBlock for JSON and LF: a block whose odd bytes (m, of the
// block's valid bytes) are all line breaks the form takes, each whole in
// the block and followed there by a byte written as it is, written at o in
// one step; false, with nothing written, when it is not such a block or
// holds a lone LF the form writes longer than one byte.
template <Break B>
STACKLEAF_AVX512_TARGET inline bool blockOfBreaks(__m512i v, uint64_t m, uint64_t valid, char*& o) {
    const uint64_t cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
    const uint64_t lf = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
    if (m != (cr | lf) || (cr & ~(lf >> 1)) != 0 || (lf >> 63) != 0 || ((lf << 1) & (m | ~valid)) != 0)
        return false;
    const bool whole = valid == ~0ull;
    if constexpr (B == Break::Lf) {
        // CR LF and a lone LF alike: LF.
        const auto n = static_cast<size_t>(_mm_popcnt_u64(valid) - _mm_popcnt_u64(cr));
        storeFirst(o, _mm512_maskz_compress_epi8(~cr, v), n, whole);
        o += n;
        return true;
    } else {
        if ((lf & ~(cr << 1)) != 0) return false;
        // CR LF as the two bytes of "\n".
        const __m512i w = _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(v, cr, _mm512_set1_epi8('\\')), lf,
                                               _mm512_set1_epi8('n'));
        const auto n = static_cast<size_t>(_mm_popcnt_u64(valid));
        storeFirst(o, w, n, whole);
        o += n;
        return true;
    }
}

template <Special S, Break B>
STACKLEAF_AVX512_TARGET size_t copyWide(const unsigned char* s, size_t i, size_t end, char*& out) {
    char* o = out;
    // Whole blocks, each stored at once: what lies past a run is written
    // over next.
    while (end - i >= 64) {
        const __m512i v = _mm512_loadu_si512(s + i);
        const uint64_t m = specialMask64<S>(v);
        if (m == 0) {
            _mm512_storeu_si512(o, v);
            i += 64;
            o += 64;
            continue;
        }
        if constexpr (B == Break::Print) {
            if (printBlock<true>(v, m, 64, o)) {
                i += 64;
                continue;
            }
        } else if constexpr (B != Break::None) {
            if (blockOfBreaks<B>(v, m, ~0ull, o)) {
                i += 64;
                continue;
            }
        }
        _mm512_storeu_si512(o, v);
        const auto run = static_cast<size_t>(std::countr_zero(m));
        i += run;
        o += run;
        if (!passBreak<S, B>(s, i, end, o)) {
            out = o;
            return i;
        }
    }
    // The last bytes loaded and stored under a mask: nothing past end is
    // read, nothing past what is written stored.
    while (i < end) {
        const size_t n = end - i;
        const uint64_t valid = firstBits(n);
        const __m512i v = _mm512_maskz_loadu_epi8(valid, s + i);
        const uint64_t m = specialMask64<S>(v) & valid;
        if (m == 0) {
            _mm512_mask_storeu_epi8(o, valid, v);
            i += n;
            o += n;
            break;
        }
        if constexpr (B == Break::Print) {
            if (printBlock<false>(v, m, n, o)) {
                i += n;
                break;
            }
        } else if constexpr (B != Break::None) {
            if (blockOfBreaks<B>(v, m, valid, o)) {
                i += n;
                break;
            }
        }
        const auto run = static_cast<size_t>(std::countr_zero(m));
        _mm512_mask_storeu_epi8(o, firstBits(run), v);
        i += run;
        o += run;
        if (!passBreak<S, B>(s, i, end, o)) break;
    }
    out = o;
    return i;
}

template <Special S>
STACKLEAF_AVX512_TARGET size_t plainIndexLineWide(const unsigned char* field, size_t most, char* o) {
    const uint64_t valid = firstBits(most);
    const __m512i v = _mm512_maskz_loadu_epi8(valid, field);
    const uint64_t nul = _mm512_cmpeq_epi8_mask(v, _mm512_setzero_si512()) & valid;
    const auto n = static_cast<size_t>(std::countr_zero(nul | ~valid));
    if ((specialMask64<S>(v) & firstBits(n)) != 0) return NotPlain;
    _mm512_mask_storeu_epi8(o, firstBits(n), v);
    return n;
}

}  // namespace
#endif

template <Special S>
size_t plainIndexLine(const unsigned char* field, size_t most, char* o) {
#if defined(STACKLEAF_AVX512)
    if (PlainWidth == TextWidth::Avx512 && most < 64) return plainIndexLineWide<S>(field, most, o);
#endif
    (void)field;
    (void)most;
    (void)o;
    return NotPlain;
}

// The target's own function is called, not inlined: a function of the
// same name with another target would be taken for a version of this one.
template <Special S, Break B>
size_t copyPlainAvx512(const unsigned char* s, size_t i, size_t end, char*& out) {
#if defined(STACKLEAF_AVX512)
    return copyWide<S, B>(s, i, end, out);
#else
    return copyPlainSse2<S, B>(s, i, end, out);
#endif
}

// ==== the forms ===============================================================

// Each form's copiers: the print layout's, JSON's, CSV's and HTML's, for a
// card's text (its line breaks taken) and an index line (none taken).
#define STACKLEAF_PLAIN_COPIERS(S, B)                                                   \
    template size_t copyPlainBytes<S, B>(const unsigned char*, size_t, size_t, char*&); \
    template size_t copyPlainSse2<S, B>(const unsigned char*, size_t, size_t, char*&);  \
    template size_t copyPlainAvx512<S, B>(const unsigned char*, size_t, size_t, char*&);
STACKLEAF_PLAIN_COPIERS(Special::None, Break::Print)
STACKLEAF_PLAIN_COPIERS(Special::None, Break::None)
STACKLEAF_PLAIN_COPIERS(Special::Quotes, Break::Json)
STACKLEAF_PLAIN_COPIERS(Special::Quotes, Break::Lf)
STACKLEAF_PLAIN_COPIERS(Special::Quotes, Break::None)
STACKLEAF_PLAIN_COPIERS(Special::Html, Break::Lf)
STACKLEAF_PLAIN_COPIERS(Special::Html, Break::None)
#undef STACKLEAF_PLAIN_COPIERS
template size_t plainIndexLine<Special::None>(const unsigned char*, size_t, char*);
template size_t plainIndexLine<Special::Quotes>(const unsigned char*, size_t, char*);
template size_t plainIndexLine<Special::Html>(const unsigned char*, size_t, char*);

size_t plainLength(const unsigned char* p, size_t n, Special special) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = load16(p + i);
        const unsigned mask = special == Special::None     ? specialMask<Special::None>(v)
                              : special == Special::Quotes ? specialMask<Special::Quotes>(v)
                                                           : specialMask<Special::Html>(v);
        if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    }
#endif
    while (i < n && plainByte(p[i], special)) ++i;
    return i;
}

}  // namespace exporting
