// Finding a search text in a card's text or an index line. Letters a to z
// count as A to Z; every other byte matches only itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/stackleaf.h"

// A search text made ready once for all the texts one search looks at.
struct SearchPattern {
    std::string Folded;  // the text with a to z as A to Z
    // Border[k]: the length of the longest proper prefix of the first k + 1
    // bytes that also ends them, for going on after a partial match.
    std::vector<uint32_t> Border;
};

SearchPattern prepareSearch(const char* text, size_t l);

// The l bytes at candidate equal the text.
bool sameText(const char* candidate, const char* text, size_t l);

// The text occurs in the n bytes from bytes on: at some place x with
// x + l <= n. No byte past the n is read. The work is linear in n whatever
// the bytes: each byte is looked at a bounded number of times.
bool containsText(const char* bytes, size_t n, const SearchPattern& pattern);

// The places of the n bytes where a match can start, for many texts lying
// in them side by side: bit i of bits[i / 64] is set when the byte at i folds
// to the text's first byte and the byte at i + l - 1 to its last. Places past
// n - l are clear. bits holds (n + 63) / 64 words. An empty text is at every
// place.
void markPlaces(const char* bytes, size_t n, const SearchPattern& pattern, uint64_t* bits);
// How many places markPlaces looks at in one step: one, 16 (SSE2), 32
// (AVX2) or 64 (AVX-512BW).
enum class ScanWidth { Bytes, Sse2, Avx2, Avx512 };
// The widest this machine has: the one markPlaces takes.
ScanWidth widestScan();
// markPlaces at a width no wider than that, so that the tests can hold each
// width the machine has to the plain loop.
void markPlacesAt(ScanWidth width, const char* bytes, size_t n, const SearchPattern& pattern, uint64_t* bits);
// Some place from first to last, both included, is marked.
inline bool anyMarked(const uint64_t* bits, size_t first, size_t last) {
    size_t w = first / 64;
    const size_t lastWord = last / 64;
    const uint64_t from = ~uint64_t{0} << (first % 64);
    const uint64_t to = ~uint64_t{0} >> (63 - last % 64);
    if (w == lastWord) return (bits[w] & from & to) != 0;
    if (bits[w] & from) return true;
    for (++w; w < lastWord; ++w)
        if (bits[w]) return true;
    return (bits[lastWord] & to) != 0;
}

// The text occurs in the index line, which ends at its first NUL or after its
// 40 bytes; nothing past them is read.
bool lineContains(const CardIndexType* e, const SearchPattern& pattern);

// The same two, one place at a time: the reference the fast scans are held to.
bool containsTextPlain(const char* bytes, size_t n, const char* text, size_t l);
bool lineContainsPlain(const CardIndexType* e, const char* text, size_t l);
