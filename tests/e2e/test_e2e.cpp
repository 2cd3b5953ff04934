// The program as a person uses it: the real binary in a real terminal (tmux,
// 80x25), keys sent by name, the screen read back with its colours.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "filebytes.h"
#include "printing.h"
#include "tmux.h"

using namespace e2e;
using fixture::Card;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

namespace {

constexpr int AnyColour = -100;

// CP437 glyphs as the terminal shows them.
const std::string Square = "\xe2\x96\xa0";       // 0xFE
const std::string TopLeft = "\xe2\x94\x8c";      // 0xDA
const std::string TopRight = "\xe2\x94\x90";     // 0xBF
const std::string BottomLeft = "\xe2\x94\x94";   // 0xC0
const std::string BottomRight = "\xe2\x94\x98";  // 0xD9
const std::string LeftTee = "\xe2\x94\x9c";      // 0xC3
const std::string RightTee = "\xe2\x94\xa4";     // 0xB4
const std::string DownTee = "\xe2\x94\xac";      // 0xC2

// Six cards; two index lines begin with CH, and the word "orchard" is only in
// the text of card 1, whose index line does not have it.
const std::vector<Card> Fruit = {
    {"Apple", "Crisp and sweet.\r\nPicked in autumn.", false},
    {"Banana", "Yellow and curved.\r\nFrom the orchard by the river.", false},
    {"Cherry", "Small and red.\r\nA stone inside.", false},
    {"Chestnut", "Roasted in winter.", false},
    {"Date", "Sweet, from a palm.", false},
    {"Elderberry", "Dark berries from the hedge.", false},
};

const std::vector<Card> Tools = {
    {"Hammer", "Claw hammer, 16 oz.", false},
    {"Pliers", "Long nose.", false},
    {"Saw", "Tenon saw.", false},
    {"Wrench", "Adjustable, 10 inch.", false},
};

std::string padded(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\r'));
    return line.substr(0, 40);
}

// Cells a UTF-8 text takes: one a character, as every glyph here is narrow.
int cellsIn(const std::string& text) {
    int n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Characters and, unless AnyColour, colours of the cells that text covers.
AssertionResult textIs(const Screen& s, int col, int row, const std::string& text, int fg = AnyColour,
                       int bg = AnyColour) {
    const int cells = cellsIn(text);
    const std::string shown = s.text(col, row, cells);
    if (shown != text)
        return AssertionFailure() << "at (" << col << "," << row << ") expected \"" << text << "\", shows \""
                                  << shown << "\"";
    for (int c = col; c < col + cells; ++c) {
        const Cell& cell = s.at(c, row);
        if ((fg != AnyColour && cell.Fg != fg) || (bg != AnyColour && cell.Bg != bg))
            return AssertionFailure() << "at (" << c << "," << row << ") \"" << cell.Ch << "\" is colour "
                                      << cell.Fg << " on " << cell.Bg << ", expected " << fg << " on " << bg;
    }
    return AssertionSuccess();
}

AssertionResult cellIs(const Screen& s, int col, int row, const std::string& ch, int fg = AnyColour,
                       int bg = AnyColour) {
    const Cell& cell = s.at(col, row);
    if (cell.Ch != ch || (fg != AnyColour && cell.Fg != fg) || (bg != AnyColour && cell.Bg != bg))
        return AssertionFailure() << "at (" << col << "," << row << ") expected \"" << ch << "\" " << fg
                                  << " on " << bg << ", shows \"" << cell.Ch << "\" " << cell.Fg << " on "
                                  << cell.Bg;
    return AssertionSuccess();
}

AssertionResult blankIn(const Screen& s, int left, int top, int right, int bottom, int bg) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            if (s.at(c, r).Ch != " " || s.at(c, r).Bg != bg)
                return AssertionFailure() << "(" << c << "," << r << ") is \"" << s.at(c, r).Ch << "\" on "
                                          << s.at(c, r).Bg << ", expected blank on " << bg;
    return AssertionSuccess();
}

// Waits until check passes on a settled screen; on timeout says why, with the screen.
template <class Check>
AssertionResult until(Session& s, Check check, std::chrono::milliseconds timeout = 4000ms) {
    if (s.waitFor([&](const Screen& sc) { return static_cast<bool>(check(sc)); }, timeout))
        return AssertionSuccess();
    const AssertionResult why = check(s.last());
    return AssertionFailure() << (why ? "the screen did not settle" : why.message()) << "\n"
                              << s.last().dump();
}

#define REQUIRE(expr)                \
    do {                             \
        AssertionResult r_ = (expr); \
        if (!r_) return r_;          \
    } while (0)

// Title bar: the square in column 1 and the title centred, nothing else.
AssertionResult titleIs(const Screen& s, const std::string& title) {
    const int col = static_cast<int>(80 - title.size()) / 2;
    const std::string row = Square + std::string(static_cast<size_t>(col - 2), ' ') + title +
                            std::string(static_cast<size_t>(81 - col) - title.size(), ' ');
    REQUIRE(textIs(s, 1, 1, row, AnyColour, Black));
    REQUIRE(cellIs(s, 1, 1, Square, Cyan, Black));
    return textIs(s, col, 1, title, Cyan, Black);
}

AssertionResult countIs(const Screen& s, size_t n) {
    return textIs(s, 60, 3, "Cards - " + std::to_string(n) + " ", Cyan, Black);
}

// The menu bar with no pull-down open and File highlighted.
AssertionResult menuBarAtStart(const Screen& s) {
    REQUIRE(textIs(s, 1, 2, "    ", AnyColour, LightGrey));
    REQUIRE(textIs(s, 5, 2, "File", Cyan, Black));
    REQUIRE(textIs(s, 9, 2, "  ", AnyColour, LightGrey));
    REQUIRE(textIs(s, 11, 2, "Edit", DarkGrey, LightGrey));
    REQUIRE(textIs(s, 15, 2, "  ", AnyColour, LightGrey));
    REQUIRE(cellIs(s, 17, 2, "S", Red, LightGrey));
    REQUIRE(textIs(s, 18, 2, "earch", Black, LightGrey));
    REQUIRE(cellIs(s, 72, 2, "H", Red, LightGrey));
    REQUIRE(textIs(s, 73, 2, "elp", Black, LightGrey));
    for (int c = 23; c <= 80; ++c)
        if (c < 72 || c > 75) REQUIRE(textIs(s, c, 2, " ", AnyColour, LightGrey));
    return AssertionSuccess();
}

// The main screen with no file: bars, count 0 and a blank blue card area.
AssertionResult emptyMainScreen(const Screen& s) {
    REQUIRE(titleIs(s, "SLF"));
    REQUIRE(menuBarAtStart(s));
    REQUIRE(countIs(s, 0));
    return blankIn(s, 1, 4, 80, 25, Blue);
}

// The card view with card `current` of deck in front.
AssertionResult frontCardIs(const Screen& s, const std::vector<Card>& deck, size_t current) {
    REQUIRE(cellIs(s, 20, 11, TopLeft, Black, LightGrey));
    // A card behind puts its T-junction over the front card's top-right corner.
    REQUIRE(cellIs(s, 61, 11, current + 1 < deck.size() ? DownTee : TopRight, Black, LightGrey));
    REQUIRE(cellIs(s, 20, 13, LeftTee, Black, LightGrey));
    REQUIRE(cellIs(s, 61, 13, RightTee, Black, LightGrey));
    REQUIRE(cellIs(s, 20, 25, BottomLeft, Black, LightGrey));
    REQUIRE(cellIs(s, 61, 25, BottomRight, Black, LightGrey));
    REQUIRE(textIs(s, 21, 12, padded(deck[current].Index, 40), Black, LightGrey));
    return textIs(s, 21, 14, firstLine(deck[current].Text), Black, LightGrey);
}

AssertionResult deckViewIs(const Screen& s, const std::vector<Card>& deck, size_t current) {
    REQUIRE(frontCardIs(s, deck, current));
    for (size_t k = 1; k <= 3; ++k) {
        const int col = 21 + static_cast<int>(k), row = 12 - 2 * static_cast<int>(k);
        if (current + k < deck.size()) {
            REQUIRE(textIs(s, col, row, deck[current + k].Index, Black, LightGrey));
        } else {
            // No card behind: the card area shows through above the front card.
            return blankIn(s, 1, 4, 80, row, Blue);
        }
    }
    return AssertionSuccess();
}

AssertionResult deckScreenIs(const Screen& s, const std::string& name, const std::vector<Card>& deck,
                             size_t current) {
    REQUIRE(titleIs(s, "SLF - (" + name + ")"));
    REQUIRE(countIs(s, deck.size()));
    return deckViewIs(s, deck, current);
}

AssertionResult aboutBoxShown(const Screen& s) {
    REQUIRE(cellIs(s, 5, 5, TopLeft, Black, LightGrey));
    REQUIRE(textIs(s, 18, 6, std::string(40, ' '), Blue, Cyan));
    REQUIRE(textIs(s, 18, 7, std::string(7, ' ') + padded("Stackleaf - Beta 1.0", 33), Blue, Cyan));
    REQUIRE(textIs(s, 18, 8, std::string(40, ' '), Blue, Cyan));
    return textIs(s, 34, 20, "    OK    ");
}

AssertionResult keysHelpShown(const Screen& s) {
    REQUIRE(textIs(s, 18, 7, std::string(5, ' ') + padded("How to get around Stackleaf", 35), Blue, Cyan));
    REQUIRE(textIs(s, 16, 18, "Goto Last Card ........................ END", Black, LightGrey));
    return textIs(s, 34, 22, "    OK    ");
}

AssertionResult dialogShown(const Screen& s, const std::string& prompt, const std::string& field) {
    REQUIRE(textIs(s, 6, 6, prompt, Black, LightGrey));
    return textIs(s, 7, 8, padded(field, 67), Yellow, Blue);
}

// A menu item label in the highlight colours, cyan on black.
AssertionResult itemHighlighted(const Screen& s, int col, int row, const std::string& text) {
    return textIs(s, col, row, text, Cyan, Black);
}

// The terminal left for a shell: canonical input, echo, main screen, cursor shown.
void expectSaneTerminal(Session& s) {
    const std::string stty = readFile(s.dir() / "stty.txt");
    ASSERT_FALSE(stty.empty());
    EXPECT_TRUE(hasToken(stty, "icanon")) << stty;
    EXPECT_TRUE(hasToken(stty, "echo")) << stty;
    EXPECT_EQ(s.query("#{alternate_on}"), "0");
    EXPECT_EQ(s.query("#{cursor_flag}"), "1");
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        fixture::writeDeck((s.dir() / "FRUIT.CRD").string(), Fruit);
        fixture::writeDeck((s.dir() / "TOOLS.CRD").string(), Tools);
    }

