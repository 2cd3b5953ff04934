// Terminals other than tmux at 80x25 with UTF-8: 24 rows, GNU screen's TERM
// with COLORTERM inherited, TERM=dumb or unset, a locale in ISO 8859-1 and
// the C locale, xterm's eight-bit Alt; and GNU screen itself, which has no
// alternate screen.
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "tmux.h"

using namespace e2e;

namespace {

const std::vector<fixture::Card> Fruit = {
    {"Apple", "Crisp and sweet."},
    {"Banana", "Yellow and curved."},
    {"Cherry", "Small and red."},
};

// The session with the fruit deck in its folder, set up and started.
void startOnFruit(Session& s, PaneSetup setup = {}) {
    fixture::writeDeck((s.dir() / "FRUIT.CRD").string(), Fruit);
    s.setUp(std::move(setup));
    s.startProgram({"fruit"});
}

// The rows the pane shows as one text, each row's trailing blanks dropped and
// the separator after it; with no separator a line that wraps reads whole.
std::string shownText(const Screen& s, int rows, const std::string& separator = "\n") {
    std::string text;
    for (int row = 1; row <= rows; ++row)
        text += (separator.empty() ? s.rowText(row) : s.rowTrimmed(row)) + separator;
    return text;
}

// ---- 24 rows -------------------------------------------------------------------

TEST(Terminals, TwentyFourRowsShowEveryStateAsTwentyFiveDoWithoutTheLastRow) {
    const struct {
        const char* Name;
        std::vector<std::string> Keys;
        bool (*Shown)(const Screen&);
    } states[] = {
        {"the deck", {}, [](const Screen& sc) { return frontCardIs(sc, "Apple"); }},
        {"the keys help, down to row 24",
         {"F1"},
         [](const Screen& sc) { return sc.contains("How to get around Stackleaf"); }},
        {"the File menu", {"M-f"}, [](const Screen& sc) { return sc.text(5, 4, 4) == "Open"; }},
        {"the search dialog", {"F4"}, [](const Screen& sc) { return sc.contains("Exact Index Search"); }},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.Name);
        Session tall, shorter;
        startOnFruit(tall);
        startOnFruit(shorter, {24, {}, {}});
        for (Session* s : {&tall, &shorter}) {
            ASSERT_TRUE(s->waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); }))
                << s->last().dump();
            s->keys(state.Keys);
            ASSERT_TRUE(s->waitFor(state.Shown)) << s->last().dump();
        }
        const Screen &all = tall.last(), &most = shorter.last();
        for (int row = 1; row <= 24; ++row)
            for (int col = 1; col <= Width; ++col) {
                const Cell &want = all.at(col, row), &got = most.at(col, row);
                ASSERT_TRUE(got.Ch == want.Ch && got.Fg == want.Fg && got.Bg == want.Bg)
                    << "column " << col << ", row " << row << "\n"
                    << most.dump();
            }
        EXPECT_EQ(most.rowTrimmed(25), "");
        // the cursor where it is at 25 rows, on the rows shown
        EXPECT_EQ(shorter.query("#{cursor_x},#{cursor_y}"), tall.query("#{cursor_x},#{cursor_y}"));
    }
}

TEST(Terminals, TwentyThreeRowsShowTheNoticeUntilTwentyFourAreBack) {
    Session s;
    startOnFruit(s, {24, {}, {}});
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    const std::string before = shownText(s.last(), 24);
    s.resize(80, 23);
    ASSERT_TRUE(s.waitForLine("Stackleaf needs a terminal of 80x24 or larger; this one is 80x23."))
        << s.last().dump();
    s.resize(80, 24);
    ASSERT_TRUE(s.waitFor([&](const Screen& sc) { return shownText(sc, 24) == before; })) << s.last().dump();
}

// ---- TERM, COLORTERM and the locale ------------------------------------------------

