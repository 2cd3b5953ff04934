// The fast scans against the plain loops, over random texts and search texts
// made of bytes that fold and bytes that look as if they might: both must
// agree on every input, and neither may read past the bytes it is given
// (each text lies in a block of exactly its size, for the sanitizers).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "textscan.h"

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

TEST(TextScan, AgreesWithThePlainLoopOnRandomTexts) {
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<size_t> length(0, 90), kinds(2, Alphabet.size());
    size_t found = 0;
    for (int round = 0; round < 60000; ++round) {
        size_t k = kinds(rng);
        size_t n = round % 50 == 0 ? 300 + length(rng) : length(rng);
        std::string hay = randomBytes(rng, n, k);
        std::string text = randomSearch(rng, hay, k);
        auto block = std::make_unique<char[]>(n);
        hay.copy(block.get(), n);
        bool plain = containsTextPlain(block.get(), n, text.c_str(), text.size());
        ASSERT_EQ(containsText(block.get(), n, text.c_str(), text.size()), plain)
            << "search \"" << text << "\" in \"" << hay << "\"";
        found += plain;
    }
    // Both outcomes come up often enough to mean something.
    EXPECT_GT(found, 10000u);
    EXPECT_LT(found, 50000u);
}

TEST(TextScan, IndexLinesAgreeWithThePlainLoop) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> kinds(2, Alphabet.size()), nul(0, 60);
    size_t found = 0;
    for (int round = 0; round < 60000; ++round) {
        size_t k = kinds(rng);
        auto entry = std::make_unique<CardIndexType>();
        std::string bytes = randomBytes(rng, IndexTextSize + 1, k);
        // A NUL somewhere, or none at all within the entry.
        size_t end = nul(rng);
        if (end < bytes.size()) bytes[end] = '\0';
        bytes.copy(entry->szIndexText, IndexTextSize);
        entry->nullByte = bytes[IndexTextSize];
        std::string line(entry->szIndexText, static_cast<size_t>(indexLineLength(entry.get())));
        std::string text = randomSearch(rng, line, k);
        bool plain = lineContainsPlain(entry.get(), text.c_str(), text.size());
        ASSERT_EQ(lineContains(entry.get(), text.c_str(), text.size()), plain)
            << "search \"" << text << "\" in \"" << line << "\"";
        found += plain;
    }
    EXPECT_GT(found, 10000u);
    EXPECT_LT(found, 50000u);
}

}  // namespace
