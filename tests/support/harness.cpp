#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/platform.h"

namespace harness {

namespace {
[[noreturn]] void throwExit(int status) { throw ProgramExit{status}; }
}  // namespace

void installTestExit() { platform::setExitHandler(throwExit); }

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "slfXXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
}

std::string TempDir::path(const std::string& name) const { return Dir + "/" + name; }

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(unsigned long v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }

DeckType emptyDeck(const char* fileSpec) {
    DeckType deck{};
    std::snprintf(deck.FileSpec, sizeof deck.FileSpec, "%s", fileSpec);
    return deck;
}

RunResult runProgram(const std::vector<std::string>& args, const std::vector<int>& keys) {
    installTestExit();
    platform::failAllocation(0);
    con::headless::start(keys);
    std::vector<std::string> storage{"stackleaf"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    RunResult result;
    try {
        result.Status = stackleafMain(static_cast<int>(storage.size()), argv.data());
        result.Returned = true;
    } catch (const con::headless::ScriptEnd&) {
        result.ScriptEnded = true;
    } catch (const ProgramExit& e) {
        result.Exited = true;
        result.Status = e.Status;
    }
    platform::failAllocation(0);
    return result;
}

Window activeWindow() {
    con::text_info ti;
    con::gettextinfo(&ti);
    return {ti.winleft, ti.wintop, ti.winright, ti.winbottom};
}

std::ostream& operator<<(std::ostream& out, const Window& w) {
    return out << "(" << w.Left << "," << w.Top << ")-(" << w.Right << "," << w.Bottom << ")";
}

std::vector<int> typed(const std::string& text) {
    std::vector<int> keys;
    for (unsigned char c : text) keys.push_back(c);
    return keys;
}

std::vector<int> keys(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

namespace {
struct MenuPlace {
    int Left, Right;                         // the frame's columns on row 3
    std::vector<std::pair<int, int>> Items;  // screen column and row of each label
};
const MenuPlace Places[] = {
    {0, 0, {{5, 2}, {11, 2}, {17, 2}, {72, 2}}},
    {3, 10, {{5, 4}, {5, 5}}},
    {15, 35, {{17, 4}, {17, 5}, {17, 6}, {17, 7}}},
    {70, 78, {{72, 4}, {72, 5}}},
};
}  // namespace

std::string boxText(int row, size_t length) {
    std::string text;
    int col = 6;
    while (text.size() < length && row <= 25) {
        text += con::headless::charAt(col, row);
        if (++col > 75) {
            col = 5;
            ++row;
        }
    }
    return text;
}

int openPullDown() {
    for (int m = 1; m <= 3; ++m)
        if (con::headless::charAt(Places[m].Left, 3) == '\xDA' &&
            con::headless::charAt(Places[m].Right, 3) == '\xBF')
            return m;
    return 0;
}

int highlightedItem(int menu) {
    const auto& items = Places[menu].Items;
    for (size_t i = 0; i < items.size(); ++i)
        if (con::headless::attrAt(items[i].first, items[i].second) == 0x03 &&
            con::headless::attrAt(items[i].first + 1, items[i].second) == 0x03)
            return static_cast<int>(i);
    return -1;
}

}  // namespace harness