TEST(Terminals, GnuScreenGetsSixteenColoursWhateverColortermSays) {
    const struct {
        const char* Name;
        PaneSetup Setup;
        ColourForm Form;
    } rows[] = {
        {"GNU screen", {Height, {"TMUX"}, {"TERM=screen"}}, ColourForm::Ansi},
        {"GNU screen, 256 colours", {Height, {"TMUX"}, {"TERM=screen.xterm-256color"}}, ColourForm::Ansi},
        {"tmux, which says screen", {Height, {}, {"TERM=screen"}}, ColourForm::Rgb},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Session s;
        fixture::writeDeck((s.dir() / "FRUIT.CRD").string(), Fruit);
        s.setUp(row.Setup);
        s.startProgram({"fruit"}, Colours::TrueColour);
        ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
        const Cell& area = s.last().at(5, 15);
        EXPECT_EQ(area.Bg, Blue);
        EXPECT_EQ(area.BgForm, row.Form);
    }
}

// From a shell, which keeps the line the program leaves on its way out.
void runFromShell(Session& s, const std::string& environment) {
    fixture::writeDeck((s.dir() / "FRUIT.CRD").string(), Fruit);
    s.startShell();
    s.type("env " + environment + " " + shellQuoted(programPath()) + " fruit; echo status=$?");
    s.key("Enter");
}

TEST(Terminals, TermDumbIsRefusedAndTermUnsetIsNot) {
    {
        Session s;
        runFromShell(s, "TERM=dumb");
        EXPECT_TRUE(s.waitForLine("status=2")) << s.last().dump();
        EXPECT_TRUE(s.waitForLine("stackleaf: the terminal (TERM=dumb) cannot show a full screen"))
            << s.last().dump();
    }
    Session s;
    startOnFruit(s, {Height, {"TERM"}, {}});
    EXPECT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
}

const char* const Latin1 = "en_US.ISO-8859-1";

bool localeHas(const char* name, const std::string& charset) {
    locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t{});
    if (!locale) return false;
    const bool same = charset == nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return same;
}

// The environment for an ISO 8859-1 locale: the system's (.ci/run makes it),
// else one made here with localedef and found through LOCPATH; empty when
// neither can be had.
std::string latin1Environment(const std::filesystem::path& dir) {
    const std::string lang = std::string("-u LC_ALL -u LC_CTYPE LANG=") + Latin1;
    if (localeHas(Latin1, "ISO-8859-1")) return lang;
    const std::filesystem::path locales = dir / "locales";
    std::filesystem::create_directories(locales);
    const std::string command = std::string("localedef -i en_US -f ISO-8859-1 ") +
                                shellQuoted((locales / Latin1).string()) + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return "";  // 1: warnings only
    return "LOCPATH=" + shellQuoted(locales.string()) + " " + lang;
}

TEST(Terminals, AnIso8859LocaleIsRefusedAndTheCLocaleDrawsInUtf8) {
    {
        Session s;
        const std::string environment = latin1Environment(s.dir());
        if (environment.empty())
            GTEST_SKIP() << "no ISO 8859-1 locale, and localedef cannot make one "
                            "(the locales package has its sources; .ci/run installs it)";
        runFromShell(s, environment);
        EXPECT_TRUE(s.waitForLine("status=2")) << s.last().dump();
        const Screen& sc = s.last();
        EXPECT_NE(
            shownText(sc, Height, "")
                .find("stackleaf: the locale's character set is ISO-8859-1, not UTF-8 (try LC_ALL=C.UTF-8)"),
            std::string::npos)
            << sc.dump();
    }
    for (const char* c : {"LC_ALL=C", "LC_ALL=POSIX"}) {
        SCOPED_TRACE(c);
        Session s;
        startOnFruit(s, {Height, {"LC_ALL"}, {c}});
        EXPECT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    }
}

// ---- eight-bit Alt -------------------------------------------------------------

