// The key decoder: rows of terminal bytes and the keys they must give, each
// also fed in every split across reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace {

using namespace std::string_literals;
using con::keys::Decoder;
using con::keys::Result;

#define ESC "\x1b"

constexpr int ext(int scan) { return 0x100 | scan; }
constexpr int Up = ext(72), Down = ext(80), Left = ext(75), Right = ext(77);
constexpr int Home = ext(71), End = ext(79), PgUp = ext(73), PgDn = ext(81);
constexpr int Ins = ext(82), Del = ext(83);
constexpr int F1 = ext(59), F2 = ext(60), F3 = ext(61), F4 = ext(62), F5 = ext(63);
constexpr int F6 = ext(64), F7 = ext(65), F8 = ext(66), F9 = ext(67), F10 = ext(68);
constexpr int F11 = ext(133), F12 = ext(134);
constexpr int AltO = ext(24), AltX = ext(45);

// Feeds the pieces in turn, taking every key that is ready after each one
// without the wait; at the end the wait has run out if wait says so.
std::vector<int> decode(const std::vector<std::string>& pieces, bool wait) {
    Decoder decoder;
    con::keys::resetDecoder(decoder);
    std::vector<int> keys;
    auto drain = [&](bool elapsed) {
        con::KeyEvent key{};
        while (con::keys::nextKey(decoder, elapsed, key) == Result::Key)
            keys.push_back(key.Extended ? ext(key.Code) : key.Code);
    };
    for (const std::string& piece : pieces) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
        size_t done = 0;
        while (done < piece.size()) {
            size_t taken = con::keys::feed(decoder, bytes + done, piece.size() - done);
            EXPECT_GT(taken, 0u) << "the decoder left no room";
            if (taken == 0) return keys;
            done += taken;
            drain(false);
        }
    }
    if (wait) drain(true);
    return keys;
}

std::vector<int> decodeWhole(const std::string& bytes, bool wait) { return decode({bytes}, wait); }

std::string printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == 0x1B)
            text += "ESC ";
        else if (c >= 0x21 && c < 0x7F)
            text += static_cast<char>(c), text += ' ';
        else {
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
    if (n < 2) return all;
    if (n <= 12) {
        for (unsigned mask = 1; mask < (1u << (n - 1)); ++mask) {
            std::vector<std::string> pieces;
            size_t start = 0;
            for (size_t cut = 1; cut < n; ++cut)
                if (mask & (1u << (cut - 1))) {
                    pieces.push_back(bytes.substr(start, cut - start));
                    start = cut;
                }
            pieces.push_back(bytes.substr(start));
            all.push_back(pieces);
        }
        return all;
    }
    for (size_t cut = 1; cut < n; ++cut) all.push_back({bytes.substr(0, cut), bytes.substr(cut)});
    std::vector<std::string> single;
    for (char c : bytes) single.push_back(std::string(1, c));
    all.push_back(single);
    return all;
}

struct Row {
    const char* Name;
    std::string Bytes;
    bool Wait;  // the Esc wait has run out at the end
    std::vector<int> Keys;
};

const std::string Runaway = ESC "[" + std::string(100, '1');

