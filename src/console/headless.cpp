/*
 * Plays a script of integers as console input and reads the screen model back for checks. start
 * resets the screen and installs nextScripted as the event source; each call then decodes the
 * entry at Next through entryEvent and moves on once that entry is used up. The script, its
 * position and the paste texts are shared by the whole program, so one script runs at a time.
 */
#include "console/headless.h"

#include <algorithm>
#include <cstring>

namespace con::headless {

namespace {

std::vector<int> Script;
size_t Next = 0;
size_t PasteOffset = 0;           // of the paste entry at Next
std::vector<std::string> Pastes;  // the texts of paste entries, by number

Event nextScripted() {
    if (Next >= Script.size()) throw ScriptEnd{};
    Event event{};
    if (entryEvent(Script[Next], PasteOffset, event)) ++Next;
    return event;
}

}  // namespace

// The entry holds only the text's index in Pastes; start leaves that list alone, so an entry made
// before start still finds its text.
int paste(const std::string& text) {
    Pastes.push_back(text);
    return PasteEntry | static_cast<int>(Pastes.size() - 1);
}

bool entryEvent(int entry, size_t& offset, Event& event) {
    event = Event{};
    if (entry & PasteEntry) {
        const std::string& text = Pastes.at(static_cast<size_t>(entry & ~PasteEntry));
        // An empty text gives one piece of length 0 that is also the last, so its entry still
        // ends.
        const size_t length = std::min(PastePiece, text.size() - offset);
        event.Kind = EventKind::Paste;
        std::memcpy(event.Paste.Bytes, text.data() + offset, length);
        event.Paste.Length = length;
        offset += length;
        event.Paste.Last = offset == text.size();
        if (event.Paste.Last) offset = 0;
        return event.Paste.Last;
    }
    // For example, 0x10080305 unpacks to column 5, row 3, button 0, pressed, no modifiers.
    if (entry & MouseEntry) {
        event.Kind = EventKind::Mouse;
        event.Mouse.Column = entry & 0xFF;
        event.Mouse.Row = (entry >> 8) & 0xFF;
        event.Mouse.Button = static_cast<uint8_t>((entry >> 16) & 7);
        event.Mouse.Pressed = (entry >> 19) & 1;
        event.Mouse.Mods = static_cast<uint8_t>((entry >> 20) & 7);
        return true;
    }
    event.Kind = EventKind::Key;
    event.Key = KeyEvent{(entry & 0x100) != 0, static_cast<uint8_t>(entry & 0xFF)};
    return true;
}

void start(const std::vector<int>& keys) {
    resetScreen();
    Script = keys;
    Next = 0;
    PasteOffset = 0;
    setEventSource(nextScripted);
}

void start(std::initializer_list<int> keys) { start(std::vector<int>(keys)); }

void append(const std::vector<int>& keys) { Script.insert(Script.end(), keys.begin(), keys.end()); }

// A paste partly delivered still counts as left: Next moves only after its last piece.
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
            // One character per cell keeps the columns aligned: 0 becomes a space, other codes
            // outside 0x20 to 0x7E a '#'.
            text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : c == 0 ? ' ' : '#';
        }
        text += '\n';
    }
    return text;
}

}  // namespace con::headless
