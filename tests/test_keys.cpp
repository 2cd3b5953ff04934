// The key decoder: rows of terminal bytes and the keys they must give, each
// also fed in every split across reads.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "keynames.h"

namespace {

using namespace std::string_literals;
using con::keys::Decoder;
using con::keys::Result;
using std::chrono::milliseconds;

// The quiet times the backend tells the decoder of.
constexpr milliseconds NoWait{0}, EscWait{con::keys::EscWaitMs}, PasteQuiet{con::keys::PasteQuietMs};

// A macro rather than a constant, because adjacent literals are joined while compiling, so ESC
// "[A" is one string. The hex escape also ends with its own literal: in ESC "a" the letter stays a
// letter, where "\x1ba" would read it as a third hex digit.
#define ESC "\x1b"

using con::headless::ext;
using namespace harness::keynames;

// Feeds the pieces in turn, handing on every event that is ready after each
// one without the wait; at the end the wait has run out if wait says so.
template <typename OnEvent>
void feedPieces(Decoder& decoder, const std::vector<std::string>& pieces, bool wait, OnEvent onEvent) {
    // Asks for events until the answer is something other than Event. NeedMore, Empty and
    // PasteWaits all end the loop alike, so tests that care which of them came call nextEvent
    // themselves. The flag picks the quiet time reported: none at all, or the full Esc wait.
    auto drain = [&](bool elapsed) {
        con::Event event{};
        while (con::keys::nextEvent(decoder, elapsed ? EscWait : NoWait, event) == Result::Event)
            onEvent(event);
    };
    for (const std::string& piece : pieces) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
        // The decoder may take fewer bytes than it is offered, as its queue has a fixed size. The
        // loop offers the rest again from where the last feed stopped.
        size_t done = 0;
        while (done < piece.size()) {
            size_t taken = con::keys::feed(decoder, bytes + done, piece.size() - done);
            EXPECT_GT(taken, 0u) << "the decoder left no room";
            // EXPECT_GT only records the failure and goes on, so without this return a decoder
            // that takes nothing would keep the loop running for ever.
            if (taken == 0) return;
            done += taken;
            // Draining after each feed, not just after each piece, makes room for the rest of a
            // long piece. It also makes the decoder answer on what it has so far, which is what
            // gives the split tests their meaning.
            drain(false);
        }
    }
    // The quiet time runs out once at most, after the last piece. Between pieces no time passes,
    // so a sequence cut across two reads must still come out whole.
    if (wait) drain(true);
}

// The keys alone, mouse reports and pastes left out as getch leaves them.
std::vector<int> decode(const std::vector<std::string>& pieces, bool wait) {
    Decoder decoder;
    con::keys::resetDecoder(decoder);
    std::vector<int> keys;
    feedPieces(decoder, pieces, wait, [&](const con::Event& event) {
        // Plain and extended keys share one list of ints, so the extended ones go through ext() to
        // stay apart: Up has the code 72, which is also the letter 'H'.
        if (event.Kind == con::EventKind::Key)
            keys.push_back(event.Key.Extended ? ext(event.Key.Code) : event.Key.Code);
    });
    return keys;
}

// Hands over all the bytes as one piece. This is the reference that the split tests must agree
// with.
std::vector<int> decodeWhole(const std::string& bytes, bool wait) { return decode({bytes}, wait); }

// Makes bytes readable in failure messages: ESC "[A" becomes "ESC [ A ". A space is not printed as
// itself but as "20 ", since blanks separate the bytes here.
std::string printable(const std::string& bytes) {
    std::string text;
    // The bytes are read as unsigned, or 0xC3 could be a negative number where char is signed and
    // would be printed as FFFFFFC3 instead of C3.
    for (unsigned char c : bytes) {
        if (c == 0x1B)
            text += "ESC ";
        else if (c >= 0x21 && c < 0x7F)
            text += static_cast<char>(c), text += ' ';
        else {
            // Two digits, the blank and the closing zero need four of the eight bytes.
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X ", c);
            text += hex;
        }
    }
    return text;
}

// Every way of cutting the bytes into reads (all of them for short rows;
// single cuts and byte by byte for long ones).
std::vector<std::vector<std::string>> splits(const std::string& bytes) {
    std::vector<std::vector<std::string>> all;
    const size_t n = bytes.size();
    // Nothing can be cut in fewer than two bytes. The list is then empty and the split tests pass
    // over the row, which the whole-row tests still cover.
    if (n < 2) return all;
    if (n <= 12) {
        // Bit cut-1 of the mask says whether a new piece starts at byte cut. For "abc" the masks
        // 1, 2 and 3 give a|bc, ab|c and a|b|c. Mask 0 would be the uncut string, so the count
        // starts at 1. Twelve bytes, the most allowed here, give 2047 ways.
        for (unsigned mask = 1; mask < (1u << (n - 1)); ++mask) {
            std::vector<std::string> pieces;
            size_t start = 0;
            for (size_t cut = 1; cut < n; ++cut)
                if (mask & (1u << (cut - 1))) {
                    pieces.push_back(bytes.substr(start, cut - start));
                    start = cut;
                }
            // The rest after the last cut. It is never empty, because the last possible cut is
            // before the last byte.
            pieces.push_back(bytes.substr(start));
            all.push_back(pieces);
        }
        return all;
    }
    // The number of ways doubles with each byte, so longer rows get n-1 single cuts and one
    // byte-by-byte run: n lists instead of 2^(n-1)-1.
    for (size_t cut = 1; cut < n; ++cut) all.push_back({bytes.substr(0, cut), bytes.substr(cut)});
    std::vector<std::string> single;
    for (char c : bytes) single.push_back(std::string(1, c));
    all.push_back(single);
    return all;
}

// Many rows end in an 'x' that is no part of the sequence. It must come out as the one key after
// an unknown sequence, which shows both that no byte of the sequence leaked out as a key and that
// the byte after it was not swallowed.
struct Row {
    const char* Name;
    // A std::string and not a pointer, since a row may hold a NUL: "\0"s keeps the zero byte as
    // part of its length.
    std::string Bytes;
    bool Wait;  // the Esc wait has run out at the end
    std::vector<int> Keys;
};

// ESC, the bracket and a hundred digits with no final byte. It has to stand above Rows, which uses
// it: objects in one source file are initialised in the order they are defined.
const std::string Runaway = ESC "[" + std::string(100, '1');

// The PC's extended codes for the keys a modifier changes, with xterm's
// sequence for each: plain, with Shift (2), Alt (3) and Ctrl (5).
struct PcKey {
    const char* Name;
    std::string Lead, Final;  // "ESC [ 1" and "A": "ESC [ 1 ; 5 A" is Ctrl-Up
    // Codes without the extended mark, which pcKeyRows adds. For the arrows and the editing keys
    // Plain and Shift are equal (72 and 72 for Up), while the function keys have a code of their
    // own with Shift (59 and 84 for F1).
    int Plain, Shift, Alt, Ctrl;
};