    // Starts the program on the fruit deck and waits for its first card.
    AssertionResult startOnFruit(Colours colours = Colours::Sixteen) {
        s.startProgram({"fruit"}, colours);
        return until(s, [](const Screen& sc) { return deckScreenIs(sc, "FRUIT.CRD", Fruit, 0); });
    }

    Session s;
};

}  // namespace

// ---- start-up --------------------------------------------------------------

TEST_F(EndToEnd, WithoutFileShowsAboutBoxThenEmptyMainScreen) {
    s.startProgram({});
    ASSERT_TRUE(until(s, aboutBoxShown));
    // The box stands over the drawn main screen.
    EXPECT_TRUE(titleIs(s.last(), "SLF"));
    EXPECT_TRUE(menuBarAtStart(s.last()));

    s.key("Space");
    ASSERT_TRUE(until(s, emptyMainScreen));
    // The arrow buttons on the information bar: red, the arrows as white hot letters.
    for (int col : {38, 40, 41, 43}) EXPECT_TRUE(cellIs(s.last(), col, 3, " ", Black, Red));
    EXPECT_TRUE(cellIs(s.last(), 39, 3, "<", White, Red));
    EXPECT_TRUE(cellIs(s.last(), 42, 3, ">", White, Red));
    // Without COLORTERM the colours go out as 16-colour SGR.
    EXPECT_EQ(s.last().at(1, 10).BgForm, ColourForm::Ansi);
    EXPECT_EQ(s.last().at(1, 1).FgForm, ColourForm::Ansi);
}

