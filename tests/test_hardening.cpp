// Hardening: every allocation the program reports failing in turn over a
// real session; every read failing in turn, in each way a read can fail, and
// opens interrupted without end; the deck changed, cut short, grown and
// deleted while it is shown; and a table of malformed decks with the screens
// they must give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "deckwriter.h"
#include "harness.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/syscalls.h"

using namespace con;
using namespace harness::keynames;
using con::headless::attrAt;
using con::headless::charAt;
using con::headless::rowText;
using harness::attr;
using fixture::Card;
using fixture::Format;
using harness::Box;
using harness::dataOffset;
using harness::entry;
using harness::frontIndex;
using harness::key;
using harness::le16;
using harness::openKeys;
using harness::padded;
using harness::readFile;
using harness::textCard;
using harness::textRow;
using harness::then;
using harness::trimmed;
using harness::typed;
using harness::writeFile;

namespace {

using harness::PrintTo;

// Every message box is answered with Enter and recorded; with failAt above
// 0, that allocation from the start fails.
harness::RunResult runAnswering(const std::vector<std::string>& args, std::vector<harness::Step> steps,
                                long failAt = 0) {
    return harness::runSession(args, std::move(steps), {harness::MessageBoxes::Answer, failAt});
}

// ==== every allocation failing in turn =====================================

const std::vector<Card> Fruit = {
    {"Apple", "Crisp and sweet.\r\nPicked in autumn."},
    {"Banana", "Yellow, from the orchard."},
    {"Cherry", "", true},
    {"Chestnut", "A stone inside."},
    {"Date", "From a palm."},
};

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        deck = tmp.path("fruit.crd");
        other = tmp.path("other.crd");
        fixture::writeDeck(deck, Fruit);
        fixture::writeDeck(other, {{"Hammer", "Claw"}, {"Saw", "Tenon"}}, Format::RRG);
        deckBytes = readFile(deck);
        otherBytes = readFile(other);
    }

    // A session that makes every kind of allocation: the index of two decks,
    // text and picture cards drawn and searched, each menu's saved cells,
    // and a file that cannot be opened on the way.
    std::vector<int> sessionKeys() const {
        // clang-format off
        return harness::keys({
            {PGUP, PGUP, PGUP, END, PGDN, HOME},
            {ALT_F, ESC, ALT_H, 'k', ' ', ESC},
            {ALT_S, 'f'}, typed("stone"), {ENTER, ESC},
            {F4}, typed("ch"), {ENTER, F3, F3},
            openKeys(other), {ESC, PGUP},
            openKeys(tmp.path("missing")), {ESC, END},
            {ALT_X},
        });
        // clang-format on
    }

    harness::TempDir tmp;
    std::string deck, other, deckBytes, otherBytes;
};

// The box of a menu whose saved cells could not be allocated.
std::string menuMemoryTitle(int cells) {
    return "Insufficient Memory to allocate " + std::to_string(cells * con::SavedCellBytes) + " bytes";
}

// The bar and the File, Search and Help pull-downs, by their cells.
const std::vector<std::string> MenuMemoryTitles = {menuMemoryTitle(80), menuMemoryTitle(32),
                                                   menuMemoryTitle(126), menuMemoryTitle(36)};

bool memoryBox(const Box& box) {
    static const std::set<std::string> MenuTitles(MenuMemoryTitles.begin(), MenuMemoryTitles.end());
    if (box.Title == "Insuficient Memory")
        return box.Message == "Out of memory loading the card deck." ||
               box.Message == "Out of memory loading card contents.";
    return MenuTitles.count(box.Title) == 1 && box.Message == "Out of memory saving screen to load menu.";
}

