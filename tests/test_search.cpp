// Card search: the two finders, the new search and the repeat, and their keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deckwriter.h"
#include "harness.h"
#include "platform/platform.h"

using namespace con;
using con::headless::attrAt;
using con::headless::ext;
using con::headless::rowText;
using harness::attr;
using harness::frontIndex;
using harness::highlightedItem;
using harness::openPullDown;
using harness::typed;
using namespace harness::keynames;

namespace {

// ---- the finders ---------------------------------------------------------

class Finders : public ::testing::Test {
protected:
    void SetUp() override { harness::resetProgram(); }
    void TearDown() override { releaseRun(&D); }
    // Can be called again within a test: the old deck is released before D is replaced. A failed
    // ASSERT here returns only from load(), not from the test that called it.
    void load(const std::vector<fixture::Card>& cards) {
        std::string path = tmp.path("find.crd");
        fixture::writeDeck(path, cards);
        releaseRun(&D);
        D = harness::emptyDeck(path.c_str());
        ASSERT_EQ(openDeck(&D), 0);
        loadDeckIndex(&D);
    }
    // Searches from a copy of start, so each call stands alone. Mode 0 wants the text at the
    // beginning of the line, mode 1 takes it anywhere: AN misses Banana in mode 0 and finds it in
    // mode 1. A miss must write back -1 as well.
    int index(CARDNUM start, const char* text, int mode) {
        CARDNUM s = start;
        int found = findIndexText(&D, &s, text, mode);
        EXPECT_EQ(s, found);  // the result is written back too
        return found;
    }
    int content(CARDNUM start, const char* text) {
        CARDNUM s = start;
        int found = findCardText(&D, &s, text, 2);
        EXPECT_EQ(s, found);
        return found;
    }
    harness::TempDir tmp;
    DeckType D = harness::emptyDeck();
};

std::vector<fixture::Card> fruit(bool cherry) {
    std::vector<fixture::Card> cards = {
        {"Apple", "a red fruit"}, {"Banana", "long and yellow"}, {"Apricot", "small, orange"}};
    if (cherry) cards.push_back({"Cherry", "stone fruit"});
    return cards;
}

// Start is the card to go on after, with -1 for before the first. From 0, AP passes Apple and
// finds Apricot at 2; from 2 only Cherry is left, so it misses. From the last card, 3, or from a
// number outside the deck such as -5, 4 or 100, the search begins at card 0. Mode 5 is no index
// search and finds nothing, though AP would match in mode 0.
TEST_F(Finders, IndexSearchTable) {
    load(fruit(true));
    struct Row {
        CARDNUM Start;
        const char* Text;
        int Mode;
        int Found;
    } rows[] = {
        {-1, "AP", 0, 0},      {0, "AP", 0, 2},      {2, "AP", 0, -1},     {3, "AP", 0, 0},
        {-1, "AN", 1, 1},      {-1, "AN", 0, -1},    {-1, "APPLE", 0, 0},  {-1, "apple", 1, 0},
        {-1, "RICOT", 1, 2},   {-1, "RICOT", 0, -1}, {-1, "CHERRY", 1, 3}, {-1, "CHERRYS", 1, -1},
        {-1, "APPLES", 0, -1}, {-1, "AP", 5, -1},    {-5, "BAN", 0, 1},    {4, "BAN", 0, 1},
        {100, "CHE", 0, 3},    {-1, "Y", 1, 3},      {1, "A", 1, 2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(index(row.Start, row.Text, row.Mode), row.Found)
            << row.Start << " " << row.Text << " " << row.Mode;
}

TEST_F(Finders, RepeatOnTheLastCardStartsAgain) {
    load(fruit(false));
    EXPECT_EQ(index(2, "AP", 0), 0);
}

TEST_F(Finders, CaseFoldsOnlyAsciiLetters) {
    load({{"apple", ""}, {"\x82tude", ""}, {"[x]", ""}, {"\x90TUDE", ""}});
    EXPECT_EQ(index(-1, "APPLE", 0), 0);
    EXPECT_EQ(index(-1, "\x82TUDE", 0), 1);
    EXPECT_EQ(index(-1, "\x90TUDE", 0), 3);  // É is not é
    // [ is 0x5B and { is 0x7B, 0x20 apart like A and a; a fold that only flipped that bit would
    // find card 2 here.
    EXPECT_EQ(index(-1, "{X}", 0), -1);      // [ and { are not a case pair
    EXPECT_EQ(index(-1, "[X]", 1), 2);
}

TEST_F(Finders, LongerThanEveryLine) {
    load(fruit(true));
    std::string text(41, 'A');
    EXPECT_EQ(index(-1, text.c_str(), 0), -1);
    EXPECT_EQ(index(-1, text.c_str(), 1), -1);
    EXPECT_EQ(index(-1, "APPLEX", 1), -1);
}

TEST_F(Finders, FortyCharacterLinesEndAtTheirEntry) {
    std::string forty(40, 'Q');
    load({{forty, "x"}, {"ZZZ", "y"}});
    // Forty Q's and a Z could match only if the comparison ran on past the first line, which fills
    // its entry, towards the next card's ZZZ.
    EXPECT_EQ(index(-1, (forty + "Z").c_str(), 1), -1);
    EXPECT_EQ(index(-1, forty.c_str(), 0), 0);
}

TEST_F(Finders, ContentSearch) {
    // Delta's length is given outright, 6 + 1 + 5 + 1 + 6 = 19 bytes, because a string made from
    // the literal alone would end at its NUL.
    load({{"Alpha", "nothing here"},
          {"Beta", "a needle in\r\nthe hay"},
          {"Gamma", "", true},
          {"Delta", std::string("before\0after NEEDLE", 19)},
          {"Eps", "the end"}});
    EXPECT_EQ(content(-1, "NEEDLE"), 1);
    EXPECT_EQ(content(1, "NEEDLE"), 3);  // past an embedded NUL: every byte read counts
    EXPECT_EQ(content(3, "NEEDLE"), -1);
    // Gamma has no text of its own; the match is in the line that stands before a picture card's
    // text.
    EXPECT_EQ(content(-1, "GRAPHIC"), 2);
    EXPECT_EQ(content(-1, "IN\r\nTHE"), 1);
    EXPECT_EQ(content(-1, "THE END"), 4);
    EXPECT_EQ(content(-1, "THE END!"), -1);
    EXPECT_EQ(content(4, "ALPHA"), -1);  // index lines are not texts
}

// A text card's text is compared where the read put it; only the cards
// whose text has a line before it take a block, one at a time.
TEST_F(Finders, ContentSearchCopiesOnlyTheCardsWithALine) {
    std::vector<fixture::Card> cards = fruit(true);
    cards.push_back({"Picture", "drawn", true});
    cards.push_back({"Broken", "", false, fixture::Ole::Embedded, true});
    load(cards);
    long before = platform::allocationCount();
    EXPECT_EQ(content(-1, "QXJZ"), -1);
    // One block each for Picture and Broken; the four fruit cards add nothing to the count.
    EXPECT_EQ(platform::allocationCount() - before, 2);
}

TEST_F(Finders, NoCards) {
    load({});
    EXPECT_EQ(index(-1, "A", 0), -1);
    EXPECT_EQ(index(-1, "A", 1), -1);
    EXPECT_EQ(content(-1, "A"), -1);
    // Never opened, unlike the deck of no cards above: the finders must come back with -1 without
    // a file to read.
    DeckType none = harness::emptyDeck();
    CARDNUM s = -1;
    EXPECT_EQ(findIndexText(&none, &s, "A", 0), -1);
    EXPECT_EQ(findCardText(&none, &s, "A", 2), -1);
}

TEST_F(Finders, CardNumbersPast32767) {
    std::vector<fixture::Card> cards(40001);
    // C0 to C39999 hold neither ZEB nor NEEDLE, so a hit can only be the last card, whose number
    // 40000 does not fit a signed 16-bit integer.
    for (size_t i = 0; i < cards.size(); ++i) cards[i] = {"C" + std::to_string(i), "t"};
    cards[40000] = {"ZEBRA", "a NEEDLE here"};
    load(cards);
    EXPECT_EQ(D.Size, 40001);
    EXPECT_EQ(index(-1, "ZEB", 0), 40000);
    EXPECT_EQ(index(-1, "EBR", 1), 40000);
    EXPECT_EQ(content(39990, "NEEDLE"), 40000);
    EXPECT_EQ(index(40000, "ZEB", 0), 40000);  // from the last card: from the start again
}

// ---- the search keys -----------------------------------------------------

class SearchKeys : public ::testing::Test {
protected:
    void SetUp() override {
        path = tmp.path("fruit.crd");
        fixture::writeDeck(path, fruit(true));
    }
    harness::RunResult run(const std::vector<int>& keys) { return harness::runProgram({path}, keys); }
    long allocationsOf(const std::vector<int>& keys) {
        long before = platform::allocationCount();
        run(keys);
        return platform::allocationCount() - before;
    }
    harness::TempDir tmp;
    std::string path;
};

// Apple, Banana, Apricot and Cherry are cards 0 to 3. In CancelChangesTheKind, F4 looks for a line
// beginning with "an" and misses; opening Find Index and cancelling it keeps the text but makes
// the search one for text anywhere in the line, so F3 finds Banana. In F3WalksAndStartsAgain the
// second F3 starts from Apricot, finds no AP after it and leaves Apricot in front; the repeat
// comes round to Apple only from the last card, as the row with END shows.
TEST_F(SearchKeys, Table) {
    struct Row {
        const char* Name;
        std::vector<int> Keys;
        std::string Front;
        // 0 when none is open, 1 for the one ALT_F opens, 2 for the one ALT_S opens; a search
        // chosen from the pull-down leaves it open.
        int PullDown;
    } rows[] = {
        {"F4", harness::keys({{F4}, typed("ap"), {ENTER}}), "Apple", 0},
        {"F4ThenF3", harness::keys({{F4}, typed("ap"), {ENTER, F3}}), "Apricot", 0},
        {"F3WalksAndStartsAgain", harness::keys({{F4}, typed("ap"), {ENTER, F3, F3}}), "Apricot", 0},
        {"F3FromTheLastCard", harness::keys({{F4}, typed("ap"), {ENTER, END, F3}}), "Apple", 0},
        {"F4FindsFromTheStart", harness::keys({{END, F4}, typed("b"), {ENTER}}), "Banana", 0},
        {"F4Miss", harness::keys({{END, F4}, typed("q"), {ENTER}}), "Cherry", 0},
        {"CancelledF4", harness::keys({{END, F4}, typed("b"), {ESC}}), "Cherry", 0},
        {"CancelChangesTheKind", harness::keys({{F4}, typed("an"), {ENTER, ALT_S, 'i', ESC, ESC, F3}}),
         "Banana", 0},
        {"BlankOnlyText", harness::keys({{END, F4}, typed("   "), {ENTER, HOME, F3}}), "Apple", 0},
        {"FindIndex", harness::keys({{ALT_S, 'i'}, typed("rico"), {ENTER}}), "Apricot", 2},
        {"FindContent", harness::keys({{ALT_S, 'f'}, typed("stone"), {ENTER}}), "Cherry", 2},
        {"GoTo", harness::keys({{ALT_S, 'g'}, typed("ch"), {ENTER}}), "Cherry", 2},
        {"FindNext", harness::keys({{ALT_S, 'i'}, typed("a"), {ENTER, 'n'}}), "Banana", 2},
        {"FindNextByEnter", harness::keys({{ALT_S, 'i'}, typed("a"), {ENTER, DOWN, DOWN, ENTER}}), "Banana",
         2},
        {"F3F4IgnoredWithAPullDown", harness::keys({{F4}, typed("b"), {ENTER, ALT_F, F3, F4}}), "Banana", 1},
        {"DialogShowsTheLastText", harness::keys({{F4}, typed("ch"), {ENTER, HOME, F4, ENTER}}), "Cherry", 0},
    };
    for (const auto& row : rows) {
        auto result = run(row.Keys);
        ASSERT_TRUE(result.ScriptEnded) << row.Name;
        EXPECT_EQ(frontIndex(), row.Front) << row.Name;
        EXPECT_EQ(openPullDown(), row.PullDown) << row.Name;
    }
}

TEST_F(SearchKeys, RedrawRules) {
    struct Row {
        const char* Name;
        // Setup is run alone for the base count and again in front of Keys, so what Keys adds is
        // the difference. RepeatAfterABlankText ends its Setup inside the dialog, already showing
        // b, so that opening it is in both counts; Keys then empties the field, and F3 has no text
        // left to look for.
        std::vector<int> Setup, Keys;
        bool Redraws;
    } rows[] = {
        {"F3BeforeAnySearch", {}, {F3}, false},
        {"CancelledSearch", {}, harness::keys({{F4}, typed("b"), {ESC}}), false},
        {"EmptyText", {}, harness::keys({{F4}, typed("  "), {ENTER}}), false},
        {"MissInANewSearch", {}, harness::keys({{F4}, typed("q"), {ENTER}}), false},
        {"FoundInANewSearch", {}, harness::keys({{F4}, typed("b"), {ENTER}}), true},
        {"MissOnARepeat", harness::keys({{F4}, typed("b"), {ENTER}}), {F3}, true},
        {"RepeatAfterABlankText", harness::keys({{F4}, typed("b"), {ENTER, F4, DOWN}}),
         harness::keys({{HOME}, std::vector<int>(5, DEL), {ENTER, F3}}), false},
    };
    for (const auto& row : rows) {
        // the dialog's own drawing allocates nothing; a redraw does
        long base = allocationsOf(row.Setup);
        auto setupThenKeys = harness::keys({row.Setup, row.Keys});
        long with = allocationsOf(setupThenKeys);
        EXPECT_EQ(with > base, row.Redraws) << row.Name;
    }
}

TEST_F(SearchKeys, CancelledSearchLeavesTheScreenAsItWas) {
    ASSERT_TRUE(run({END}).ScriptEnded);
    std::string before = headless::dump();
    ASSERT_TRUE(run(harness::keys({{END, F4}, typed("b"), {ESC}})).ScriptEnded);
    EXPECT_EQ(headless::dump(), before);
}

TEST_F(SearchKeys, SearchItemsAreRememberedAsTheHighlight) {
    ASSERT_TRUE(run(harness::keys({{ALT_S, 'n', ESC, ALT_S}})).ScriptEnded);
    EXPECT_EQ(highlightedItem(2), 3);
    // No card's text has an x, so the choice is remembered even when the search misses.
    ASSERT_TRUE(run(harness::keys({{ALT_S, 'f'}, typed("x"), {ENTER, ESC, ALT_S}})).ScriptEnded);
    EXPECT_EQ(highlightedItem(2), 2);
}

TEST_F(SearchKeys, NoFileFindsNothing) {
    auto result = harness::runProgram({}, harness::keys({{'q', F4}, typed("a"), {ENTER}}));
    ASSERT_TRUE(result.ScriptEnded);
    EXPECT_EQ(rowText(3, 60, 68), "Cards - 0");
    EXPECT_EQ(attrAt(40, 15), attr(YELLOW, BLUE));
}

}  // namespace
