// The mouse, pastes and long cards in a real terminal, at 80x25 and 80x24:
// SGR mouse reports and bracketed pastes sent as a terminal sends them
// (tmux send-keys -H; the test server's own mouse option is off, so tmux
// passes the bytes on as they are), tmux's own bracketed paste, and a paste
// whose end mark never comes; and the README's screens of the samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "deckwriter.h"
#include "tmux.h"

using namespace e2e;
using fixture::Card;

namespace {

const std::vector<Card> Fruit = {
    {"Apple", "Crisp and sweet."}, {"Banana", "Yellow and curved."}, {"Cherry", "Small and red."},
    {"Damson", "Dark and sour."},  {"Elder", "Black berries."},
};

const std::string TopLeft = "\xe2\x94\x8c";       // 0xDA
const std::string BottomLeft = "\xe2\x94\x94";    // 0xC0
const std::string Vertical = "\xe2\x94\x82";      // 0xB3
const std::string DownTriangle = "\xe2\x96\xbc";  // 0x1F, the mark that more follows

// The front card's index line is index, the rest of its line blank.
bool frontLineIs(const Screen& s, const std::string& index) {
    return s.at(20, 11).Ch == TopLeft && s.text(21, 12, 40) == index + std::string(40 - index.size(), ' ');
}

// An SGR report of the left button at the screen's cell, pressed and
// released, as xterm sends a click; and a turn of the wheel.
std::string click(int col, int row) {
    const std::string cell = std::to_string(col) + ";" + std::to_string(row);
    return "\x1b[<0;" + cell + "M\x1b[<0;" + cell + "m";
}
std::string wheel(bool up, int col, int row) {
    return std::string("\x1b[<") + (up ? "64;" : "65;") + std::to_string(col) + ";" + std::to_string(row) +
           "M";
}

void start(Session& s, const std::vector<Card>& cards, int rows) {
    fixture::writeDeck((s.dir() / "DECK.CRD").string(), cards);
    s.setUp({rows, {}, {}});
    s.startProgram({"deck"});
}

class EachHeight : public ::testing::TestWithParam<int> {};

// Each kind of place a click acts on, and the wheel, in one run.
TEST_P(EachHeight, ClicksAndTheWheel) {
    Session s;
    start(s, Fruit, GetParam());
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontLineIs(sc, "Apple"); })) << s.last().dump();
    ASSERT_EQ(s.query("#{mouse}"), "0") << "tmux would take the reports for itself";

    s.sendBytes(wheel(true, 40, 18));
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontLineIs(sc, "Banana"); })) << s.last().dump();
    s.sendBytes(wheel(false, 5, 20));
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontLineIs(sc, "Apple"); })) << s.last().dump();
    // the second card behind, by its index line
    s.sendBytes(click(30, 8));
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontLineIs(sc, "Cherry"); })) << s.last().dump();
    // <, then >
    s.sendBytes(click(39, 3));
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontLineIs(sc, "Banana"); })) << s.last().dump();
    s.sendBytes(click(42, 3));
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontLineIs(sc, "Cherry"); })) << s.last().dump();

    // Search, then Go To: a paste types into the field, its Esc and CR no keys
    s.sendBytes(click(18, 2));
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return sc.text(17, 4, 15) == "Go To      <F4>"; }))
        << s.last().dump();
    s.sendBytes(click(20, 4));
    ASSERT_TRUE(s.waitForText("Please Enter Text for Exact Index Search:")) << s.last().dump();
    s.paste("da-\x1b\r");
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return sc.text(7, 8, 3) == "DA "; })) << s.last().dump();
    EXPECT_TRUE(s.last().contains("Please Enter Text for Exact Index Search:"));
    // OK
    s.sendBytes(click(33, 18));
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontLineIs(sc, "Damson"); })) << s.last().dump();
    // the pull-down stays open until a click outside it
    ASSERT_EQ(s.last().text(17, 4, 5), "Go To");
    s.sendBytes(click(60, 20));
    ASSERT_TRUE(s.waitFor([](const Screen& sc) {
        return sc.text(17, 4, 5) != "Go To" && frontLineIs(sc, "Damson");
    })) << s.last().dump();

    // File, Exit
    s.sendBytes(click(5, 2));
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return sc.text(5, 5, 4) == "Exit"; })) << s.last().dump();
    s.sendBytes(click(6, 5));
    EXPECT_EQ(s.waitForEnd(), 0) << s.capture().dump();
}

