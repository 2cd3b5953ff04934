// The bytes the program writes to take its terminal and to give it back, on
// every way out, read exactly from a pseudo-terminal; and every way out with
// the terminal's output stalled (a frozen window, a paused line), where the
// program must still end or stop at once and leave the modes as it found them.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "deckwriter.h"
#include "pty.h"

using namespace e2e;

namespace {

// The terminal's own expectations, written out here, not taken from the
// program: the alternate screen, xterm's Alt as ESC, no autowrap, pastes
// bracketed, and last the mouse's reports in SGR form, clicks only. The
// give-back turns all of them off, whether the mouse was asked for or not.
const std::string TakeWithoutMouse = "\x1b[?1049h\x1b[?1036s\x1b[?1036h\x1b[?7l\x1b[?2004h";
const std::string Take = TakeWithoutMouse + "\x1b[?1006h\x1b[?1000h";
const std::string GiveBack =
    "\x18\x1b[?1000l\x1b[?1006l\x1b[?2004l\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?1036r\x1b[?1049l";
// Every full frame, the first one and one after a stop, begins from a
// cleared terminal with the cursor hidden.
const std::string FrameStart = "\x1b[0m\x1b[2J\x1b[?25l";

// A frame of the deck ends with the card counter's row drawn; any full frame holds it.
const std::string FrameMark = "Cards - 3";

// What the process has written so far, by the kernel's count.
long bytesWritten(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long value = -1;
    while (io >> name >> value)
        if (name == "wchar:") return value;
    return -1;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

void expectModesAsBefore(const PtyProgram& program) {
    const termios before = program.modesBefore(), now = program.modesNow();
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag);
    EXPECT_EQ(now.c_cflag, before.c_cflag);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

// The frames nobody read were dropped, all but what the terminal's own
// queue already held (the master's 4 KB line buffer, which no flush on the
// program's side reaches); the give-back went through once. After it the
// terminal, cooked again, only echoes the keys the program left unread
// (ECHOCTL shows ESC as "^[").
void expectOnlyGiveBack(const std::string& out) {
    const size_t at = out.find(GiveBack);
    ASSERT_NE(at, std::string::npos) << out.size() << " bytes, no give-back";
    EXPECT_LE(at, 4096u);
    EXPECT_EQ(occurrences(out, GiveBack), 1u);
    EXPECT_EQ(out.find('\x1b', at + GiveBack.size()), std::string::npos)
        << testing::PrintToString(out.substr(at, 200));
}

class Pty : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "slf-pty-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        Dir = pattern;
        fixture::writeDeck(
            (Dir / "FRUIT.CRD").string(),
            {{"Apple", "Crisp and sweet."}, {"Banana", "Yellow."}, {"Cherry", "Small and red."}});
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    // The program on the fruit deck, its first frame read: it begins with the take.
    std::unique_ptr<PtyProgram> start(const std::vector<std::string>& args = {"fruit"},
                                      const std::vector<std::string>& env = {},
                                      const std::string& take = Take) {
        auto program = std::make_unique<PtyProgram>(args, Dir, 80, 25, env);
        std::string out;
        for (int i = 0; i < 40 && out.find(FrameMark) == std::string::npos; ++i)
            out += program->readQuiet(100ms);
        EXPECT_TRUE(out.starts_with(take + FrameStart)) << testing::PrintToString(out.substr(0, 60));
        EXPECT_EQ(occurrences(out, take), 1u);
        EXPECT_NE(out.find(FrameMark), std::string::npos) << "no frame";
        out += program->readQuiet();
        return program;
    }

    // Stalls the terminal's output: keys that each bring another card to
    // the front, one frame each, until the program has written nothing for
    // 300 ms of keys (its frame cannot be written); then 100,000 more keys,
    // of which the terminal takes only what its input queue holds.
    static void stallOutput(PtyProgram& program) {
        using Clock = std::chrono::steady_clock;
        const auto giveUp = Clock::now() + 20s;
        auto lastWrite = Clock::now();
        long written = -1;
        bool stalled = false;
        for (int key = 0; !stalled && Clock::now() < giveUp; ++key) {
            program.send(key % 2 ? "\x1b[6~" : "\x1b[5~", 100ms);
            std::this_thread::sleep_for(2ms);
            const long now = bytesWritten(program.pid());
            if (now != written) lastWrite = Clock::now();
            written = now;
            stalled = Clock::now() - lastWrite > 300ms;
        }
        ASSERT_TRUE(stalled) << "the program kept writing: its output never stalled";
        ASSERT_TRUE(program.outputWaiting());
        ASSERT_LT(program.sendRepeated("\x1b[5~\x1b[6~", 50000), 50000u) << "the program kept reading";
    }

    std::filesystem::path Dir;
};

// ---- every way out, the terminal reading --------------------------------------

struct WayOut {
    const char* Name;
    std::function<void(PtyProgram&)> Do;
    std::function<bool(int)> Ended;
};

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
bool signalled(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

std::function<void(PtyProgram&)> typed(std::vector<std::string> keys) {
    return [keys](PtyProgram& p) {
        for (const std::string& k : keys) {
            ASSERT_TRUE(p.send(k));
            std::this_thread::sleep_for(100ms);
        }
    };
}
std::function<void(PtyProgram&)> sent(int sig) {
    return [sig](PtyProgram& p) { p.signal(sig); };
}

TEST_F(Pty, EveryWayOutWritesTheGiveBackOnceAndLast) {
    const WayOut ways[] = {
        {"Alt-X", typed({"\x1bx"}), [](int s) { return exitedWith(s, 0); }},
        {"Exit in the File menu",
         typed({"\x1b"
                "f",
                "x"}),
         [](int s) { return exitedWith(s, 0); }},
        {"Ctrl-C", typed({"\x03"}), [](int s) { return signalled(s, SIGINT); }},
        {"Ctrl-\\", typed({"\x1c"}), [](int s) { return signalled(s, SIGQUIT); }},
        {"SIGTERM", sent(SIGTERM), [](int s) { return signalled(s, SIGTERM); }},
        {"SIGHUP", sent(SIGHUP), [](int s) { return signalled(s, SIGHUP); }},
        {"SIGSEGV", sent(SIGSEGV), [](int s) { return signalled(s, SIGSEGV); }},
        {"SIGUSR1", sent(SIGUSR1), [](int s) { return signalled(s, SIGUSR1); }},
        {"SIGALRM", sent(SIGALRM), [](int s) { return signalled(s, SIGALRM); }},
        {"a real-time signal", sent(SIGRTMIN + 1), [](int s) { return signalled(s, SIGRTMIN + 1); }},
        {"SIGABRT", sent(SIGABRT), [](int s) { return signalled(s, SIGABRT); }},
    };
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.Name);
        auto program = start();
        way.Do(*program);
        const std::optional<int> state = program->nextState();
        ASSERT_TRUE(state) << "still running";
        EXPECT_TRUE(way.Ended(*state)) << describeState(*state);
        const std::string rest = program->readQuiet();
        EXPECT_TRUE(rest.ends_with(GiveBack))
            << testing::PrintToString(rest.substr(rest.size() < 80 ? 0 : rest.size() - 80));
        EXPECT_EQ(occurrences(rest, GiveBack), 1u);
        expectModesAsBefore(*program);
    }
}

