// The second sample deck, samples/rrgdeck.crd: the committed file is the
// writer's, its cards are what a first look needs, and the program shows
// every one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "harness.h"
#include "platform/platform.h"

using con::headless::rowText;
using fixture::Card;
using harness::readFile;
using harness::trimmed;

namespace {

const char RrgSample[] = STACKLEAF_SAMPLES_DIR "/rrgdeck.crd";

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

TEST(RrgSampleDeck, TheCommittedFileIsTheWritersRrgSample) {
    std::string committed = readFile(RrgSample);
    ASSERT_GE(committed.size(), 9u) << RrgSample;
    EXPECT_EQ(committed.substr(0, 3), "RRG");
    EXPECT_TRUE(committed == fixture::deckBytes(fixture::sampleDeckRrg(), fixture::Format::RRG))
        << "regenerate samples/rrgdeck.crd with mksample --rrg";
}

TEST(RrgSampleDeck, HasWhatTheViewerShows) {
    auto cards = fixture::sampleDeckRrg();
    EXPECT_GE(cards.size(), 10u);
    // Cardfile keeps its cards in index order.
    EXPECT_TRUE(std::is_sorted(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
        return platform::stricmp(a.Index.c_str(), b.Index.c_str()) < 0;
    }));
    auto some = [&](auto pred) { return std::any_of(cards.begin(), cards.end(), pred); };
    EXPECT_TRUE(some([](const Card& c) { return c.Picture; }));
    EXPECT_TRUE(some([](const Card& c) { return c.Index.size() == 40; }));
    EXPECT_TRUE(some([](const Card& c) {
        return std::any_of(c.Index.begin(), c.Index.end(), [](char ch) { return (ch & 0x80) != 0; });
    }));
    for (const Card& c : cards) {
        EXPECT_LE(c.Index.size(), 40u) << c.Index;
        // Broken by hand: a line of 40 would wrap and leave an empty row.
        auto lines = textLines(c.Text);
        EXPECT_LE(lines.size(), 11u) << c.Index;
        for (const std::string& line : lines) {
            EXPECT_LT(line.size(), 40u) << c.Index << ": " << line;
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.Index << ": a lone CR or LF";
        }
    }
}

// Paged to card i from the command line, the front card shows its index
// line and the first line of its text (the placeholder for a picture).
TEST(RrgSampleDeck, TheProgramShowsEveryCard) {
    auto cards = fixture::sampleDeckRrg();
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE("card " + std::to_string(i));
        std::vector<int> keys(i, harness::keynames::PGUP);
        auto run = harness::runProgram({RrgSample}, keys);
        ASSERT_TRUE(run.ScriptEnded);
        EXPECT_NE(rowText(1).find("RRGDECK.CRD)"), std::string::npos) << rowText(1);
        EXPECT_EQ(trimmed(rowText(3, 60)), "Cards - " + std::to_string(cards.size()));
        EXPECT_EQ(harness::frontIndex(), cards[i].Index);
        std::string first = cards[i].Picture ? GraphicPlaceholder : textLines(cards[i].Text)[0];
        EXPECT_EQ(harness::textRow(0), first);
        if (i + 1 < cards.size()) {
            EXPECT_EQ(harness::behindIndex(1), cards[i + 1].Index);
        }
    }
}

}  // namespace