TEST_F(EndToEnd, MissingFileIsReportedThenNoFile) {
    s.startProgram({"nosuch"});
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        REQUIRE(textIs(sc, 6, 11, "File Error", Red, LightGrey));
        return textIs(sc, 6, 13, "Cannot open NOSUCH.CRD for reading.  (Check Path and Name.)", Red,
                      LightGrey);
    }));
    EXPECT_TRUE(cellIs(s.last(), 5, 10, TopLeft, Red, LightGrey));
    EXPECT_TRUE(cellIs(s.last(), 75, 17, BottomRight, Red, LightGrey));
    EXPECT_TRUE(textIs(s.last(), 34, 15, "    OK    "));

    s.key("Enter");
    ASSERT_TRUE(until(s, emptyMainScreen));
    EXPECT_FALSE(s.last().contains("Stackleaf - Beta 1.0"));  // no About box after a failed open
}

// ---- paging ----------------------------------------------------------------

TEST_F(EndToEnd, DeckShowsFrontCardAndCardsBehindAndPages) {
    ASSERT_TRUE(startOnFruit());
    EXPECT_TRUE(blankIn(s.last(), 1, 4, 80, 4, Blue));

    struct Step {
        const char* Key;
        size_t Current;
    };
    // PgUp: next card; PgDn: previous; End: last, no card behind; Home: first.
    const Step steps[] = {{"PageUp", 1}, {"PageUp", 2},   {"PageDown", 1},
                          {"End", 5},    {"PageDown", 4}, {"Home", 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Key);
        s.key(step.Key);
        ASSERT_TRUE(
            until(s, [&](const Screen& sc) { return deckScreenIs(sc, "FRUIT.CRD", Fruit, step.Current); }));
    }
}