TEST_F(Pty, AStopGivesBackAndTheContinueTakesAgainAndRepaints) {
    for (const bool fromKeyboard : {false, true}) {
        SCOPED_TRACE(fromKeyboard ? "Ctrl-Z" : "SIGTSTP");
        auto program = start();
        if (fromKeyboard)
            ASSERT_TRUE(program->send("\x1a"));
        else
            program->signal(SIGTSTP);
        std::optional<int> state = program->nextState();
        ASSERT_TRUE(state && WIFSTOPPED(*state)) << (state ? describeState(*state) : "no change");
        EXPECT_EQ(program->readQuiet(), GiveBack);
        expectModesAsBefore(*program);

        program->signal(SIGCONT);
        state = program->nextState();
        ASSERT_TRUE(state && WIFCONTINUED(*state)) << (state ? describeState(*state) : "no change");
        const std::string again = program->readQuiet();
        EXPECT_TRUE(again.starts_with(Take + FrameStart)) << testing::PrintToString(again.substr(0, 60));
        EXPECT_NE(again.find(FrameMark), std::string::npos) << "not repainted";

        ASSERT_TRUE(program->send("\x1bx"));
        state = program->nextState();
        ASSERT_TRUE(state && exitedWith(*state, 0)) << (state ? describeState(*state) : "still running");
    }
}

