// The fast scans against the plain loops, over random texts and search texts
// made of bytes that fold and bytes that look as if they might: both must
// agree on every input, and neither may read past the bytes it is given
// (each text lies in a block of exactly its size, for the sanitizers). Texts
// that repeat a short unit, with a byte changed here and there, give the
// long partial matches that the scans must follow and fall back from.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "viewer/textscan.h"

namespace {

// Letters in both cases, the bytes 0x20 away from them that are not letters,
// a code page 437 letter pair, NUL and a blank.
const std::string Alphabet = std::string("aAbBqQ`@{[\xE1\xC1 ") + '\0';

std::string randomBytes(std::mt19937& rng, size_t n, size_t kinds) {
    std::uniform_int_distribution<size_t> pick(0, kinds - 1);
    std::string s(n, ' ');
    for (char& c : s) c = Alphabet[pick(rng)];
    return s;
}

// A search text never holds a NUL; often it is cut from the text searched,
// so that matches are common, and often it repeats itself.
std::string randomSearch(std::mt19937& rng, const std::string& hay, size_t kinds) {
    std::uniform_int_distribution<size_t> len(1, 12), coin(0, 3);
    std::string s;
    size_t l = len(rng);
    if (coin(rng) == 0 && hay.size() >= l) {
        size_t at = std::uniform_int_distribution<size_t>(0, hay.size() - l)(rng);
        s = hay.substr(at, l);
    } else if (coin(rng) == 0) {
        std::string unit = randomBytes(rng, 1 + coin(rng), kinds);
        while (s.size() < l) s += unit;
        s.resize(l);
    } else {
        s = randomBytes(rng, l, kinds);
    }
    for (char& c : s)
        if (c == '\0') c = 'a';
    return s;
}

// A unit of one to three bytes repeated to n bytes, with up to two bytes changed.
std::string periodicBytes(std::mt19937& rng, size_t n, size_t kinds) {
    std::uniform_int_distribution<size_t> unitLength(1, 3), changes(0, 2);
    const std::string unit = randomBytes(rng, unitLength(rng), kinds);
    std::string s;
    while (s.size() < n) s += unit;
    s.resize(n);
    for (size_t c = changes(rng); c > 0 && n > 0; --c)
        s[std::uniform_int_distribution<size_t>(0, n - 1)(rng)] = Alphabet[kinds - 1];
    return s;
}

// The fast scan's verdict, its text in a block of exactly its size.
bool fastContains(const std::string& hay, const std::string& text) {
    auto block = std::make_unique<char[]>(hay.size());
    hay.copy(block.get(), hay.size());
    return containsText(block.get(), hay.size(), prepareSearch(text.c_str(), text.size()));
}

TEST(TextScan, AgreesWithThePlainLoopOnRandomTexts) {
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<size_t> length(0, 90), kinds(2, Alphabet.size());
    size_t found = 0;
    for (int round = 0; round < 60000; ++round) {
        size_t k = kinds(rng);
        size_t n = round % 50 == 0 ? 300 + length(rng) : length(rng);
        std::string hay = randomBytes(rng, n, k);
        std::string text = randomSearch(rng, hay, k);
        bool plain = containsTextPlain(hay.data(), n, text.c_str(), text.size());
        ASSERT_EQ(fastContains(hay, text), plain) << "search \"" << text << "\" in \"" << hay << "\"";
        found += plain;
    }
    // Both outcomes come up often enough to mean something.
    EXPECT_GT(found, 10000u);
    EXPECT_LT(found, 50000u);
}

TEST(TextScan, AgreesWithThePlainLoopOnNearMatches) {
    std::mt19937 rng(1985);
    std::uniform_int_distribution<size_t> length(0, 400), textLength(1, 70), kinds(2, 4), coin(0, 1);
    size_t found = 0;
    for (int round = 0; round < 30000; ++round) {
        size_t k = kinds(rng);
        std::string hay = periodicBytes(rng, length(rng), k);
        // The text repeats a unit too, often the text's own, and often ends
        // in a byte the unit does not hold ("AAAA...B").
        std::string text = periodicBytes(rng, textLength(rng), k);
        if (coin(rng) && !hay.empty()) text = hay.substr(0, std::min(hay.size(), text.size()));
        if (coin(rng)) text.back() = Alphabet[k];
        for (char& c : text)
            if (c == '\0') c = 'a';
        bool plain = containsTextPlain(hay.data(), hay.size(), text.c_str(), text.size());
        ASSERT_EQ(fastContains(hay, text), plain) << "search \"" << text << "\" in \"" << hay << "\"";
        found += plain;
    }
    EXPECT_GT(found, 3000u);
    EXPECT_LT(found, 27000u);
}

TEST(TextScan, IndexLinesAgreeWithThePlainLoop) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> kinds(2, Alphabet.size()), nul(0, 60);
    size_t found = 0;
    for (int round = 0; round < 60000; ++round) {
        size_t k = kinds(rng);
        auto entry = std::make_unique<CardIndexType>();
        std::string bytes = round % 3 ? randomBytes(rng, IndexTextSize + 1, k)
                                      : periodicBytes(rng, IndexTextSize + 1, std::min<size_t>(k, 4));
        // A NUL somewhere, or none at all within the entry.
        size_t end = nul(rng);
        if (end < bytes.size()) bytes[end] = '\0';
        bytes.copy(entry->szIndexText, IndexTextSize);
        entry->nullByte = bytes[IndexTextSize];
        std::string line(entry->szIndexText, static_cast<size_t>(indexLineLength(entry.get())));
        std::string text = round % 2 ? randomSearch(rng, line, k) : periodicBytes(rng, 1 + nul(rng) % 12, k);
        for (char& c : text)
            if (c == '\0') c = 'a';
        bool plain = lineContainsPlain(entry.get(), text.c_str(), text.size());
        ASSERT_EQ(lineContains(entry.get(), prepareSearch(text.c_str(), text.size())), plain)
            << "search \"" << text << "\" in \"" << line << "\"";
        found += plain;
    }
    EXPECT_GT(found, 10000u);
    EXPECT_LT(found, 50000u);
}

