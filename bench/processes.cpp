// Stackleaf as whole processes, the way a user runs it, each beside the
// least process that does the same job, measured in the same run:
//
// - start-up in a pseudo-terminal of 80x25, from the spawn to the last byte
//   of the first frame read on the terminal's side, beside a process that
//   reads the same index bytes and writes as many bytes (stackleaf_leaststart);
// - the export modes on the large deck with standard output on /dev/null,
//   beside `cat DECK > /dev/null`, in CPU time (user and system, from the
//   child's rusage) and in wall time; the pictures of a deck of picture
//   cards beside `cp -r` of the files they make; the peak memory of each
//   (getrusage of the child, through stackleaf_peak) beside the index size.
//
// The program prints its rows of the table bench/run puts together, and
// below them, for each target missed, a paragraph saying why.
//
//   stackleaf_processes [Google Benchmark flags] [--deck=FILE] [--small=FILE]
//                       [--pictures=FILE] [--verbose] [--smoke]
//
// FILE is a card file in the working folder: the large deck (LARGE.CRD
// unless told), a deck of one card for the memory a mode needs whatever the
// deck (SMALL.CRD), and a deck of picture cards (its rows are left out
// without it). --verbose also prints every benchmark run; --smoke judges no
// figure (a tiny deck in CI says nothing about speed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "medians.h"
#include "table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using table::duration;
using table::groups;
using table::kb;
using table::ratio;

struct Settings {
    std::string Deck = "LARGE.CRD";
    std::string Small = "SMALL.CRD";
    std::string Pictures;
    bool Verbose = false;
    bool Smoke = false;
};
Settings Config;

// A deck holds one index entry of 52 bytes for each card its header counts.
constexpr size_t IndexEntryBytes = 52;
// The read window the program reads card data through (src/platform/files.cpp).
constexpr long WindowKb = 256;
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

uint64_t fileSize(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) fail("cannot stat " + path);
    return static_cast<uint64_t>(st.st_size);
}

// The environment a user's terminal gives: 16 colours, a UTF-8 locale.
// Pictures in symbols: auto would ask the terminal what it draws and wait
// for the answers, which a terminal gives within a round trip and a
// pseudo-terminal never, so the start-up would be the wait's.
std::vector<std::string> childEnvironment() {
    const char* const replaced[] = {"TERM=", "COLORTERM=", "TMUX=", "STY=", "LC_ALL=", "STACKLEAF_GRAPHICS="};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (std::none_of(std::begin(replaced), std::end(replaced),
                         [&](const char* name) { return var.rfind(name, 0) == 0; }))
            env.push_back(var);
    }
    env.push_back("TERM=xterm-256color");
    env.push_back("LC_ALL=C.UTF-8");
    env.push_back("STACKLEAF_GRAPHICS=symbols");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// ==== a child with its own output ==========================================

struct Ended {
    int Status = 0;
    double CpuSeconds = 0;  // user and system
};

Ended waitFor(pid_t child) {
    Ended ended;
    rusage usage{};
    while (wait4(child, &ended.Status, 0, &usage) < 0)
        if (errno != EINTR) fail("wait4 failed");
    auto seconds = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    ended.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return ended;
}

// Spawns argv (found on PATH) with standard input on /dev/null and
// standard output on /dev/null, or on outFd when it is not -1.
pid_t spawn(std::vector<std::string> argv, int outFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd < 0)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    std::vector<std::string> env = childEnvironment();
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    pid_t child;
    const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) fail("cannot run " + argv[0]);
    return child;
}

// Runs argv to its end, its output on /dev/null.
Ended runToEnd(std::vector<std::string> argv) { return waitFor(spawn(std::move(argv))); }

bool succeeded(const Ended& e) { return WIFEXITED(e.Status) && WEXITSTATUS(e.Status) == 0; }

// The bytes argv writes to standard output, counted through a pipe.
uint64_t outputBytes(std::vector<std::string> argv) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) fail("no pipe");
    const pid_t child = spawn(argv, out[1]);
    close(out[1]);
    uint64_t bytes = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes += static_cast<uint64_t>(n);
    }
    close(out[0]);
    if (!succeeded(waitFor(child))) fail(argv[0] + " " + argv[1] + " failed");
    return bytes;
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

// ==== whole processes to the end =============================================