const std::vector<Row> Rows = {
    // plain bytes
    {"a letter", "a", false, {'a'}},
    {"control bytes pass", "\x01\x13\x11\t", false, {1, 19, 17, 9}},
    {"CR and LF are Enter", "\r\n", false, {13, 13}},
    {"DEL and BS are Backspace", "\x7f\x08", false, {8, 8}},
    {"NUL is extended 3, as Ctrl-@ on the PC", "\0"s, false, {ext(3)}},
    {"a burst of keys",
     "ab" ESC "[A"
     "c" ESC "OP"
     "\r",
     false,
     {'a', 'b', Up, 'c', F1, 13}},

    // Esc and Alt
    {"a lone ESC waits", ESC, false, {}},
    {"a lone ESC after the wait", ESC, true, {27}},
    {"two ESCs after the wait", ESC ESC, true, {27, 27}},
    {"ESC then Alt-X", ESC ESC "x", false, {27, AltX}},
    {"ESC O waits: SS3 or Alt-Shift-O", ESC "O", false, {}},
    {"ESC O after the wait is Alt-O", ESC "O", true, {AltO}},
    {"Alt-Shift-O then a space", ESC "O ", false, {AltO, ' '}},
    {"Alt-o", ESC "o", false, {AltO}},
    {"Alt with a digit is no key", ESC "1x", false, {'x'}},
    {"Alt-Enter is no key", ESC "\rx", false, {'x'}},
    {"Alt with a UTF-8 letter is no key", ESC "\xc3\xa9x", false, {'x'}},

    // arrows: xterm normal and application cursor modes
    {"Up", ESC "[A", false, {Up}},
    {"Down", ESC "[B", false, {Down}},
    {"Right", ESC "[C", false, {Right}},
    {"Left", ESC "[D", false, {Left}},
    {"Up, SS3", ESC "OA", false, {Up}},
    {"Down, SS3", ESC "OB", false, {Down}},
    {"Right, SS3", ESC "OC", false, {Right}},
    {"Left, SS3", ESC "OD", false, {Left}},

    // Home and End in all their forms; the editing keys
    {"Home, xterm", ESC "[H", false, {Home}},
    {"End, xterm", ESC "[F", false, {End}},
    {"Home, SS3", ESC "OH", false, {Home}},
    {"End, SS3", ESC "OF", false, {End}},
    {"Home, tmux and screen", ESC "[1~", false, {Home}},
    {"End, tmux and screen", ESC "[4~", false, {End}},
    {"Home, rxvt", ESC "[7~", false, {Home}},
    {"End, rxvt", ESC "[8~", false, {End}},
    {"Ins", ESC "[2~", false, {Ins}},
    {"Del", ESC "[3~", false, {Del}},
    {"PgUp", ESC "[5~", false, {PgUp}},
    {"PgDn", ESC "[6~", false, {PgDn}},

    // function keys
    {"F1-F4, xterm", ESC "OP" ESC "OQ" ESC "OR" ESC "OS", false, {F1, F2, F3, F4}},
    {"F1-F4, VT220 and rxvt", ESC "[11~" ESC "[12~" ESC "[13~" ESC "[14~", false, {F1, F2, F3, F4}},
    {"F1-F5, the Linux console",
     ESC "[[A" ESC "[[B" ESC "[[C" ESC "[[D" ESC "[[E",
     false,
     {F1, F2, F3, F4, F5}},
    {"F5-F8", ESC "[15~" ESC "[17~" ESC "[18~" ESC "[19~", false, {F5, F6, F7, F8}},
    {"F9-F12", ESC "[20~" ESC "[21~" ESC "[23~" ESC "[24~", false, {F9, F10, F11, F12}},

    // Shift gives the plain key
    {"Shift-Up", ESC "[1;2A", false, {Up}},
    {"Shift-Home", ESC "[1;2H", false, {Home}},
    {"Shift-PgUp", ESC "[5;2~", false, {PgUp}},
    {"Shift-F1, xterm", ESC "[1;2P", false, {F1}},
    {"Shift-F1, old xterm", ESC "O2P", false, {F1}},
    {"Shift-F5", ESC "[15;2~", false, {F5}},
    {"Shift-Up, rxvt", ESC "[a", false, {Up}},
    {"Shift-Left, rxvt", ESC "[d", false, {Left}},
    {"Shift-Home, rxvt", ESC "[7$", false, {Home}},
    {"Shift-End, rxvt", ESC "[8$", false, {End}},
    {"Shift-Ins, rxvt", ESC "[2$", false, {Ins}},
    {"Shift-F11, rxvt", ESC "[23$", false, {F11}},
    {"Shift-Tab is the back-tab", ESC "[Z", false, {ext(15)}},

    // Ctrl, Alt and Meta: consumed, no key
    {"Alt-Up", ESC "[1;3Ax", false, {'x'}},
    {"Ctrl-Up", ESC "[1;5Ax", false, {'x'}},
    {"Ctrl-Shift-Up", ESC "[1;6Ax", false, {'x'}},
    {"Meta-Up", ESC "[1;9Ax", false, {'x'}},
    {"Ctrl-Del", ESC "[3;5~x", false, {'x'}},
    {"Ctrl-F1", ESC "[1;5Px", false, {'x'}},
    {"Ctrl-F1, old xterm", ESC "O5Px", false, {'x'}},
    {"Ctrl-PgUp, rxvt", ESC "[5^x", false, {'x'}},
    {"Ctrl-Shift-PgUp, rxvt", ESC "[5@x", false, {'x'}},
    {"Ctrl-Up, rxvt", ESC "Oax", false, {'x'}},
    {"Meta-Up, rxvt", ESC ESC "[Ax", false, {'x'}},
    {"Meta-Up, rxvt, SS3", ESC ESC "OAx", false, {'x'}},

    // unknown sequences are consumed whole
    {"an unknown key number", ESC "[99~x", false, {'x'}},
    {"a terminal's reply", ESC "[?1;2cx", false, {'x'}},
    {"a mouse report", ESC "[<0;5;5Mx", false, {'x'}},
    {"keypad 5", ESC "[Ex", false, {'x'}},
    {"three fields", ESC "[1;2;3Ax", false, {'x'}},
    {"a sub-parameter", ESC "[1:2Ax", false, {'x'}},
    {"an intermediate byte", ESC "[ qx", false, {'x'}},
    {"an application keypad key", ESC "Ojx", false, {'x'}},
    {"Shift-F3 or Shift-F1, by terminal", ESC "[25~x", false, {'x'}},

    // sequences cut short by a byte that cannot be in them
    {"cut by Enter", ESC "[5\r", false, {13}},
    {"cut by a new sequence", ESC "[1;" ESC "[A", false, {Up}},
    {"Linux console form cut", ESC "[[\x01", false, {1}},
    {"SS3 cut", ESC "O2\rx", false, {13, 'x'}},

    // incomplete sequences when the wait runs out: dropped
    {"CSI, waiting", ESC "[", false, {}},
    {"CSI after the wait", ESC "[", true, {}},
    {"CSI with parameters after the wait", ESC "[1;2", true, {}},
    {"Linux console form after the wait", ESC "[[", true, {}},
    {"Meta with CSI after the wait", ESC ESC "[", true, {}},

    // UTF-8: one key, its CP437 code
    {"e acute", "\xc3\xa9", false, {0x82}},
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
     {Up, 'x'}},
    {"one byte longer is a runaway",
     ESC "[1;" + std::string(con::keys::MaxSequence - 5, '0') + "2Ax",
     false,
     {'x'}},
};