// Every place is marked that the plain loop finds the text's first and
// last bytes at, and no other; on each side of every 64-place word, up to
// the last place a match can start, in texts of exactly their size.
TEST(TextScan, MarksThePlacesAMatchCanStart) {
    std::mt19937 rng(64);
    std::uniform_int_distribution<size_t> length(0, 300), kinds(2, Alphabet.size());
    for (int round = 0; round < 20000; ++round) {
        const size_t k = kinds(rng);
        const std::string hay = randomBytes(rng, round % 100 == 0 ? 5000 : length(rng), k);
        const std::string text = round % 500 == 0 ? std::string() : randomSearch(rng, hay, k);
        const SearchPattern pattern = prepareSearch(text.c_str(), text.size());
        auto block = std::make_unique<char[]>(hay.size());
        hay.copy(block.get(), hay.size());
        std::vector<uint64_t> bits;
        // Each width this machine has, the widest (the one the search takes) last.
        for (ScanWidth width : {ScanWidth::Bytes, ScanWidth::Sse2, ScanWidth::Avx2, ScanWidth::Avx512}) {
            if (width > widestScan()) break;
            bits.assign((hay.size() + 63) / 64 + 1, 0x5A5A);
            markPlacesAt(width, block.get(), hay.size(), pattern, bits.data());
            const size_t l = text.size();
            for (size_t x = 0; x < hay.size(); ++x) {
                const bool marked = (bits[x / 64] >> (x % 64)) & 1;
                const bool place = x + l <= hay.size() &&
                                   (l == 0 || (sameText(hay.data() + x, text.c_str(), 1) &&
                                               sameText(hay.data() + x + l - 1, text.c_str() + l - 1, 1)));
                ASSERT_EQ(marked, place) << "width " << static_cast<int>(width) << ", place " << x << " of \""
                                         << text << "\" in \"" << hay << "\"";
            }
            for (size_t x = hay.size(); x % 64 != 0; ++x) ASSERT_FALSE((bits[x / 64] >> (x % 64)) & 1) << x;
            EXPECT_EQ(bits.back(), 0x5A5Au);  // nothing past its words
        }

        // Any marked place in a stretch of them, as the marks say.
        if (hay.empty()) continue;
        const size_t a = std::uniform_int_distribution<size_t>(0, hay.size() - 1)(rng);
        const size_t b = std::uniform_int_distribution<size_t>(a, hay.size() - 1)(rng);
        bool any = false;
        for (size_t x = a; x <= b; ++x) any = any || ((bits[x / 64] >> (x % 64)) & 1);
        ASSERT_EQ(anyMarked(bits.data(), a, b), any) << a << " to " << b;
    }
}

}  // namespace
