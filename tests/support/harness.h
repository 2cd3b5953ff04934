// Running the program on the headless backend from tests: the state a test
// starts from, key scripts, and the one way to run the whole program with
// one. Including this header brings in the rest of the toolkit.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/graphics.h"
#include "console/headless.h"
#include "filebytes.h"
#include "keynames.h"
#include "printing.h"
#include "screen.h"
#include "viewer/stackleaf.h"

namespace harness {

// ==== the state a test starts from =========================================

// Thrown in place of ending the process, with the exit status.
struct ProgramExit {
    int Status;
};

// Makes platform::exitProgram throw ProgramExit.
void installTestExit();

// As the program starts: exits thrown, no allocation or read failing, a blank
// screen with no keys, the screen regions placed, no menu open, pictures in
// symbols of 24-bit colours on cells of a size not known (1:2).
void resetProgram();
// Gives back the cells saved under the menus still on the stack.
void releaseMenus();

// A deck record with no file, as the program starts.
DeckType emptyDeck(const char* fileSpec = "");
// Opens a card file into D as File Open does (so D keeps what a failed open
// leaves it) and loads its index; false when it does not open.
bool openAndLoad(DeckType& D, const std::string& path);

// ==== key scripts ==========================================================

// A script entry (a key, a mouse report or a paste, as headless.h makes
// them), or something done while the program waits for the next one (it may
// look at the screen and change the files).
struct Step {
    int Key;
    std::function<void()> Action;
};
Step key(int k);
Step then(std::function<void()> action);
std::vector<Step> steps(const std::vector<int>& keys);

// The keys that type a text.
std::vector<int> typed(const std::string& text);
// Joins key scripts.
std::vector<int> keys(std::initializer_list<std::vector<int>> parts);
// The keys that open this file from the File menu, over whatever name the
// dialog shows.
std::vector<int> openKeys(const std::string& name);

// What happens when a message box waits for a key: the script's next step
// answers it, or the script answers it with Enter and records what it said.
enum class MessageBoxes { Wait, Answer };

// Makes the steps the event source, on a blank screen. When the steps run out
// the next wait for a key throws headless::ScriptEnd.
void startScript(std::vector<Step> steps, MessageBoxes boxes = MessageBoxes::Wait);
// The boxes the script has answered since it started.
std::vector<Box>& answeredBoxes();
// Steps the script has not reached.
size_t stepsLeft();

// ==== the whole program ====================================================

struct RunOptions {
    MessageBoxes Boxes = MessageBoxes::Wait;
    long FailAt = 0;  // above 0: that allocation from the start fails
    // How pictures are drawn: symbols, as in tmux and any terminal without
    // pixels, so that a picture card shows its picture in the cells.
    con::graphics::Mode Graphics = con::graphics::Mode::Symbols;
};

// How a run of the whole program ended.
struct RunResult {
    bool Returned = false;     // stackleafMain returned
    bool ScriptEnded = false;  // the key script ran out first
    bool Exited = false;       // exitProgram was called
    int Status = 0;
    size_t StepsLeft = 0;           // steps of the script never reached
    std::vector<Box> Boxes;         // the boxes the script answered
    std::vector<std::string> Args;  // the arguments as the program left them, argv[0] first
};

// Runs stackleafMain with these arguments (argv[0] is added) through a key
// script. What the run held is given back however it ended, and the faults
// set for reads and opens are turned off.
RunResult runSession(const std::vector<std::string>& args, std::vector<Step> steps, RunOptions options = {});
// The same with a script of keys alone, message boxes left waiting.
RunResult runProgram(const std::vector<std::string>& args, const std::vector<int>& keys);

}  // namespace harness
