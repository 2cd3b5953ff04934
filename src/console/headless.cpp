#include "console/headless.h"

namespace con::headless {

namespace {

std::vector<int> Script;
size_t Next = 0;

KeyEvent nextScripted() {
    if (Next >= Script.size()) throw ScriptEnd{};
    int key = Script[Next++];
    if (key & 0x100) return KeyEvent{true, static_cast<uint8_t>(key & 0xFF)};
    return KeyEvent{false, static_cast<uint8_t>(key & 0xFF)};
}

}  // namespace

void start(const std::vector<int>& keys) {
    resetScreen();
    Script = keys;
    Next = 0;
    setKeySource(nextScripted);
}

void start(std::initializer_list<int> keys) { start(std::vector<int>(keys)); }

void append(const std::vector<int>& keys) { Script.insert(Script.end(), keys.begin(), keys.end()); }

size_t keysLeft() { return Script.size() - Next; }
size_t keysRead() { return Next; }

char charAt(int col, int row) { return static_cast<char>(cellAt(col - 1, row - 1).Ch); }
uint8_t attrAt(int col, int row) { return cellAt(col - 1, row - 1).Attr; }
Cell cell(int col, int row) { return cellAt(col - 1, row - 1); }

std::string rowText(int row, int first, int last) {
    std::string text;
    for (int col = first; col <= last; ++col) text += charAt(col, row);
    return text;
}

std::string dump() {
    std::string text;
    for (int row = 1; row <= ScreenHeight; ++row) {
        for (int col = 1; col <= ScreenWidth; ++col) {
            auto c = static_cast<unsigned char>(charAt(col, row));
            text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : c == 0 ? ' ' : '#';
        }
        text += '\n';
    }
    return text;
}

}  // namespace con::headless