TEST_F(OutOfMemory, EveryAllocationFailingInTurnEndsWithItsBoxAndStatus1) {
    // The whole session first, with nothing failing: the count of allocations
    // and the boxes it shows of its own.
    long before = platform::allocationCount();
    harness::RunResult clean = runAnswering({deck}, harness::steps(sessionKeys()));
    const long allocations = platform::allocationCount() - before;
    ASSERT_TRUE(clean.Returned);
    EXPECT_EQ(clean.Status, 0);
    const std::vector<Box> ownBoxes = clean.Boxes;
    ASSERT_EQ(ownBoxes.size(), 1u);
    EXPECT_EQ(ownBoxes[0].Title, "File Error");
    ASSERT_GT(allocations, 20);
    RecordProperty("faults", static_cast<int>(allocations));

    std::set<std::string> seen;
    int deckBoxes = 0;
    for (long n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        harness::RunResult run = runAnswering({deck}, harness::steps(sessionKeys()), n);
        ASSERT_TRUE(run.Exited);
        EXPECT_EQ(run.Status, 1);
        ASSERT_FALSE(run.Boxes.empty());
        const Box& last = run.Boxes.back();
        EXPECT_TRUE(memoryBox(last)) << last;
        // Only the session's own boxes came before it.
        for (size_t i = 0; i + 1 < run.Boxes.size(); ++i) EXPECT_EQ(run.Boxes[i], ownBoxes[i]);
        seen.insert(last.Title + " / " + last.Message);
        if (last.Message == "Out of memory loading the card deck.") ++deckBoxes;
        // The end steps did not run: the card area is still blue.
        EXPECT_EQ(attrAt(1, 25), attr(YELLOW, BLUE));
        // Nothing was left held: menus, files; and the decks are as they were.
        EXPECT_EQ(MenuStackPos, -1);
        EXPECT_EQ(platform::closeAllFiles(), 0);
        EXPECT_EQ(readFile(deck), deckBytes);
        EXPECT_EQ(readFile(other), otherBytes);
    }
    // Every kind was among them: the four menus, a card's text, and the two
    // indexes and the picture, which share their box.
    EXPECT_EQ(seen.size(), 6u);
    for (const std::string& title : MenuMemoryTitles)
        EXPECT_EQ(seen.count(title + " / Out of memory saving screen to load menu."), 1u) << title;
    EXPECT_EQ(seen.count("Insuficient Memory / Out of memory loading card contents."), 1u);
    EXPECT_GE(deckBoxes, 3);
}

TEST_F(OutOfMemory, AFailedPullDownLeavesTheScreenAsItWasUnderItsBox) {
    // The Search pull-down opened and closed, then the next allocation, the
    // Help pull-down's, fails: the box stands over the screen, and once it
    // goes the screen is as it was, not cleared.
    harness::RunResult run =
        runAnswering({deck}, {key(ALT_S), key(ESC), then([] { platform::failAllocation(1); }), key(ALT_H)});
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.Status, 1);
    ASSERT_EQ(run.Boxes.size(), 1u);
    EXPECT_EQ(run.Boxes[0], (Box{menuMemoryTitle(36), "Out of memory saving screen to load menu."}));
    EXPECT_EQ(frontIndex(), "Apple");
    EXPECT_EQ(charAt(1, 1), '\xFE');
}

// ==== reads and opens that fail ============================================

using platform::ReadFault;

// Two decks whose texts fill several rows and differ from each other at
// almost every byte, so that a byte kept from another card or another deck
// shows as a text that no card holds. Each has a picture card too, whose
// walk reads the file in many small pieces.
std::vector<Card> faultCards(const std::string& deck, int salt) {
    std::vector<Card> cards;
    for (int i = 0; i < 12; ++i) {
        Card card{deck + " card " + static_cast<char>('A' + i), ""};
        card.Text = card.Index + ":";
        for (size_t j = 0; card.Text.size() < 300 + 7 * static_cast<size_t>(i); ++j)
            card.Text +=
                static_cast<char>('a' + (j * static_cast<size_t>(i + 3) + static_cast<size_t>(salt)) % 26);
        card.Picture = i == 4;
        cards.push_back(card);
    }
    return cards;
}

bool startsWith(const std::string& s, const std::string& front) {
    return s.compare(0, front.size(), front) == 0;
}

// The front card's text rows, read on as the card view wraps them.
std::string shownCardText() {
    std::string text;
    for (int r = 0; r < 11; ++r) text += padded(textRow(r));
    return trimmed(text);
}

// What a card shows when every read goes through. A picture card shows its
// text from the first row when its picture is drawn, and after its
// placeholder line when a failed read left the picture out.
bool showsFrontOf(const Card& card, const std::string& text) {
    return startsWith(card.Text, text) ||
           (card.Picture && startsWith(padded(GraphicPlaceholder) + card.Text, text));
}

struct FaultDeck {
    std::string Name;  // as the title bar ends it
    std::vector<Card> Cards;
};