TEST(KeysDecoder, RowsGiveTheirKeys) {
    for (const Row& row : Rows)
        EXPECT_EQ(decodeWhole(row.Bytes, row.Wait), row.Keys) << row.Name << ": " << printable(row.Bytes);
}

TEST(KeysDecoder, EverySplitGivesTheSameKeys) {
    for (const Row& row : Rows)
        for (const auto& pieces : splits(row.Bytes)) {
            std::string cut;
            for (const std::string& piece : pieces) cut += printable(piece) + "| ";
            ASSERT_EQ(decode(pieces, row.Wait), row.Keys) << row.Name << ": " << cut;
        }
}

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
        EXPECT_EQ(decodeWhole(ESC + std::string(1, entry.Letter), false), std::vector<int>{ext(entry.Scan)})
            << "Alt-" << entry.Letter;
        EXPECT_EQ(decodeWhole(ESC + std::string(1, upper), wait), std::vector<int>{ext(entry.Scan)})
            << "Alt-" << upper;
    }
}

TEST(KeysDecoder, PartialSequencesWaitAndTheWaitDecides) {
    const std::string partials[] = {
        ESC,         ESC "[",    ESC "[1;2", ESC "O",    ESC "O2",       ESC "[[", ESC ESC,
        ESC ESC "[", ESC "\xe2", "\xc3",     "\xe2\x94", "\xf0\x9f\x98", Runaway,
    };
    for (const std::string& bytes : partials) {
        Decoder decoder;
        con::keys::feed(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        con::KeyEvent key{};
        EXPECT_EQ(con::keys::nextKey(decoder, false, key), Result::NeedMore) << printable(bytes);
        // after the wait nothing is left hanging
        while (con::keys::nextKey(decoder, true, key) == Result::Key) {}
        EXPECT_EQ(con::keys::nextKey(decoder, true, key), Result::Empty) << printable(bytes);
        EXPECT_EQ(con::keys::held(decoder), 0u) << printable(bytes);
    }
}

TEST(KeysDecoder, RunawayHoldsNoMoreThanOneSequence) {
    Decoder decoder;
    con::KeyEvent key{};
    const uint8_t start[] = {0x1B, '['};
    con::keys::feed(decoder, start, sizeof start);
    for (int i = 0; i < 10000; ++i) {
        const uint8_t digit = '1';
        ASSERT_EQ(con::keys::feed(decoder, &digit, 1), 1u);
        ASSERT_EQ(con::keys::nextKey(decoder, false, key), Result::NeedMore);
        ASSERT_LE(con::keys::held(decoder), con::keys::MaxSequence);
    }
    // a pause ends it as well as its final: the next key is a key again
    EXPECT_EQ(con::keys::nextKey(decoder, true, key), Result::Empty);
    const uint8_t letter = 'A';
    con::keys::feed(decoder, &letter, 1);
    ASSERT_EQ(con::keys::nextKey(decoder, false, key), Result::Key);
    EXPECT_EQ(key.Code, 'A');
    EXPECT_FALSE(key.Extended);
}

TEST(KeysDecoder, FeedTakesNoMoreThanItsRoom) {
    Decoder decoder;
    const std::string bytes(con::keys::QueueSize + 44, 'k');
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(con::keys::feed(decoder, data, bytes.size()), con::keys::QueueSize);
    EXPECT_EQ(con::keys::room(decoder), 0u);
    con::KeyEvent key{};
    ASSERT_EQ(con::keys::nextKey(decoder, false, key), Result::Key);
    EXPECT_EQ(con::keys::room(decoder), 1u);
    EXPECT_EQ(con::keys::feed(decoder, data, bytes.size()), 1u);
    size_t count = 1;
    while (con::keys::nextKey(decoder, false, key) == Result::Key) ++count;
    EXPECT_EQ(count, con::keys::QueueSize + 1);
    EXPECT_EQ(con::keys::nextKey(decoder, false, key), Result::Empty);
}

}  // namespace
