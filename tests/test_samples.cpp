// The second sample deck, samples/rrgdeck.crd: the committed file is the
// writer's, its cards are what a first look needs, and the program shows
// every one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "deckwriter.h"
#include "harness.h"
#include "platform/platform.h"

using con::headless::rowText;
using fixture::Card;
using harness::readFile;
using harness::trimmed;

namespace {

const char RrgSample[] = STACKLEAF_SAMPLES_DIR "/rrgdeck.crd";
const char Cp1252Sample[] = STACKLEAF_SAMPLES_DIR "/cp1252.crd";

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
// line and the first line of its text: a picture card's too, its picture
// drawn in the place of the placeholder line, where its writer put it (here
// under that first line, and after its end).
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
        const std::string first = textLines(cards[i].Text)[0];
        EXPECT_EQ(harness::textRow(0).substr(0, first.size()), first);
        if (i + 1 < cards.size()) {
            EXPECT_EQ(harness::behindIndex(1), cards[i + 1].Index);
        }
    }
}

// ---- the third sample: code page 1252 ---------------------------------------

using harness::PrintTo;

TEST(Cp1252SampleDeck, TheCommittedFileIsTheWritersCp1252Sample) {
    std::string committed = readFile(Cp1252Sample);
    ASSERT_GE(committed.size(), 9u) << Cp1252Sample;
    EXPECT_TRUE(committed == fixture::deckBytes(fixture::sampleDeck1252(), fixture::Format::RRG))
        << "regenerate samples/cp1252.crd with mksample --cp1252";
}

TEST(Cp1252SampleDeck, FitsTheCardsAndHoldsLettersPastAscii) {
    for (const Card& c : fixture::sampleDeck1252()) {
        EXPECT_LE(c.Index.size(), 40u) << c.Index;
        EXPECT_TRUE(std::any_of(c.Text.begin(), c.Text.end(), [](char ch) { return (ch & 0x80) != 0; }))
            << c.Index;
        auto lines = textLines(c.Text);
        EXPECT_LE(lines.size(), 11u) << c.Index;
        for (const std::string& line : lines) EXPECT_LE(line.size(), 40u) << c.Index << ": " << line;
    }
}

// The first card's index line and text rows, as shown in the default 1252,
// in 1252 named and in 437.
struct ShownRow {
    const char* Name;
    const char* CodePage;
    const char* Index;
    const char* Text;
};

const ShownRow ShownRows[] = {
    {"InTheDefault", nullptr, "Apfelstrudel nach Gro\xC3\x9Fmutters Art",
     "Teig: 250 g Mehl, 1 Ei, 2 EL \xC3\x96l, Salz,"},
    {"In1252", "1252", "Apfelstrudel nach Gro\xC3\x9Fmutters Art",
     "Teig: 250 g Mehl, 1 Ei, 2 EL \xC3\x96l, Salz,"},
    {"In437", "437", "Apfelstrudel nach Gro\xE2\x96\x80mutters Art",
     "Teig: 250 g Mehl, 1 Ei, 2 EL \xE2\x95\x93l, Salz,"},
};

class Cp1252Shown : public testing::TestWithParam<ShownRow> {
protected:
    void TearDown() override { text::codepage::chooseDefault(); }
};

TEST_P(Cp1252Shown, FrontCard) {
    const ShownRow& row = GetParam();
    ASSERT_EQ(text::codepage::choose(row.CodePage), text::codepage::Choice::Chosen);
    ASSERT_TRUE(harness::runProgram({Cp1252Sample}, {}).ScriptEnded);
    EXPECT_EQ(trimmed(harness::shownText(12, 21, 60)), row.Index);
    EXPECT_EQ(trimmed(harness::shownText(14, 21, 60)), row.Text);
    // the frames are the program's own, in 437 whatever the cards' code page
    EXPECT_EQ(harness::shownText(13, 20, 21), "\xE2\x94\x9C\xE2\x94\x80");
}

INSTANTIATE_TEST_SUITE_P(Rows, Cp1252Shown, testing::ValuesIn(ShownRows), harness::CaseName{});

}  // namespace