// The card view shows only what was read from the deck on show: every index
// line is a card's line or the front of one (an index cut short by a failed
// read), and the front card's text is the front of its own text, or the
// damage line where its entry came in cut. Nothing of another card, of
// another deck, or of memory no read filled.
//
// With no deck loaded (its signature could not be read) the card area
// stays as it was drawn before, so it is checked against that.
void expectOnlyBytesRead(const std::vector<FaultDeck>& decks, std::string& cardArea) {
    const std::string before = cardArea;
    cardArea = harness::cellBytes(1, 4, 80, 25);
    const std::string front = frontIndex();
    const std::string text = shownCardText();
    if (trimmed(rowText(3, 60, 80)) == "Cards - 0") {
        if (!before.empty()) {
            EXPECT_EQ(cardArea, before) << headless::dump();
        } else {
            EXPECT_EQ(front, "") << headless::dump();
            EXPECT_EQ(text, "") << headless::dump();
        }
        return;
    }
    const std::string title = trimmed(rowText(1));
    const FaultDeck* shown = nullptr;
    for (const FaultDeck& deck : decks)
        if (title.ends_with(deck.Name + ")")) shown = &deck;
    ASSERT_NE(shown, nullptr) << title;

    auto frontOfALine = [&](const std::string& line) {
        for (const Card& card : shown->Cards)
            if (startsWith(card.Index, line)) return true;
        return false;
    };
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(frontOfALine(harness::behindIndex(k))) << k << "\n" << headless::dump();
    bool fits = false;
    for (const Card& card : shown->Cards) {
        if (!startsWith(card.Index, front)) continue;
        const bool whole = card.Index == front;
        if (showsFrontOf(card, text) || (!whole && text == DamagePlaceholder)) fits = true;
    }
    EXPECT_TRUE(fits) << headless::dump();
}

// The keys that search the cards' texts for this, over what the field held.
std::vector<int> findContent(const std::string& text) {
    return harness::keys({{ALT_S, 'f', HOME}, std::vector<int>(40, DEL), typed(text), {ENTER, ESC}});
}

class ReadFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // Memory no read filled holds no zeros, which would pass for the
        // end of a text, but a byte that shows.
        mallopt(M_PERTURB, 0x5A);
        first = tmp.path("first.crd");
        second = tmp.path("second.crd");
        decks = {{"FIRST.CRD", faultCards("First", 0)}, {"SECOND.CRD", faultCards("Second", 11)}};
        fixture::writeDeck(first, decks[0].Cards);
        fixture::writeDeck(second, decks[1].Cards, Format::RRG);
        firstBytes = readFile(first);
        secondBytes = readFile(second);
    }

    // Moves through both decks: redraws, a content search over every card,
    // an index search, the second deck opened, then the same in it. After
    // each move, check runs.
    std::vector<harness::Step> session(const std::function<void()>& check) const {
        const std::vector<std::vector<int>> moves = {
            {},
            {PGDN},
            {PGDN, PGDN},
            {END},
            {HOME},
            findContent(decks[0].Cards[10].Text.substr(200, 12)),
            harness::keys({{F4}, typed("first card e"), {ENTER}}),
            {F3},
            harness::keys({openKeys(second), {ESC}}),
            {PGUP},
            {END},
            findContent(decks[1].Cards[7].Text.substr(150, 12)),
            {PGUP, PGUP},
        };
        std::vector<harness::Step> steps;
        for (const auto& move : moves) {
            for (int k : move) steps.push_back(key(k));
            steps.push_back(then(check));
        }
        steps.push_back(key(ALT_X));
        return steps;
    }

    void TearDown() override { mallopt(M_PERTURB, 0); }

    harness::TempDir tmp;
    std::string first, second, firstBytes, secondBytes;
    std::vector<FaultDeck> decks;
};

struct ReadFaultCase {
    const char* Name;
    ReadFault Fault;
    long Count;        // calls that meet it from the first, -1: every one from there on
    ReadFault After;   // what every call after those meets
    bool SameScreens;  // retried until it goes through: every screen as without it
};

// A read that fails at its start leaves nothing half read; a short one
// before the failure leaves part of a card's text.
const ReadFaultCase ReadFaultCases[] = {
    {"an error at one read", ReadFault::Error, 1, ReadFault::None, false},
    {"errors from one read on", ReadFault::Error, -1, ReadFault::None, false},
    {"a short read then errors", ReadFault::Short, 1, ReadFault::Error, false},
    {"an early end at one read", ReadFault::EndOfFile, 1, ReadFault::None, false},
    {"a short read then early ends", ReadFault::Short, 1, ReadFault::EndOfFile, false},
    {"short reads from one read on", ReadFault::Short, -1, ReadFault::None, true},
    {"as many interruptions as are retried", ReadFault::Interrupted, platform::InterruptedRetries,
     ReadFault::None, true},
    {"one interruption more than is retried", ReadFault::Interrupted, platform::InterruptedRetries + 1,
     ReadFault::None, false},
    {"a short read then interruptions without end", ReadFault::Short, 1, ReadFault::Interrupted, false},
};