TEST_F(EndToEnd, SampleDeckOpens) {
    const std::filesystem::path sample = std::filesystem::path(STACKLEAF_SAMPLES_DIR) / "sample.crd";
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    std::filesystem::copy_file(sample, s.dir() / "sample.crd");
    const std::vector<Card> deck = fixture::sampleDeck();
    ASSERT_GE(deck.size(), 2u);
    // The front card's frame, and its index line where it is plain ASCII.
    auto frontIndexIs = [](const Screen& sc, const Card& card) {
        REQUIRE(cellIs(sc, 20, 11, TopLeft, Black, LightGrey));
        for (char c : card.Index)
            if (static_cast<unsigned char>(c) >= 0x80) return AssertionSuccess();
        return textIs(sc, 21, 12, padded(card.Index, 40), Black, LightGrey);
    };
    // The name is upper-cased, and found again on disk ignoring case.
    s.startProgram({"sample.crd"});
    ASSERT_TRUE(until(s, [&](const Screen& sc) {
        REQUIRE(titleIs(sc, "SLF - (SAMPLE.CRD)"));
        REQUIRE(countIs(sc, deck.size()));
        return frontIndexIs(sc, deck.front());
    }));
    // Only the program's copy is in capitals: ps still shows what was typed.
    const int pid = s.programPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(readFile("/proc/" + std::to_string(pid) + "/cmdline"),
              programPath() + '\0' + "sample.crd" + '\0');
    s.key("End");
    ASSERT_TRUE(until(s, [&](const Screen& sc) {
        REQUIRE(frontIndexIs(sc, deck.back()));
        return blankIn(sc, 1, 4, 80, 10, Blue);
    }));

    // F4 with the first two letters of a card's index line finds the first
    // card that begins so; F3 goes on to the next one, if there is one.
    const std::string prefix = deck[deck.size() / 2].Index.substr(0, 2);
    auto begins = [&](const Card& card) {
        if (card.Index.size() < 2) return false;
        for (size_t i = 0; i < 2; ++i)
            if (std::toupper(static_cast<unsigned char>(card.Index[i])) !=
                std::toupper(static_cast<unsigned char>(prefix[i])))
                return false;
        return true;
    };
    std::vector<size_t> matches;
    for (size_t i = 0; i < deck.size(); ++i)
        if (begins(deck[i])) matches.push_back(i);
    ASSERT_FALSE(matches.empty());
    s.key("F4");
    s.type(prefix);
    s.key("Enter");
    ASSERT_TRUE(until(s, [&](const Screen& sc) { return frontIndexIs(sc, deck[matches[0]]); }));
    s.key("F3");
    const size_t next = matches.size() > 1 ? matches[1] : matches[0];
    ASSERT_TRUE(until(s, [&](const Screen& sc) { return frontIndexIs(sc, deck[next]); }));
}

namespace {

using harness::PrintTo;

// The code page 1252 sample, shown in the code page asked for: the cards'
// letters change with it, the frames and the program's own texts do not.
struct Cp1252Row {
    const char* Name;
    std::vector<std::string> Options;
    const char* Env;  // STACKLEAF_CODEPAGE; null when unset
    bool Dos437;      // shown in 437's glyphs, else in 1252's letters
};

const Cp1252Row Cp1252Rows[] = {
    {"InTheDefault1252", {}, nullptr, false},
    {"InItsCodePageNamed", {"-c", "1252"}, nullptr, false},
    {"In437", {"-c", "437"}, nullptr, true},
    {"In437FromTheEnvironment", {}, "437", true},
    {"Option437WinsOverTheEnvironment", {"--codepage=437"}, "1252", true},
    {"Option1252WinsOverThe437Environment", {"-c", "1252"}, "437", false},
};

class Cp1252Sample : public testing::TestWithParam<Cp1252Row> {
protected:
    Session s;
};

}  // namespace

TEST_P(Cp1252Sample, ShownInTheCodePageAskedFor) {
    const Cp1252Row& row = GetParam();
    const std::filesystem::path sample = std::filesystem::path(STACKLEAF_SAMPLES_DIR) / "cp1252.crd";
    std::filesystem::copy_file(sample, s.dir() / "cp1252.crd");
    if (row.Env) s.setUp({Height, {}, {std::string("STACKLEAF_CODEPAGE=") + row.Env}});
    std::vector<std::string> args = row.Options;
    args.emplace_back("cp1252");
    s.startProgram(args);
    const std::string index0 =
        row.Dos437 ? "Apfelstrudel nach Gro▀mutters Art" : "Apfelstrudel nach Großmutters Art";
    const std::string text0 =
        row.Dos437 ? "Teig: 250 g Mehl, 1 Ei, 2 EL ╓l, Salz," : "Teig: 250 g Mehl, 1 Ei, 2 EL Öl, Salz,";
    const std::string index1 =
        row.Dos437 ? "Bouillabaisse α la marseillaise" : "Bouillabaisse à la marseillaise";
    const std::string text1 =
        row.Dos437 ? "dÆorange. Bouillir α gros bouillons" : "d’orange. Bouillir à gros bouillons";
    ASSERT_TRUE(until(s, [&](const Screen& sc) {
        REQUIRE(titleIs(sc, "SLF - (CP1252.CRD)"));
        REQUIRE(countIs(sc, 8));
        REQUIRE(cellIs(sc, 20, 11, TopLeft, Black, LightGrey));
        REQUIRE(textIs(sc, 21, 12, padded(index0, 40), Black, LightGrey));
        return textIs(sc, 21, 14, padded(text0, 40), Black, LightGrey);
    }));
    s.key("PageUp");
    ASSERT_TRUE(until(s, [&](const Screen& sc) {
        REQUIRE(textIs(sc, 21, 12, padded(index1, 40), Black, LightGrey));
        return textIs(sc, 21, 16, padded(text1, 40), Black, LightGrey);
    }));
}

