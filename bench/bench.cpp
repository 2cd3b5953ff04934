// Stackleaf's benchmarks. Each figure is measured beside its limit in the
// same run: the limit is the least the same job can cost on this machine (one
// read of the same bytes, one memchr pass, a minimal encoding of the same
// screen changes), so the ratio holds whatever else the machine is doing.
// The program prints its rows of the table bench/run puts together, and
// below them, for each target missed, a paragraph saying why.
//
//   stackleaf_bench [Google Benchmark flags] [--deck=FILE] [--shuffled=FILE] [--one-card=FILE]
//                   [--photo=FILE] [--sessions=N] [--verbose] [--smoke]
//
// FILE is a card file in the working folder, named as a user would type it
// (LARGE.CRD unless told). --shuffled names the same deck with its card data
// out of index order, --one-card a deck whose entries all point at one card
// of A's, --photo one whose first card is a DIB of 640 x 480 and 24 bits
// (stackleaf_mkdeck writes all three); their rows are left out without them. N is how many peak-memory
// sessions of each kind are run (the median is taken). --verbose also prints every benchmark run;
// --smoke judges no figure (a tiny deck in CI says nothing about speed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/graphics.h"
#include "console/headless.h"
#include "console/present.h"
#include "deck/image.h"
#include "deck/littleendian.h"
#include "medians.h"
#include "minimal.h"
#include "platform/platform.h"
#include "table.h"
#include "viewer/picture.h"
#include "viewer/stackleaf.h"
#include "viewer/textscan.h"

extern char** environ;

namespace {

using con::present::ColourMode;
using table::duration;
using table::groups;
using table::kb;
using table::ratio;

// ==== settings ==============================================================

struct Settings {
    std::string Deck = "LARGE.CRD";
    std::string Shuffled, OneCard, Photo;
    int Sessions = 3;
    bool Verbose = false;
    bool Smoke = false;
};
Settings Config;

// Upper case, as the search dialog hands it on. No card holds it; Q occurs.
const char* const SearchText = "QXJZ";

// The worst cases for a card of A's: each place but the last 65 starts a
// partial match 65 bytes long. With B last, no place can end a match; with
// B one before the end, every place can start and end one.
const std::string WorstText = std::string(65, 'A') + "B";
const std::string WorstEverywhereText = std::string(64, 'A') + "BA";
constexpr size_t OneCardBytes = 32767;
// Linear: a byte of the worst case costs a small multiple of a byte that
// the plain loop looks at once and leaves.
constexpr double WorstWithin = 10;
// Out of order, the search reads each card where it lies, about once.
constexpr double ShuffledWithin = 2;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "stackleaf_bench: %s\n", what.c_str());
    std::exit(1);
}

// ==== the deck read directly, for the limits ================================

struct DeckFacts {
    uint64_t FileSize = 0;
    size_t Cards = 0;
    size_t HeaderSize = 0;
    size_t indexBytes() const { return Cards * IndexEntrySize; }
};
DeckFacts Facts;

int openForReading(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open " + path + ": " + std::strerror(errno));
    return fd;
}