TEST_F(ReadFaults, EveryReadFailingInTurnShowsOnlyWhatWasReadAndCarriesOn) {
    // Without faults: the screens after each move, and the reads they took.
    std::vector<std::string> cleanScreens, cleanFronts;
    const long before = platform::readCalls();
    harness::RunResult clean = runAnswering({first}, session([&] {
                                                cleanScreens.push_back(harness::cellBytes());
                                                cleanFronts.push_back(frontIndex());
                                            }));
    const long reads = platform::readCalls() - before;
    ASSERT_TRUE(clean.Returned);
    ASSERT_TRUE(clean.Boxes.empty());
    // The session went where it meant to: the searches found their cards.
    ASSERT_EQ(cleanFronts.size(), 13u);
    EXPECT_EQ(cleanFronts[5], "First card K");
    EXPECT_EQ(cleanFronts[6], "First card E");
    EXPECT_EQ(cleanFronts[8], "Second card A");
    EXPECT_EQ(cleanFronts[11], "Second card H");
    ASSERT_GT(reads, 10);
    RecordProperty("faults", static_cast<int>(reads));

    for (const ReadFaultCase& fault : ReadFaultCases) {
        for (long n = 1; n <= reads; ++n) {
            SCOPED_TRACE(std::string(fault.Name) + ", from read " + std::to_string(n));
            size_t move = 0;
            std::string cardArea;
            platform::failReads(fault.Fault, n, fault.Count, fault.After);
            harness::RunResult run = runAnswering({first}, session([&] {
                                                      if (fault.SameScreens) {
                                                          EXPECT_EQ(harness::cellBytes(), cleanScreens[move])
                                                              << "after move " << move << "\n"
                                                              << headless::dump();
                                                      } else {
                                                          expectOnlyBytesRead(decks, cardArea);
                                                      }
                                                      ++move;
                                                  }));
            // It carried on to the end the session chose, through its own
            // way out, with nothing left held and the decks as they were.
            EXPECT_TRUE(run.Returned);
            EXPECT_EQ(run.Status, 0);
            EXPECT_EQ(run.StepsLeft, 0u);
            EXPECT_EQ(move, cleanScreens.size());
            // A deck whose signature could not be read says so; nothing else.
            for (const Box& box : run.Boxes) EXPECT_EQ(box.Title, "File Structure Error") << box;
            if (fault.SameScreens) {
                EXPECT_TRUE(run.Boxes.empty());
            }
            EXPECT_EQ(platform::closeAllFiles(), 0);
            EXPECT_EQ(MenuStackPos, -1);
            EXPECT_EQ(readFile(first), firstBytes);
            EXPECT_EQ(readFile(second), secondBytes);
            if (HasFailure()) return;  // one faulty read is enough to show
        }
    }
}

// Runs the rest of a test in a folder, and goes back at its end.
struct InFolder {
    explicit InFolder(const std::string& dir) : Was(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(dir.c_str()), 0); }
    ~InFolder() {
        EXPECT_EQ(chdir(Was), 0);
        std::free(Was);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    char* Was;
};