INSTANTIATE_TEST_SUITE_P(Rows, Cp1252Sample, testing::ValuesIn(Cp1252Rows), harness::CaseName{});

// Without a terminal there is nothing to draw on: a message and status 2.
TEST(NotATerminal, EndsWithStatusTwo) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto out = dir / ("slf-notty-out-" + std::to_string(getpid()));
    const auto err = dir / ("slf-notty-err-" + std::to_string(getpid()));
    const std::string command =
        shellQuoted(programPath()) + " < /dev/null > " + out.string() + " 2> " + err.string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readFile(out), "");
    EXPECT_NE(readFile(err).find("terminal"), std::string::npos);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
}

// ---- ending the run ----------------------------------------------------------

TEST_F(EndToEnd, AltXEndsWithStatusZeroAndGivesTerminalBack) {
    s.startShell();
    s.type(shellQuoted(programPath()) + " fruit");
    s.key("Enter");
    ASSERT_TRUE(until(s, [](const Screen& sc) { return deckScreenIs(sc, "FRUIT.CRD", Fruit, 0); }));
    EXPECT_EQ(s.query("#{alternate_on}"), "1");

    s.key("M-x");
    ASSERT_TRUE(s.waitForQuery("#{alternate_on}", "0"));
    s.type("echo \"status=$?\"; stty -a > stty.txt; echo do\"\"ne");
    s.key("Enter");
    ASSERT_TRUE(s.waitForLine("done")) << s.last().dump();
    EXPECT_TRUE(s.last().contains("e2e$ '"));  // the shell's own screen is back
    EXPECT_TRUE(s.waitForLine("status=0")) << s.last().dump();
    expectSaneTerminal(s);
}

TEST_F(EndToEnd, SigtermGivesTerminalBack) {
    s.startShell();
    // Run from a non-interactive sh: an interactive bash puts the terminal
    // modes back itself after a job dies of a signal, and would hide a fault.
    s.type("sh -c '\"$0\" fruit; echo \"status=$?\"; stty -a > stty.txt' " + shellQuoted(programPath()) +
           "; echo do\"\"ne");
    s.key("Enter");
    ASSERT_TRUE(until(s, [](const Screen& sc) { return deckScreenIs(sc, "FRUIT.CRD", Fruit, 0); }));
    const int pid = s.programPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);

    ASSERT_TRUE(s.waitForLine("done")) << s.last().dump();
    EXPECT_TRUE(s.waitForLine("status=143")) << s.last().dump();  // ended by the signal itself
    expectSaneTerminal(s);
}

TEST_F(EndToEnd, ExitFromFileMenuEndsWithStatusZero) {
    ASSERT_TRUE(startOnFruit());
    s.key("M-f");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        REQUIRE(itemHighlighted(sc, 5, 4, "Open"));
        REQUIRE(cellIs(sc, 5, 5, "E", Black, LightGrey));
        return cellIs(sc, 6, 5, "x", Red, LightGrey);
    }));
    s.key("Down");
    ASSERT_TRUE(until(s, [](const Screen& sc) { return itemHighlighted(sc, 5, 5, "Exit"); }));
    s.key("Enter");
    EXPECT_EQ(s.waitForEnd(), 0) << s.capture().dump();
    EXPECT_EQ(s.query("#{alternate_on}"), "0");
}

// ---- the mouse, pastes and the cursor ----------------------------------------

// A paste is never keys: Esc-x (Alt-X, the end) and PgUp inside it do
// nothing, bracketed by tmux's paste-buffer or sent as the bracketed bytes
// a terminal sends; the keys after it act as ever.
TEST_F(EndToEnd, APasteDoesNotActAsKeys) {
    ASSERT_TRUE(startOnFruit());
    s.paste("x\x1bx\x1b[5~f\r");
    s.sendBytes("\x1b[200~\x1bx\x1b[5~\x1b[201~");
    s.key("PageUp");
    ASSERT_TRUE(until(s, [](const Screen& sc) { return deckScreenIs(sc, "FRUIT.CRD", Fruit, 1); }));
    s.key("M-x");
    EXPECT_EQ(s.waitForEnd(), 0) << s.capture().dump();
}

