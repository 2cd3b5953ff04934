// The whole program on the headless screen, in a folder of its own, driven
// by a key script. The input is a flag byte, the script's length, the script
// (a byte a step, most of them the program's own keys, some of them changes
// to the card file under the viewer or a failing allocation) and the deck.
// Whenever the main loop waits for a key its invariants must hold; at the
// end the card files hold what was last written to them (a read-only run
// only reads; an editing run may have saved them, each then a deck whole
// that reads, with no temporary file left), nothing is left open, and a run
// that ended early ended with status 1 for a reason it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/headless.h"
#include "platform/platform.h"
#include "viewer/stackleaf.h"
#include "wholefile.h"

using namespace con;
using con::headless::charAt;
using con::headless::ext;

namespace {

// ==== how a run ends =======================================================

struct RunEnded {
    int Status;
};
struct ScriptDone {};

[[noreturn]] void throwExit(int status) { throw RunEnded{status}; }

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "fuzz_program: %s\n%s", why, con::headless::dump().c_str());
    std::abort();
}

void check(bool ok, const char* why) {
    if (!ok) fail(why);
}

// ==== the folder and its files =============================================

std::string Folder;

// The names in the folder: the two decks, and what an editing run wrote
// (decks saved under new names, recovery files).
std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(Folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

void removeFolder() {
    emptyFolder(Folder.c_str());
    rmdir(Folder.c_str());
}

const std::string& folder() {
    if (Folder.empty()) {
        char pattern[] = "/tmp/slffuzzXXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::abort();
        }
        Folder = pattern;
        std::atexit(removeFolder);
    }
    return Folder;
}

std::string deckPath() { return folder() + "/DECK.CRD"; }
std::string otherPath() { return folder() + "/2.CRD"; }