TEST_F(ReadFaults, AnOpenInterruptedIsTriedAgainAFewTimesThenReported) {
    InFolder here(tmp.Dir);  // short names, so that each message fits its line
    long opens = 0;
    auto opensSince = [&] {
        const long now = platform::openCalls();
        const long since = now - opens;
        opens = now;
        return since;
    };
    std::vector<harness::Step> steps;
    auto open = [&](ReadFault fault, long count, const std::string& name) {
        steps.push_back(then([&, fault, count] {
            opensSince();
            platform::failOpens(fault, 1, count);
        }));
        for (int k : openKeys(name)) steps.push_back(key(k));
        steps.push_back(key(ESC));  // the File pull-down
    };
    auto check = [&](std::function<void()> action) { steps.push_back(then(std::move(action))); };
    const long tries = platform::InterruptedRetries + 1;

    // Interrupted as many times as it is retried: it opens.
    open(ReadFault::Interrupted, platform::InterruptedRetries, "second.crd");
    check([&] {
        EXPECT_EQ(opensSince(), tries);
        EXPECT_EQ(frontIndex(), "Second card A");
        EXPECT_TRUE(harness::answeredBoxes().empty());
    });
    // Interrupted without end: given up after as many tries, and reported
    // as an open that failed for that, not for its name.
    open(ReadFault::Interrupted, -1, "first.crd");
    check([&] {
        EXPECT_EQ(opensSince(), tries);
        platform::failOpens(ReadFault::None);
        ASSERT_EQ(harness::answeredBoxes().size(), 1u);
        EXPECT_EQ(harness::answeredBoxes()[0],
                  (Box{"File Error", "Cannot open FIRST.CRD for reading.  (Interrupted too often.)"}));
        EXPECT_EQ(trimmed(rowText(3, 60, 80)), "Cards - 0");
    });
    // Tried again (spelled anew, or the dialog takes it as the same name),
    // it opens.
    open(ReadFault::None, 0, "./first.crd");
    check([&] {
        EXPECT_EQ(opensSince(), 1);
        EXPECT_EQ(frontIndex(), "First card A");
    });
    // Any other error is not retried, and is the failed open it always was.
    open(ReadFault::Error, -1, "second.crd");
    check([&] {
        EXPECT_EQ(opensSince(), 1);
        ASSERT_EQ(harness::answeredBoxes().size(), 2u);
        EXPECT_EQ(harness::answeredBoxes()[1],
                  (Box{"File Error", "Cannot open SECOND.CRD for reading.  (Check Path and Name.)"}));
    });
    steps.push_back(key(ALT_X));

    harness::RunResult run = runAnswering({first}, std::move(steps));
    EXPECT_TRUE(run.Returned);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.StepsLeft, 0u);
    EXPECT_EQ(run.Boxes.size(), 2u);
    EXPECT_EQ(platform::closeAllFiles(), 0);
}

// ==== the deck changed under the viewer ====================================

class Changing : public ::testing::Test {
protected:
    void SetUp() override {
        path = tmp.path("live.crd");
        cards = {{"Alpha", "Alpha text that goes on"}, {"Beta", "Beta words"}, {"Gamma", "Gamma end"}};
        bytes = fixture::deckBytes(cards);
        writeFile(path, bytes);
    }
    harness::TempDir tmp;
    std::string path, bytes;
    std::vector<Card> cards;
};

TEST_F(Changing, CutShortShowsWhatIsLeftThenTheDamage) {
    const size_t alpha = dataOffset(bytes, 0) + 4;  // where card 0's text begins
    harness::RunResult run = runAnswering(
        {path},
        {then([&] {
             EXPECT_EQ(textRow(0), "Alpha text that goes on");
             ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(alpha + 5)), 0);
         }),
         key(HOME), then([&] {
             // What the file holds, not the old rest, after the damage line.
             EXPECT_EQ(textRow(0), "<Cannot display because of damage.>");
             EXPECT_EQ(textRow(1), "Alpha");
             ASSERT_EQ(truncate(path.c_str(), 100), 0);  // inside the index
         }),
         key(HOME), then([&] {
             EXPECT_EQ(frontIndex(), "Alpha");                              // the index was loaded before
             EXPECT_EQ(textRow(0), "<Cannot display because of damage.>");  // past the end
             EXPECT_EQ(harness::behindIndex(1), "Beta");
         }),
         key(PGUP), then([&] {
             EXPECT_EQ(frontIndex(), "Beta");
             EXPECT_EQ(textRow(0), "<Cannot display because of damage.>");
         }),
         // The words are gone from the file, so a content search finds nothing.
         key(ALT_S), key('f'), key(DEL), key(DEL), key(DEL), key(DEL), key(DEL), key('w'), key('o'), key('r'),
         key('d'), key(ENTER), key(ESC), then([&] { EXPECT_EQ(frontIndex(), "Beta"); }), key(ALT_X)});
    EXPECT_TRUE(run.Returned);
    EXPECT_EQ(run.StepsLeft, 0u);
    EXPECT_TRUE(run.Boxes.empty());
}