// argv from its spawn to its end; prepare (untimed) before each run. A run
// counts the child's CPU time, user and system, as wait4 gives it: the work
// the process did, which the machine's other work adds little to, where it
// adds its waits for a core to the wall time. The wall time, spawn to end,
// is kept beside it (the counter "wall").
void wholeProcess(benchmark::State& state, const std::vector<std::string>& argv,
                  void (*prepare)() = nullptr) {
    double wall = 0;
    for (auto _ : state) {
        if (prepare) prepare();
        const auto begin = Clock::now();
        const Ended ended = runToEnd(argv);
        wall += std::chrono::duration<double>(Clock::now() - begin).count();
        if (!succeeded(ended)) fail(argv[0] + " " + argv[1] + " failed");
        state.SetIterationTime(ended.CpuSeconds);
    }
    state.counters["wall"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
}

// The pictures are written into a fresh folder each time (the program never
// writes over a file); the copy is of the folder the last run wrote.
const fs::path PicturesOut = "pictures-out";
const fs::path PicturesCopy = "pictures-copy";

void freshPictures() {
    fs::remove_all(PicturesOut);
    fs::create_directory(PicturesOut);
}

void noCopy() { fs::remove_all(PicturesCopy); }

struct WrittenFiles {
    size_t Files = 0, PngFiles = 0;
    uint64_t Bytes = 0, PngBytes = 0;
};

WrittenFiles written(const fs::path& dir) {
    WrittenFiles w;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        ++w.Files;
        w.Bytes += e.file_size();
        if (e.path().extension() == ".png") {
            ++w.PngFiles;
            w.PngBytes += e.file_size();
        }
    }
    return w;
}

// ==== medians ===============================================================

template <typename T>
T median(std::vector<T> runs) {
    if (runs.empty()) return T(-1);
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// ==== peak memory ===========================================================

// The peak resident size of argv in KB, the median of a few runs, through
// stackleaf_peak (this program is too large to be the parent: see there).
constexpr int PeakRuns = 3;

long peakKb(std::vector<std::string> argv, void (*prepare)() = nullptr) {
    argv.insert(argv.begin(), STACKLEAF_PEAK);
    std::vector<long> runs;
    for (int i = 0; i < PeakRuns; ++i) {
        if (prepare) prepare();
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) fail("no pipe");
        const pid_t child = spawn(argv, out[1]);
        close(out[1]);
        std::string text;
        char buffer[256];
        for (;;) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        long kb = -1;
        int status = -1;
        if (!succeeded(waitFor(child)) ||
            std::sscanf(text.c_str(), "maxrss_kb %ld status %d", &kb, &status) != 2 || status != 0)
            fail("the peak-memory run of " + argv[1] + " failed");
        runs.push_back(kb);
    }
    return median(runs);
}

// ==== the table =============================================================

// A mode's target: how many times cat's CPU time on the same deck, or one
// of these.
constexpr double FasterThanCat = 0;
constexpr double NoTarget = -1;  // reported, not judged

struct ModeRun {
    const char* Name;    // the benchmark's
    const char* Option;  // the program's
    double Within;       // of cat's CPU time, or FasterThanCat or NoTarget
    const char* Spent;   // where the time goes, said when the target is missed
};

// The modes that write the deck to standard output, each measured on the
// large deck and on a deck of one card, with its peak memory. A mode is one
// line here; its rows and paragraph follow from it.
const ModeRun Modes[] = {
    {"print", "--print", 2,
     "Beside cat, it pays the same kernel's copy of the file into its read window (cat's whole CPU "
     "time is that copy) and of the index a second time (the offsets are read first, for the cards' "
     "data ends), and what it does with the bytes in user space. Profiled in a process that runs the "
     "mode over and over (perf record, cpu-clock), about a fifth is the kernel's copies, about three "
     "tenths the text's scan and copy (`copyWide`: 64 bytes a step where the machine has AVX-512, a "
     "block of lines in one step, the blank after each line's bar put in by moves of a byte permute), "
     "a tenth the index line (`plainIndexLine`, one step, most of it waiting for the entry's bytes) "
     "and the rest each text card's other steps, none more than a sixteenth (`heldTextCard`, the "
     "walk, `putPrintText`, `putHeader`, `printTextCard`). Its start, the run on one card, is near "
     "cat's: libchafa and GLib are loaded only when a picture is drawn, and the C++ runtime is linked "
     "in."},
    {"json", "--json", 3,
     "Profiled as for --print: about a fifth the kernel's copies, a quarter the text's scan and copy "
     "(`copyWide`, `putJsonChars`), a tenth the index line (`plainIndexLine`) and the rest each text "
     "card's fields and steps (`jsonCardNumber`, `jsonTextCard`, `heldTextCard`, the walk)."},
    {"list", "--list", FasterThanCat,
     "It reads only the index, a sixth of the file, a piece at a time. Profiled (perf record, "
     "cpu-clock), about half of it is each line's one step (`plainIndexLine`), most of the rest the "
     "kernel's copy of the index and the walk over its pieces (`forEachIndexPiece`); its start, the "
     "run on one card, is near cat's."},
    {"csv", "--csv", 3,
     "Profiled as for --print: about a fifth the kernel's copies, three tenths the text's scan and "
     "copy (`copyWide`, `putCsvText`), a tenth the index line (`plainIndexLine`) and the rest each "
     "text card's fields and steps (`csvCardNumber`, `csvTextCard`, `heldTextCard`, the walk)."},
    {"html", "--html", NoTarget, ""},
};

