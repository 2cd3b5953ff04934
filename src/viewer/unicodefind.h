// The finders on a Unicode (DKO) deck, whose index lines and texts the deck
// library gives as UTF-8: a letter of Latin, Greek or Cyrillic matches in
// either case (text::foldCase, so Σ, σ and ς are one), every other
// character only itself. The 8-bit finders (cards.cpp, textscan.cpp) hand a
// Unicode deck's search here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "viewer/stackleaf.h"

// A search text folded once for all the lines and texts one search looks at.
struct UnicodePattern {
    std::u32string Folded;
    // Border[k]: the longest proper prefix of the first k + 1 characters
    // that also ends them, for going on after a partial match.
    std::vector<uint32_t> Border;
};

UnicodePattern prepareUnicodeSearch(std::string_view utf8);
// The pattern occurs in the UTF-8 text, in time linear in its length.
bool unicodeContains(std::string_view utf8, const UnicodePattern& pattern);
// The UTF-8 text begins with the pattern.
bool unicodeBeginsWith(std::string_view utf8, const UnicodePattern& pattern);

// A search text as the keys typed it, in code page 437, as UTF-8.
std::string typedAsUtf8(const char* typed);

// findIndexText and findCardText on a Unicode deck, the search text in
// UTF-8; the same kinds of search and the same results.
int findUnicodeIndexText(DeckType* D, CARDNUM* startCard, std::string_view findText, int mode);
int findUnicodeCardText(DeckType* D, CARDNUM* startCard, std::string_view findText);