TEST_F(Changing, NewBytesOfTheSameSizeAreShownNotTheOldOnes) {
    const size_t alpha = dataOffset(bytes, 0) + 4;
    std::string changed = bytes;
    changed.replace(alpha, 5, "OMEGA");
    ASSERT_EQ(changed.size(), bytes.size());
    harness::RunResult run = runAnswering(
        {path}, {then([&] { EXPECT_EQ(textRow(0), "Alpha text that goes on"); }),
                 // In place, as an editor saving over it would.
                 then([&] { writeFile(path, changed); }), key(PGUP), key(PGDN),
                 then([&] { EXPECT_EQ(textRow(0), "OMEGA text that goes on"); }),
                 // Found where it is now, and the old words no longer.
                 key(F4), key('g'), key(ENTER), then([&] { EXPECT_EQ(frontIndex(), "Gamma"); }), key(ALT_S),
                 key('f'), key(HOME), key(DEL), key(DEL), key('o'), key('m'), key('e'), key('g'), key('a'),
                 key(ENTER), key(ESC), then([&] { EXPECT_EQ(frontIndex(), "Alpha"); }), key(END), key(F3),
                 then([&] { EXPECT_EQ(frontIndex(), "Alpha"); }), key(END), key(ALT_S), key('f'), key(HOME),
                 key(DEL), key(DEL), key(DEL), key(DEL), key(DEL), key('a'), key('l'), key('p'), key('h'),
                 key('a'), key(' '), key('t'), key(ENTER), key(ESC), then([&] {
                     EXPECT_EQ(frontIndex(), "Gamma");  // no card holds "ALPHA T" any more
                 })});
    EXPECT_TRUE(run.ScriptEnded);
    EXPECT_EQ(run.StepsLeft, 0u);
}

TEST_F(Changing, GrownFileShowsTheLongerText) {
    // The last card's text grows: its length word and the bytes after it.
    const size_t gamma = dataOffset(bytes, 2);
    const std::string longer = "Gamma end, and now a good deal more of it";
    std::string grown = bytes.substr(0, gamma) + textCard(longer) + std::string(5000, '\xAA');
    harness::RunResult run =
        runAnswering({path}, {key(END), then([&] { EXPECT_EQ(textRow(0), "Gamma end"); }),
                              then([&] { writeFile(path, grown); }), key(HOME), key(END), then([&] {
                                  EXPECT_EQ(textRow(0), longer.substr(0, 40));
                                  EXPECT_EQ(textRow(1), longer.substr(40));
                              })});
    EXPECT_TRUE(run.ScriptEnded);
    EXPECT_EQ(run.StepsLeft, 0u);
}

TEST_F(Changing, DeletedFileIsStillReadThroughItsOpenFile) {
    // The name is gone; the open file still holds its bytes until it is closed.
    harness::RunResult run = runAnswering(
        {path},
        {then([&] { ASSERT_EQ(unlink(path.c_str()), 0); }), key(PGUP), key(END),
         then([&] { EXPECT_EQ(textRow(0), "Gamma end"); }), key(ALT_S), key('f'), key('w'), key('o'),
         key('r'), key('d'), key('s'), key(ENTER), key(ESC), then([&] { EXPECT_EQ(frontIndex(), "Beta"); }),
         // Opened again by its name (a doubled "/" makes the dialog
         // take it as new), it is not there: no file.
         key(ALT_F), key('o'), key(HOME), key(INS), key('/'), key(ENTER),
         then([&] { EXPECT_EQ(rowText(3, 60, 68), "Cards - 0"); }), key(ESC), key(ALT_X)});
    EXPECT_TRUE(run.Returned);
    EXPECT_EQ(run.StepsLeft, 0u);
    ASSERT_EQ(run.Boxes.size(), 1u);
    EXPECT_EQ(run.Boxes[0].Title, "File Error");
}

// ==== malformed decks and the screens they give ============================

// What the card view must show: the count, the 13 rows inside the front card
// (its index line, the separator, 11 rows of text) and the index lines of
// the cards behind it.
struct Shown {
    CARDNUM Count;
    std::vector<std::string> Inside;
    std::vector<std::string> Behind;
};

const std::string Separator(40, '\xC4');

// The inside of a card whose text is not scrolled: the index line, the
// separator, then these text rows.
std::vector<std::string> card(const std::string& index, std::vector<std::string> rows) {
    std::vector<std::string> inside = {index, Separator};
    inside.insert(inside.end(), rows.begin(), rows.end());
    return inside;
}