// The mouse's modes are on while the program runs and off after it, or off
// throughout with --mouse=off; the cursor shows only in the line editor.
TEST_F(EndToEnd, MouseModesAndTheCursorAsTheProgramGoes) {
    for (const bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "the mouse on" : "--mouse=off");
        Session t;
        fixture::writeDeck((t.dir() / "FRUIT.CRD").string(), Fruit);
        t.startShell();
        t.type(shellQuoted(programPath()) + (mouse ? "" : " --mouse=off") + " fruit");
        t.key("Enter");
        ASSERT_TRUE(until(t, [](const Screen& sc) { return deckScreenIs(sc, "FRUIT.CRD", Fruit, 0); }));
        const std::string on = mouse ? "1" : "0";
        EXPECT_EQ(t.query("#{mouse_standard_flag}#{mouse_sgr_flag}"), on + on);
        EXPECT_EQ(t.query("#{mouse_button_flag}#{mouse_all_flag}"), "00");  // drags left to the terminal
        EXPECT_EQ(t.query("#{cursor_flag}"), "0");

        t.key("F4");
        ASSERT_TRUE(until(t, [](const Screen& sc) {
            return dialogShown(sc, "Please Enter Text for Exact Index Search:", "");
        }));
        EXPECT_TRUE(t.waitForQuery("#{cursor_flag}", "1"));
        // clicks and the wheel type nothing into the field
        t.sendBytes("\x1b[<0;10;10M\x1b[<0;10;10m\x1b[<64;10;10M");
        t.type("ch");
        ASSERT_TRUE(until(t, [](const Screen& sc) {
            return dialogShown(sc, "Please Enter Text for Exact Index Search:", "CH");
        }));
        t.key("Escape");
        ASSERT_TRUE(until(t, [](const Screen& sc) { return deckScreenIs(sc, "FRUIT.CRD", Fruit, 0); }));
        EXPECT_TRUE(t.waitForQuery("#{cursor_flag}", "0"));

        t.key("M-x");
        ASSERT_TRUE(t.waitForQuery("#{alternate_on}", "0"));
        EXPECT_EQ(t.query("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");
        EXPECT_EQ(t.query("#{cursor_flag}"), "1");
    }
}

// ---- colours -----------------------------------------------------------------

TEST_F(EndToEnd, TrueColourUsesVgaPalette) {
    ASSERT_TRUE(startOnFruit(Colours::TrueColour));
    const Screen& sc = s.last();
    const Cell& area = sc.at(5, 15);
    EXPECT_EQ(area.Bg, Blue);
    EXPECT_EQ(area.BgForm, ColourForm::Rgb);  // sent as 0000AA
    const Cell& card = sc.at(30, 20);
    EXPECT_EQ(card.Bg, LightGrey);
    EXPECT_EQ(card.BgForm, ColourForm::Rgb);
    const Cell& title = sc.at(1, 1);
    EXPECT_EQ(title.Fg, Cyan);
    EXPECT_EQ(title.FgForm, ColourForm::Rgb);
    EXPECT_EQ(title.Bg, Black);
}

// ---- help ------------------------------------------------------------------

TEST_F(EndToEnd, F1ShowsKeysHelpAndPutsScreenBack) {
    ASSERT_TRUE(startOnFruit());
    const Screen before = s.last();
    s.key("F1");
    ASSERT_TRUE(until(s, keysHelpShown));
    s.key("Space");
    ASSERT_TRUE(until(s, [&](const Screen& sc) {
        return sc.sameAs(before) ? AssertionSuccess() : AssertionFailure() << "screen not put back";
    }));
}

TEST_F(EndToEnd, KeysHelpClosedWithLeftLeavesHelpMenuOpen) {
    ASSERT_TRUE(startOnFruit());
    s.key("M-h");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        REQUIRE(cellIs(sc, 70, 3, TopLeft, Black, LightGrey));
        REQUIRE(itemHighlighted(sc, 72, 4, "Keys"));
        REQUIRE(cellIs(sc, 72, 5, "A", Red, LightGrey));
        return cellIs(sc, 78, 6, BottomRight, Black, LightGrey);
    }));
    const Screen menuOpen = s.last();

    s.key("F1");
    ASSERT_TRUE(until(s, keysHelpShown));
    // Left closes the help and is used up by it: the pull-down stays as it was.
    s.key("Left");
    ASSERT_TRUE(until(s, [&](const Screen& sc) {
        return sc.sameAs(menuOpen) ? AssertionSuccess()
                                   : AssertionFailure() << "not the screen with Help open";
    }));
    s.key("Down");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        REQUIRE(cellIs(sc, 72, 4, "K", Red, LightGrey));
        return itemHighlighted(sc, 72, 5, "About");
    }));
}

// ---- File Open ---------------------------------------------------------------

