// Running the program on the headless backend from tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "console/headless.h"
#include "stackleaf.h"

namespace harness {

// Thrown in place of ending the process, with the exit status.
struct ProgramExit {
    int Status;
};

// Makes platform::exitProgram throw ProgramExit (once per test binary is enough).
void installTestExit();

// A fresh temporary folder, removed with everything in it at the end. Its
// name holds only letters and digits, so it can be typed into File Open.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const;
    std::string Dir;
};

// Whole files as bytes; writeFile fails the test when it cannot write.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// Little-endian fields, for decks laid out byte by byte.
std::string le16(unsigned v);
std::string le32(unsigned long v);

// A deck record with no file, as the program starts.
DeckType emptyDeck(const char* fileSpec = "");

// How a headless run of the whole program ended.
struct RunResult {
    bool Returned = false;     // stackleafMain returned
    bool ScriptEnded = false;  // the key script ran out first
    bool Exited = false;       // exitProgram was called
    int Status = 0;
};

// Runs stackleafMain with these arguments (argv[0] is added) on the
// headless backend with a key script, and releases what the run held.
RunResult runProgram(const std::vector<std::string>& args, const std::vector<int>& keys);

// The console's active window, in absolute screen coordinates.
struct Window {
    int Left, Top, Right, Bottom;
    bool operator==(const Window&) const = default;
};
Window activeWindow();
std::ostream& operator<<(std::ostream& out, const Window& w);

// The keys that type a text.
std::vector<int> typed(const std::string& text);
// Joins key scripts.
std::vector<int> keys(std::initializer_list<std::vector<int>> parts);

// What the screen shows of the menus: the open pull-down (0 none, 1 File,
// 2 Search, 3 Help), found by its frame, and the highlighted item of a menu
// (-1 when none), found by the highlight colours.
int openPullDown();
// The text the message box shows from window column 2 of a row, read on as
// the console wraps a long line (over the frame, into the next row).
std::string boxText(int row, size_t length);
int highlightedItem(int menu);

}  // namespace harness