// The file's bytes, or false when it is not there.
bool readFile(const std::string& path, std::string& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

// What the deck file holds now, as this harness last left it.
struct DeckFile {
    std::string Original;
    std::string Now;
    bool Present;
};
DeckFile Disk;

void setDeckFile(const std::string& bytes) {
    writeWholeFile(deckPath(), bytes);
    Disk.Now = bytes;
    Disk.Present = true;
}

// ==== the script ===========================================================

// The program's keys; a script byte below FirstSpecial picks one of them.
// clang-format off
constexpr int Keys[] = {
    KEY_ENTER, KEY_ESC, KEY_BACKSPACE, ' ', '.', '\\', '/', '1', 'o', 'g', 'i', 'f', 'n', 'k', 'a',
    'e', 'd', 'c', 'r', 'q',
    ext(SCAN_ALT_O), ext(SCAN_ALT_S), ext(SCAN_ALT_F), ext(SCAN_ALT_H), ext(SCAN_ALT_C),
    ext(SCAN_F1), ext(SCAN_F3), ext(SCAN_F4), ext(SCAN_HOME), ext(SCAN_UP), ext(SCAN_PGUP),
    ext(SCAN_LEFT), ext(SCAN_RIGHT), ext(SCAN_END), ext(SCAN_DOWN), ext(SCAN_PGDN), ext(SCAN_INS),
    ext(SCAN_DEL),
    // The editing run's: the Edit menu's and Save's letters, its keys, the questions' answers.
    's', 't', 'u', 'l', 'y', ext(SCAN_ALT_E), ext(SCAN_ALT_Y), ext(SCAN_ALT_N), ext(SCAN_F6), ext(SCAN_F7),
    ext(SCAN_F9),
};
// clang-format on
constexpr size_t KeyCount = sizeof Keys / sizeof Keys[0];

// Script bytes from here on are steps of their own; those that take an
// argument take the next byte.
enum Special : uint8_t {
    FirstSpecial = 0xE0,
    RawKey = 0xE0,       // the next byte as a plain key
    RawExtended = 0xE1,  // the next byte as an extended key's scan code
    CutDeck = 0xE2,      // the deck cut to the next byte's share of its length
    ChangeDeck = 0xE3,   // the deck's bytes changed in place from the next byte's share on
    RestoreDeck = 0xE4,  // the deck as it was at the start
    DeleteDeck = 0xE5,   // the deck file removed
    GrowDeck = 0xE6,     // 16 bytes a unit of the next byte appended
    FailAlloc = 0xE7,    // allocation (next byte % 16 + 1) from now fails
    OpenOther = 0xE8,    // the File Open dialog's keys for the other deck
    OpenDeck = 0xE9,     // ... and for the deck again
    LetterX = 0xFE,
    AltX = 0xFF,
};

struct Script {
    const uint8_t* Bytes;
    size_t Size;
    size_t Next;
    std::vector<int> Pending;  // keys of a step that gives several
    size_t PendingNext;
    bool FailArmed;
};
Script Run;
DeckType* Deck;

uint8_t argument() { return Run.Next < Run.Size ? Run.Bytes[Run.Next++] : 0; }

size_t share(uint8_t part, size_t whole) { return whole * part / 255; }

// The keys that, in the Open dialog, replace the name with this one.
void typeName(const std::string& path) {
    Run.Pending.clear();
    Run.PendingNext = 0;
    Run.Pending.push_back(ext(SCAN_HOME));
    for (char c : path) Run.Pending.push_back(static_cast<unsigned char>(c));
    for (int i = 0; i < 70; ++i) Run.Pending.push_back(ext(SCAN_DEL));
    Run.Pending.push_back(KEY_ENTER);
}

// Carries out one step that is not a key; false when the byte is a key.
bool fileStep(uint8_t b) {
    switch (b) {
    case CutDeck: {
        size_t len = share(argument(), Disk.Now.size());
        if (Disk.Present && truncate(deckPath().c_str(), static_cast<off_t>(len)) == 0) Disk.Now.resize(len);
        return true;
    }
    case ChangeDeck: {
        size_t from = share(argument(), Disk.Now.size());
        if (!Disk.Present) return true;
        std::string bytes = Disk.Now;
        for (size_t i = from; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        setDeckFile(bytes);
        return true;
    }
    case RestoreDeck: setDeckFile(Disk.Original); return true;
    case DeleteDeck:
        unlink(deckPath().c_str());
        Disk.Present = false;
        Disk.Now.clear();
        return true;
    case GrowDeck: {
        size_t more = size_t{16} * argument();
        if (Disk.Present) setDeckFile(Disk.Now + std::string(more, '\xAA'));
        return true;
    }
    case FailAlloc:
        platform::failAllocation(argument() % 16 + 1);
        Run.FailArmed = true;
        return true;
    default: return false;
    }
}

// ==== the invariants between keys ==========================================

struct Rect {
    int Left, Top, Right, Bottom;
    bool operator==(const Rect&) const = default;
};

Rect activeWindow() {
    text_info ti;
    gettextinfo(&ti);
    return {ti.winleft, ti.wintop, ti.winright, ti.winbottom};
}

Rect rectOf(const MenuType* M) { return {M->Left, M->Top, M->Right, M->Bot}; }

// The message box, the input dialog and the two help screens: a key read
// there is not the main loop's. Each shows its frame while it waits.
bool inModalScreen() {
    static const Rect Modals[] = {{5, 10, 75, 17}, {5, 5, 75, 20}, {5, 5, 75, 22}, {5, 5, 75, 24}, {5, 2, 75, 25}};
    Rect w = activeWindow();
    for (const Rect& m : Modals)
        if (w == m) {
            check(charAt(m.Left, m.Top) == '\xDA', "a modal's window with no modal on the screen");
            return true;
        }
    return false;
}

void checkBetweenKeys() {
    check(MenuStackPos == 0 || MenuStackPos == 1, "the menu stack is not the bar and at most one pull-down");
    const MenuType* bar = MenuStack[0];
    check(rectOf(bar) == Rect{1, 2, 80, 2} && bar->Style == MenuStyleBar, "the bottom menu is not the bar");
    check(bar->Under != nullptr, "the bar has no saved cells");
    const MenuType* top = MenuStack[MenuStackPos];
    if (MenuStackPos == 1) {
        Rect r = rectOf(top);
        check(r == Rect{3, 3, 10, 6} || r == Rect{15, 3, 35, 8} || r == Rect{70, 3, 78, 6} ||
                  (!ReadOnlyRun && (r == Rect{3, 3, 13, 8} || r == Rect{9, 3, 29, 10})),
              "the top menu is not a pull-down");
        check(top->Under != nullptr, "an open pull-down has no saved cells");
        check(charAt(r.Left, r.Top) == '\xDA' && charAt(r.Right, r.Bottom) == '\xD9',
              "the open pull-down is not on top of the screen");
    }
    check(activeWindow() == rectOf(top), "the active window is not the current menu's rectangle");
    check(charAt(1, 1) == '\xFE', "the title bar is not drawn");

    check((Deck->Stream == nullptr) == (Deck->CI == nullptr),
          "a file open without its index, or the reverse");
    if (!Deck->Stream) check(Deck->Size == 0, "cards counted with no file open");
    if (Deck->CI) {
        check(Deck->CurrentCard >= 0, "a negative current card");
        check(Deck->Size == 0 ? Deck->CurrentCard == 0 : Deck->CurrentCard < Deck->Size,
              "the current card is not below the card count");
    }
}

// getch's source: checks the state the last key left, then gives the next key.
KeyEvent nextKey() {
    // The on-card editor waits with the whole screen its window and the
    // cursor shown on the card.
    if (Deck->Editing)
        check(activeWindow() == Rect{1, 1, 80, 25} && cursorShown(), "the on-card editor's window or cursor");
    else if (!inModalScreen())
        checkBetweenKeys();
    for (;;) {
        if (Run.PendingNext < Run.Pending.size()) {
            int key = Run.Pending[Run.PendingNext++];
            return KeyEvent{(key & 0x100) != 0, static_cast<uint8_t>(key & 0xFF)};
        }
        if (Run.Next >= Run.Size) throw ScriptDone{};
        uint8_t b = Run.Bytes[Run.Next++];
        if (b < FirstSpecial) {
            int key = Keys[b % KeyCount];
            return KeyEvent{(key & 0x100) != 0, static_cast<uint8_t>(key & 0xFF)};
        }
        if (fileStep(b)) continue;
        switch (b) {
        case RawKey: {
            uint8_t code = argument();
            if (code == 0) continue;  // a terminal never sends a plain 0
            return KeyEvent{false, code};
        }
        case RawExtended: return KeyEvent{true, argument()};
        case OpenOther: typeName(otherPath()); continue;
        case OpenDeck: typeName(deckPath()); continue;
        case LetterX: return KeyEvent{false, 'x'};
        case AltX: return KeyEvent{true, SCAN_ALT_X};
        default: {
            int key = Keys[b % KeyCount];
            return KeyEvent{(key & 0x100) != 0, static_cast<uint8_t>(key & 0xFF)};
        }
        }
    }
}

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }

// A second, well-formed deck beside the first, for File Open: one card.
std::string otherDeck() {
    std::string line = "Other deck";
    line.resize(IndexTextSize + 1, '\0');
    return "MGC" + le16(1) + std::string(6, '\0') + le16(57) + le16(0) + std::string(1, '\0') + line +
           le16(0) + le16(5) + "Hello";
}

}  // namespace

