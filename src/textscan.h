// Finding a search text in a card's text or an index line. Letters a to z
// count as A to Z; every other byte matches only itself.
#pragma once

#include <cstddef>

#include "stackleaf.h"

// The l bytes at candidate equal the text.
bool sameText(const char* candidate, const char* text, size_t l);

// The text occurs in the n bytes from bytes on: at some place x with
// x + l <= n. No byte past the n is read.
bool containsText(const char* bytes, size_t n, const char* text, size_t l);

// The text occurs in the index line, which ends at its first NUL or after its
// 40 bytes; nothing past them is read.
bool lineContains(const CardIndexType* e, const char* text, size_t l);

// The same two, one place at a time: the reference the fast scans are held to.
bool containsTextPlain(const char* bytes, size_t n, const char* text, size_t l);
bool lineContainsPlain(const CardIndexType* e, const char* text, size_t l);
