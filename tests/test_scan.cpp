// The finders' scans at every place: a match is found wherever it starts in
// a text or an index line, on either side of every 16-byte stretch, up to the
// last byte read and never past it; an index line ends at its NUL or its 40
// bytes; only ASCII letters fold, in the first two bytes too, which the scans
// look at first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deckwriter.h"
#include "harness.h"

namespace {

constexpr size_t EntryBytes = 52, LineOffset = 11, NullByteOffset = 51, MgcHeader = 5;

// The text as a user would have typed it, in mixed case.
std::string mixedCase(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); i += 2)
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return out;
}

// Bytes that hold no match of text but near misses: its first letter alone
// and its first bytes with the last one wrong. The texts searched hold their
// first letter only once, so no match can start in these bytes.
std::string filler(const std::string& text, size_t n) {
    const std::string unit =
        text.size() > 1 ? "q xq " + mixedCase(text.substr(0, text.size() - 1)) + " jq xj " : "x j ";
    std::string out;
    while (out.size() < n) out += unit;
    out.resize(n);
    return out;
}

// A text of n bytes with the text at place x.
std::string planted(const std::string& text, size_t n, size_t x) {
    std::string out = filler(text, n);
    out.replace(x, text.size(), mixedCase(text));
    return out;
}

class Scans : public ::testing::Test {
protected:
    void SetUp() override { harness::resetProgram(); }
    void TearDown() override { releaseRun(&D); }

    void loadBytes(const std::string& bytes) {
        std::string path = tmp.path("scan.crd");
        ASSERT_NO_FATAL_FAILURE(harness::writeFile(path, bytes));
        releaseRun(&D);
        D = harness::emptyDeck(path.c_str());
        ASSERT_EQ(openDeck(&D), 0);
        loadDeckIndex(&D);
    }
    void load(const std::vector<fixture::Card>& cards) { loadBytes(fixture::deckBytes(cards)); }

    int find(CARDNUM start, const std::string& text, int mode) {
        CARDNUM s = start;
        return mode == 2 ? findCardText(&D, &s, text.c_str(), 2) : findIndexText(&D, &s, text.c_str(), mode);
    }
    // Each card matches once, in order: the search from each finds the next.
    void expectEveryCardInTurn(const std::string& text, int mode, const std::vector<std::string>& what) {
        CARDNUM start = -1;
        for (CARDNUM i = 0; i < D.Size; ++i) {
            ASSERT_EQ(find(start, text, mode), i) << text << " in \"" << what[static_cast<size_t>(i)] << "\"";
            start = i;
        }
    }

    harness::TempDir tmp;
    DeckType D = harness::emptyDeck();
};

// One letter; two; a short word; longer than one 16-byte stretch.
const std::vector<std::string> Texts = {"Q", "QX", "QXJZ", "QXJZ ABCDEFGHIJKL"};

TEST_F(Scans, ContentMatchAtEveryPlace) {
    for (const std::string& text : Texts) {
        std::vector<fixture::Card> cards;
        std::vector<std::string> what;
        std::vector<size_t> lengths;
        for (size_t n = text.size(); n <= 70; ++n) lengths.push_back(n);
        lengths.push_back(300);
        for (size_t n : lengths)
            for (size_t x = 0; x + text.size() <= n; ++x) {
                cards.push_back({"C", planted(text, n, x)});
                what.push_back(cards.back().Text);
            }
        load(cards);
        expectEveryCardInTurn(text, 2, what);
    }
}

TEST_F(Scans, ContentMatchCutByTheEndOfTheText) {
    for (const std::string& text : Texts) {
        std::vector<fixture::Card> cards;
        for (size_t n = text.size(); n <= 70; ++n) {
            std::string cut = filler(text, n - 1);
            cut.replace(cut.size() - (text.size() - 1), text.size() - 1, text.substr(0, text.size() - 1));
            cards.push_back({"C", cut});
        }
        load(cards);
        EXPECT_EQ(find(-1, text, 2), -1) << text;
    }
}

