// Editing in a real terminal (tmux): a card renamed, added and its text
// typed on the card, the deck saved and read back; and the changes not yet
// saved surviving the program killed or its terminal closed, offered back
// when the deck is opened again.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "filebytes.h"
#include "rawdeck.h"
#include "tmux.h"

using namespace e2e;
using fixture::Card;

namespace {

const std::vector<Card> Fruit = {
    {"Apple", "Crisp and sweet."},
    {"Banana", "Yellow and curved."},
    {"Cherry", "Small and red."},
};

// The index lines and texts the file holds, read by the independent reader.
std::vector<std::pair<std::string, std::string>> cardsIn(const std::string& path) {
    const rawdeck::Deck d = rawdeck::parse(readFile(path), rawdeck::Layout::MGC);
    std::vector<std::pair<std::string, std::string>> cards;
    for (size_t i = 0; i < d.Entries.size(); ++i)
        cards.emplace_back(rawdeck::lineOf(d.Entries[i].Line, false), d.Cards[i].Text);
    return cards;
}

class EditingInTmux : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        deck = (s.dir() / "FRUIT.CRD").string();
        recovery = (s.dir() / ".FRUIT.CRD.unsaved").string();
        fixture::writeDeck(deck, Fruit);
        PaneSetup setup;
        setup.Rows = GetParam();
        setup.Set = {"STACKLEAF_READ_ONLY=0"};
        s.setUp(setup);
    }
    void start() {
        s.startProgram({"fruit"});
        ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    }
    Session s;
    std::string deck, recovery;
};

TEST_P(EditingInTmux, RenameAddTypeSaveAndReadBack) {
    start();
    // F6: the index line.
    s.key("F6");
    ASSERT_TRUE(s.waitForText("Please enter the card's Index line:")) << s.last().dump();
    s.keys({"Home", "DC", "DC", "DC", "DC", "DC"});
    s.type("Zucchini");
    s.key("Enter");
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Zucchini"); })) << s.last().dump();
    // F7: a card added, then its text on the card.
    s.key("F7");
    ASSERT_TRUE(s.waitForText("Please enter the new card's Index line:")) << s.last().dump();
    s.type("Date");
    s.key("Enter");
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Date"); })) << s.last().dump();
    s.type("Sticky");
    s.key("Enter");
    s.type("and brown");
    s.key("Escape");
    // The text typed shows on the card once the keys have all been taken.
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return sc.text(21, 15, 9) == "and brown"; })) << s.last().dump();
    EXPECT_EQ(s.last().text(21, 14, 6), "Sticky");
    EXPECT_NE(s.last().rowText(3).find("Cards - 4"), std::string::npos) << s.last().dump();
    // Save, then leave without a question.
    s.keys({"M-f", "s", "Escape", "M-x"});
    ASSERT_TRUE(s.waitForEnd().has_value());
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Banana", "Yellow and curved."},
        {"Cherry", "Small and red."},
        {"Date", "Sticky\r\nand brown"},
        {"Zucchini", "Crisp and sweet."},
    };
    EXPECT_EQ(cardsIn(deck), want);
    EXPECT_TRUE(readFile(recovery).empty());
}

// The change typed, then the program ended without a word: by SIGKILL, or
// its terminal closed (SIGHUP). The deck is as it was; the recovery file
// holds the change, and the next run offers it back.
TEST_P(EditingInTmux, AChangeSurvivesTheProgramKilledAndTheTerminalClosed) {
    for (const int signal : {SIGKILL, SIGHUP}) {
        fixture::writeDeck(deck, Fruit);
        const std::string before = readFile(deck);
        {
            Session killed;
            PaneSetup setup;
            setup.Rows = GetParam();
            setup.Set = {"STACKLEAF_READ_ONLY=0"};
            killed.setUp(setup);
            std::filesystem::copy_file(deck, killed.dir() / "FRUIT.CRD");
            killed.startProgram({"fruit"});
            ASSERT_TRUE(killed.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); }));
            killed.key("F9");
            killed.type("Green ");
            killed.key("Escape");
            const std::string copyRecovery = (killed.dir() / ".FRUIT.CRD.unsaved").string();
            ASSERT_TRUE(killed.waitForText("Green Crisp")) << killed.last().dump();
            const int pid = killed.programPid();
            ASSERT_GT(pid, 0);
            if (signal == SIGKILL)
                kill(pid, SIGKILL);
            else
                killed.killPane();
            for (int i = 0; i < 100 && !processEnded(pid); ++i) usleep(20000);
            EXPECT_TRUE(processEnded(pid));
            EXPECT_EQ(readFile((killed.dir() / "FRUIT.CRD").string()), before) << signal;
            const std::string kept = readFile(copyRecovery);
            EXPECT_FALSE(kept.empty()) << signal;
            std::filesystem::copy_file(copyRecovery, recovery, std::filesystem::copy_options::overwrite_existing);
        }
        // The next run: the offer, Yes, and the change is back on the card.
        Session again;
        PaneSetup setup;
        setup.Rows = GetParam();
        setup.Set = {"STACKLEAF_READ_ONLY=0"};
        again.setUp(setup);
        std::filesystem::copy_file(deck, again.dir() / "FRUIT.CRD");
        std::filesystem::copy_file(recovery, again.dir() / ".FRUIT.CRD.unsaved");
        again.startProgram({"fruit"});
        ASSERT_TRUE(again.waitForText("Bring back the changes to FRUIT.CRD not saved?")) << again.last().dump();
        again.key("y");
        ASSERT_TRUE(again.waitForText("Green Crisp and sweet.")) << again.last().dump();
        // Leaving asks; No gives the changes up and takes the file away.
        again.key("M-x");
        ASSERT_TRUE(again.waitForText("Save changes to FRUIT.CRD?")) << again.last().dump();
        again.key("n");
        ASSERT_TRUE(again.waitForEnd().has_value());
        EXPECT_TRUE(readFile((again.dir() / ".FRUIT.CRD.unsaved").string()).empty());
        EXPECT_EQ(readFile((again.dir() / "FRUIT.CRD").string()), before);
    }
}

// Letters past ASCII typed in a UTF-8 terminal: those from U+00C0 on, which
// eight-bit meta would make Alt keys, and the euro sign, which the PC's
// keyboard had no code for, go into the card in its code page (1252); a
// letter the page lacks is refused where it is typed.
TEST_P(EditingInTmux, LettersPastAsciiAreTypedAsTheyAre) {
    start();
    s.key("F6");
    ASSERT_TRUE(s.waitForText("Please enter the card's Index line:")) << s.last().dump();
    s.key("End");
    s.type(" \u00e0 la cr\u00e8me");
    s.key("Enter");
    ASSERT_TRUE(s.waitForText("Apple \u00e0 la cr\u00e8me")) << s.last().dump();
    s.key("F9");
    s.type("S\u00fc\u00df, \u20ac2, \u00f8\u00f3. ");
    s.type("\u0416");
    ASSERT_TRUE(s.waitForText("Not in this deck's code page")) << s.last().dump();
    s.key("Escape");
    s.keys({"M-f", "s", "Escape", "M-x"});
    ASSERT_TRUE(s.waitForEnd().has_value());
    const std::vector<std::pair<std::string, std::string>> cards = cardsIn(deck);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].first, "Apple \xe0 la cr\xe8me");
    EXPECT_EQ(cards[0].second, "S\xfc\xdf, \x80" "2, \xf8\xf3. Crisp and sweet.");
}

INSTANTIATE_TEST_SUITE_P(Rows, EditingInTmux, testing::Values(25, 24),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Rows"; });

}  // namespace