struct Malformed {
    const char* Name;
    std::string Bytes;
    std::vector<int> Keys;
    Shown Expected;
};

// A text too long for the card: its first 11 rows, cut at the card's last
// row with the mark that more follows in the last cell.
std::vector<std::string> cut(const std::string& index, const std::string& text) {
    std::vector<std::string> rows;
    for (size_t r = 0; r < 11; ++r) rows.push_back(text.substr(r * 40, 40));
    rows.back().back() = static_cast<char>(MoreTextMark);
    return card(index, rows);
}

std::string patterned(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('A' + (i * 7 + i / 26) % 26);
    return text;
}

std::vector<Malformed> malformedDecks() {
    std::vector<Malformed> rows;
    const std::string damage = "<Cannot display because of damage.>";

    // A count far larger than the file: entry 1 is read from the card data
    // after entry 0 (its line is the "rd" of "Only card"), the missing ones
    // are zeros, so their cards have empty lines and lie at offset 0. Every
    // card's offset lies inside the index that the count makes: damaged.
    std::string huge = std::string("MGC\xFF\xFF", 5) + entry(5 + 52, "Real") + textCard("Only card");
    rows.push_back(
        {"count far larger than the file", huge, {}, {65535, card("Real", {damage}), {"rd", "", ""}}});
    rows.push_back({"count far larger, at the last card", huge, {END}, {65535, card("", {damage}), {}}});
    rows.push_back({"count far larger, searched",
                    huge,
                    {F4, 'r', 'e', ENTER, END, F3},
                    {65535, card("Real", {damage}), {"rd", "", ""}}});

    // Index lines with bytes above 127 and control codes: shown as they are,
    // on their own row.
    const std::string odd = "\x01\x07\x08\t\n\r\x1b\x80\xE4\xFF\xB3\xC4";
    rows.push_back({"index lines with high bytes and control codes",
                    fixture::deckBytes({{odd, "Text"}, {"\x0D\x0A\x08\xFE", "x"}}),
                    {},
                    {2, card(odd, {"Text"}), {"\x0D\x0A\x08\xFE"}}});

    // The longest text a card can hold.
    const std::string longest = patterned(32767);
    rows.push_back({"a text of 32,767 bytes",
                    fixture::deckBytes({{"Long", longest}}),
                    {},
                    {1, cut("Long", longest), {}}});

    // Texts with embedded NUL, lone CR, lone LF, backspaces and tabs.
    rows.push_back({"text with an embedded NUL",
                    fixture::deckBytes({{"Nul", std::string("Before\0After", 12)}}),
                    {},
                    {1, card("Nul", {"Before"}), {}}});
    rows.push_back({"text with a lone CR",
                    fixture::deckBytes({{"Cr", "abcdef\rXY"}}),
                    {},
                    {1, card("Cr", {"XYcdef"}), {}}});
    rows.push_back({"text with a lone LF",
                    fixture::deckBytes({{"Lf", "abc\nXY"}}),
                    {},
                    {1, card("Lf", {"abc", "   XY"}), {}}});
    rows.push_back({"text with backspaces",
                    fixture::deckBytes({{"Bs", "\bZabc\b\bX"}}),
                    {},
                    {1, card("Bs", {"ZaXc"}), {}}});
    rows.push_back({"text with tabs",
                    fixture::deckBytes({{"Tab", "a\tb\t\tc"}}),
                    {},
                    {1, card("Tab", {"a\tb\t\tc"}), {}}});
    rows.push_back({"text ending in a lone CR",
                    fixture::deckBytes({{"End", "abc\r"}}),
                    {},
                    {1, card("End", {"abc"}), {}}});

    // Card offsets into the index: card 0 points at entry 1, card 1 past the
    // end; both are named damaged, whatever the bytes there would say.
    std::string intoIndex = std::string("MGC\x02\x00", 5) + entry(5 + 52, "Into the index") +
                            entry(0x44434241, "Fig", le16(0) + le16(10) + "XY", 'E');
    rows.push_back(
        {"card offset into the index", intoIndex, {}, {2, card("Into the index", {damage}), {"Fig"}}});
    rows.push_back({"card offset into the index, the next card past the end",
                    intoIndex,
                    {PGUP},
                    {2, card("Fig", {damage}), {}}});
    // ... and into an index line, whose first two bytes are not 0: not a picture.
    std::string intoLine = std::string("MGC\x01\x00", 5) + entry(5 + 11, "Line");
    rows.push_back({"card offset into an index line", intoLine, {}, {1, card("Line", {damage}), {}}});

    // Cards sharing their data.
    std::string shared = std::string("MGC\x03\x00", 5) + entry(5 + 3 * 52, "One") + entry(5 + 3 * 52, "Two") +
                         entry(5 + 3 * 52, "Three") + textCard("Shared text");
    rows.push_back(
        {"cards sharing an offset", shared, {}, {3, card("One", {"Shared text"}), {"Two", "Three"}}});
    rows.push_back(
        {"cards sharing an offset, the last", shared, {END}, {3, card("Three", {"Shared text"}), {}}});

    // An RRG file with junk in bytes 3 to 6 reads as a clean one.
    std::string rrg = fixture::deckBytes({{"North", "Cold"}, {"South", "Warm"}}, Format::RRG);
    rrg.replace(3, 4, "\xFF\x7F\x13\x37");
    rows.push_back({"RRG with junk in bytes 3 to 6", rrg, {}, {2, card("North", {"Cold"}), {"South"}}});

    // And the damage files commonly have: cut inside the index, offsets
    // beyond the end, lengths that are negative or longer than the file.
    std::string cut = fixture::deckBytes({{"First", "one"}, {"Second", "two"}, {"Third", "three"}});
    rows.push_back({"index cut inside an entry",
                    cut.substr(0, 5 + 52 + 13),
                    {},
                    {3, card("First", {damage}), {"Se", ""}}});
    std::string beyond =
        std::string("MGC\x02\x00", 5) + entry(0xFFFFFFFF, "Far") + entry(0x7FFFFFFF, "Farther");
    rows.push_back({"offsets beyond the end", beyond, {}, {2, card("Far", {damage}), {"Farther"}}});
    std::string lengths = std::string("MGC\x02\x00", 5) + entry(5 + 104, "Negative") +
                          entry(5 + 104 + 7, "Long") + le16(0) + le16(0xFFFF) + "abc" + le16(0) + le16(500) +
                          "short";
    rows.push_back({"negative length", lengths, {}, {2, card("Negative", {damage, "abc"}), {"Long"}}});
    rows.push_back(
        {"length longer than the file", lengths, {PGUP}, {2, card("Long", {damage, "short"}), {}}});
    return rows;
}