// Alt-x as xterm sends it by default, with the eighth bit set: tmux and GNU
// screen pass it on as "ø" in UTF-8, and in the C locale it comes as the raw
// byte. Either ends the run as ESC x does; the raw byte in a UTF-8 locale is
// no key.
TEST(Terminals, EightBitAltXEndsTheRun) {
    {
        Session s;
        startOnFruit(s);
        ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
        s.sendBytes("\xf8");
        s.key("PageUp");
        ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Banana"); })) << s.last().dump();
        s.sendBytes("\xc3\xb8");
        EXPECT_EQ(s.waitForEnd(), 0) << s.capture().dump();
    }
    Session s;
    startOnFruit(s, {Height, {"LC_ALL"}, {"LC_ALL=C"}});
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    s.sendBytes("\xf8");
    EXPECT_EQ(s.waitForEnd(), 0) << s.capture().dump();
}

// ---- GNU screen ----------------------------------------------------------------------

bool haveGnuScreen() { return std::system("command -v screen > /dev/null 2>&1") == 0; }

// GNU screen keeps no alternate screen by default: what the program leaves
// is what the prompt comes back to. The screen is left clear, the cursor
// home; inside it COLORTERM=truecolor gives the 16 colours. Detaching is
// off, so screen ends with the pane instead of living on detached.
// The program started in GNU screen inside the session's shell.
void startInGnuScreen(Session& s) {
    const std::filesystem::path screenDir = s.dir() / "screen", screenrc = s.dir() / "screenrc";
    std::filesystem::create_directory(screenDir);
    chmod(screenDir.c_str(), 0700);
    harness::writeFile(screenrc.string(), "altscreen off\nautodetach off\n");
    s.startShell();
    s.type("env -u TMUX COLORTERM=truecolor SCREENDIR=" + shellQuoted(screenDir.string()) + " screen -q -c " +
           shellQuoted(screenrc.string()) + " sh -c '\"$0\" fruit; echo status=$?; exec sleep 60' " +
           shellQuoted(programPath()));
    s.key("Enter");
}

TEST(Terminals, InGnuScreenTheWayOutLeavesTheScreenClear) {
    if (!haveGnuScreen()) GTEST_SKIP() << "GNU screen is not installed (.ci/run installs it)";
    Session s;
    fixture::writeDeck((s.dir() / "FRUIT.CRD").string(), Fruit);
    startInGnuScreen(s);
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    EXPECT_EQ(s.last().at(5, 15).Bg, Blue);
    EXPECT_EQ(s.last().at(5, 15).BgForm, ColourForm::Ansi);

    s.key("M-x");
    ASSERT_TRUE(s.waitForLine("status=0")) << s.last().dump();
    const Screen& after = s.last();
    EXPECT_EQ(after.rowTrimmed(1), "status=0") << after.dump();
    for (int row = 2; row <= Height; ++row) EXPECT_EQ(after.rowTrimmed(row), "") << after.dump();
}

// GNU screen holds a lone Esc for as long as the program has mouse reports
// on, until the next key comes: there the mouse is off unless asked for, so
// Esc closes a menu by itself.
TEST(Terminals, InGnuScreenEscAloneClosesAMenu) {
    if (!haveGnuScreen()) GTEST_SKIP() << "GNU screen is not installed (.ci/run installs it)";
    Session s;
    fixture::writeDeck((s.dir() / "FRUIT.CRD").string(), Fruit);
    startInGnuScreen(s);
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    auto searchMenuOpen = [](const Screen& sc) { return sc.rowTrimmed(4).find("Go To") != std::string::npos; };
    s.key("M-s");
    ASSERT_TRUE(s.waitFor(searchMenuOpen)) << s.last().dump();
    s.key("Escape");
    EXPECT_TRUE(s.waitFor([&](const Screen& sc) { return !searchMenuOpen(sc); })) << s.last().dump();
    s.key("M-x");
    EXPECT_TRUE(s.waitForLine("status=0")) << s.last().dump();
}

}  // namespace