TEST_F(Scans, IndexMatchAtEveryPlace) {
    for (const std::string& text : Texts) {
        std::vector<fixture::Card> cards;
        std::vector<std::string> what;
        for (size_t n = text.size(); n <= 40; ++n)
            for (size_t x = 0; x + text.size() <= n; ++x) {
                cards.push_back({planted(text, n, x), "t"});
                what.push_back(cards.back().Index);
            }
        load(cards);
        expectEveryCardInTurn(text, 1, what);

        // kind 0 finds only the lines that begin with it
        CARDNUM start = -1;
        for (size_t i = 0; i < what.size(); ++i) {
            if (what[i].compare(0, text.size(), mixedCase(text)) != 0) continue;
            ASSERT_EQ(find(start, text, 0), static_cast<int>(i)) << text << " in \"" << what[i] << "\"";
            start = static_cast<CARDNUM>(i);
        }
        EXPECT_EQ(find(start, text, 0), -1);
    }
}

// Bytes after a line's NUL and after its 40 bytes are not the line, whatever they hold.
TEST_F(Scans, IndexLinesEndAtTheirNulOrTheirFortyBytes) {
    std::string full = std::string(37, 'a') + "QXJ";  // Z would come in the entry's last byte
    std::string bytes = fixture::deckBytes({{"AB", "t"}, {full, "t"}, {"CD", "t"}});
    auto line = [](size_t card) { return MgcHeader + card * EntryBytes + LineOffset; };
    bytes.replace(line(0) + 3, 4, "QXJZ");                     // "AB", NUL, then QXJZ
    bytes[MgcHeader + 1 * EntryBytes + NullByteOffset] = 'Z';  // no NUL in card 1's entry
    bytes.replace(line(2) + 2, 38, std::string(38, 'Q'));      // "CD" then Q up to the end, no NUL
    bytes[MgcHeader + 2 * EntryBytes + NullByteOffset] = 'Q';
    loadBytes(bytes);

    EXPECT_EQ(find(-1, "QXJZ", 1), -1);
    EXPECT_EQ(find(-1, "XJZ", 1), -1);
    EXPECT_EQ(find(-1, "AQXJ", 1), 1);  // up to the 40th byte
    EXPECT_EQ(find(-1, "AB", 0), 0);
    EXPECT_EQ(find(-1, std::string(38, 'Q'), 1), 2);
    EXPECT_EQ(find(-1, std::string(39, 'Q'), 1), -1);        // not into the entry's last byte
    EXPECT_EQ(find(-1, "CD" + std::string(38, 'Q'), 0), 2);  // all 40 bytes
}

// Bytes 0x20 apart that are not ASCII letters stay apart, in short texts
// and in long ones, at the first byte and at the second.
TEST_F(Scans, OnlyLettersFold) {
    struct Row {
        const char* Stored;
        const char* Searched;
        bool Found;
    } rows[] = {
        {"qx", "QX", true},     {"Qx", "QX", true},        {"`{", "@[", false},
        {"@[", "@[", true},     {"a`", "A@", false},       {"a@", "A@", true},
        {"}^", "]~", false},    {"\xE1q", "\xC1Q", false}, {"\xC1q", "\xC1Q", true},
        {"1q", "\x11Q", false}, {"q\xE1", "Q\xC1", false}, {"q1", "Q\x11", false},
    };
    for (const Row& row : rows) {
        for (size_t n : {size_t{2}, size_t{20}, size_t{40}, size_t{100}}) {
            std::string text(n - 2, ' ');
            text += row.Stored;
            load({{std::string(text, text.size() > 40 ? text.size() - 40 : 0), "x"}, {"y", text}});
            EXPECT_EQ(find(-1, row.Searched, 2), row.Found ? 1 : -1) << row.Stored << " " << n;
            EXPECT_EQ(find(-1, row.Searched, 1), row.Found ? 0 : -1) << row.Stored << " " << n;
        }
    }
}

}  // namespace
