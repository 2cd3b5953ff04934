// Stackleaf as a whole process, the way a user runs it, beside the least
// process that does the same job, measured in the same run: start-up in a
// pseudo-terminal of 80x25, from the spawn to the last byte of the first
// frame read on the terminal's side, beside a process that reads the same
// index bytes and writes as many bytes (stackleaf_leaststart).
//
//   stackleaf_processes [Google Benchmark flags] [--deck=FILE] [--verbose] [--smoke]
//
// FILE is a card file in the working folder (LARGE.CRD unless told).
// --verbose also prints every benchmark run; --smoke judges no figure (a
// tiny deck in CI says nothing about speed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "table.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using table::duration;
using table::groups;
using table::ratio;

struct Settings {
    std::string Deck = "LARGE.CRD";
    bool Verbose = false;
    bool Smoke = false;
};
Settings Config;

// What a deck's header says: how many cards, so how many index bytes.
constexpr size_t IndexEntryBytes = 52;
// How long a child may take before the benchmark gives up on it.
constexpr auto ChildLimit = std::chrono::seconds(30);
// Start-up: a viewer does more than the least process (its terminal set up,
// a screen drawn and encoded); twice the least leaves room for that.
constexpr double StartWithin = 2;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "stackleaf_processes: %s\n", what.c_str());
    std::exit(1);
}

size_t indexBytesOf(const std::string& deck) {
    int fd = open(deck.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char header[9] = {};
    if (fd < 0 || pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        fail("cannot read " + deck);
    close(fd);
    if (std::memcmp(header, "MGC", 3) == 0)
        return static_cast<size_t>(header[3] | header[4] << 8) * IndexEntryBytes;
    if (std::memcmp(header, "RRG", 3) == 0)
        return static_cast<size_t>(header[7] | header[8] << 8) * IndexEntryBytes;
    fail(deck + " is not a card file");
}

// The environment a user's terminal gives: 16 colours, a UTF-8 locale.
std::vector<std::string> childEnvironment() {
    const char* const replaced[] = {"TERM=", "COLORTERM=", "TMUX=", "STY=", "LC_ALL="};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (std::none_of(std::begin(replaced), std::end(replaced),
                         [&](const char* name) { return var.rfind(name, 0) == 0; }))
            env.push_back(var);
    }
    env.push_back("TERM=xterm-256color");
    env.push_back("LC_ALL=C.UTF-8");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// ==== a child in a pseudo-terminal ==========================================

struct PtyChild {
    pid_t Pid = -1;
    int Master = -1;
};

// Spawns argv as a session leader whose controlling terminal is a new
// pseudo-terminal of 80x25, as a terminal emulator starts a program.
PtyChild spawnInPty(std::vector<std::string> argv) {
    PtyChild pty;
    pty.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.Master < 0 || grantpt(pty.Master) != 0 || unlockpt(pty.Master) != 0) fail("no pseudo-terminal");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(pty.Master, TIOCSWINSZ, &size);
    char slave[128];
    if (ptsname_r(pty.Master, slave, sizeof slave) != 0) fail("no pseudo-terminal name");

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened after setsid, the terminal becomes the child's controlling one.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    std::vector<std::string> env = childEnvironment();
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    const int failed = posix_spawn(&pty.Pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (failed) fail("cannot run " + argv[0]);
    return pty;
}

// Reads the terminal until `bytes` bytes have come (0: until it has been
// quiet for quietMs); how many came. Stops early when the terminal closes.
size_t readTerminal(int master, size_t bytes, int quietMs = 300) {
    const auto until = Clock::now() + ChildLimit;
    char buffer[65536];
    size_t got = 0;
    while ((bytes == 0 || got < bytes) && Clock::now() < until) {
        pollfd ready{master, POLLIN, 0};
        const int n = poll(&ready, 1, bytes == 0 ? quietMs : 1000);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && bytes == 0) break;
        if (n <= 0) continue;
        const ssize_t r = read(master, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;  // EIO once the child has gone
        got += static_cast<size_t>(r);
    }
    return got;
}

// Ends the child the way a user would (keys), draining what it writes on
// the way out; killed when it does not end.
void endPty(PtyChild& pty, const std::string& keys) {
    if (write(pty.Master, keys.data(), keys.size()) < 0) {}
    const auto until = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    bool ended = false;
    while (!ended && Clock::now() < until) {
        ended = waitpid(pty.Pid, &status, WNOHANG) == pty.Pid;
        if (!ended) readTerminal(pty.Master, 0, 20);
    }
    if (!ended) {
        kill(pty.Pid, SIGKILL);
        waitpid(pty.Pid, &status, 0);
    }
    close(pty.Master);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(std::string("a child in the terminal did not end normally"));
}

const std::string AltX = "\x1bx";  // File > Exit: the viewer ends
const std::string AnyKey = "\r";   // the least process reads in cooked mode: a line

// The bytes of the viewer's first frame on this deck, taking the terminal
// included: everything it writes before it waits for a key.
size_t FrameBytes = 0;

size_t measureFirstFrame() {
    PtyChild pty = spawnInPty({STACKLEAF_BINARY, Config.Deck});
    const size_t bytes = readTerminal(pty.Master, 0);
    endPty(pty, AltX);
    if (bytes == 0) fail("the viewer wrote nothing in the terminal");
    return bytes;
}

// Spawn to the last byte of the first frame; the child is ended untimed.
void startUp(benchmark::State& state, std::vector<std::string> argv, const std::string& endKeys) {
    for (auto _ : state) {
        const auto begin = Clock::now();
        PtyChild pty = spawnInPty(argv);
        const size_t got = readTerminal(pty.Master, FrameBytes);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        if (got < FrameBytes) fail("the first frame did not come whole");
        endPty(pty, endKeys);
    }
}

// ==== medians ===============================================================

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Median[name] = seconds;
            else if (run.run_type == Run::RT_Iteration)
                Single.emplace(name, seconds);
        }
        if (Config.Verbose) ConsoleReporter::ReportRuns(runs);
    }

    // Seconds; -1 when the benchmark did not run.
    double get(const std::string& name) const {
        if (auto it = Median.find(name); it != Median.end()) return it->second;
        if (auto it = Single.find(name); it != Single.end()) return it->second;
        return -1;
    }