// Bytes each mode writes on the large deck, counted once.
std::map<std::string, uint64_t> Written;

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

    const double cardCount = static_cast<double>(indexBytes / IndexEntryBytes);
    const std::string catName =
        "`cat " + Config.Deck + " > /dev/null` (" + groups(fileSize(Config.Deck)) + " B)";
    const double cat = time("cat"), catSmall = time("cat, small");
    auto modeName = [&](const ModeRun& m) {
        return "`stackleaf " + std::string(m.Option) + "` to /dev/null, " + cards + ", " +
               groups(Written[m.Name]) + " B written";
    };
    for (const ModeRun& m : Modes) {
        const std::string what = modeName(m) + ", CPU time (user + system)";
        const std::string limitName = catName + ", CPU time";
        const double figure = time(m.Name);
        const bool measured = figure >= 0 && cat > 0;
        bool met = true;
        if (m.Within == NoTarget) {
            t.row(what, duration(figure), limitName + ": " + duration(cat), ratio(figure, cat), "report", -1);
        } else if (m.Within == FasterThanCat) {
            met = !measured || figure < cat;
            t.row(what, duration(figure), limitName + ": " + duration(cat), ratio(figure, cat),
                  "faster than cat", measured ? met : -1);
        } else {
            met = t.timed(what, figure, limitName, cat, m.Within);
        }
        if (met) continue;
        // What is left for the cards once the mode has started, beside what
        // the same deck costs cat beyond its own start.
        const double within = m.Within > 0 ? m.Within : 1;
        const double small = time(std::string(m.Name) + ", small");
        const double perCard = (figure - small) / cardCount;
        const double budget = (within * cat - small) / cardCount;
        std::string note = "`stackleaf " + std::string(m.Option) + "`: " + duration(figure) +
                           " of CPU time a run against cat's " + duration(cat) + ", " + ratio(figure, cat) +
                           ", where the target is " + duration(within * cat) +
                           ". On a deck of one card it takes " + duration(small) + ", cat " +
                           duration(catSmall) + "; the rest, " + duration(figure - small) + ", is " +
                           duration(perCard) + " a card, where cat's reading of " + "the same deck costs " +
                           duration((cat - catSmall) / cardCount) + " a card. ";
        note += budget > 0 ? "The target leaves " + duration(budget) + " a card. "
                           : "Its start on a deck of one card is already past the target. ";
        t.Notes.push_back(note + m.Spent);
    }
    // The wall time of the same runs, spawn to end: what a user waits for,
    // the machine's other work included.
    const double catWall = medians.counter("cat", "wall");
    for (const ModeRun& m : Modes) {
        const double wall = medians.counter(m.Name, "wall");
        t.row(modeName(m) + ", wall time", duration(wall), catName + ", wall time: " + duration(catWall),
              ratio(wall, catWall), "report", -1);
    }
    if (!Config.Pictures.empty()) {
        const WrittenFiles w = written(PicturesOut);
        const std::string what =
            "`stackleaf --pictures=DIR`, " + groups(indexBytesOf(Config.Pictures) / IndexEntryBytes) +
            " picture cards: " + groups(w.PngFiles) + " PNG files, " + groups(w.PngBytes) + " B of PNG (" +
            groups(w.Files) + " files, " + groups(w.Bytes) + " B in all)";
        const double figure = time("pictures"), copy = time("copy the pictures");
        t.row(what + ", CPU time (user + system)", duration(figure),
              "`cp -r` of the files written, CPU time: " + duration(copy), ratio(figure, copy), "report", -1);
        const double wall = medians.counter("pictures", "wall"),
                     copyWall = medians.counter("copy the pictures", "wall");
        t.row(what + ", wall time", duration(wall),
              "`cp -r` of the files written, wall time: " + duration(copyWall), ratio(wall, copyWall),
              "report", -1);
    }

    // Memory: what the mode needs on a deck of one card, the index and one
    // read window, whatever the size of the deck.
    const long indexKb = static_cast<long>((indexBytes + 1023) / 1024);
    for (const ModeRun& m : Modes) {
        const long peak = peakKb({STACKLEAF_BINARY, m.Option, Config.Deck});
        const long small = peakKb({STACKLEAF_BINARY, m.Option, Config.Small});
        const long limit = small + indexKb + WindowKb;
        t.row("peak memory (ru_maxrss) of `stackleaf " + std::string(m.Option) + "`, " + cards, kb(peak),
              "one card " + kb(small) + " + index " + kb(indexKb) + " + read window " + kb(WindowKb) + " = " +
                  kb(limit),
              ratio(static_cast<double>(peak), static_cast<double>(limit)), "within 1x",
              peak > 0 && small > 0 && peak <= limit);
    }
    if (!Config.Pictures.empty()) {
        const long peak =
            peakKb({STACKLEAF_BINARY, "--pictures=" + PicturesOut.string(), Config.Pictures}, freshPictures);
        const size_t pictureIndex = indexBytesOf(Config.Pictures);
        t.row("peak memory (ru_maxrss) of `stackleaf --pictures=DIR`, " +
                  groups(pictureIndex / IndexEntryBytes) + " picture cards",
              kb(peak), "index " + kb(static_cast<long>((pictureIndex + 1023) / 1024)), "-", "report", -1);
    }

    t.notes();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--deck=", 0) == 0)
            Config.Deck = arg.substr(7);
        else if (arg.rfind("--small=", 0) == 0)
            Config.Small = arg.substr(8);
        else if (arg.rfind("--pictures=", 0) == 0)
            Config.Pictures = arg.substr(11);
        else if (arg == "--verbose")
            Config.Verbose = true;
        else if (arg == "--smoke")
            Config.Smoke = true;
        else
            fail("unknown argument " + arg);
    }
    FrameBytes = measureFirstFrame();
    for (const ModeRun& m : Modes) Written[m.Name] = outputBytes({STACKLEAF_BINARY, m.Option, Config.Deck});

    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseManualTime();
    };
    add("start-up", [](benchmark::State& s) { startUp(s, {STACKLEAF_BINARY, Config.Deck}, AltX); });
    add("least start-up", [](benchmark::State& s) {
        startUp(s, {STACKLEAF_LEASTSTART, Config.Deck, std::to_string(FrameBytes)}, AnyKey);
    });
    add("cat", [](benchmark::State& s) { wholeProcess(s, {"cat", Config.Deck}); });
    add("cat, small", [](benchmark::State& s) { wholeProcess(s, {"cat", Config.Small}); });
    for (const ModeRun& m : Modes) {
        benchmark::RegisterBenchmark(m.Name,
                                     [&m](benchmark::State& s) {
                                         wholeProcess(s, {STACKLEAF_BINARY, m.Option, Config.Deck});
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        const std::string small = std::string(m.Name) + ", small";
        benchmark::RegisterBenchmark(small.c_str(),
                                     [&m](benchmark::State& s) {
                                         wholeProcess(s, {STACKLEAF_BINARY, m.Option, Config.Small});
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    if (!Config.Pictures.empty()) {
        freshPictures();
        if (!succeeded(runToEnd({STACKLEAF_BINARY, "--pictures=" + PicturesOut.string(), Config.Pictures})))
            fail("--pictures failed");
        add("pictures", [](benchmark::State& s) {
            wholeProcess(s, {STACKLEAF_BINARY, "--pictures=" + PicturesOut.string(), Config.Pictures},
                         freshPictures);
        });
        add("copy the pictures", [](benchmark::State& s) {
            wholeProcess(s, {"cp", "-r", PicturesOut.string(), PicturesCopy.string()}, noCopy);
        });
    }

    MedianReporter medians(Config.Verbose);
    benchmark::RunSpecifiedBenchmarks(&medians);
    printRows(medians);
    fs::remove_all(PicturesCopy);
    benchmark::Shutdown();
    return 0;
}