// clang-format off
const PcKey PcKeys[] = {
    {"Up", ESC "[1", "A", 72, 72, 152, 141},     {"Down", ESC "[1", "B", 80, 80, 160, 145},
    {"Right", ESC "[1", "C", 77, 77, 157, 116},  {"Left", ESC "[1", "D", 75, 75, 155, 115},
    {"Home", ESC "[1", "H", 71, 71, 151, 119},   {"End", ESC "[1", "F", 79, 79, 159, 117},
    {"Ins", ESC "[2", "~", 82, 82, 162, 146},    {"Del", ESC "[3", "~", 83, 83, 163, 147},
    {"PgUp", ESC "[5", "~", 73, 73, 153, 132},   {"PgDn", ESC "[6", "~", 81, 81, 161, 118},
    {"F1", ESC "[1", "P", 59, 84, 104, 94},      {"F2", ESC "[1", "Q", 60, 85, 105, 95},
    {"F3", ESC "[1", "R", 61, 86, 106, 96},      {"F4", ESC "[1", "S", 62, 87, 107, 97},
    {"F5", ESC "[15", "~", 63, 88, 108, 98},     {"F6", ESC "[17", "~", 64, 89, 109, 99},
    {"F7", ESC "[18", "~", 65, 90, 110, 100},    {"F8", ESC "[19", "~", 66, 91, 111, 101},
    {"F9", ESC "[20", "~", 67, 92, 112, 102},    {"F10", ESC "[21", "~", 68, 93, 113, 103},
    {"F11", ESC "[23", "~", 133, 135, 139, 137}, {"F12", ESC "[24", "~", 134, 136, 140, 138},
};
// clang-format on

std::vector<Row> pcKeyRows() {
    // Makes four rows of each key, one for each modifier column, by putting the modifier's
    // parameter between Lead and Final.
    std::vector<Row> rows;
    // Static, so that the strings outlive the call: the rows keep pointers into them for as long
    // as the tests run.
    static std::vector<std::string> names;  // Row holds a plain pointer
    // Room for every name is set aside before the first pointer is taken. If the vector grew while
    // filling, its strings would move, and the pointers already in the rows could dangle. The room
    // is enough for one call, the one that fills Rows.
    names.reserve(std::size(PcKeys) * 4);
    for (const PcKey& key : PcKeys) {
        // The plain form has no parameter, so Up is sent as ESC [1A. Ctrl-F5 becomes ESC [15 and
        // ;5 and ~, with the code 98.
        const struct {
            const char* Prefix;
            const char* Parameter;
            int Code;
        } forms[] = {{"", "", key.Plain},
                     {"Shift-", ";2", key.Shift},
                     {"Alt-", ";3", key.Alt},
                     {"Ctrl-", ";5", key.Ctrl}};
        for (const auto& form : forms) {
            names.push_back(std::string(form.Prefix) + key.Name + ", xterm");
            // The wait is false because each of these sequences has its final byte, so the key
            // must come without any quiet time.
            rows.push_back(
                {names.back().c_str(), key.Lead + form.Parameter + key.Final, false, {ext(form.Code)}});
        }
    }
    return rows;
}