private:
    std::map<std::string, double> Median, Single;
};

void printRows(const MedianReporter& medians) {
    auto time = [&](const std::string& name) { return medians.get(name); };
    const size_t indexBytes = indexBytesOf(Config.Deck);
    const std::string cards = groups(indexBytes / IndexEntryBytes) + " cards";
    table::Table t;
    t.Judged = !Config.Smoke;

    const double start = time("start-up"), least = time("least start-up");
    if (!t.timed("start-up in an 80x25 pseudo-terminal, spawn to first frame (" + groups(FrameBytes) +
                     " B), " + cards,
                 start, "a process that reads the " + groups(indexBytes) + " index bytes and writes as many",
                 least, StartWithin))
        t.Notes.push_back("Start-up: the viewer takes " + duration(start - least) +
                          " more than the least process; bench/bench.cpp's headless start-up row is the "
                          "program's own share of it, the rest is loading and the terminal's set-up.");

    t.notes();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--deck=", 0) == 0)
            Config.Deck = arg.substr(7);
        else if (arg == "--verbose")
            Config.Verbose = true;
        else if (arg == "--smoke")
            Config.Smoke = true;
        else
            fail("unknown argument " + arg);
    }
    FrameBytes = measureFirstFrame();

    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseManualTime();
    };
    add("start-up", [](benchmark::State& s) { startUp(s, {STACKLEAF_BINARY, Config.Deck}, AltX); });
    add("least start-up", [](benchmark::State& s) {
        startUp(s, {STACKLEAF_LEASTSTART, Config.Deck, std::to_string(FrameBytes)}, AnyKey);
    });
    MedianReporter medians;
    benchmark::RunSpecifiedBenchmarks(&medians);
    printRows(medians);
    benchmark::Shutdown();
    return 0;
}