// A card longer than the card: cut at its last row, row 24, which both
// heights show, with the mark; Down and Up scroll it, another card starts
// at the top.
TEST_P(EachHeight, ALongCardKeepsItsCard) {
    std::string text;
    for (int i = 1; i <= 15; ++i) text += (i > 1 ? "\r\n" : "") + std::string("line ") + std::to_string(i);
    Session s;
    start(s, {{"Long", text}, {"Short", "short"}}, GetParam());
    auto atLine = [](int first, bool marked) {
        return [=](const Screen& sc) {
            return frontLineIs(sc, "Long") && sc.at(20, 13).Ch != " " &&
                   sc.text(21, 14, 8) == "line " + std::to_string(first) + (first < 10 ? "  " : " ") &&
                   (sc.at(60, 24).Ch == DownTriangle) == marked && sc.at(61, 24).Ch == Vertical;
        };
    };
    ASSERT_TRUE(s.waitFor(atLine(1, true))) << s.last().dump();
    EXPECT_EQ(s.last().text(21, 24, 7), "line 11");
    EXPECT_EQ(s.last().at(60, 24).Fg, Black);
    EXPECT_EQ(s.last().at(60, 24).Bg, LightGrey);
    if (GetParam() == Height) {
        EXPECT_EQ(s.last().at(20, 25).Ch, BottomLeft);
    }
    s.keys({"Down", "Down"});
    ASSERT_TRUE(s.waitFor(atLine(3, true))) << s.last().dump();
    s.keys({"Down", "Down", "Down"});
    ASSERT_TRUE(s.waitFor(atLine(5, false))) << s.last().dump();
    EXPECT_EQ(s.last().text(21, 24, 7), "line 15");
    s.key("Up");
    ASSERT_TRUE(s.waitFor(atLine(4, true))) << s.last().dump();
    s.keys({"PageUp", "PageDown"});
    ASSERT_TRUE(s.waitFor(atLine(1, true))) << s.last().dump();
}

INSTANTIATE_TEST_SUITE_P(Rows, EachHeight, ::testing::Values(Height, Height - 1),
                         [](const auto& info) { return std::to_string(info.param) + "Rows"; });

// A paste whose end mark never comes: what follows it at once is pasted
// text, and after the quiet time keys are keys again.
TEST(Pastes, WithoutItsEndItEndsAfterAQuietTime) {
    Session s;
    start(s, Fruit, Height);
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontLineIs(sc, "Apple"); })) << s.last().dump();
    s.sendBytes("\x1b[200~abc");
    s.key("PageUp");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(frontLineIs(s.capture(), "Apple")) << "a key inside the paste acted";
    std::this_thread::sleep_for(1500ms);
    s.key("PageUp");
    EXPECT_TRUE(s.waitFor([](const Screen& sc) { return frontLineIs(sc, "Banana"); })) << s.last().dump();
}

// The README's screens are captures of the samples (the first deck just
// after it started, with the Search menu open and at its recipe; the second
// deck, the code page 1252 sample and the Unicode sample further on): a real
// capture after the same keys says the same, row for row.
struct ReadmeScreen {
    const char* Deck;  // in samples/
    std::vector<std::string> Keys;
};

const ReadmeScreen ReadmeScreens[] = {
    {"sample.crd", {}},
    {"sample.crd", {"M-s"}},
    {"sample.crd", {"PageUp"}},
    {"rrgdeck.crd", std::vector<std::string>(8, "PageUp")},
    {"cp1252.crd", std::vector<std::string>(3, "PageUp")},
    {"ntdeck.crd", std::vector<std::string>(5, "PageUp")},
};

TEST(Readme, TheSampleScreensAreWhatTheProgramShows) {
    const std::filesystem::path samples(STACKLEAF_SAMPLES_DIR);
    const std::string readme = readFile((samples.parent_path() / "README.md").string());
    size_t at = 0;
    for (const ReadmeScreen& screen : ReadmeScreens) {
        const size_t i = static_cast<size_t>(&screen - ReadmeScreens);
        at = readme.find("```text\n", at);
        ASSERT_NE(at, std::string::npos) << "README.md has fewer screens";
        at += 8;
        const std::string shot = readme.substr(at, readme.find("```\n", at) - at);
        Session s;
        std::filesystem::create_directory(s.dir() / "samples");
        std::filesystem::copy_file(samples / screen.Deck, s.dir() / "samples" / screen.Deck);
        s.startProgram({std::string("samples/") + screen.Deck});
        s.keys(screen.Keys);
        const bool same = s.waitFor([&](const Screen& sc) {
            std::string text;
            for (int row = 1; row <= Height; ++row) text += sc.rowTrimmed(row) + "\n";
            return text == shot;
        });
        EXPECT_TRUE(same) << "README.md's screen " << i + 1 << ":\n"
                          << shot << "the program's:\n"
                          << s.last().dump();
    }
}

}  // namespace