TEST_F(EndToEnd, FileOpenShowsOtherDeck) {
    ASSERT_TRUE(startOnFruit());
    s.key("M-f");
    ASSERT_TRUE(until(s, [](const Screen& sc) { return itemHighlighted(sc, 5, 4, "Open"); }));
    s.key("Enter");
    auto fieldShows = [](const std::string& text) {
        return [text](const Screen& sc) { return dialogShown(sc, "Please enter a Card File name:", text); };
    };
    ASSERT_TRUE(until(s, fieldShows("FRUIT.CRD")));  // the dialog opens on the current name
    s.keys({"-N", "12", "DC"});
    ASSERT_TRUE(until(s, fieldShows("")));
    s.type("tools");
    ASSERT_TRUE(until(s, fieldShows("TOOLS")));
    s.key("Enter");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        REQUIRE(deckScreenIs(sc, "TOOLS.CRD", Tools, 0));
        return itemHighlighted(sc, 5, 4, "Open");  // the pull-down stays open
    }));
    s.key("Escape");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        REQUIRE(cellIs(sc, 3, 3, " ", AnyColour, Black));  // the information bar under it is back
        return itemHighlighted(sc, 5, 2, "File");
    }));
}

// ---- searching -----------------------------------------------------------------

TEST_F(EndToEnd, IndexSearchRepeatAndContentSearch) {
    ASSERT_TRUE(startOnFruit());
    s.key("F4");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        return dialogShown(sc, "Please Enter Text for Exact Index Search:", "");
    }));
    s.type("ch");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        return dialogShown(sc, "Please Enter Text for Exact Index Search:", "CH");
    }));
    s.key("Enter");
    ASSERT_TRUE(until(s, [](const Screen& sc) { return deckScreenIs(sc, "FRUIT.CRD", Fruit, 2); }));

    s.key("F3");
    ASSERT_TRUE(until(s, [](const Screen& sc) { return deckScreenIs(sc, "FRUIT.CRD", Fruit, 3); }));

    // The content search opens on the last search text; it looks from the first card on.
    s.key("M-s");
    ASSERT_TRUE(until(s, [](const Screen& sc) { return itemHighlighted(sc, 17, 4, "Go To      <F4>"); }));
    s.type("f");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        return dialogShown(sc, "Please Enter Text for Substring Content Search:", "CH");
    }));
    s.keys({"-N", "4", "DC"});
    s.type("orchard");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        return dialogShown(sc, "Please Enter Text for Substring Content Search:", "ORCHARD");
    }));
    s.key("Enter");
    ASSERT_TRUE(until(s, [](const Screen& sc) {
        REQUIRE(frontCardIs(sc, Fruit, 1));
        return itemHighlighted(sc, 17, 6, "Find (Content)");  // the Search pull-down stays open
    }));
}

// ---- picture cards and damaged cards ---------------------------------------

