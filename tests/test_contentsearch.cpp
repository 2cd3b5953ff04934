// The content search against every card read the long way: for any deck,
// findCardText finds the card a loop of getCardInfo calls would find, the
// first from the start card whose text (a picture's placeholder line and
// text, a damaged card's line, a text as long as the file holds it) holds
// the search text. The decks are random, in both forms, with picture and
// damaged cards, with texts long enough to cross the read window's end, laid
// out out of order, cut short, and with their entries and length words
// pointed anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "harness.h"
#include "platform/platform.h"
#include "viewer/textscan.h"

namespace {

constexpr size_t EntryBytes = 52, OffsetField = 6;

using Rng = std::mt19937;

size_t below(Rng& rng, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

// Few kinds of byte, so that search texts cut from a card often occur in
// others too; both cases, line breaks and a NUL.
std::string randomText(Rng& rng, size_t n) {
    static const std::string Bytes = std::string("abAB q\r\n\xE1") + '\0';
    std::string s(n, ' ');
    for (char& c : s) c = Bytes[below(rng, Bytes.size())];
    return s;
}

size_t textLength(Rng& rng, size_t longest) {
    switch (below(rng, 8)) {
    case 0: return 0;
    case 1: return below(rng, longest + 1);
    default: return below(rng, std::min<size_t>(longest, 300) + 1);
    }
}

std::vector<fixture::Card> randomCards(Rng& rng, size_t count, size_t longest) {
    std::vector<fixture::Card> cards(count);
    for (fixture::Card& c : cards) {
        c.Index = "C" + std::to_string(below(rng, 1000));
        c.Text = randomText(rng, textLength(rng, longest));
        const size_t kind = below(rng, 10);
        c.Picture = kind < 2;
        c.Damaged = kind == 2;
        c.Object = static_cast<fixture::Ole>(below(rng, 3));
    }
    return cards;
}

size_t headerSize(const std::string& bytes) { return bytes.compare(0, 3, "MGC") == 0 ? 5 : 9; }

uint32_t entryOffset(const std::string& bytes, size_t card) {
    const size_t at = headerSize(bytes) + card * EntryBytes + OffsetField;
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return v;
}

void setEntryOffset(std::string& bytes, size_t card, uint32_t offset) {
    const size_t at = headerSize(bytes) + card * EntryBytes + OffsetField;
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(offset >> (8 * i));
}

// The ways a deck goes wrong, each now and then.
void damage(Rng& rng, std::string& bytes, size_t cards) {
    if (cards == 0) return;
    const size_t dataStart = headerSize(bytes) + cards * EntryBytes;
    // Out of index order: the entries' offsets shuffled.
    if (below(rng, 3) == 0) {
        std::vector<uint32_t> offsets;
        for (size_t i = 0; i < cards; ++i) offsets.push_back(entryOffset(bytes, i));
        std::shuffle(offsets.begin(), offsets.end(), rng);
        for (size_t i = 0; i < cards; ++i) setEntryOffset(bytes, i, offsets[i]);
    }
    // Entries pointed anywhere: into another card, the index, at or past the end.
    if (below(rng, 2) == 0) {
        for (size_t n = below(rng, cards) + 1; n > 0; --n) {
            const uint64_t anywhere = below(rng, bytes.size() + 100);
            setEntryOffset(bytes, below(rng, cards), static_cast<uint32_t>(anywhere));
        }
    }
    // Length words and other bytes of the cards written over: a length with
    // 0xFF as its high byte, a negative one, one past the end.
    if (below(rng, 2) == 0 && bytes.size() > dataStart + 4) {
        for (size_t n = below(rng, cards) + 1; n > 0; --n) {
            const size_t at = entryOffset(bytes, below(rng, cards)) + 2;
            if (at + 2 > bytes.size()) continue;
            static const unsigned Lengths[] = {0xFF00, 0xFF05, 0xFFFF, 0x8000, 0x7FFF, 0};
            const unsigned length = below(rng, 2) == 0 ? Lengths[below(rng, std::size(Lengths))]
                                                       : static_cast<unsigned>(below(rng, 0x10000));
            bytes[at] = static_cast<char>(length);
            bytes[at + 1] = static_cast<char>(length >> 8);
        }
        for (size_t n = below(rng, 20); n > 0; --n)
            bytes[dataStart + below(rng, bytes.size() - dataStart)] = static_cast<char>(below(rng, 256));
    }
    // Cut short, anywhere in the cards' data.
    if (below(rng, 3) == 0 && bytes.size() > dataStart)
        bytes.resize(dataStart + below(rng, bytes.size() - dataStart));
}

// A search text with no NUL: mostly cut from what a card gives, so that it
// is found, in either case; now and then made up.
std::string searchText(Rng& rng, const std::vector<std::string>& given) {
    std::string s;
    const size_t l = 1 + below(rng, below(rng, 8) == 0 ? 60 : 8);
    if (!given.empty() && below(rng, 4) != 0) {
        const std::string& text = given[below(rng, given.size())];
        if (text.size() >= l) s = text.substr(below(rng, text.size() - l + 1), l);
    }
    if (s.empty()) s = randomText(rng, l);
    for (char& c : s) {
        if (c == '\0') c = 'a';
        if (c >= 'a' && c <= 'z' && below(rng, 2) == 0) c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

class ContentSearch : public ::testing::Test {
protected:
    void SetUp() override { harness::resetProgram(); }
    void TearDown() override { releaseRun(&D); }

    void load(const std::string& bytes) {
        const std::string path = tmp.path("deck.crd");
        ASSERT_NO_FATAL_FAILURE(harness::writeFile(path, bytes));
        releaseRun(&D);
        D = harness::emptyDeck(path.c_str());
        ASSERT_EQ(openDeck(&D), 0);
        loadDeckIndex(&D);
        given.clear();
        for (CARDNUM i = 0; i < D.Size; ++i) {
            CardInfoType C;
            getCardInfo(&D, D.CI[i].cardOffset, &C);
            given.emplace_back(C.Data.T.entryText, static_cast<size_t>(C.Data.T.textLen));
            platform::release(C.Data.T.entryText);
        }
    }

    // The search the long way: from the card after start (card 0 when that
    // is not a card), each card as getCardInfo gives it.
    int everyCardRead(CARDNUM start, const std::string& text) const {
        const SearchPattern pattern = prepareSearch(text.c_str(), text.size());
        CARDNUM first = start + 1;
        if (first < 0 || first >= D.Size) first = 0;
        for (CARDNUM i = first; i < D.Size; ++i) {
            const std::string& t = given[static_cast<size_t>(i)];
            if (containsText(t.data(), t.size(), pattern)) return i;
        }
        return -1;
    }

    void expectSameAsEveryCardRead(Rng& rng, int searches, const std::string& what) {
        for (int n = 0; n < searches; ++n) {
            const std::string text = searchText(rng, given);
            CARDNUM start = -1;
            if (D.Size > 0 && below(rng, 2) == 0)
                start = static_cast<CARDNUM>(below(rng, static_cast<size_t>(D.Size)));
            CARDNUM s = start;
            const int expected = everyCardRead(start, text);
            ASSERT_EQ(findCardText(&D, &s, text.c_str(), 2), expected)
                << what << ": \"" << text << "\" from " << start;
        }
    }

    harness::TempDir tmp;
    DeckType D = harness::emptyDeck();
    std::vector<std::string> given;  // each card's text as getCardInfo gives it
};

TEST_F(ContentSearch, FindsWhatReadingEveryCardFinds) {
    Rng rng(1987);
    for (int deck = 0; deck < 60; ++deck) {
        const auto format = deck % 2 ? fixture::Format::RRG : fixture::Format::MGC;
        const size_t count = below(rng, 120);
        std::string bytes = fixture::deckBytes(randomCards(rng, count, 3000), format);
        const bool damaged = deck % 3 != 0;
        if (damaged) damage(rng, bytes, count);
        ASSERT_NO_FATAL_FAILURE(load(bytes));
        expectSameAsEveryCardRead(rng, 40, "deck " + std::to_string(deck) + (damaged ? ", damaged" : ""));
    }
}

// Texts of up to 32,767 bytes, several read windows of them: many a text
// crosses the window's end, in file order and out of it.
TEST_F(ContentSearch, TextsAcrossTheReadWindowsEnd) {
    Rng rng(2026);
    for (int deck = 0; deck < 4; ++deck) {
        std::vector<fixture::Card> cards = randomCards(rng, 400, 32767);
        for (fixture::Card& c : cards)
            if (below(rng, 2) == 0) c.Text = randomText(rng, 20000 + below(rng, 12768));
        const auto format = deck % 2 ? fixture::Format::RRG : fixture::Format::MGC;
        std::string bytes = fixture::deckBytes(cards, format);
        ASSERT_GT(bytes.size(), size_t{3} << 20);
        if (deck >= 2) damage(rng, bytes, cards.size());
        ASSERT_NO_FATAL_FAILURE(load(bytes));
        // The end of each text, where a match crosses the window's end when the text does.
        for (int n = 0; n < 10; ++n) {
            const std::string& t = given[below(rng, given.size())];
            if (t.size() < 8) continue;
            const std::string text = t.substr(t.size() - 8);
            if (text.find('\0') != std::string::npos) continue;
            CARDNUM s = -1;
            ASSERT_EQ(findCardText(&D, &s, text.c_str(), 2), everyCardRead(-1, text))
                << deck << " \"" << text << "\"";
        }
        expectSameAsEveryCardRead(rng, 15, "large deck " + std::to_string(deck));
    }
}

}  // namespace