class MalformedDecks : public ::testing::TestWithParam<Malformed> {
protected:
    harness::TempDir tmp;
};

TEST_P(MalformedDecks, GiveTheirScreen) {
    const Malformed& row = GetParam();
    std::string path = tmp.path("bad.crd");
    writeFile(path, row.Bytes);
    harness::RunResult run = harness::runProgram({path}, row.Keys);
    ASSERT_TRUE(run.ScriptEnded) << headless::dump();

    EXPECT_EQ(rowText(3, 60, 80), padded("Cards - " + std::to_string(row.Expected.Count), 21));
    // The front card's frame, whatever its text did.
    EXPECT_EQ(charAt(20, 11), '\xDA');
    EXPECT_EQ(charAt(20, 13), '\xC3');
    EXPECT_EQ(charAt(20, 25), '\xC0');
    EXPECT_EQ(charAt(61, 25), '\xD9');
    for (int y = 14; y <= 24; ++y) EXPECT_EQ(charAt(20, y), '\xB3') << y;
    for (int r = 0; r < 13; ++r) {
        std::string want = r < static_cast<int>(row.Expected.Inside.size()) ? row.Expected.Inside[r] : "";
        EXPECT_EQ(rowText(12 + r, 21, 60), padded(want)) << "inside row " << r + 1 << "\n"
                                                         << headless::dump();
    }
    for (int k = 1; k <= 3; ++k) {
        int col = 21 + k, y = 12 - 2 * k;
        if (k <= static_cast<int>(row.Expected.Behind.size())) {
            EXPECT_EQ(rowText(y, col, col + 39), padded(row.Expected.Behind[k - 1])) << "card behind " << k;
        } else {
            EXPECT_EQ(rowText(y, col, col + 39), std::string(40, ' ')) << "no card behind " << k;
            EXPECT_EQ(attrAt(col, y), attr(YELLOW, BLUE));
        }
    }
    // Nothing past the file was kept, and the file is as it was.
    EXPECT_EQ(readFile(path), row.Bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedDecks, ::testing::ValuesIn(malformedDecks()), harness::CaseName{});

}  // namespace
