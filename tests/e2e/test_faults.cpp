// Terminal faults, in a real terminal (tmux, 80x25): the program ended by a
// signal in each of its modal states, its terminal closed under it, stopped
// and continued, and shrunk below its size and grown back. The user's
// terminal must always come back sane, and the screen exactly.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "deckwriter.h"
#include "tmux.h"

using namespace e2e;
using fixture::Card;

namespace {

const std::vector<Card> Fruit = {
    {"Apple", "Crisp and sweet."},
    {"Banana", "Yellow and curved."},
    {"Cherry", "Small and red."},
};

// What stty -a wrote to this file shows a terminal a shell can use.
void expectSaneModes(const std::string& stty) {
    ASSERT_FALSE(stty.empty());
    EXPECT_TRUE(hasToken(stty, "icanon")) << stty;
    EXPECT_TRUE(hasToken(stty, "echo")) << stty;
    EXPECT_TRUE(hasToken(stty, "icrnl")) << stty;
}

// The front card's index line, where the card view puts it.
bool pullDownOpen(const Screen& s) { return s.text(5, 4, 4) == "Open" && s.at(5, 4).Bg == Black; }
bool dialogOpen(const Screen& s) { return s.contains("Please Enter Text for Exact Index Search:"); }
bool boxOpen(const Screen& s) { return s.text(6, 11, 10) == "File Error"; }

class TerminalFaults : public testing::Test {
protected:
    void SetUp() override { fixture::writeDeck((s.dir() / "FRUIT.CRD").string(), Fruit); }

    // The program on the fruit deck from a shell, with a non-interactive sh
    // between them that reports its status and the terminal's modes once it
    // has gone: an interactive bash would put the modes back itself and hide
    // a fault. The sh outlives a signal from the keyboard, which reaches it
    // too; its trap is not inherited.
    void startFromShell() {
        s.startShell();
        s.type("sh -c 'trap : INT QUIT; \"$0\" fruit; echo \"status=$?\"; stty -a > stty.txt' " +
               shellQuoted(programPath()) + "; echo do\"\"ne");
        s.key("Enter");
        ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    }

    Session s;
};

// ---- signals in each modal state -------------------------------------------

enum class State { PullDown, InputDialog, MessageBox };

struct SignalRow {
    int Signal;
    State In;
    const char* Key;  // the key the terminal turns into the signal; null: sent with kill
};

std::string rowName(const SignalRow& row) {
    const char* sig = row.Signal == SIGTERM   ? "Sigterm"
                      : row.Signal == SIGINT  ? "Sigint"
                      : row.Signal == SIGQUIT ? "Sigquit"
                      : row.Signal == SIGUSR1 ? "Sigusr1"
                      : row.Signal == SIGPWR  ? "Sigpwr"
                      : row.Signal == SIGIO   ? "Sigio"
                      : row.Signal == SIGTRAP ? "Sigtrap"
                      : row.Signal == SIGHUP  ? "Sighup"
                                              : "RealTime";
    const char* state = row.In == State::PullDown      ? "InAPullDown"
                        : row.In == State::InputDialog ? "InTheInputDialog"
                                                       : "InTheMessageBox";
    return std::string(sig) + (row.Key ? "FromTheKeyboard" : "") + state;
}

void PrintTo(const SignalRow& row, std::ostream* out) { *out << rowName(row); }

class SignalFaults : public TerminalFaults, public testing::WithParamInterface<SignalRow> {};

TEST_P(SignalFaults, GiveTheTerminalBackSane) {
    ASSERT_NO_FATAL_FAILURE(startFromShell());
    switch (GetParam().In) {
    case State::PullDown:
        s.key("M-f");
        ASSERT_TRUE(s.waitFor(pullDownOpen)) << s.last().dump();
        break;
    case State::InputDialog:
        s.key("F4");
        s.type("ch");
        ASSERT_TRUE(s.waitFor(dialogOpen)) << s.last().dump();
        break;
    case State::MessageBox:
        // File Open with a name that is not there: the box waits for its key.
        s.keys({"M-f", "Enter", "Home"});
        s.keys({"-N", "12", "DC"});
        s.type("nosuch");
        s.key("Enter");
        ASSERT_TRUE(s.waitFor(boxOpen)) << s.last().dump();
        break;
    }
    if (GetParam().Key) {
        s.key(GetParam().Key);
    } else {
        const int pid = s.programPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, GetParam().Signal), 0);
    }

    ASSERT_TRUE(s.waitForLine("done")) << s.last().dump();
    // Ended by the signal itself, as its parent sees it.
    EXPECT_TRUE(s.waitForLine("status=" + std::to_string(128 + GetParam().Signal))) << s.last().dump();
    EXPECT_TRUE(s.last().contains("e2e$ "));  // the shell's own screen is back
    expectSaneModes(readFile(s.dir() / "stty.txt"));
    EXPECT_EQ(s.query("#{alternate_on}"), "0");
    EXPECT_EQ(s.query("#{cursor_flag}"), "1");
    EXPECT_EQ(s.query("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");  // the shell's clicks are its own
}