size_t readFully(int fd, void* buffer, size_t n, uint64_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

DeckFacts factsOf(const std::string& path) {
    int fd = openForReading(path);
    struct stat st;
    if (fstat(fd, &st) != 0) fail("cannot stat " + path);
    unsigned char header[sizeof(CardHeaderType)] = {};
    readFully(fd, header, sizeof header, 0);
    close(fd);

    DeckFacts facts;
    facts.FileSize = static_cast<uint64_t>(st.st_size);
    if (std::memcmp(header, "MGC", 3) == 0) {
        facts.Cards = le16(header + 3);
        facts.HeaderSize = 5;
    } else if (std::memcmp(header, "RRG", 3) == 0) {
        facts.Cards = le16(header + 7);
        facts.HeaderSize = 9;
    } else {
        fail(path + " is not a card file");
    }
    return facts;
}

// ==== the program in this process ===========================================

// The decks open with their index loaded, for the searches and the redraw.
std::map<std::string, DeckType> Loaded;

DeckType& loaded(const std::string& file) {
    auto found = Loaded.find(file);
    if (found != Loaded.end()) return found->second;
    DeckType& D = Loaded[file];
    D = DeckType{};
    std::snprintf(D.FileSpec, sizeof D.FileSpec, "%s", file.c_str());
    if (openDeck(&D) != 0) fail("the program cannot open " + file);
    loadDeckIndex(&D);
    if (file == Config.Deck && static_cast<size_t>(D.Size) != Facts.Cards)
        fail("the program counts other cards");
    return D;
}

// A whole run of the program closes every file it finds open, these too.
void forgetLoaded() {
    for (auto& [file, D] : Loaded) releaseRun(&D);
    Loaded.clear();
}

// Runs the program headless with this key source until the source ends it.
void runProgram(const std::string& deck, con::KeySource source) {
    forgetLoaded();
    con::resetScreen();
    con::setKeySource(source);
    std::string arg0 = "stackleaf", arg1 = deck;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    try {
        stackleafMain(deck.empty() ? 1 : 2, argv);
    } catch (const con::headless::ScriptEnd&) {}
}

con::present::PresenterState StartPresenter;
char StartFrame[con::present::FrameCapacity];

// The first key: the backend would present the first frame and wait.
con::KeyEvent presentAndStop() {
    con::present::presentFrame(StartPresenter, con::cells(), con::cursorColumn(), con::cursorRow(),
                               con::cursorShown(), ColourMode::Ansi16, StartFrame, sizeof StartFrame);
    throw con::headless::ScriptEnd{};
}

// ==== benchmarks: open and load =============================================

void openAndLoad(benchmark::State& state) {
    for (auto _ : state) {
        DeckType D{};
        std::snprintf(D.FileSpec, sizeof D.FileSpec, "%s", Config.Deck.c_str());
        if (openDeck(&D) == 0) loadDeckIndex(&D);
        benchmark::DoNotOptimize(D.CI);
        releaseRun(&D);
    }
}

// The limit: the index bytes into memory with one read.
void readIndexOnce(benchmark::State& state) {
    const size_t bytes = Facts.indexBytes();
    for (auto _ : state) {
        int fd = openForReading(Config.Deck);
        auto* index = static_cast<unsigned char*>(std::malloc(bytes + 1));
        if (!index) fail("no memory");
        size_t got = readFully(fd, index, bytes, Facts.HeaderSize);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(index);
        benchmark::ClobberMemory();
        std::free(index);
        close(fd);
    }
}

// ==== benchmarks: content search ============================================

void contentSearch(benchmark::State& state, const std::string& deck, const std::string& text) {
    DeckType& D = loaded(deck);
    for (auto _ : state) {
        CARDNUM start = -1;
        int found = findCardText(&D, &start, text.c_str(), 2);
        if (found != -1) fail("the content search found a card it should not");
        benchmark::DoNotOptimize(found);
    }
}

// Where each entry's card lies and how many bytes it holds (its two words
// and its text), read directly.
struct CardPlace {
    uint32_t Offset;
    size_t Bytes;
};

std::vector<CardPlace> cardPlaces(const std::string& deck) {
    static std::map<std::string, std::vector<CardPlace>> known;
    auto found = known.find(deck);
    if (found != known.end()) return found->second;
    const DeckType& D = loaded(deck);
    std::vector<CardPlace> places;
    int fd = openForReading(deck);
    for (CARDNUM i = 0; i < D.Size; ++i) {
        unsigned char head[4] = {};
        readFully(fd, head, sizeof head, D.CI[i].cardOffset);
        const auto textLen = static_cast<int16_t>(le16(head + 2));
        places.push_back({D.CI[i].cardOffset, 4 + static_cast<size_t>(std::max<int16_t>(textLen, 0))});
    }
    close(fd);
    return known[deck] = places;
}

// The bytes of the texts a content search looks at, a card's as often as
// entries point at it.
uint64_t textBytes(const std::string& deck) {
    uint64_t bytes = 0;
    for (const CardPlace& p : cardPlaces(deck)) bytes += p.Bytes - 4;
    return bytes;
}

// The limit for a deck laid out out of order: each card's bytes with one
// pread at its place, in index order.
void preadEachCard(benchmark::State& state) {
    const std::vector<CardPlace> places = cardPlaces(Config.Shuffled);
    std::vector<unsigned char> buffer(1 << 16);
    for (auto _ : state) {
        int fd = openForReading(Config.Shuffled);
        size_t got = 0;
        for (const CardPlace& p : places) got += readFully(fd, buffer.data(), p.Bytes, p.Offset);
        benchmark::DoNotOptimize(got);
        close(fd);
    }
}

// The limit for the worst cases: the plain loop over the card of A's for a
// text no place of it starts, each byte looked at once and left.
void plainPass(benchmark::State& state) {
    const CardPlace card = cardPlaces(Config.OneCard).front();
    std::string text(card.Bytes - 4, '\0');
    int fd = openForReading(Config.OneCard);
    if (readFully(fd, text.data(), text.size(), card.Offset + 4) != text.size())
        fail("cannot read the card of A's");
    close(fd);
    if (text.size() != OneCardBytes) fail("the card of A's is not as long as it should be");
    for (auto _ : state) {
        bool found = containsTextPlain(text.data(), text.size(), SearchText, std::strlen(SearchText));
        benchmark::DoNotOptimize(found);
    }
}

// The bytes one content search reads from the file, and the bytes its cards
// hold (once however many entries point at a card).
struct ReadFigure {
    uint64_t Read = 0, Held = 0;
};

ReadFigure bytesOfOneSearch(const std::string& deck) {
    DeckType& D = loaded(deck);
    std::vector<CardPlace> places = cardPlaces(deck);
    std::sort(places.begin(), places.end(), [](CardPlace a, CardPlace b) { return a.Offset < b.Offset; });
    places.erase(std::unique(places.begin(), places.end(),
                             [](CardPlace a, CardPlace b) { return a.Offset == b.Offset; }),
                 places.end());
    ReadFigure figure;
    for (const CardPlace& p : places) figure.Held += p.Bytes;
    const uint64_t before = platform::bytesRead(D.Stream);
    CARDNUM start = -1;
    if (findCardText(&D, &start, SearchText, 2) != -1) fail("the content search found a card it should not");
    figure.Read = platform::bytesRead(D.Stream) - before;
    return figure;
}

// What the content search costs before it compares a byte: every card read
// the way the search reads it, and freed.
void readEveryCard(benchmark::State& state) {
    DeckType& D = loaded(Config.Deck);
    for (auto _ : state) {
        platform::FileOperation operation;
        size_t bytes = 0;
        for (CARDNUM i = 0; i < D.Size; ++i) {
            CardInfoType C;
            getCardInfo(&D, D.CI[i].cardOffset, &C);
            bytes += static_cast<size_t>(C.Data.T.textLen);
            platform::release(C.Data.T.entryText);
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// The read window's capacity (src/platform/files.cpp): the program reads a
// file's cards into one buffer of this size, allocated once, again and again.
constexpr size_t WindowBytes = size_t{1} << 18;

// The limit: the whole file read once, as the read window reads it, a
// window's worth a call into one buffer allocated (and its pages mapped)
// before the runs. A fresh block each run would count the page faults of
// mapping it and a copy into memory no cache holds, which the program's
// reads never pay.
void readFileOnce(benchmark::State& state) {
    std::vector<unsigned char> window(WindowBytes);
    const int fd = openForReading(Config.Deck);
    for (auto _ : state) {
        uint64_t got = 0;
        for (;;) {
            const size_t n = readFully(fd, window.data(), window.size(), got);
            got += n;
            if (n < window.size()) break;
        }
        if (got != Facts.FileSize) fail("the deck changed while it was read");
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    close(fd);
}

// For comparison: grep -c -i -F as a whole process, start to exit.
void grepProcess(benchmark::State& state) {
    std::string pattern = SearchText, deck = Config.Deck;
    char grep[] = "grep", count[] = "-c", nocase[] = "-i", fixed[] = "-F";
    char* argv[] = {grep, count, nocase, fixed, pattern.data(), deck.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child;
        if (posix_spawnp(&child, "grep", &actions, nullptr, argv, environ) != 0) fail("cannot run grep");
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        // 1: no line matched, as expected
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) fail("grep found QXJZ or failed");
    }
    posix_spawn_file_actions_destroy(&actions);
}

// ==== benchmarks: index search ==============================================

void indexSearch(benchmark::State& state, int kind) {
    DeckType& D = loaded(Config.Deck);
    for (auto _ : state) {
        CARDNUM start = -1;
        int found = findIndexText(&D, &start, SearchText, kind);
        if (found != -1) fail("the index search found a card it should not");
        benchmark::DoNotOptimize(found);
    }
}

// The limit: one memchr pass over the loaded index for the first letter.
void memchrIndex(benchmark::State& state) {
    const auto* begin = reinterpret_cast<const unsigned char*>(loaded(Config.Deck).CI);
    const size_t bytes = Facts.indexBytes();
    for (auto _ : state) {
        size_t hits = 0;
        const unsigned char* p = begin;
        const unsigned char* end = begin + bytes;
        while (p < end) {
            const void* hit = std::memchr(p, SearchText[0], static_cast<size_t>(end - p));
            if (!hit) break;
            ++hits;
            p = static_cast<const unsigned char*>(hit) + 1;
        }
        benchmark::DoNotOptimize(hits);
    }
}

// ==== benchmarks: start-up and redraw =======================================

void startUp(benchmark::State& state) {
    for (auto _ : state) {
        con::present::resetPresenter(StartPresenter, con::ScreenWidth, con::ScreenHeight);
        runProgram(Config.Deck, presentAndStop);
    }
}

void redraw(benchmark::State& state) {
    DeckType& D = loaded(Config.Deck);
    D.CurrentCard = 0;
    for (auto _ : state) drawSpecialBars(&D);
}

// ==== benchmarks: the picture view ==========================================

con::present::PresenterState ViewPresenter;

// The view's wait for a key: its first frame, as the backend would send it.
con::KeyEvent presentViewAndStop() {
    con::present::presentFrame(ViewPresenter, con::cells(), con::cursorColumn(), con::cursorRow(),
                               con::cursorShown(), ColourMode::TrueColour, StartFrame, sizeof StartFrame);
    throw con::headless::ScriptEnd{};
}

// F2 on the photo up to its first frame: the card's layout, the picture
// decoded and scaled to the view, chafa's symbols in 24-bit, the frame.
void pictureView(benchmark::State& state) {
    DeckType& D = loaded(Config.Photo);
    D.CurrentCard = 0;
    AllMenusType AM{};
    setRegions();
    setUpMenus(&AM);
    con::graphics::setMode(con::graphics::Mode::Symbols);
    con::graphics::setColourMode(ColourMode::TrueColour);
    con::setKeySource(presentViewAndStop);
    for (auto _ : state) {
        con::present::resetPresenter(ViewPresenter, con::ScreenWidth, con::ScreenHeight);
        try {
            showPicture(&D, &AM);
            fail("the picture view did not wait for a key");
        } catch (const con::headless::ScriptEnd&) {}
    }
}

// The limit: the same picture decoded alone, every row read and turned into RGBA.
void decodePhoto(benchmark::State& state) {
    DeckType& D = loaded(Config.Photo);
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        platform::FileOperation operation;
        deck::Image image;
        if (deck::cardImage(&D, 0, image) != deck::ImageStatus::Ok) fail("the photo does not decode");
        rgba.resize(size_t{image.Width} * 4);
        for (uint32_t y = 0; y < image.Height; ++y) {
            const uint8_t* row = nullptr;
            if (deck::nextRow(image, &row) != deck::ImageStatus::Ok)
                fail("a row of the photo does not decode");
            deck::rowToRgba(image, row, rgba.data());
        }
        benchmark::DoNotOptimize(rgba.data());
    }
}

// ==== terminal bytes ========================================================

struct ByteSession {
    ColourMode Mode;
    std::vector<int> Keys;
    size_t Next = 0;
    con::present::PresenterState Presenter;
    minimal::Terminal Reference;
    std::vector<std::pair<size_t, size_t>> Frames;  // presenter's bytes, reference's
};
ByteSession* Bytes = nullptr;
char ByteFrame[con::present::FrameCapacity];

// As the terminal backend does: present before waiting for each key.
con::KeyEvent presentBoth() {
    ByteSession& s = *Bytes;
    size_t presented =
        con::present::presentFrame(s.Presenter, con::cells(), con::cursorColumn(), con::cursorRow(),
                                   con::cursorShown(), s.Mode, ByteFrame, sizeof ByteFrame);
    size_t reference =
        minimal::frameBytes(s.Reference, con::cells(), con::cursorColumn(), con::cursorRow(), s.Mode);
    s.Frames.emplace_back(presented, reference);
    if (s.Next >= s.Keys.size()) throw con::headless::ScriptEnd{};
    const int key = s.Keys[s.Next++];
    return con::KeyEvent{(key & 0x100) != 0, static_cast<uint8_t>(key & 0xFF)};
}

struct FrameFigure {
    std::string What;
    size_t Presented, Reference;
};

std::vector<FrameFigure> terminalBytes(ColourMode mode) {
    using con::headless::ext;
    ByteSession session;
    session.Mode = mode;
    // card 0 -> 1 on a full view; the Search menu open and closed; back to
    // card 0, then Home with card 0 already in front
    session.Keys = {ext(con::SCAN_PGUP), ext(con::SCAN_ALT_S), con::KEY_ESC, ext(con::SCAN_PGDN),
                    ext(con::SCAN_HOME)};
    con::present::resetPresenter(session.Presenter, con::ScreenWidth, con::ScreenHeight);
    minimal::forget(session.Reference);
    Bytes = &session;
    runProgram(Config.Deck, presentBoth);
    Bytes = nullptr;
    if (session.Frames.size() != 6) fail("the byte session did not run to its end");

    auto frame = [&](const char* what, size_t i) {
        return FrameFigure{what, session.Frames[i].first, session.Frames[i].second};
    };
    return {frame("first frame", 0), frame("PgUp on a full card view", 1),
            frame("Search pull-down opened", 2), frame("Search pull-down closed", 3),
            frame("Home, first card already in front", 5)};
}

// ==== peak memory ===========================================================

// One session of the real program; its peak resident size in KB.
long sessionPeakKb(bool withDeck) {
    int out[2];
    if (pipe(out) != 0) fail("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string driver = STACKLEAF_SESSION, program = STACKLEAF_BINARY, deck = Config.Deck;
    std::vector<char*> argv{driver.data(), program.data()};
    if (withDeck) argv.push_back(deck.data());
    argv.push_back(nullptr);
    pid_t child;
    if (posix_spawn(&child, driver.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        fail("cannot run " + driver);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string text;
    char buffer[256];
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    long kb = -1;
    const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ended || std::sscanf(text.c_str(), "maxrss_kb %ld", &kb) != 1)
        fail("the peak-memory session failed");
    return kb;
}

long medianPeakKb(bool withDeck) {
    std::vector<long> runs;
    for (int i = 0; i < std::max(1, Config.Sessions); ++i) runs.push_back(sessionPeakKb(withDeck));
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// ==== the table =============================================================

std::string modeName(ColourMode mode) { return mode == ColourMode::Ansi16 ? "16 colours" : "24-bit"; }

void printRows(const MedianReporter& medians) {
    const std::string cards = groups(Facts.Cards) + " cards";
    auto time = [&](const char* name) { return medians.get(name); };
    table::Table t;
    t.Judged = !Config.Smoke;
    if (!t.timed("`openDeck` + `loadDeckIndex`, " + cards, time("open and load"),
                 "one read of the " + groups(Facts.indexBytes()) + " index bytes", time("read index once"),
                 1.2)) {
        // Beyond the read: the screen redrawn by each of the two (their
        // contract), then the pass over the index that the first card's
        // data end needs, and opening the file by its DOS name and its header.
        const double beyond = time("open and load") - time("read index once"),
                     redraws = 2 * time("full redraw");
        t.Notes.push_back(
            "`openDeck` + `loadDeckIndex`: " + duration(beyond) +
            " beyond the read; the two redraws (each of them redraws the screen) are " + duration(redraws) +
            " of it, and the other " + duration(beyond - redraws) +
            " mostly the one pass over the held index that copies its offsets in order (the first card "
            "shown needs its data end, the next card's offset, which any entry can hold), the rest opening "
            "the file by its DOS name and reading its header. Profiled (perf record, cpu-clock), that pass "
            "is about a third of the whole, the kernel's copy of the index a half.");
    }
    const std::string wholeFile = "one read of the whole file, " + groups(Facts.FileSize) + " bytes, " +
                                  kb(static_cast<long>(WindowBytes / 1024)) +
                                  " a call into one buffer, as the read window reads";
    const double search = time("content search"), wholeRead = time("read file once");
    const ReadFigure inOrder = bytesOfOneSearch(Config.Deck);
    if (!t.timed("content search (`findCardText`) for \"QXJZ\", " + cards, search, wholeFile, wholeRead,
                 1.5)) {
        // The search's own reads at the pace of the limit's: what is left is
        // its work over the bytes, which is what the target bounds.
        const double reads =
            wholeRead * static_cast<double>(inOrder.Read) / static_cast<double>(Facts.FileSize);
        const double perCard = 1.0 / static_cast<double>(Facts.Cards);
        t.Notes.push_back(
            "The content search takes " + duration(search) + ", " + ratio(search, wholeRead) +
            " one read of the whole file (" + duration(wholeRead) +
            "), not 1.5 times: " + duration(search - 1.5 * wholeRead) + " too much. Its own reads bring in " +
            groups(inOrder.Read) + " bytes, about " + duration(reads) + " at the limit's pace; the other " +
            duration(search - reads) + " is its work over what the read window holds, " +
            duration((search - reads) * perCard) + " a card, where 1.5 times the read leaves " +
            duration((1.5 * wholeRead - reads) * perCard) +
            ". Profiled (perf record, cpu-clock), the kernel's copy into the window and its look-ups of the "
            "file's pages are about three quarters of the search; of the search's own time, about three "
            "fifths is the loop over the cards (`findCardText`, with its card step and `textCardText` "
            "inlined: each card's offset, its two words, where its text ends) and about two fifths the pass "
            "that marks where a match can start (`markWordsAvx512` here, AVX2 or SSE2 on other machines).");
    }
    if (!Config.OneCard.empty()) {
        // Linear: a byte of the worst case costs a few of the plain loop's
        // quickest bytes, each looked at once.
        const double perByte = time("plain pass") / static_cast<double>(OneCardBytes);
        const uint64_t searched = textBytes(Config.OneCard);
        const double limit = perByte * static_cast<double>(searched);
        const std::string deck = groups(static_cast<unsigned long long>(loaded(Config.OneCard).Size)) +
                                 " entries at one card of " + groups(OneCardBytes) + " A's";
        char each[32];
        std::snprintf(each, sizeof each, "%.2f ns", perByte * 1e9);
        const std::string limitName = groups(searched) + " bytes at the " + each +
                                      " a byte of one pass of the plain loop (`containsTextPlain`) for "
                                      "\"QXJZ\" over the card, each byte looked at once";
        t.timed("content search, worst case: " + deck + ", for 65 A's and a B", time("content search, worst"),
                limitName, limit, WorstWithin);
        t.timed(
            "content search, worst case: " + deck + ", for 64 A's, B, A (a match can start and end anywhere)",
            time("content search, worst everywhere"), limitName, limit, WorstWithin);
    }
    auto bytesRow = [&](const std::string& what, const std::string& deck) {
        const ReadFigure f = deck == Config.Deck ? inOrder : bytesOfOneSearch(deck);
        const auto read = static_cast<double>(f.Read), held = static_cast<double>(f.Held);
        t.row("bytes read by one content search, " + what, groups(f.Read) + " B",
              "the bytes of its cards: " + groups(f.Held) + " B", ratio(read, held), "within 2x",
              read <= 2 * held);
    };
    bytesRow(cards + " in file order", Config.Deck);
    if (!Config.Shuffled.empty()) {
        bytesRow(cards + " laid out out of order", Config.Shuffled);
        t.timed("content search for \"QXJZ\", " + cards + " laid out out of order",
                time("content search, shuffled"), "one pread of each card at its place, in index order",
                time("pread each card"), ShuffledWithin);
    }
    if (!Config.OneCard.empty()) bytesRow("worst case (one card)", Config.OneCard);
    t.timed("index search (`findIndexText`) for \"QXJZ\", kind 0", time("index search kind 0"),
            "one memchr pass over the index", time("memchr over the index"), 3);
    t.timed("index search (`findIndexText`) for \"QXJZ\", kind 1", time("index search kind 1"),
            "one memchr pass over the index", time("memchr over the index"), 5);

    for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour}) {
        for (const FrameFigure& f : terminalBytes(mode)) {
            const std::string what = "terminal bytes, " + f.What + ", " + modeName(mode);
            const std::string figure = groups(f.Presented) + " B";
            const std::string limit = "minimal encoding: " + groups(f.Reference) + " B";
            const auto presented = static_cast<double>(f.Presented);
            const auto reference = static_cast<double>(f.Reference);
            if (f.Reference == 0)
                t.row(what, figure, limit, "-", "no cell bytes", f.Presented == 0);
            else
                t.row(what, figure, limit, ratio(presented, reference), "within 1.25x",
                      presented <= 1.25 * reference);
        }
    }

    const long withDeck = medianPeakKb(true), noDeck = medianPeakKb(false);
    const long indexKb = static_cast<long>((Facts.indexBytes() + 1023) / 1024);
    const long limitKb = indexKb + noDeck;
    t.row("peak memory (ru_maxrss): open, End, one content search, Alt-X", kb(withDeck),
          "index " + kb(indexKb) + " + run with no deck " + kb(noDeck) + " = " + kb(limitKb),
          ratio(static_cast<double>(withDeck), static_cast<double>(limitKb)), "within 1.5x",
          static_cast<double>(withDeck) <= 1.5 * static_cast<double>(limitKb));

    if (!Config.Photo.empty())
        t.row(
            "F2 on a DIB of 640 x 480 and 24 bits, to the view's first frame: the card's layout, the picture "
            "decoded and scaled to 59 x 22 cells, chafa's symbols, the frame in 24-bit",
            duration(time("picture view")),
            "the picture decoded alone, every row read and turned into RGBA: " +
                duration(time("decode photo")),
            ratio(time("picture view"), time("decode photo")), "report", -1);
    t.row("start-up to first frame, headless, " + cards, duration(time("start-up")), "-", "-", "report", -1);
    t.row("one full redraw (`drawSpecialBars`)", duration(time("full redraw")), "-", "-", "report", -1);
    t.row("the content search's reading alone: every card read (`getCardInfo`) and freed",
          duration(time("read every card")),
          "one read of the whole file: " + duration(time("read file once")),
          ratio(time("read every card"), time("read file once")), "report", -1);
    t.row("content search beside `grep -c -i -F QXJZ` as a whole process", duration(time("content search")),
          "grep: " + duration(time("grep process")), ratio(time("content search"), time("grep process")),
          "report", -1);
    struct stat st;
    const std::string size =
        stat(STACKLEAF_BINARY, &st) == 0 ? groups(static_cast<unsigned long long>(st.st_size)) + " B" : "n/a";
    t.row("size of the `stackleaf` binary", size, "-", "-", "report", -1);

    t.notes();
}

}  // namespace

int main(int argc, char** argv) {
    // The heap keeps what it was given, so that no figure and no limit pays
    // for fresh pages in one repetition and not in the next: with glibc's
    // moving thresholds that would depend on the order the benchmarks ran in.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--deck=", 0) == 0)
            Config.Deck = arg.substr(7);
        else if (arg.rfind("--shuffled=", 0) == 0)
            Config.Shuffled = arg.substr(11);
        else if (arg.rfind("--one-card=", 0) == 0)
            Config.OneCard = arg.substr(11);
        else if (arg.rfind("--photo=", 0) == 0)
            Config.Photo = arg.substr(8);
        else if (arg.rfind("--sessions=", 0) == 0)
            Config.Sessions = std::atoi(arg.c_str() + 11);
        else if (arg == "--verbose")
            Config.Verbose = true;
        else if (arg == "--smoke")
            Config.Smoke = true;
        else
            fail("unknown argument " + arg);
    }
    Facts = factsOf(Config.Deck);

    // One run of the program sets up what every in-process figure needs.
    con::present::resetPresenter(StartPresenter, con::ScreenWidth, con::ScreenHeight);
    runProgram(Config.Deck, presentAndStop);

    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    add("open and load", openAndLoad);
    add("read index once", readIndexOnce);
    add("content search", [](benchmark::State& s) { contentSearch(s, Config.Deck, SearchText); });
    if (!Config.Shuffled.empty()) {
        add("content search, shuffled",
            [](benchmark::State& s) { contentSearch(s, Config.Shuffled, SearchText); });
        add("pread each card", preadEachCard);
    }
    if (!Config.OneCard.empty()) {
        // Each run takes seconds: a few runs make the median.
        auto few = [](const char* name, auto fn) {
            benchmark::RegisterBenchmark(name, fn)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(3);
        };
        few("content search, worst",
            [](benchmark::State& s) { contentSearch(s, Config.OneCard, WorstText); });
        few("content search, worst everywhere",
            [](benchmark::State& s) { contentSearch(s, Config.OneCard, WorstEverywhereText); });
        add("plain pass", plainPass);
    }
    add("read file once", readFileOnce);
    add("read every card", readEveryCard);
    add("grep process", grepProcess);
    add("index search kind 0", [](benchmark::State& s) { indexSearch(s, 0); });
    add("index search kind 1", [](benchmark::State& s) { indexSearch(s, 1); });
    add("memchr over the index", memchrIndex);
    add("start-up", startUp);
    add("full redraw", redraw);
    if (!Config.Photo.empty()) {
        add("picture view", pictureView);
        add("decode photo", decodePhoto);
    }

    MedianReporter medians(Config.Verbose);
    benchmark::RunSpecifiedBenchmarks(&medians);
    forgetLoaded();
    printRows(medians);
    benchmark::Shutdown();
    return 0;
}