// The picture sample: each picture card's text from its first row (its
// picture drawn where the writer put it, under the text and after the ends
// of its rows), or with --graphics=off the placeholder line over it as before; the
// damaged card's line; the content search finding a picture card by the
// words of its text. The cards' code page changes none of it (ASCII texts).
TEST_F(EndToEnd, PictureSampleShowsTheTextsOfPictureCards) {
    const std::filesystem::path sample = std::filesystem::path(STACKLEAF_SAMPLES_DIR) / "pictures.crd";
    const std::vector<Card> deck = fixture::picturesDeck();
    const std::string graphic = "<Cannot display because of Graphic.>";
    const std::string damage = "<Cannot display because of damage.>";
    // The front card: its index line, then its rows of text.
    bool off = false;
    auto frontShows = [&](const Screen& sc, size_t current) {
        const Card& card = deck[current];
        REQUIRE(textIs(sc, 21, 12, padded(card.Index, 40), Black, LightGrey));
        std::vector<std::string> rows;
        if (card.Damaged) rows = {damage};
        if (card.Picture && off) rows = {graphic};
        for (size_t at = 0; !card.Damaged;) {
            const size_t end = card.Text.find("\r\n", at);
            rows.push_back(card.Text.substr(at, end - at));
            if (end == std::string::npos) break;
            at = end + 2;
        }
        rows.resize(11);
        // The writer puts each drawing at (X, Y) of the card's pixels, 8 x 16
        // a cell: its cells past the end of a row's text show it.
        const size_t width = card.Sketch.empty() ? 0 : card.Sketch[0].size(), height = card.Sketch.size();
        const size_t pictureLeft = card.X / 8, pictureTop = card.Y / 16;
        const size_t pictureRight = (card.X + width + 7) / 8, pictureBottom = (card.Y + height + 15) / 16;
        size_t drawn = 0;  // the picture's cells that show something
        for (size_t r = 0; r < rows.size(); ++r) {
            const std::string row = padded(rows[r], 40);
            for (size_t c = 0; c < 40; ++c) {
                const bool picture = card.Picture && !off && r >= pictureTop && r < pictureBottom &&
                                     c >= pictureLeft && c < pictureRight;
                if (picture && c >= rows[r].size()) {
                    drawn += sc.at(21 + static_cast<int>(c), 14 + static_cast<int>(r)).Ch != " ";
                    continue;
                }
                REQUIRE(cellIs(sc, 21 + static_cast<int>(c), 14 + static_cast<int>(r), row.substr(c, 1),
                               Black, LightGrey));
            }
        }
        if (card.Picture && !off && drawn == 0) return AssertionFailure() << "no picture on the card";
        return AssertionSuccess();
    };
    size_t damaged = 0, walk = 0;
    for (size_t i = 0; i < deck.size(); ++i) {
        if (deck[i].Damaged) damaged = i;
        if (deck[i].Index.starts_with("Walk")) walk = i;
    }
    ASSERT_TRUE(deck[walk].Picture);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pictures.crd"}, std::vector<std::string>{"-c", "437", "pictures.crd"},
          std::vector<std::string>{"--graphics=off", "pictures.crd"}}) {
        SCOPED_TRACE(args.size() == 1 ? "1252" : args[0] == "-c" ? "-c 437" : args[0]);
        off = args[0] == "--graphics=off";
        Session run;
        std::filesystem::copy_file(sample, run.dir() / "pictures.crd");
        run.startProgram(args);
        ASSERT_TRUE(until(run, [&](const Screen& sc) {
            REQUIRE(countIs(sc, deck.size()));
            return frontShows(sc, 0);
        }));
        for (size_t i = 1; i <= damaged; ++i) run.key("PageUp");
        ASSERT_TRUE(until(run, [&](const Screen& sc) { return frontShows(sc, damaged); }));
        run.keys({"M-s", "f"});
        ASSERT_TRUE(
            until(run, [](const Screen& sc) { return textIs(sc, 6, 6, "Please Enter Text for Substring"); }));
        run.type("river");
        run.key("Enter");
        run.key("Escape");
        ASSERT_TRUE(until(run, [&](const Screen& sc) { return frontShows(sc, walk); }));
        run.key("M-x");
        EXPECT_EQ(run.waitForEnd(), std::optional<int>(0));
    }
}

// ---- a deck of text cards, as it always showed -------------------------------

namespace {

// Seven text cards: their index lines hold every byte from 1 to 255, and each
// text every byte but the three that move (Backspace, LF, CR) in rows of 36,
// then those three at work.
std::string everyByteDeck() {
    std::string text;
    for (int b = 1, inRow = 0; b < 256; ++b) {
        if (b == '\b' || b == '\n' || b == '\r') continue;
        text += static_cast<char>(b);
        if (++inRow == 36) {
            text += "\r\n";
            inRow = 0;
        }
    }
    text += "\r\nCR: abc\rX  LF: abc\ndef  BS: abc\bX";
    const size_t count = 7;
    std::string deck = "MGC" + harness::le16(count);
    size_t at = 5 + 52 * count;
    for (size_t i = 0; i < count; ++i) {
        std::string line;
        for (size_t b = 1 + 40 * i; b <= 40 * (i + 1) && b < 256; ++b) line += static_cast<char>(b);
        deck += harness::entry(at, line);
        at += 4 + text.size();
    }
    for (size_t i = 0; i < count; ++i) deck += harness::textCard(text);
    return deck;
}

// The committed screens of that deck, one for each card in front, as the
// program drew them before the cards had a code page; each begins with its
// dump's first line.
std::vector<std::string> textDeckScreens() {
    const std::string all = readFile(std::filesystem::path(STACKLEAF_SCREENS_DIR) / "every-byte-deck.txt");
    const std::string head = "screen (";
    std::vector<std::string> screens;
    for (size_t at = all.find(head); at != std::string::npos;) {
        const size_t next = all.find("\n" + head, at);
        screens.push_back(all.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return screens;
}

}  // namespace

// In code page 437 not one cell of a deck of text cards changes: every
// character and colour of every screen is the one it always was.
TEST_F(EndToEnd, TextCardsInCodePage437ShowAsTheyAlwaysDid) {
    const std::vector<std::string> screens = textDeckScreens();
    ASSERT_EQ(screens.size(), 7u) << "tests/e2e/screens/every-byte-deck.txt";
    harness::writeFile((s.dir() / "BYTES.CRD").string(), everyByteDeck());
    s.startProgram({"-c", "437", "bytes.crd"});
    for (size_t i = 0; i < screens.size(); ++i) {
        if (i > 0) s.key("PageUp");
        EXPECT_TRUE(s.waitFor([&](const Screen& sc) { return sc.dump() == screens[i]; }))
            << "card " << i << ": expected\n"
            << screens[i] << "shows\n"
            << s.last().dump();
    }
}