// --mouse=off or STACKLEAF_MOUSE=off (the option wins): the take leaves the
// mouse's modes out, after a stop too; pastes stay bracketed, and the
// give-back is the same.
TEST_F(Pty, MouseOffLeavesTheMouseModesOut) {
    const struct {
        const char* Name;
        std::vector<std::string> Args, Env;
        const std::string& Take;
    } runs[] = {
        {"--mouse=off", {"--mouse=off", "fruit"}, {}, TakeWithoutMouse},
        {"STACKLEAF_MOUSE=off", {"fruit"}, {"STACKLEAF_MOUSE=off"}, TakeWithoutMouse},
        {"--mouse=on over STACKLEAF_MOUSE=off", {"fruit", "--mouse=on"}, {"STACKLEAF_MOUSE=off"}, Take},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.Name);
        auto program = start(run.Args, run.Env, run.Take);
        program->signal(SIGTSTP);
        std::optional<int> state = program->nextState();
        ASSERT_TRUE(state && WIFSTOPPED(*state)) << (state ? describeState(*state) : "no change");
        EXPECT_EQ(program->readQuiet(), GiveBack);
        program->signal(SIGCONT);
        state = program->nextState();
        ASSERT_TRUE(state && WIFCONTINUED(*state)) << (state ? describeState(*state) : "no change");
        const std::string again = program->readQuiet();
        EXPECT_TRUE(again.starts_with(run.Take + FrameStart)) << testing::PrintToString(again.substr(0, 60));
        EXPECT_EQ(occurrences(again, Take), &run.Take == &Take ? 1u : 0u);

        ASSERT_TRUE(program->send("\x1bx"));
        state = program->nextState();
        ASSERT_TRUE(state && exitedWith(*state, 0)) << (state ? describeState(*state) : "still running");
        EXPECT_EQ(program->readQuiet(), GiveBack);
        expectModesAsBefore(*program);
    }
}

// ---- the terminal not reading ------------------------------------------------

TEST_F(Pty, WithTheOutputStalledEverySignalEndsTheProgramAtOnce) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV}) {
        SCOPED_TRACE(strsignal(sig));
        auto program = start();
        stallOutput(*program);
        program->signal(sig);
        const std::optional<int> state = program->nextState(3000ms);
        ASSERT_TRUE(state) << "still running 3 s after the signal";
        EXPECT_TRUE(signalled(*state, sig)) << describeState(*state);
        expectModesAsBefore(*program);
        expectOnlyGiveBack(program->readQuiet());
    }
}

TEST_F(Pty, WithTheOutputStalledAStopStopsAndAfterTheContinueASignalStillEnds) {
    auto program = start();
    stallOutput(*program);
    program->signal(SIGTSTP);
    std::optional<int> state = program->nextState(3000ms);
    ASSERT_TRUE(state && WIFSTOPPED(*state)) << (state ? describeState(*state) : "not stopped 3 s after");
    expectModesAsBefore(*program);
    expectOnlyGiveBack(program->readQuiet());

    // Taken again, the program goes on with the keys still waiting and stalls
    // once more; the terminal is not read meanwhile.
    program->signal(SIGCONT);
    state = program->nextState(3000ms);
    ASSERT_TRUE(state && WIFCONTINUED(*state)) << (state ? describeState(*state) : "no change");
    program->signal(SIGTERM);
    state = program->nextState(3000ms);
    ASSERT_TRUE(state) << "still running 3 s after SIGTERM";
    EXPECT_TRUE(signalled(*state, SIGTERM)) << describeState(*state);
    expectModesAsBefore(*program);
    expectOnlyGiveBack(program->readQuiet());
}

}  // namespace