INSTANTIATE_TEST_SUITE_P(
    EachSignalEachState, SignalFaults,
    testing::Values(
        SignalRow{SIGTERM, State::PullDown, nullptr}, SignalRow{SIGTERM, State::InputDialog, nullptr},
        SignalRow{SIGTERM, State::MessageBox, nullptr}, SignalRow{SIGINT, State::PullDown, nullptr},
        SignalRow{SIGINT, State::InputDialog, nullptr}, SignalRow{SIGINT, State::MessageBox, nullptr},
        SignalRow{SIGHUP, State::PullDown, nullptr}, SignalRow{SIGHUP, State::InputDialog, nullptr},
        SignalRow{SIGHUP, State::MessageBox, nullptr},
        // Ctrl-C and Ctrl-\ as the terminal sends them
        SignalRow{SIGINT, State::InputDialog, "C-c"}, SignalRow{SIGQUIT, State::PullDown, "C-\\"},
        SignalRow{SIGQUIT, State::MessageBox, "C-\\"},
        // any other signal whose default ends the program
        SignalRow{SIGUSR1, State::PullDown, nullptr}, SignalRow{SIGPWR, State::PullDown, nullptr},
        SignalRow{SIGIO, State::InputDialog, nullptr}, SignalRow{SIGTRAP, State::PullDown, nullptr},
        SignalRow{SIGRTMIN + 1, State::MessageBox, nullptr}),
    [](const testing::TestParamInfo<SignalRow>& row) { return rowName(row.param); });

// ---- the terminal closed under the program ---------------------------------

// Polls until the process has ended; false when it is still there after the timeout.
bool endsWithin(int pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!processEnded(pid)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(TerminalFaults, ClosedPaneEndsTheProgramWithinASecond) {
    s.startProgram({"fruit"});
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    s.key("F4");  // waiting in a dialog, as good as anywhere
    ASSERT_TRUE(s.waitFor(dialogOpen)) << s.last().dump();
    const int pid = s.programPid();
    ASSERT_GT(pid, 0);
    s.killPane();
    EXPECT_TRUE(endsWithin(pid, std::chrono::milliseconds(1000)));
}

TEST_F(TerminalFaults, ClosedPaneEndsTheProgramEvenWithHangUpsIgnored) {
    // As under nohup: no SIGHUP comes, only the terminal's end.
    s.startShell();
    s.type("trap '' HUP; exec " + shellQuoted(programPath()) + " fruit");
    s.key("Enter");
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    const int pid = s.programPid();
    ASSERT_GT(pid, 0);
    s.killPane();
    EXPECT_TRUE(endsWithin(pid, std::chrono::milliseconds(1000)));
}

// ---- stopped and continued ---------------------------------------------------

TEST_F(TerminalFaults, CtrlZThenFgBringsTheScreenBackExactly) {
    s.startShell();
    s.type(shellQuoted(programPath()) + " fruit");
    s.key("Enter");
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    s.keys({"PageUp", "M-s"});
    ASSERT_TRUE(s.waitFor([](const Screen& sc) {
        return frontCardIs(sc, "Banana") && sc.text(17, 4, 5) == "Go To" && sc.at(17, 4).Bg == Black;
    })) << s.last().dump();
    const Screen before = s.last();

    s.key("C-z");
    ASSERT_TRUE(s.waitForQuery("#{alternate_on}", "0"));
    // Stopped, the terminal is the shell's: its modes are sane.
    s.type("stty -a > stty.txt; echo sto\"\"pped");
    s.key("Enter");
    ASSERT_TRUE(s.waitForLine("stopped")) << s.last().dump();
    expectSaneModes(readFile(s.dir() / "stty.txt"));
    EXPECT_EQ(s.query("#{cursor_flag}"), "1");
    EXPECT_EQ(s.query("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");

    s.type("fg");
    s.key("Enter");
    ASSERT_TRUE(s.waitFor([&](const Screen& sc) { return sc.sameAs(before); })) << s.last().dump();
    EXPECT_EQ(s.query("#{alternate_on}"), "1");
    EXPECT_EQ(s.query("#{mouse_standard_flag}#{mouse_sgr_flag}"), "11");
    EXPECT_EQ(s.query("#{cursor_flag}"), "0");
    // And it goes on as before: Esc closes the pull-down, Alt-X ends it.
    s.key("Escape");
    ASSERT_TRUE(s.waitFor([](const Screen& sc) {
        return frontCardIs(sc, "Banana") && sc.text(17, 4, 5) != "Go To";
    })) << s.last().dump();
    s.key("M-x");
    ASSERT_TRUE(s.waitForQuery("#{alternate_on}", "0"));
    s.type("echo \"status=$?\"");
    s.key("Enter");
    EXPECT_TRUE(s.waitForLine("status=0")) << s.last().dump();
}

// ---- shrunk and grown back ---------------------------------------------------

TEST_F(TerminalFaults, ShrunkInsideADialogAndGrownBackTheScreenReturnsExactly) {
    s.startProgram({"fruit"});
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Apple"); })) << s.last().dump();
    s.key("F4");
    s.type("ch");
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return dialogOpen(sc) && sc.text(7, 8, 3) == "CH "; }))
        << s.last().dump();
    const Screen before = s.last();

    s.resize(60, 20);
    ASSERT_TRUE(s.waitForText("needs a terminal of 80x24")) << s.last().dump();
    s.resize(80, 25);
    ASSERT_TRUE(s.waitFor([&](const Screen& sc) { return sc.sameAs(before); })) << s.last().dump();

    // The dialog goes on where it was: one more letter, and the search runs.
    s.type("e");
    s.key("Enter");
    EXPECT_TRUE(s.waitFor([](const Screen& sc) { return frontCardIs(sc, "Cherry"); })) << s.last().dump();
}

}  // namespace
