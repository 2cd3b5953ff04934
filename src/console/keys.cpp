// The key decoder. Input is a queue of bytes; each step looks at the front
// and either yields a key or a mouse report, drops a sequence that stands
// for none, or waits for bytes that would change the answer. A step decides
// only once the bytes it holds settle the matter, so how the input was split
// across reads never changes the events (only the lone-Esc wait can). A
// paste is a state of its own: its bytes go out as they are up to its end,
// or up to a quiet time when its end mark never comes.
#include "console/keys.h"

#include <cstring>
#include <string_view>

#include "text/cp437.h"

namespace con::keys {

namespace {

constexpr uint8_t Esc = 0x1B;

// ---- modifiers -------------------------------------------------------------

// xterm sends a modifier parameter of 1 plus these bits.
constexpr unsigned ModShift = 1;
constexpr unsigned ModAlt = 2;
constexpr unsigned ModCtrl = 4;
constexpr unsigned ModMeta = 8;  // no PC key has it

// ---- the sequences ---------------------------------------------------------

// A sequence as looked up here: ESC and any modifier parameter taken off,
// so "ESC [ 1 ; 2 A" is "[A" with Shift and "ESC [ 5 ; 5 ~" is "[5~" with Ctrl.
struct Variant {
    std::string_view Sequence;
    std::string_view Canonical;
    unsigned Mods;
};

// Every other form terminals send for the keys below, with xterm's form.
// clang-format off
constexpr Variant Variants[] = {
    // xterm and the VT100 in application cursor mode (tmux, screen, less)
    {"OA", "[A", 0}, {"OB", "[B", 0}, {"OC", "[C", 0}, {"OD", "[D", 0},
    {"OH", "[H", 0}, {"OF", "[F", 0},
    // xterm, F1-F4 with a modifier: "ESC [ 1 ; 2 P"
    {"[P", "OP", 0}, {"[Q", "OQ", 0}, {"[R", "OR", 0}, {"[S", "OS", 0},
    // the VT220 editing keypad's Find and Select as Home and End:
    // tmux, screen, PuTTY, the Linux console
    {"[1~", "[H", 0}, {"[4~", "[F", 0},
    // VT220 F1-F4: rxvt, PuTTY, older xterm
    {"[11~", "OP", 0}, {"[12~", "OQ", 0}, {"[13~", "OR", 0}, {"[14~", "OS", 0},
    // the Linux console's F1-F5
    {"[[A", "OP", 0}, {"[[B", "OQ", 0}, {"[[C", "OR", 0}, {"[[D", "OS", 0},
    {"[[E", "[15~", 0},
    // rxvt and urxvt: Home and End; Shift and Ctrl on the arrows as letters
    // of their own. (Its Shift-F3..F10, "ESC [ 25 ~" on, are the Linux
    // console's Shift-F1..F8: left out rather than guessed.)
    {"[7~", "[H", 0}, {"[8~", "[F", 0},
    {"[a", "[A", ModShift}, {"[b", "[B", ModShift}, {"[c", "[C", ModShift}, {"[d", "[D", ModShift},
    {"Oa", "[A", ModCtrl}, {"Ob", "[B", ModCtrl}, {"Oc", "[C", ModCtrl}, {"Od", "[D", ModCtrl},
};
// clang-format on

// rxvt puts the modifier of "ESC [ n ~" in the final byte instead.
struct FinalModifier {
    uint8_t Final;
    unsigned Mods;
};
// clang-format off
constexpr FinalModifier FinalModifiers[] = {
    {'$', ModShift}, {'^', ModCtrl}, {'@', ModCtrl | ModShift},
};
// clang-format on

// The canonical forms and the extended codes the PC keyboard gives for
// them, plain and with Shift, Ctrl or Alt (0 where it gives none). Shift
// leaves the arrows and the editing keys as they are.
struct Named {
    std::string_view Sequence;
    uint8_t Plain, Shift, Ctrl, Alt;
};

// clang-format off
constexpr Named Keys[] = {
    {"[A", 72, 72, 141, 152},   {"[B", 80, 80, 145, 160},   {"[C", 77, 77, 116, 157},
    {"[D", 75, 75, 115, 155},   {"[H", 71, 71, 119, 151},   {"[F", 79, 79, 117, 159},
    {"[2~", 82, 82, 146, 162},  {"[3~", 83, 83, 147, 163},  {"[5~", 73, 73, 132, 153},
    {"[6~", 81, 81, 118, 161},
    {"OP", 59, 84, 94, 104},    {"OQ", 60, 85, 95, 105},    {"OR", 61, 86, 96, 106},
    {"OS", 62, 87, 97, 107},    {"[15~", 63, 88, 98, 108},  {"[17~", 64, 89, 99, 109},
    {"[18~", 65, 90, 100, 110}, {"[19~", 66, 91, 101, 111}, {"[20~", 67, 92, 102, 112},
    {"[21~", 68, 93, 103, 113}, {"[23~", 133, 135, 137, 139}, {"[24~", 134, 136, 138, 140},
    {"[Z", 15, 15, 0, 0},  // Shift-Tab: the PC's back-tab
};
// clang-format on

// The keypad in application mode (xterm, VT100): Enter, the digits, the
// operators and the point, as the plain characters they are on the PC.
struct KeypadKey {
    char Final;
    uint8_t Char;
};
// clang-format off
constexpr KeypadKey Keypad[] = {
    {'M', '\r'}, {'j', '*'}, {'k', '+'}, {'m', '-'}, {'n', '.'}, {'o', '/'},
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};
// clang-format on

// Alt with a letter: the letter's key on the PC keyboard.
constexpr uint8_t AltLetterScan[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

// Alt with a digit or a sign of the US layout's unshifted keys. (ESC [
// is the start of a sequence, so Alt-[ comes only with the eighth bit.)
struct AltSign {
    char Sign;
    uint8_t Code;
};
// clang-format off
constexpr AltSign AltSigns[] = {
    {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124}, {'6', 125}, {'7', 126},
    {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},
    {'[', 26},  {']', 27},  {';', 39},  {'\'', 40}, {'`', 41},  {'\\', 43},
    {',', 51},  {'.', 52},  {'/', 53},
};
// clang-format on

// The bracketed paste's marks (xterm's mode 2004).
constexpr std::string_view PasteEnd = "\x1b[201~";

// The bits of an SGR mouse report's first field (xterm's mode 1006).
constexpr unsigned ReportButtons = 3;  // 0 to 2 a button, 3 none
constexpr unsigned ReportShift = 4;
constexpr unsigned ReportMeta = 8;
constexpr unsigned ReportCtrl = 16;
constexpr unsigned ReportMotion = 32;  // never asked for
constexpr unsigned ReportWheel = 64;   // the buttons are the wheel's turns
constexpr unsigned ReportExtra = 128;  // buttons 8 to 11
// Beyond any terminal's width: a cell this far out is off the screen anyway.
constexpr unsigned MaxCell = 0xFFFF;

constexpr KeyEvent scan(uint8_t code) { return KeyEvent{true, code}; }

// ---- steps -----------------------------------------------------------------

enum class Kind {
    Key,         // Used bytes make this key
    Mouse,       // Used bytes are this mouse report
    PasteStart,  // Used bytes start a paste
    Skip,        // Used bytes stand for no key
    Wait,        // more bytes, or the wait, decide
    Runaway,     // Used bytes of a sequence too long to keep; drop up to its final
};

struct Step {
    Kind What;
    size_t Used;
    KeyEvent Key;
    MouseEvent Mouse;
};

constexpr Step step(Kind what, size_t used) { return Step{what, used, KeyEvent{false, 0}, MouseEvent{}}; }
constexpr Step keyStep(size_t used, KeyEvent key) { return Step{Kind::Key, used, key, MouseEvent{}}; }
constexpr Step skipStep(size_t used) { return step(Kind::Skip, used); }
constexpr Step waitStep() { return step(Kind::Wait, 0); }
// The held bytes begin something longer: after the wait they are dropped.
constexpr Step incomplete(size_t held, bool waitElapsed) { return waitElapsed ? skipStep(held) : waitStep(); }

enum class ByteClass { Parameter, Intermediate, Final, Other };

// The parts of a control sequence (ECMA-48). '$' also ends one: rxvt's
// Shift keys close with it.
ByteClass classify(uint8_t b) {
    if (b == '$') return ByteClass::Final;
    if (b >= 0x30 && b <= 0x3F) return ByteClass::Parameter;
    if (b >= 0x20 && b <= 0x2F) return ByteClass::Intermediate;
    if (b >= 0x40 && b <= 0x7E) return ByteClass::Final;
    return ByteClass::Other;
}

bool allDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The digits' value, held at most (by default far beyond any modifier), so
// that the sum stays bounded.
unsigned number(std::string_view digits, unsigned most = 1000) {
    unsigned value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > most) return most;
    }
    return value;
}

const Named* lookup(std::string_view sequence, unsigned& mods) {
    for (const Variant& variant : Variants)
        if (variant.Sequence == sequence) {
            sequence = variant.Canonical;
            mods |= variant.Mods;
            break;
        }
    for (const Named& named : Keys)
        if (named.Sequence == sequence) return &named;
    return nullptr;
}

// The PC's keyboard handler looks at Alt before Ctrl, and Ctrl before Shift.
uint8_t pcCode(const Named& key, unsigned mods) {
    if (mods & ModMeta) return 0;
    if (mods & ModAlt) return key.Alt;
    if (mods & ModCtrl) return key.Ctrl;
    if (mods & ModShift) return key.Shift;
    return key.Plain;
}

const KeypadKey* keypadKey(char final) {
    for (const KeypadKey& key : Keypad)
        if (key.Final == final) return &key;
    return nullptr;
}

// An SGR mouse report, "ESC [ < b ; x ; y M" (pressed) or "m" (released),
// its fields after the '<'. What it does not say exactly is nothing.
Step mouseReport(std::string_view fields, bool pressed, size_t length) {
    std::string_view field[3];
    size_t fieldCount = 0;
    for (size_t start = 0;;) {
        if (fieldCount == 3) return skipStep(length);  // a field too many
        const size_t semi = fields.find(';', start);
        const std::string_view f = fields.substr(start, semi - start);
        if (f.empty() || !allDigits(f)) return skipStep(length);
        field[fieldCount++] = f;
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    if (fieldCount != 3) return skipStep(length);
    const unsigned b = number(field[0], 255);
    const unsigned button = b & ReportButtons;
    if (b & (ReportMotion | ReportExtra) || button == 3) return skipStep(length);
    MouseEvent mouse{};
    if (b & ReportWheel) {
        if (button > 1 || !pressed) return skipStep(length);  // sideways, or a release no terminal sends
        mouse.Button = button == 0 ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN;
    } else {
        mouse.Button = static_cast<uint8_t>(MOUSE_LEFT + button);
    }
    mouse.Pressed = pressed;
    if (b & ReportShift) mouse.Mods |= MOUSE_SHIFT;
    if (b & ReportMeta) mouse.Mods |= MOUSE_ALT;
    if (b & ReportCtrl) mouse.Mods |= MOUSE_CTRL;
    mouse.Column = static_cast<int>(number(field[1], MaxCell));
    mouse.Row = static_cast<int>(number(field[2], MaxCell));
    if (mouse.Column < 1 || mouse.Row < 1) return skipStep(length);
    Step report = step(Kind::Mouse, length);
    report.Mouse = mouse;
    return report;
}

// A whole sequence, ESC to final byte, as a key, a mouse report, a paste's
// start or nothing.
Step interpret(const uint8_t* p, size_t length) {
    const char* text = reinterpret_cast<const char*>(p);
    const char intro = text[1];
    char final = text[length - 1];
    std::string_view params(text + 2, length - 3);
    unsigned mods = 0;
    const Named* key = nullptr;

    if (intro == '[' && params.starts_with('<') && (final == 'M' || final == 'm'))
        return mouseReport(params.substr(1), final == 'M', length);
    if (intro == '[' && params == "200" && final == '~') return step(Kind::PasteStart, length);
    if (intro == '[' && params == "[") {  // the Linux console's "ESC [ [ A"
        key = lookup(std::string_view(text + 1, 3), mods);
    } else {
        size_t semi = params.find(';');
        std::string_view first = params.substr(0, semi);
        std::string_view second = semi == std::string_view::npos ? "" : params.substr(semi + 1);
        // private markers, sub-parameters and third fields belong to no key here
        if (!allDigits(first) || !allDigits(second)) return skipStep(length);
        unsigned modifier = 1;
        if (semi != std::string_view::npos) {
            modifier = number(second);
        } else if (intro == 'O') {  // old xterm: "ESC O 2 P"
            modifier = number(first);
            first = "";
        }
        if (modifier > 0) mods = modifier - 1;
        if (intro == 'O' && first.empty())
            if (const KeypadKey* pad = keypadKey(final)) {
                if (mods & ~ModShift) return skipStep(length);
                return keyStep(length, KeyEvent{false, pad->Char});
            }
        if (intro == '[' && !first.empty())
            for (const FinalModifier& fm : FinalModifiers)
                if (static_cast<uint8_t>(final) == fm.Final) {
                    mods |= fm.Mods;
                    final = '~';
                }
        if (final != '~' && first == "1") first = "";  // "ESC [ 1 ; 2 A": the 1 holds the place
        char body[MaxSequence + 2];
        size_t n = 0;
        body[n++] = intro;
        first.copy(body + n, first.size());
        n += first.size();
        body[n++] = final;
        key = lookup(std::string_view(body, n), mods);
    }
    const uint8_t code = key ? pcCode(*key, mods) : 0;
    if (code == 0) return skipStep(length);
    return keyStep(length, scan(code));
}

// From ESC and its introducer to the final byte.
Step controlSequence(const uint8_t* p, size_t n, bool waitElapsed) {
    for (size_t i = 2; i < n; ++i) {
        if (i >= MaxSequence) return step(Kind::Runaway, i);
        switch (classify(p[i])) {
        case ByteClass::Parameter:
        case ByteClass::Intermediate: break;
        case ByteClass::Final: return interpret(p, i + 1);
        case ByteClass::Other: return skipStep(i);  // cut short: what came so far is dropped
        }
    }
    return incomplete(n, waitElapsed);
}

// ESC [ ...
Step csi(const uint8_t* p, size_t n, bool waitElapsed) {
    if (n >= 3 && p[2] == '[') {  // the Linux console: one more byte ends it
        if (n == 3) return incomplete(n, waitElapsed);
        if (p[3] >= 0x40 && p[3] <= 0x7E) return interpret(p, 4);
        return skipStep(3);
    }
    return controlSequence(p, n, waitElapsed);
}

// ESC O ... is either SS3 or Alt-Shift-O; only what follows tells them apart.
Step ss3(const uint8_t* p, size_t n, bool waitElapsed) {
    constexpr KeyEvent AltO{true, SCAN_ALT_O};
    if (n == 2) return waitElapsed ? keyStep(2, AltO) : waitStep();
    ByteClass next = classify(p[2]);
    if (next == ByteClass::Final || next == ByteClass::Parameter) return controlSequence(p, n, waitElapsed);
    return keyStep(2, AltO);
}

uint8_t altSign(uint8_t b) {
    for (const AltSign& sign : AltSigns)
        if (static_cast<uint8_t>(sign.Sign) == b) return sign.Code;
    return 0;
}

// Alt with a key of the US layout, as ESC before it or the eighth bit says:
// its scan code, or 0 where the PC has no such key.
uint8_t altCode(uint8_t b) {
    if (b >= 'a' && b <= 'z') return AltLetterScan[b - 'a'];
    if (b >= 'A' && b <= 'Z') return AltLetterScan[b - 'A'];
    return altSign(b);
}

// xterm's eight-bit meta: Alt sets bit 7 of the character, and tmux and GNU
// screen pass it on as the character U+00C0 to U+00FF in UTF-8.
Step metaStep(size_t used, char32_t c) {
    const uint8_t code = altCode(static_cast<uint8_t>(c & 0x7F));
    return code ? keyStep(used, scan(code)) : skipStep(used);
}

// One character in UTF-8, as its CP437 code, or as Alt with eight-bit meta.
// rawMeta: a lead from 0xC0 up that begins no character is eight-bit meta sent raw.
Step utf8Char(const uint8_t* p, size_t n, bool waitElapsed, bool rawMeta) {
    const uint8_t lead = p[0];
    const bool raw = rawMeta && lead >= 0xC0;
    auto invalid = [&](size_t used) { return raw ? metaStep(1, lead) : skipStep(used); };
    size_t length;
    char32_t c;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range; narrower after some leads
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return invalid(1);
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= n) return raw && waitElapsed ? invalid(n) : incomplete(n, waitElapsed);
        if (p[i] < low || p[i] > high) return invalid(i);
        c = (c << 6) | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    if (c >= 0xC0 && c <= 0xFF) return metaStep(length, c);
    // A glyph that CP437 draws for a control code would arrive as Enter,
    // Esc or Backspace (a pasted arrow as Esc): it is dropped instead.
    int code = text::cp437::fromUnicode(c);
    if (code < 0x20 || code == 0x7F) return skipStep(length);
    return keyStep(length, KeyEvent{false, static_cast<uint8_t>(code)});
}

// ESC _ G ... ESC \: kitty's answer to a graphics command (the query made
// at start-up comes back this way), dropped whole. ESC _ before anything
// else is Alt with a shifted sign, as before. Of an answer that has not
// ended within MaxAnswer bytes, those are dropped and the rest is input.
Step kittyAnswer(const uint8_t* p, size_t n, bool waitElapsed) {
    if (n == 2) return incomplete(n, waitElapsed);
    if (p[2] != 'G') return skipStep(2);
    // Looked for within MaxAnswer bytes only, however many are held, so that
    // how the bytes came in cannot change where the answer ends.
    const size_t within = n < MaxAnswer ? n : MaxAnswer;
    for (size_t i = 3; i + 1 < within; ++i)
        if (p[i] == Esc && p[i + 1] == '\\') return skipStep(i + 2);
    if (n >= MaxAnswer) return skipStep(MaxAnswer);
    return incomplete(n, waitElapsed);
}

Step escape(const uint8_t* p, size_t n, bool waitElapsed, bool rawMeta) {
    constexpr KeyEvent EscKey{false, KEY_ESC};
    if (n == 1) return waitElapsed ? keyStep(1, EscKey) : waitStep();
    const uint8_t b = p[1];
    if (b == '[') return csi(p, n, waitElapsed);
    if (b == 'O') return ss3(p, n, waitElapsed);
    if (b == '_') return kittyAnswer(p, n, waitElapsed);
    // ESC before ESC or a control byte: tmux and GNU screen pass Esc and a
    // quick next key (Enter, PgUp) in one read. Esc is taken alone.
    if (b == Esc || b < 0x20 || b == 0x7F) return keyStep(1, EscKey);
    if (uint8_t code = altCode(b)) return keyStep(2, scan(code));
    if (b >= 0x80) {  // Alt with a character of its own: no such key
        Step ch = utf8Char(p + 1, n - 1, waitElapsed, rawMeta);
        if (ch.What == Kind::Wait) return ch;
        return skipStep(ch.Used + 1);
    }
    return skipStep(2);  // Alt with a shifted sign or the space bar
}

Step plainByte(uint8_t b) {
    switch (b) {
    case 0x00: return keyStep(1, scan(3));  // Ctrl-@: the PC gives it as an extended key
    case 0x08:
    case 0x7F: return keyStep(1, KeyEvent{false, KEY_BACKSPACE});
    // CR is Enter; LF is Ctrl-J (Ctrl-Enter), 10 as on the PC
    case '\r': return keyStep(1, KeyEvent{false, KEY_ENTER});
    default: return keyStep(1, KeyEvent{false, b});
    }
}

Step decodeFront(const uint8_t* p, size_t n, bool waitElapsed, bool rawMeta) {
    if (p[0] == Esc) return escape(p, n, waitElapsed, rawMeta);
    if (p[0] >= 0x80) return utf8Char(p, n, waitElapsed, rawMeta);
    return plainByte(p[0]);
}

// ---- pastes ----------------------------------------------------------------

// How many of n bytes are whole characters: a UTF-8 character cut short at
// the end is left for the bytes that finish it.
size_t wholeCharacters(const uint8_t* p, size_t n) {
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const uint8_t b = p[n - back];
        if ((b & 0xC0) == 0x80) continue;  // a continuation: its lead is further back
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

// The next piece of a paste: the bytes up to its end mark, to PastePiece or
// to the last whole character held. An ESC that may begin the end mark
// waits for the bytes that tell; any other is the paste's own. quietEnds:
// no byte has come for PasteQuietMs, so what cannot be told (a character
// cut short, the start of an end mark) is the paste's last piece.
Result pastePiece(Decoder& d, PasteEvent& paste, bool quietEnds) {
    const uint8_t* p = d.Queue + d.Start;
    const size_t n = held(d);
    size_t length = 0;
    bool ends = false;
    for (; length < n && length < PastePiece; ++length) {
        if (p[length] != Esc) continue;
        size_t match = 1;
        while (match < PasteEnd.size() && length + match < n &&
               p[length + match] == static_cast<uint8_t>(PasteEnd[match]))
            ++match;
        if (match == PasteEnd.size()) {
            ends = true;
            break;
        }
        if (length + match == n) break;  // what is held may go on to be the end mark
    }
    size_t mark = ends ? PasteEnd.size() : 0;
    if (!ends) length = wholeCharacters(p, length);
    if (!ends && length == 0) {
        if (!quietEnds) return Result::PasteWaits;
        // Held is at most a character or an end mark cut short, well within a piece.
        length = n;
        ends = true;
    }
    std::memcpy(paste.Bytes, p, length);
    paste.Length = length;
    paste.Last = ends;
    d.Start += length + mark;
    if (ends) d.InPaste = false;
    return Result::Event;
}

// Drops the rest of a runaway sequence, up to and including its final byte.
void discard(Decoder& d) {
    while (d.Discarding && d.Start < d.End) {
        ByteClass c = classify(d.Queue[d.Start]);
        if (c == ByteClass::Other) {  // cut short: this byte is input again
            d.Discarding = false;
            break;
        }
        ++d.Start;
        if (c == ByteClass::Final) d.Discarding = false;
    }
}

}  // namespace

// ---- the queue -------------------------------------------------------------

void resetDecoder(Decoder& decoder) {
    decoder.Start = 0;
    decoder.End = 0;
    decoder.Discarding = false;
    decoder.InPaste = false;
}

size_t held(const Decoder& decoder) { return decoder.End - decoder.Start; }

size_t room(const Decoder& decoder) { return QueueSize - held(decoder); }

size_t feed(Decoder& decoder, const uint8_t* bytes, size_t count) {
    if (count > room(decoder)) count = room(decoder);
    if (count == 0) return 0;
    if (decoder.End + count > QueueSize) {
        std::memmove(decoder.Queue, decoder.Queue + decoder.Start, held(decoder));
        decoder.End -= decoder.Start;
        decoder.Start = 0;
    }
    std::memcpy(decoder.Queue + decoder.End, bytes, count);
    decoder.End += count;
    return count;
}

Result nextEvent(Decoder& decoder, std::chrono::milliseconds quiet, Event& event) {
    const bool waitElapsed = quiet.count() >= EscWaitMs;
    for (;;) {
        if (decoder.InPaste) {
            event.Kind = EventKind::Paste;
            return pastePiece(decoder, event.Paste, quiet.count() >= PasteQuietMs);
        }
        if (decoder.Discarding) {
            discard(decoder);
            if (decoder.Discarding) {
                // all held is dropped and the end has not come; a pause ends it too
                decoder.Start = decoder.End = 0;
                if (!waitElapsed) return Result::NeedMore;
                decoder.Discarding = false;
            }
        }
        if (decoder.Start == decoder.End) {
            decoder.Start = decoder.End = 0;
            return Result::Empty;
        }
        const uint8_t* front = decoder.Queue + decoder.Start;
        Step step = decodeFront(front, held(decoder), waitElapsed, decoder.RawMeta);
        switch (step.What) {
        case Kind::Wait: return Result::NeedMore;
        case Kind::Key:
            decoder.Start += step.Used;
            event.Kind = EventKind::Key;
            event.Key = step.Key;
            return Result::Event;
        case Kind::Mouse:
            decoder.Start += step.Used;
            event.Kind = EventKind::Mouse;
            event.Mouse = step.Mouse;
            return Result::Event;
        case Kind::PasteStart:
            decoder.Start += step.Used;
            decoder.InPaste = true;
            break;
        case Kind::Skip: decoder.Start += step.Used; break;
        case Kind::Runaway:
            decoder.Start += step.Used;
            decoder.Discarding = true;
            break;
        }
    }
}

}  // namespace con::keys
