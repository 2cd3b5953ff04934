// Finding a search text in a card's text or an index line. Letters a to z
// count as A to Z; every other byte matches only itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stackleaf.h"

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

// The text occurs in the index line, which ends at its first NUL or after its
// 40 bytes; nothing past them is read.
bool lineContains(const CardIndexType* e, const SearchPattern& pattern);

// The same two, one place at a time: the reference the fast scans are held to.
bool containsTextPlain(const char* bytes, size_t n, const char* text, size_t l);
bool lineContainsPlain(const CardIndexType* e, const char* text, size_t l);