// Takes the first list by value and adds the second at its end, so that the const table below can
// be made from the written rows and the generated ones in one expression.
std::vector<Row> joined(std::vector<Row> rows, const std::vector<Row>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// Some rows depend on the decoder's limits. In "the longest sequence kept" the 4 bytes of ESC [1;
// and MaxSequence-6 zeros and "2A" make exactly MaxSequence bytes; the padded parameter still
// reads as 2, Shift, so Up comes out. One more zero makes it a runaway that gives nothing. The row
// with 130 letters in kitty's answer gets five of them back as keys, which fits a MaxAnswer of
// 128: 3 bytes of introducer and 125 letters. A change of that limit changes this row.
const std::vector<Row> Rows = joined(
    {
        // plain bytes
        {"a letter", "a", false, {'a'}},
        {"control bytes pass", "\x01\x13\x11\t", false, {1, 19, 17, 9}},
        {"CR is Enter, LF is Ctrl-J", "\r\n\n", false, {13, 10, 10}},
        {"DEL and BS are Backspace", "\x7f\x08", false, {8, 8}},
        {"NUL is extended 3, as Ctrl-@ on the PC", "\0"s, false, {ext(3)}},
        {"a burst of keys",
         "ab" ESC "[A"
         "c" ESC "OP"
         "\r",
         false,
         {'a', 'b', UP, 'c', F1, 13}},

        // Esc and Alt
        {"a lone ESC waits", ESC, false, {}},
        {"a lone ESC after the wait", ESC, true, {27}},
        {"two ESCs after the wait", ESC ESC, true, {27, 27}},
        {"ESC then Alt-X", ESC ESC "x", false, {27, ALT_X}},
        {"ESC O waits: SS3 or Alt-Shift-O", ESC "O", false, {}},
        {"ESC O after the wait is Alt-O", ESC "O", true, {ALT_O}},
        {"Alt-Shift-O then a space", ESC "O ", false, {ALT_O, ' '}},
        {"Alt-o", ESC "o", false, {ALT_O}},
        {"Alt with a shifted sign is no key", ESC "!x", false, {'x'}},
        {"Alt-[ cannot be told from CSI", ESC "[x", false, {}},
        {"Alt with the space bar is no key", ESC " x", false, {'x'}},

        // Esc and a quick next key in one read (tmux, GNU screen)
        {"Esc, Enter", ESC "\r", false, {27, 13}},
        {"Esc, PgUp", ESC ESC "[5~", false, {27, PGUP}},
        {"Esc, Up", ESC ESC "[A", false, {27, UP}},
        {"Esc, Up in application mode", ESC ESC "OA", false, {27, UP}},
        {"Esc, F1", ESC ESC "OP", false, {27, F1}},
        {"Esc, Backspace", ESC "\x7f", false, {27, 8}},
        {"Esc, Tab", ESC "\t", false, {27, 9}},
        {"Esc, Ctrl-@", ESC "\0"s, false, {27, ext(3)}},
        {"Esc, then a lone ESC waits", ESC ESC, false, {27}},
        {"Esc, then CSI cut off by the wait", ESC ESC "[", true, {27}},
        {"Alt with a UTF-8 letter is no key", ESC "\xc3\xa9x", false, {'x'}},

        {"Alt-1 to Alt-=",
         ESC "1" ESC "2" ESC "3" ESC "4" ESC "5" ESC "6" ESC "7" ESC "8" ESC "9" ESC "0" ESC "-" ESC "=",
         false,
         {ext(120), ext(121), ext(122), ext(123), ext(124), ext(125), ext(126), ext(127), ext(128), ext(129),
          ext(130), ext(131)}},
        {"Alt with the signs",
         ESC "]" ESC ";" ESC "'" ESC "`" ESC "\\" ESC "," ESC "." ESC "/",
         false,
         {ext(27), ext(39), ext(40), ext(41), ext(43), ext(51), ext(52), ext(53)}},

        // arrows: xterm normal and application cursor modes
        {"Up", ESC "[A", false, {UP}},
        {"Down", ESC "[B", false, {DOWN}},
        {"Right", ESC "[C", false, {RIGHT}},
        {"Left", ESC "[D", false, {LEFT}},
        {"Up, SS3", ESC "OA", false, {UP}},
        {"Down, SS3", ESC "OB", false, {DOWN}},
        {"Right, SS3", ESC "OC", false, {RIGHT}},
        {"Left, SS3", ESC "OD", false, {LEFT}},

        // Home and End in all their forms; the editing keys
        {"Home, xterm", ESC "[H", false, {HOME}},
        {"End, xterm", ESC "[F", false, {END}},
        {"Home, SS3", ESC "OH", false, {HOME}},
        {"End, SS3", ESC "OF", false, {END}},
        {"Home, tmux and screen", ESC "[1~", false, {HOME}},
        {"End, tmux and screen", ESC "[4~", false, {END}},
        {"Home, rxvt", ESC "[7~", false, {HOME}},
        {"End, rxvt", ESC "[8~", false, {END}},
        {"Ins", ESC "[2~", false, {INS}},
        {"Del", ESC "[3~", false, {DEL}},
        {"PgUp", ESC "[5~", false, {PGUP}},
        {"PgDn", ESC "[6~", false, {PGDN}},

        // function keys
        {"F1-F4, xterm", ESC "OP" ESC "OQ" ESC "OR" ESC "OS", false, {F1, F2, F3, F4}},
        {"F1-F4, VT220 and rxvt", ESC "[11~" ESC "[12~" ESC "[13~" ESC "[14~", false, {F1, F2, F3, F4}},
        {"F1-F5, the Linux console",
         ESC "[[A" ESC "[[B" ESC "[[C" ESC "[[D" ESC "[[E",
         false,
         {F1, F2, F3, F4, F5}},
        {"F5-F8", ESC "[15~" ESC "[17~" ESC "[18~" ESC "[19~", false, {F5, F6, F7, F8}},
        {"F9-F12", ESC "[20~" ESC "[21~" ESC "[23~" ESC "[24~", false, {F9, F10, F11, F12}},

        // Shift: the plain key on the arrows and the editing keys, codes of their
        // own on the function keys
        {"Shift-Up", ESC "[1;2A", false, {UP}},
        {"Shift-Home", ESC "[1;2H", false, {HOME}},
        {"Shift-PgUp", ESC "[5;2~", false, {PGUP}},
        {"Shift-F1, xterm", ESC "[1;2P", false, {ext(84)}},
        {"Shift-F1, old xterm", ESC "O2P", false, {ext(84)}},
        {"Shift-F5", ESC "[15;2~", false, {ext(88)}},
        {"Shift-Up, rxvt", ESC "[a", false, {UP}},
        {"Shift-Left, rxvt", ESC "[d", false, {LEFT}},
        {"Shift-Home, rxvt", ESC "[7$", false, {HOME}},
        {"Shift-End, rxvt", ESC "[8$", false, {END}},
        {"Shift-Ins, rxvt", ESC "[2$", false, {INS}},
        {"Shift-F11, rxvt", ESC "[23$", false, {ext(135)}},
        {"Shift-Tab is the back-tab", ESC "[Z", false, {ext(15)}},

        // Ctrl and Alt: the PC's codes; Alt counts before Ctrl, Ctrl before Shift
        {"Ctrl-Shift-Up", ESC "[1;6A", false, {ext(141)}},
        {"Ctrl-Alt-Left", ESC "[1;7D", false, {ext(155)}},
        {"Ctrl-F1, old xterm", ESC "O5P", false, {ext(94)}},
        {"Ctrl-F1, rxvt", ESC "[11^", false, {ext(94)}},
        {"Ctrl-PgUp, rxvt", ESC "[5^", false, {ext(132)}},
        {"Ctrl-Shift-PgUp, rxvt", ESC "[5@", false, {ext(132)}},
        {"Ctrl-Up, rxvt", ESC "Oa", false, {ext(141)}},
        {"Ctrl-Right, rxvt", ESC "Oc", false, {ext(116)}},
        {"Ctrl-Tab: the PC has no back-tab with Ctrl", ESC "[1;5Zx", false, {'x'}},
        {"Meta-Up: no PC key", ESC "[1;9Ax", false, {'x'}},
        {"Meta-F1: no PC key", ESC "[1;9Px", false, {'x'}},

        // the keypad in application mode
        {"keypad Enter", ESC "OM", false, {13}},
        {"keypad digits",
         ESC "Op" ESC "Oq" ESC "Or" ESC "Os" ESC "Ot" ESC "Ou" ESC "Ov" ESC "Ow" ESC "Ox" ESC "Oy",
         false,
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
        {"keypad operators and point",
         ESC "Oj" ESC "Ok" ESC "Om" ESC "On" ESC "Oo",
         false,
         {'*', '+', '-', '.', '/'}},
        {"Shift with a keypad key", ESC "O2p", false, {'0'}},
        {"Ctrl with a keypad key is no key", ESC "O5px", false, {'x'}},

        // unknown sequences are consumed whole
        {"an unknown key number", ESC "[99~x", false, {'x'}},
        {"a terminal's reply", ESC "[?1;2cx", false, {'x'}},
        {"a mouse report", ESC "[<0;5;5Mx", false, {'x'}},
        {"keypad 5", ESC "[Ex", false, {'x'}},
        {"three fields", ESC "[1;2;3Ax", false, {'x'}},
        {"a sub-parameter", ESC "[1:2Ax", false, {'x'}},
        {"an intermediate byte", ESC "[ qx", false, {'x'}},
        {"keypad equals: no PC key", ESC "OXx", false, {'x'}},
        {"Shift-F3 or Shift-F1, by terminal", ESC "[25~x", false, {'x'}},

        // the terminal's answers to the questions asked at start-up
        {"DA1 naming sixel graphics", ESC "[?62;4;22cx", false, {'x'}},
        {"the cell's size in pixels", ESC "[6;20;10tx", false, {'x'}},
        {"kitty's answer to its graphics query", ESC "_Gi=31;OK" ESC "\\x", false, {'x'}},
        {"kitty's answer of an error", ESC "_Gi=31;EINVAL:bad" ESC "\\x", false, {'x'}},
        {"kitty's answer waits for its end", ESC "_Gi=31;OK" ESC, false, {}},
        {"kitty's answer cut off by the wait", ESC "_Gi=31;O", true, {}},
        {"kitty's answer with Alt-X after it", ESC "_Gi=31;OK" ESC "\\" ESC "x", false, {ALT_X}},
        {"Alt-_ before anything else is no key", ESC "_x", false, {'x'}},
        {"kitty's answer ending past what is kept: cut there, however it came",
         ESC "_G" + std::string(130, 'a') + ESC "\\x",
         false,
         {'a', 'a', 'a', 'a', 'a', ext(43), 'x'}},
        {"kitty's answer too long to keep: past its first bytes, input again",
         ESC "_G" + std::string(con::keys::MaxAnswer - 3, 'a') + "bx",
         false,
         {'b', 'x'}},

        // sequences cut short by a byte that cannot be in them
        {"cut by Enter", ESC "[5\r", false, {13}},
        {"cut by a new sequence", ESC "[1;" ESC "[A", false, {UP}},
        {"Linux console form cut", ESC "[[\x01", false, {1}},
        {"SS3 cut", ESC "O2\rx", false, {13, 'x'}},

        // incomplete sequences when the wait runs out: dropped
        {"CSI, waiting", ESC "[", false, {}},
        {"CSI after the wait", ESC "[", true, {}},
        {"CSI with parameters after the wait", ESC "[1;2", true, {}},
        {"Linux console form after the wait", ESC "[[", true, {}},

        // UTF-8: one key, its CP437 code (U+00C0 to U+00FF are Alt keys, below)
        {"inverted question mark", "\xc2\xbf", false, {0xA8}},
        {"greek alpha", "\xce\xb1", false, {0xE0}},
        {"pound sign", "\xc2\xa3", false, {0x9C}},
        {"box line", "\xe2\x94\x80", false, {0xC4}},
        {"full block", "\xe2\x96\x88", false, {0xDB}},
        {"no-break space", "\xc2\xa0", false, {0xFF}},
        {"euro sign: none", "\xe2\x82\xacx", false, {'x'}},
        {"an emoji: none", "\xf0\x9f\x98\x80x", false, {'x'}},
        {"a control code's picture is no character", "\xe2\x98\xbax", false, {'x'}},
        {"a left arrow is not Esc", "\xe2\x86\x90x", false, {'x'}},
        {"the house is not Ctrl-Backspace", "\xe2\x8c\x82x", false, {'x'}},
        {"a partial character, waiting", "\xe2\x94", false, {}},
        {"a partial character after the wait", "\xe2\x94", true, {}},

        // invalid UTF-8 is dropped byte by byte, never swallowing a good byte
        {"a byte that starts nothing", "\xffx", false, {'x'}},
        {"a lone continuation byte", "\xa9x", false, {'x'}},
        {"a lead cut short", "\xc3x", false, {'x'}},
        {"an overlong slash", "\xc0\xafx", false, {'x'}},
        {"an overlong 3-byte form", "\xe0\x80\x80x", false, {'x'}},
        {"a surrogate", "\xed\xa0\x80x", false, {'x'}},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80x", false, {'x'}},

        // a runaway sequence is dropped to its end, however long
        {"runaway, ended by its final", Runaway + "Ax", false, {'x'}},
        {"runaway, cut by Enter", Runaway + "\r", false, {13}},
        {"runaway after the wait", Runaway, true, {}},
        {"the longest sequence kept",
         ESC "[1;" + std::string(con::keys::MaxSequence - 6, '0') + "2Ax",
         false,
         {UP, 'x'}},
        {"one byte longer is a runaway",
         ESC "[1;" + std::string(con::keys::MaxSequence - 5, '0') + "2Ax",
         false,
         {'x'}},
    },
    pcKeyRows());

// EXPECT_EQ lets the loop go on after a mismatch, so one run lists all the rows that fail.
TEST(KeysDecoder, RowsGiveTheirKeys) {
    for (const Row& row : Rows)
        EXPECT_EQ(decodeWhole(row.Bytes, row.Wait), row.Keys) << row.Name << ": " << printable(row.Bytes);
}

// Holds the decoder to the rule that reads have no meaning: where the bytes are cut must not
// change the keys, with the wait still coming only at the end.
TEST(KeysDecoder, EverySplitGivesTheSameKeys) {
    for (const Row& row : Rows)
        for (const auto& pieces : splits(row.Bytes)) {
            // The message shows the cuts as bars, so ESC "[A" cut after its first byte reads "ESC
            // | [ A | ".
            std::string cut;
            for (const std::string& piece : pieces) cut += printable(piece) + "| ";
            // ASSERT_EQ ends the test at the first bad split. One broken row could otherwise fail
            // in up to 2047 ways and bury the message that matters.
            ASSERT_EQ(decode(pieces, row.Wait), row.Keys) << row.Name << ": " << cut;
        }
}

// The scan codes follow the rows of the keyboard, not the alphabet, so each letter is listed.
// Shift makes no difference: both cases of a letter must give the same code.
TEST(KeysDecoder, AltLettersGiveTheirScanCodes) {
    const struct {
        char Letter;
        int Scan;
    } letters[] = {
        {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22}, {'i', 23}, {'o', 24},
        {'p', 25}, {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33}, {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37},
        {'l', 38}, {'z', 44}, {'x', 45}, {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50},
    };
    for (const auto& entry : letters) {
        const char upper = static_cast<char>(entry.Letter - 'a' + 'A');
        // Alt-Shift-O is only told from SS3 by the wait
        const bool wait = upper == 'O';
        // No small letter needs the wait, not even 'o': only ESC with a capital O can be the start
        // of a longer SS3 sequence.
        EXPECT_EQ(decodeWhole(ESC + std::string(1, entry.Letter), false), std::vector<int>{ext(entry.Scan)})
            << "Alt-" << entry.Letter;
        EXPECT_EQ(decodeWhole(ESC + std::string(1, upper), wait), std::vector<int>{ext(entry.Scan)})
            << "Alt-" << upper;
    }
}

// Tests both sides of the timeout. With no quiet time a partial sequence gives nothing and asks
// for more; once the wait is over it is either turned into keys or dropped, but never kept.
TEST(KeysDecoder, PartialSequencesWaitAndTheWaitDecides) {
    // Each entry stops where a further byte could still belong to it. Runaway is among them
    // although it is too long to become a key: it is still waiting for its end.
    const std::string partials[] = {
        ESC,        ESC "[", ESC "[1;2", ESC "O",        ESC "O2", ESC "[[",
        ESC "\xe2", "\xc3",  "\xe2\x94", "\xf0\x9f\x98", Runaway,
    };
    for (const std::string& bytes : partials) {
        Decoder decoder;
        con::keys::feed(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        con::Event event{};
        // NeedMore and not Empty: the difference tells the caller that a timeout is worth setting,
        // because bytes are pending.
        EXPECT_EQ(con::keys::nextEvent(decoder, NoWait, event), Result::NeedMore) << printable(bytes);
        // after the wait nothing is left hanging
        while (con::keys::nextEvent(decoder, EscWait, event) == Result::Event) {}
        // The loop above takes what the wait releases, such as 27 for a lone ESC or Alt-O for ESC
        // O, and for a cut CSI it takes nothing. The answer after that must be Empty; NeedMore
        // here would mean that the same bytes wait again.
        EXPECT_EQ(con::keys::nextEvent(decoder, EscWait, event), Result::Empty) << printable(bytes);
        EXPECT_EQ(con::keys::held(decoder), 0u) << printable(bytes);
    }
}

// A sequence without an end must not fill the queue, or the keyboard would be stuck. The digits
// come one at a time and each must be accepted while the number of held bytes stays within one
// sequence.
TEST(KeysDecoder, RunawayHoldsNoMoreThanOneSequence) {
    Decoder decoder;
    con::Event event{};
    const uint8_t start[] = {0x1B, '['};
    con::keys::feed(decoder, start, sizeof start);
    // Far more digits than are kept, so the decoder has to throw bytes away and still remember
    // that it is inside a sequence: the answer stays NeedMore and no '1' comes out as a key.
    for (int i = 0; i < 10000; ++i) {
        const uint8_t digit = '1';
        ASSERT_EQ(con::keys::feed(decoder, &digit, 1), 1u);
        ASSERT_EQ(con::keys::nextEvent(decoder, NoWait, event), Result::NeedMore);
        ASSERT_LE(con::keys::held(decoder), con::keys::MaxSequence);
    }
    // a pause ends it as well as its final: the next key is a key again
    EXPECT_EQ(con::keys::nextEvent(decoder, EscWait, event), Result::Empty);
    // 'A' is chosen with care, as it is also a valid final byte. If the decoder were still
    // dropping the runaway, it would swallow this letter as the sequence's end; that it arrives as
    // a plain key proves the pause ended that state.
    const uint8_t letter = 'A';
    con::keys::feed(decoder, &letter, 1);
    ASSERT_EQ(con::keys::nextEvent(decoder, NoWait, event), Result::Event);
    EXPECT_EQ(event.Kind, con::EventKind::Key);
    EXPECT_EQ(event.Key.Code, 'A');
    EXPECT_FALSE(event.Key.Extended);
}

// Checks the contract that feedPieces relies on: feed takes what fits and returns that number, the
// rest stays with the caller, and handing out an event makes room again.
TEST(KeysDecoder, FeedTakesNoMoreThanItsRoom) {
    Decoder decoder;
    // 44 bytes more than the queue holds. They are plain letters, so one byte is one event and the
    // counts below can be compared directly.
    const std::string bytes(con::keys::QueueSize + 44, 'k');
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(con::keys::feed(decoder, data, bytes.size()), con::keys::QueueSize);
    EXPECT_EQ(con::keys::room(decoder), 0u);
    con::Event event{};
    ASSERT_EQ(con::keys::nextEvent(decoder, NoWait, event), Result::Event);
    // One letter went out, so exactly one byte is free, and the next feed takes one byte of all it
    // is offered.
    EXPECT_EQ(con::keys::room(decoder), 1u);
    EXPECT_EQ(con::keys::feed(decoder, data, bytes.size()), 1u);
    // Starts at 1 for the event already taken above. The loop then finds QueueSize more: the
    // QueueSize-1 left from the first feed and the one fed since.
    size_t count = 1;
    while (con::keys::nextEvent(decoder, NoWait, event) == Result::Event) ++count;
    EXPECT_EQ(count, con::keys::QueueSize + 1);
    EXPECT_EQ(con::keys::nextEvent(decoder, NoWait, event), Result::Empty);
}

// ---- events beside keys: mouse reports, pastes, eight-bit Alt ------------------

// Events in words, so that a row reads as what it means and a failure says
// what came. A paste is its pieces joined: how they fall depends on the reads.
std::string keyText(int entry) { return (entry & 0x100 ? "ext " : "key ") + std::to_string(entry & 0xFF); }

// Both the expected texts and those made from decoded events come from here, so the wording can
// change without touching the rows.
std::string mouseText(const char* what, int button, int col, int row, int mods) {
    // The button number is the index, so the order of the names must match the values of
    // con::MouseButton, and the button must be one of these five.
    static const char* const Buttons[] = {"left", "middle", "right", "wheel-up", "wheel-down"};
    std::string text =
        std::string(what) + " " + Buttons[button] + " at " + std::to_string(col) + "," + std::to_string(row);
    // The modifiers are written in a fixed order. Two events with the same bits therefore always
    // give the same text, whatever order a row names them in.
    if (mods & con::MOUSE_SHIFT) text += " shift";
    if (mods & con::MOUSE_ALT) text += " alt";
    if (mods & con::MOUSE_CTRL) text += " ctrl";
    return text;
}
std::string down(int button, int col, int row, int mods = 0) {
    return mouseText("press", button, col, row, mods);
}
std::string up(int button, int col, int row, int mods = 0) {
    return mouseText("release", button, col, row, mods);
}
// Through printable, so that an ESC or a NUL in the paste is visible in a failure and cannot end
// or garble the text.
std::string pasted(const std::string& bytes) { return "paste " + printable(bytes); }
// The extra words keep an open paste apart from a finished one with the same bytes, so a row fails
// if the paste ends too early or not at all.
std::string pasteUnended(const std::string& bytes) { return pasted(bytes) + "(no end yet)"; }

using enum con::MouseButton;

// The counterpart of decode for all kinds of events. It turns each one into a line of text, in the
// order they came, and puts the pieces of a paste together before it writes them down.
std::vector<std::string> decodeEvents(const std::vector<std::string>& pieces, bool wait, bool rawMeta) {
    Decoder decoder;
    con::keys::resetDecoder(decoder);
    // Set after the reset, so that the row's choice is the one in force when the first byte is
    // fed.
    decoder.RawMeta = rawMeta;
    std::vector<std::string> events;
    // Lives outside the callback because one paste can come as several events, even from different
    // feeds.
    std::string paste;
    feedPieces(decoder, pieces, wait, [&](const con::Event& event) {
        switch (event.Kind) {
        case con::EventKind::Key:
            events.push_back(keyText(event.Key.Extended ? ext(event.Key.Code) : event.Key.Code));
            break;
        case con::EventKind::Mouse: {
            const con::MouseEvent& m = event.Mouse;
            events.push_back(mouseText(m.Pressed ? "press" : "release", m.Button, m.Column, m.Row, m.Mods));
            break;
        }
        case con::EventKind::Paste:
            EXPECT_LE(event.Paste.Length, con::PastePiece);
            // An empty piece is allowed only as the last one, where it carries the news that the
            // paste is over. An empty one before that would be an event that says nothing.
            EXPECT_TRUE(event.Paste.Last || event.Paste.Length > 0) << "an empty piece before the last";
            paste.append(event.Paste.Bytes, event.Paste.Length);
            // Only the last piece makes a line in the list. Clearing the text afterwards keeps a
            // second paste from starting with the bytes of the first.
            if (event.Paste.Last) {
                events.push_back(pasted(paste));
                paste.clear();
            }
            break;
        }
    });
    // The input ended inside a paste. Bytes that may belong to the end mark are still held and not
    // in the text: after "abc" and ESC [20 the line shows only "abc".
    if (decoder.InPaste) events.push_back(pasteUnended(paste));
    return events;
}

// RawMeta comes last and has a default, so the rows for a UTF-8 locale, the greater part of the
// table, can leave it out.
struct EventRow {
    const char* Name;
    std::string Bytes;
    bool Wait;
    std::vector<std::string> Events;
    bool RawMeta = false;  // the locale is not UTF-8
};

// Lets a row that expects only keys list them as numbers, as the rows of the first table do.
std::vector<std::string> keysText(std::initializer_list<int> keys) {
    std::vector<std::string> text;
    for (int key : keys) text.push_back(keyText(key));
    return text;
}

// The key that follows many sequences below. Where it is the only event expected, everything
// before it must have been swallowed, and nothing more than that.
const std::string X = keyText('x');
// Cannot fit into three pieces, so the paste must come in at least four, the last bytes of the
// text being a remainder. Like X it stands above the table that uses it, so that it is initialised
// first.
const std::string LongPasteText(3 * con::PastePiece + 5, 'p');

// In a mouse report the first number is the button plus 4 for Shift, 8 for Alt and 16 for Ctrl: 28
// is the left button with all three, 81 the wheel down (65) with Ctrl. A final M is a press, a
// small m a release. Where a letter a to f follows a hex escape the literal is split, or "\xb8a"
// would be read as one number. A raw eight-bit Alt key is the letter with bit 7 set: 's' is 0x73
// and comes as 0xF3.
const EventRow EventRows[] = {
    // SGR mouse reports: each button, pressed and released, the wheel
    {"left pressed", ESC "[<0;5;7M", false, {down(MOUSE_LEFT, 5, 7)}},
    {"left released", ESC "[<0;5;7m", false, {up(MOUSE_LEFT, 5, 7)}},
    {"middle", ESC "[<1;1;1M" ESC "[<1;1;1m", false, {down(MOUSE_MIDDLE, 1, 1), up(MOUSE_MIDDLE, 1, 1)}},
    {"right", ESC "[<2;80;25M" ESC "[<2;80;25m", false, {down(MOUSE_RIGHT, 80, 25), up(MOUSE_RIGHT, 80, 25)}},
    {"wheel up", ESC "[<64;10;3M", false, {down(MOUSE_WHEEL_UP, 10, 3)}},
    {"wheel down", ESC "[<65;10;3M", false, {down(MOUSE_WHEEL_DOWN, 10, 3)}},
    {"the terminal's cell, beyond the screen", ESC "[<0;211;60M", false, {down(MOUSE_LEFT, 211, 60)}},
    {"a cell past any terminal held at the most", ESC "[<0;9999999;2M", false, {down(MOUSE_LEFT, 0xFFFF, 2)}},
    {"a report then a key", ESC "[<0;3;4Mx", false, {down(MOUSE_LEFT, 3, 4), X}},

    // the keys held with it
    {"Shift", ESC "[<4;2;2M", false, {down(MOUSE_LEFT, 2, 2, con::MOUSE_SHIFT)}},
    {"Alt (Meta)", ESC "[<9;2;2M", false, {down(MOUSE_MIDDLE, 2, 2, con::MOUSE_ALT)}},
    {"Ctrl", ESC "[<18;2;2m", false, {up(MOUSE_RIGHT, 2, 2, con::MOUSE_CTRL)}},
    {"all three",
     ESC "[<28;2;2M",
     false,
     {down(MOUSE_LEFT, 2, 2, con::MOUSE_SHIFT | con::MOUSE_ALT | con::MOUSE_CTRL)}},
    {"Ctrl with the wheel", ESC "[<81;2;2M", false, {down(MOUSE_WHEEL_DOWN, 2, 2, con::MOUSE_CTRL)}},

    // reports not asked for, or malformed: swallowed whole, no stray keys
    {"a drag", ESC "[<32;5;5Mx", false, {X}},
    {"a move with no button", ESC "[<35;5;5Mx", false, {X}},
    {"no button", ESC "[<3;5;5Mx", false, {X}},
    {"buttons 8 to 11", ESC "[<128;5;5Mx", false, {X}},
    {"the wheel sideways", ESC "[<66;5;5Mx", false, {X}},
    {"the wheel released", ESC "[<64;5;5mx", false, {X}},
    {"two fields", ESC "[<0;5Mx", false, {X}},
    {"four fields", ESC "[<0;5;5;5Mx", false, {X}},
    {"an empty field", ESC "[<0;;5Mx", false, {X}},
    {"an empty button", ESC "[<;5;5Mx", false, {X}},
    {"column 0", ESC "[<0;0;5Mx", false, {X}},
    {"row 0", ESC "[<0;5;0mx", false, {X}},
    {"a sub-parameter", ESC "[<0:1;5;5Mx", false, {X}},
    {"another final", ESC "[<0;5;5Hx", false, {X}},
    {"a second marker", ESC "[<<0;5;5Mx", false, {X}},
    {"overlong", ESC "[<0;5;" + std::string(40, '5') + "Mx", false, {X}},
    {"cut short by Enter", ESC "[<0;5\r", false, keysText({13})},
    {"cut off by the wait", ESC "[<0;5;5", true, {}},

    // bracketed paste: its bytes as they are, never keys
    {"a paste", ESC "[200~hello" ESC "[201~", false, {pasted("hello")}},
    {"an empty paste", ESC "[200~" ESC "[201~", false, {pasted("")}},
    {"ESC, CSI and SS3 inside",
     ESC "[200~a" ESC "[Ab" ESC ESC "x" ESC "OP" ESC "[201~",
     false,
     {pasted("a" ESC "[Ab" ESC ESC "x" ESC "OP")}},
    {"Enter, Tab, Backspace and NUL inside",
     ESC "[200~\r\n\t\x7f\0"s ESC "[201~",
     false,
     {pasted("\r\n\t\x7f\0"s)}},
    {"a mouse report inside", ESC "[200~" ESC "[<0;1;1M" ESC "[201~", false, {pasted(ESC "[<0;1;1M")}},
    {"marks nearly the end inside",
     ESC "[200~" ESC "[201x" ESC "[20~" ESC "[2001~" ESC "[201" ESC "[201~",
     false,
     {pasted(ESC "[201x" ESC "[20~" ESC "[2001~" ESC "[201")}},
    {"a start mark inside", ESC "[200~a" ESC "[200~b" ESC "[201~", false, {pasted("a" ESC "[200~b")}},
    {"UTF-8 inside is no Alt",
     ESC "[200~\xc3\xb3\xe2\x94\x80" ESC "[201~",
     false,
     {pasted("\xc3\xb3\xe2\x94\x80")}},
    {"keys before and after",
     "a" ESC "[200~b" ESC "[201~c",
     false,
     {keyText('a'), pasted("b"), keyText('c')}},
    {"two pastes", ESC "[200~1" ESC "[201~" ESC "[200~2" ESC "[201~", false, {pasted("1"), pasted("2")}},
    {"longer than a piece", ESC "[200~" + LongPasteText + ESC "[201~", false, {pasted(LongPasteText)}},
    {"no end yet", ESC "[200~abc", false, {pasteUnended("abc")}},
    {"no end after the wait: a paste waits", ESC "[200~abc" ESC "[20", true, {pasteUnended("abc")}},
    {"an end with no start is nothing", ESC "[201~x", false, {X}},

    // eight-bit meta as tmux and GNU screen pass it on: U+00C0 to U+00FF
    {"Alt-s as \"ó\"", "\xc3\xb3", false, keysText({ALT_S})},
    {"Alt-Shift-S as \"Ó\"", "\xc3\x93", false, keysText({ALT_S})},
    {"Alt-x then a letter",
     "\xc3\xb8"
     "a",
     false, keysText({ALT_X, 'a'})},
    {"Alt-o: no SS3 to wait for", "\xc3\xaf", false, keysText({ALT_O})},
    {"Alt-[, which ESC cannot say", "\xc3\x9b", false, keysText({ext(26)})},
    {"Alt-], Alt-\\ and Alt-`", "\xc3\x9d\xc3\x9c\xc3\xa0", false, keysText({ext(27), ext(43), ext(41)})},
    {"Alt with a shifted sign is no key",
     "\xc3\x80\xc3\x9e\xc3\x9f\xc3\xbb\xc3\xbe"
     "x",
     false,
     {X}},
    {"Alt-Backspace in eight bits is no key",
     "\xc3\xbf"
     "x",
     false,
     {X}},
    {"below U+00C0: code page 437", "\xc2\xb1\xc2\xbf", false, keysText({0xF1, 0xA8})},
    {"ESC before eight-bit Alt is no key", ESC "\xc3\xb3x", false, {X}},
    {"raw bytes in a UTF-8 locale are dropped", "\xf3x\xf8x", false, {X, X}},

    // and sent raw, in a locale that is not UTF-8
    {"raw Alt-x: no UTF-8 begins so", "\xf8", false, keysText({ALT_X}), true},
    {"raw Alt-s, told by the next byte", "\xf3x", false, keysText({ALT_S, 'x'}), true},
    {"raw Alt-s alone waits", "\xf3", false, {}, true},
    {"raw Alt-s after the wait", "\xf3", true, keysText({ALT_S}), true},
    {"raw Alt-c twice",
     "\xe3\xe3"
     "a",
     false, keysText({ALT_C, ALT_C, 'a'}), true},
    {"raw Alt-A, never a lead", "\xc1", false, keysText({ext(30)}), true},
    {"raw Alt-Backspace is no key", "\xffx", false, {X}, true},
    {"raw bytes below 0xC0 are dropped", "\xa9\xb1x", false, {X}, true},
    {"UTF-8 still read as UTF-8", "\xc3\xb3\xce\xb1\xe2\x94\x80", false, keysText({ALT_S, 0xE0, 0xC4}), true},
    {"a lead cut short is raw Alt", "\xc3\xc3\xb3", false, keysText({ALT_C, ALT_S}), true},
    {"raw ESC before raw Alt is no key", ESC "\xf3x", false, {X}, true},
};

TEST(KeysEvents, RowsGiveTheirEvents) {
    for (const EventRow& row : EventRows)
        EXPECT_EQ(decodeEvents({row.Bytes}, row.Wait, row.RawMeta), row.Events)
            << row.Name << ": " << printable(row.Bytes);
}

// The pieces of a paste do fall differently with each cut. The rows can still be compared, because
// decodeEvents joins them before it writes the paste down.
TEST(KeysEvents, EverySplitGivesTheSameEvents) {
    for (const EventRow& row : EventRows)
        for (const auto& pieces : splits(row.Bytes)) {
            std::string cut;
            for (const std::string& piece : pieces) cut += printable(piece) + "| ";
            ASSERT_EQ(decodeEvents(pieces, row.Wait, row.RawMeta), row.Events) << row.Name << ": " << cut;
        }
}

// Each letter with bit 7 set, in UTF-8 and raw, is the Alt key ESC and the
// letter give.
TEST(KeysEvents, EightBitAltLettersAreTheEscForms) {
    // Runs from 'A' to 'z' in one go and so passes the six signs that lie between 'Z' and 'a' in
    // ASCII. They are skipped, as some of them have no Alt key.
    for (char letter = 'A'; letter <= 'z'; ++letter) {
        if (!std::isalpha(static_cast<unsigned char>(letter))) continue;
        // The expected key comes from the decoder itself, by way of the ESC form that the tables
        // above check against fixed codes. The wait is needed for 'O', which might otherwise be
        // the start of SS3; the other letters are complete without it.
        const std::vector<int> escForm = decodeWhole(ESC + std::string(1, letter), true);
        ASSERT_EQ(escForm.size(), 1u) << letter;
        const auto high = static_cast<unsigned char>(letter | 0x80);
        // The two-byte UTF-8 form of the character. For 's' high is 0xF3: its top two bits give
        // the lead 0xC3, its low six bits, 0x33, give the second byte 0xB3.
        const std::string utf8 = {static_cast<char>(0xC0 | high >> 6),
                                  static_cast<char>(0x80 | (high & 0x3F))};
        EXPECT_EQ(decodeEvents({utf8}, false, false), std::vector<std::string>{keyText(escForm[0])})
            << "Alt-" << letter << " in UTF-8";
        // Here the wait is true, since a raw 0xF3 can also be the lead byte of a UTF-8 character
        // and is only taken for Alt-s when nothing follows it. The UTF-8 form above is complete
        // and needs no wait.
        EXPECT_EQ(decodeEvents({std::string(1, static_cast<char>(high))}, true, true),
                  std::vector<std::string>{keyText(escForm[0])})
            << "Alt-" << letter << " raw";
    }
}

// A paste that waits for the rest of its end mark outlasts the Esc wait:
// the backend waits for its quiet time instead.
TEST(KeysEvents, APasteWaitsForItsEndWithoutTheEscWait) {
    Decoder decoder;
    // The paste's start mark, two bytes of text and the first four bytes of the end mark.
    const std::string start = ESC "[200~ab" ESC "[20";
    con::keys::feed(decoder, reinterpret_cast<const uint8_t*>(start.data()), start.size());
    con::Event event{};
    // The text is handed out at once and does not wait for the end mark to be completed. Last is
    // false, because whether the paste is over is still open.
    ASSERT_EQ(con::keys::nextEvent(decoder, NoWait, event), Result::Event);
    ASSERT_EQ(event.Kind, con::EventKind::Paste);
    EXPECT_EQ(std::string(event.Paste.Bytes, event.Paste.Length), "ab");
    EXPECT_FALSE(event.Paste.Last);
    EXPECT_EQ(con::keys::nextEvent(decoder, NoWait, event), Result::PasteWaits);
    EXPECT_EQ(con::keys::nextEvent(decoder, EscWait, event), Result::PasteWaits);
    // One millisecond short of the limit, so the quiet time must be reached in full before the
    // paste is given up.
    EXPECT_EQ(con::keys::nextEvent(decoder, PasteQuiet - milliseconds(1), event), Result::PasteWaits);
    // ESC, '[', '2' and '0'. They are held back, as they are text if something else follows and
    // part of the mark if "1~" does.
    EXPECT_EQ(con::keys::held(decoder), 4u);
    // Completes the held bytes to the whole end mark, with a key right behind it.
    const std::string end = "1~x";
    con::keys::feed(decoder, reinterpret_cast<const uint8_t*>(end.data()), end.size());
    ASSERT_EQ(con::keys::nextEvent(decoder, NoWait, event), Result::Event);
    EXPECT_EQ(event.Kind, con::EventKind::Paste);
    // "ab" has already been delivered and the mark is no text, so the last piece has nothing to
    // carry but the end itself.
    EXPECT_EQ(event.Paste.Length, 0u);
    EXPECT_TRUE(event.Paste.Last);
    ASSERT_EQ(con::keys::nextEvent(decoder, NoWait, event), Result::Event);
    EXPECT_EQ(event.Kind, con::EventKind::Key);
    EXPECT_EQ(event.Key.Code, 'x');
}

// A paste whose end mark never comes ends after the quiet time with what it
// holds, a character or an end mark cut short too, as its last piece: the
// keys after it are keys, not pasted text, and a late end mark is nothing.
TEST(KeysEvents, APasteWithoutItsEndEndsAfterTheQuietTime) {
    struct Row {
        const char* Name;
        // What the decoder cannot hand out yet: each of these may still grow into a character or
        // an end mark.
        std::string Held;  // after the paste's start mark and "ab"
    } rows[] = {
        {"nothing held", ""},
        {"a character cut short", "\xc3"},
        {"an end mark cut short", ESC "[20"},
        {"a lone ESC", ESC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Decoder decoder;
        const std::string start = ESC "[200~ab" + row.Held;
        con::keys::feed(decoder, reinterpret_cast<const uint8_t*>(start.data()), start.size());
        std::string got;
        con::Event event{};
        Result result;
        // The result is kept from the call that ends the loop, as the check below needs to know
        // why it ended.
        while ((result = con::keys::nextEvent(decoder, NoWait, event)) == Result::Event)
            got.append(event.Paste.Bytes, event.Paste.Length);
        EXPECT_EQ(result, Result::PasteWaits);
        // The held bytes are not in the text yet. They may only come with the last piece, after
        // the quiet time.
        EXPECT_EQ(got, "ab");
        // With nothing held, the quiet time must still give an event, an empty last piece: without
        // it the receiver would never learn that the paste is over.
        ASSERT_EQ(con::keys::nextEvent(decoder, PasteQuiet, event), Result::Event);
        ASSERT_EQ(event.Kind, con::EventKind::Paste);
        EXPECT_TRUE(event.Paste.Last);
        EXPECT_EQ(std::string(event.Paste.Bytes, event.Paste.Length), row.Held);
        // The flag, the held count and the Empty answer together show that the decoder is back in
        // its normal state and that a second timeout does not end the paste again.
        EXPECT_FALSE(decoder.InPaste);
        EXPECT_EQ(con::keys::held(decoder), 0u);
        EXPECT_EQ(con::keys::nextEvent(decoder, PasteQuiet, event), Result::Empty);
        // An end mark that arrives late, between two keys. Outside a paste it must be consumed as
        // a sequence of no meaning, so that neither its '[' nor its digits turn into keys.
        const std::string after = "x" ESC
                                  "[201~"
                                  "y";
        con::keys::feed(decoder, reinterpret_cast<const uint8_t*>(after.data()), after.size());
        std::vector<int> keys;
        while (con::keys::nextEvent(decoder, NoWait, event) == Result::Event) {
            ASSERT_EQ(event.Kind, con::EventKind::Key);
            keys.push_back(event.Key.Code);
        }
        EXPECT_EQ(keys, (std::vector<int>{'x', 'y'}));
    }
}

// Whether bytes are whole UTF-8 characters (ASCII and ESC among them).
bool wholeUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells how many bytes the character has: 0xC3 means two, 0xE2 three, 0xF0
        // four.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The piece ends before its last character does: "\xe2\x94" needs three bytes and has two.
        // This must be checked before the loop below reads them.
        if (i + length > bytes.size()) return false;
        // Each further byte of a character has 10 as its top two bits. Anything else means that
        // the character was broken off and another began.
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// A paste of megabytes goes through the decoder's fixed queue in pieces,
// each of whole characters, and nothing of it is lost or taken for a key.
TEST(KeysEvents, AHugePasteGoesThroughInPieces) {
    std::string content;
    // Holds what would be Alt-X and PgUp outside a paste, and characters of two, three and four
    // bytes, so a piece can be tempted to end at any point within one.
    const std::string chunk = "Alt-X is " ESC "x, PgUp " ESC "[5~; \xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80 \r\n";
    while (content.size() < 2'000'000) content += chunk;
    // The 'q' behind the end mark must be the only key of the whole run. It shows that the paste
    // really ended and that nothing in it was decoded.
    const std::string bytes = ESC "[200~" + content +
                              ESC
                              "[201~"
                              "q";
    Decoder decoder;
    std::string got;
    size_t pieces = 0, lasts = 0;
    std::vector<int> keys;
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t taken = con::keys::feed(decoder, reinterpret_cast<const uint8_t*>(bytes.data()) + done,
                                             bytes.size() - done);
        // Ends the test if the drained queue still takes nothing; the loop would never finish
        // otherwise.
        ASSERT_GT(taken, 0u) << "no room at " << done;
        done += taken;
        con::Event event{};
        while (con::keys::nextEvent(decoder, NoWait, event) == Result::Event) {
            if (event.Kind == con::EventKind::Key) {
                keys.push_back(event.Key.Code);
                continue;
            }
            ASSERT_EQ(event.Kind, con::EventKind::Paste);
            ASSERT_LE(event.Paste.Length, con::PastePiece);
            const std::string_view piece(event.Paste.Bytes, event.Paste.Length);
            // A receiver may convert each piece by itself, so a character that reaches past the
            // end of a piece has to be held for the next one.
            ASSERT_TRUE(wholeUtf8(piece))
                << "a piece ends inside a character: " << printable(std::string(piece));
            got += piece;
            ++pieces;
            // Adds one for the last piece and zero for the others. Exactly one is expected,
            // however many pieces there were.
            lasts += event.Paste.Last;
        }
    }
    // Compared inside EXPECT_TRUE, so that a failure prints the two sizes and not two strings of
    // two million bytes.
    EXPECT_TRUE(got == content) << got.size() << " bytes of " << content.size();
    EXPECT_EQ(lasts, 1u);
    // No piece is longer than PastePiece, so fewer pieces than this could not have carried the
    // text. The division rounds down, which keeps it a lower bound.
    EXPECT_GE(pieces, content.size() / con::PastePiece);
    EXPECT_EQ(keys, std::vector<int>{'q'});
}

}  // namespace