// A deck file an editing run may have written: a deck that opens and whose
// index reads.
bool readsAsADeck(const std::string& path) {
    DeckType D{};
    std::snprintf(D.FileSpec, sizeof D.FileSpec, "%s", path.c_str());
    const bool reads = openDeckFile(&D) == DeckOpenResult::Opened && readDeckIndex(&D);
    releaseRun(&D);
    return reads;
}

// Input: flags (bit 0: start without a file name; bit 1: end the script with
// Esc, Esc, Esc and Alt-X; bit 2: an editing run, which may save into the
// folder), the script's length, the script, the deck.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    size_t scriptLength = data[1];
    if (scriptLength > size - 2) scriptLength = size - 2;
    const uint8_t* script = data + 2;
    std::string deckBytes(reinterpret_cast<const char*>(script + scriptLength), size - 2 - scriptLength);

    platform::setExitHandler(throwExit);
    platform::failAllocation(0);
    ReadOnlyRun = (flags & 4) == 0;
    folder();
    emptyFolder(Folder.c_str());
    Disk.Original = deckBytes;
    setDeckFile(deckBytes);
    const std::string other = otherDeck();
    writeWholeFile(otherPath(), other);

    std::vector<uint8_t> bytes(script, script + scriptLength);
    if (flags & 2)
        for (uint8_t b : {uint8_t{1}, uint8_t{1}, uint8_t{1}, uint8_t{AltX}}) bytes.push_back(b);
    Run = Script{bytes.data(), bytes.size(), 0, {}, 0, false};

    con::headless::start({});
    setKeySource(nextKey);
    Search = SearchTextType{};

    DeckType D{};
    if (!(flags & 1)) std::snprintf(D.FileSpec, sizeof D.FileSpec, "%s", (folder() + "/DECK").c_str());
    Deck = &D;
    try {
        userInterface(&D);
    } catch (const ScriptDone&) {
    } catch (const RunEnded& e) {
        check(e.Status == 1, "the run ended with a status other than 1");
        check(Run.FailArmed, "the run ended early with nothing failing");
    }
    platform::failAllocation(0);
    check(MenuStackPos == -1, "menus still open after the run");

    releaseRun(&D);
    check(platform::closeAllFiles() == 0, "a file was left open");
    Deck = nullptr;

    std::string now;
    bool present = readFile(deckPath(), now);
    if (ReadOnlyRun) {
        check(present == Disk.Present && (!present || now == Disk.Now), "the deck file changed");
        check(readFile(otherPath(), now) && now == other, "the other deck file changed");
        check(folderNames().size() == (Disk.Present ? 2u : 1u), "a read-only run wrote a file");
        return 0;
    }
    // An editing run writes only when it saves, each file a deck whole.
    for (const std::string& name : folderNames()) {
        const std::string path = folder() + "/" + name;
        check(name.find(".new-") == std::string::npos, "a temporary file was left");
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".unsaved") == 0) continue;
        std::string written;
        readFile(path, written);
        const bool unchanged = (name == "DECK.CRD" && written == Disk.Now) || (name == "2.CRD" && written == other);
        if (!unchanged) check(readsAsADeck(path), "a file written is not a deck that reads");
    }
    ReadOnlyRun = true;
    return 0;
}
