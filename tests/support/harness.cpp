/*
 * Runs the program under test without a terminal, feeding it scripted keys and turning its exit
 * into an exception. runSession stores the steps in the shared Now, and scriptedEvent hands them
 * out whenever the program asks for input. A run ends by returning, by ProgramExit or by
 * ScriptEnd, and runSession records which. Tests that call single functions start from
 * resetProgram instead.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "platform/platform.h"
#include "platform/syscalls.h"

namespace harness {

// ==== the state a test starts from =========================================

namespace {
[[noreturn]] void throwExit(int status) { throw ProgramExit{status}; }

void setPictures(con::graphics::Mode mode) {
    con::graphics::forgetPictures();
    con::graphics::setMode(mode);
    con::graphics::setColourMode(con::present::ColourMode::TrueColour);
    con::graphics::setCellSize(0, 0);
}
}  // namespace

void installTestExit() { platform::setExitHandler(throwExit); }

void resetProgram() {
    installTestExit();
    platform::failAllocation(0);
    platform::failReads(platform::ReadFault::None);
    platform::failOpens(platform::ReadFault::None);
    con::headless::start({});
    setRegions();
    // This forgets open menus without freeing what they hold in Under; releaseMenus does that, and
    // needs the old position to find them.
    MenuStackPos = -1;
    setPictures(con::graphics::Mode::Symbols);
}

void releaseMenus() {
    for (; MenuStackPos >= 0; --MenuStackPos) {
        platform::release(MenuStack[MenuStackPos]->Under);
        MenuStack[MenuStackPos]->Under = nullptr;
    }
}

DeckType emptyDeck(const char* fileSpec) {
    DeckType deck{};
    std::snprintf(deck.FileSpec, sizeof deck.FileSpec, "%s", fileSpec);
    return deck;
}

bool openAndLoad(DeckType& D, const std::string& path) {
    std::snprintf(D.FileSpec, sizeof D.FileSpec, "%s", path.c_str());
    // Zero means opened; the index is loaded only then.
    if (openDeck(&D) != 0) return false;
    loadDeckIndex(&D);
    return true;
}

// ==== key scripts ==========================================================

Step key(int k) { return {k, {}}; }
Step then(std::function<void()> action) { return {-1, std::move(action)}; }

std::vector<Step> steps(const std::vector<int>& keys) {
    std::vector<Step> all;
    for (int k : keys) all.push_back(key(k));
    return all;
}

std::vector<int> typed(const std::string& text) {
    std::vector<int> keys;
    // Read as unsigned, so byte 0xE9 becomes key 233 and not a negative number.
    for (unsigned char c : text) keys.push_back(c);
    return keys;
}

std::vector<int> keys(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<int> openKeys(const std::string& name) {
    // Home, then Del more times than the field is long.
    return keys({{keynames::ALT_F, 'o', keynames::HOME},
                 std::vector<int>(80, keynames::DEL),
                 typed(name),
                 {keynames::ENTER}});
}

namespace {

struct Script {
    std::vector<Step> Steps;
    size_t Next = 0;
    size_t PasteOffset = 0;  // of the paste at Next
    MessageBoxes Boxes = MessageBoxes::Wait;
    std::vector<Box> Answered;
};
Script Now;

con::Event scriptedEvent() {
    con::Event event{};
    // Tested before the script, so a box is answered with Enter without using up a step. Under
    // Wait the script's own keys must answer it.
    if (Now.Boxes == MessageBoxes::Answer && boxUp()) {
        Now.Answered.push_back(shownBox());
        event.Kind = con::EventKind::Key;
        event.Key = {false, con::KEY_ENTER};
        return event;
    }
    while (Now.Next < Now.Steps.size()) {
        const Step& step = Now.Steps[Now.Next];
        if (step.Action) {
            // Counted as done before it runs, so an action that throws or asks for events is not
            // started again.
            ++Now.Next;
            step.Action();
            continue;
        }
        // A paste may take several calls: until entryEvent returns true, Next stays and
        // PasteOffset keeps the place in it.
        if (con::headless::entryEvent(step.Key, Now.PasteOffset, event)) ++Now.Next;
        return event;
    }
    throw con::headless::ScriptEnd{};
}

}  // namespace

void startScript(std::vector<Step> steps, MessageBoxes boxes) {
    con::headless::start({});
    // Replacing Now also empties the answered boxes, so a reference from answeredBoxes shows the
    // new script's list from here on.
    Now = Script{std::move(steps), 0, 0, boxes, {}};
    con::setEventSource(scriptedEvent);
}

std::vector<Box>& answeredBoxes() { return Now.Answered; }
size_t stepsLeft() { return Now.Steps.size() - Now.Next; }

// ==== the whole program ====================================================

RunResult runSession(const std::vector<std::string>& args, std::vector<Step> steps, RunOptions options) {
    installTestExit();
    setPictures(options.Graphics);
    startScript(std::move(steps), options.Boxes);
    RunResult result;
    result.Args = {"stackleaf"};
    result.Args.insert(result.Args.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into result.Args, which must not grow or change its strings until the
    // program has ended.
    for (auto& arg : result.Args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Set last, so that building the script and arguments does not count towards the failing
    // allocation.
    platform::failAllocation(options.FailAt);
    try {
        result.Status = stackleafMain(static_cast<int>(result.Args.size()), argv.data());
        result.Returned = true;
    } catch (const con::headless::ScriptEnd&) {
        result.ScriptEnded = true;
    } catch (const ProgramExit& e) {
        result.Exited = true;
        result.Status = e.Status;
    }
    // Reached after all three endings, so faults set for this run do not leak into the next test.
    // Read and open faults set before the call stay in force during it.
    platform::failAllocation(0);
    platform::failReads(platform::ReadFault::None);
    platform::failOpens(platform::ReadFault::None);
    result.StepsLeft = stepsLeft();
    result.Boxes = answeredBoxes();
    return result;
}

RunResult runProgram(const std::vector<std::string>& args, const std::vector<int>& keys) {
    return runSession(args, steps(keys));
}

}  // namespace harness
