// The key decoder on any bytes: fed whole, fed in random cuts and fed a byte
// at a time it must give the same events (the Esc wait runs out only at the
// end, where all agree on it; a paste's pieces may fall differently, its
// bytes may not), hold no more than one sequence, end empty after the Esc
// wait unless a paste is waiting for its end, and empty with no paste open
// after a paste's quiet time.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/keys.h"

namespace {

using con::keys::Decoder;
using con::keys::Result;

void check(bool ok) {
    if (!ok) std::abort();
}

// The events in order, as bytes: K and the key, M and the report, and each
// paste as P, its bytes and E when its last piece has come.
struct Transcript {
    std::string Text;
    bool InPaste = false;
};

void record(Transcript& t, const con::Event& event) {
    switch (event.Kind) {
    case con::EventKind::Key:
        t.Text += 'K';
        t.Text += event.Key.Extended ? '1' : '0';
        t.Text += static_cast<char>(event.Key.Code);
        break;
    case con::EventKind::Mouse: {
        const con::MouseEvent& m = event.Mouse;
        check(m.Button <= con::MOUSE_WHEEL_DOWN && m.Mods <= 7 && m.Column >= 1 && m.Row >= 1);
        t.Text += 'M';
        t.Text += static_cast<char>(m.Button);
        t.Text += m.Pressed ? 'p' : 'r';
        t.Text += static_cast<char>(m.Mods);
        t.Text += std::to_string(m.Column) + ',' + std::to_string(m.Row) + ';';
        break;
    }
    case con::EventKind::Paste: {
        const con::PasteEvent& p = event.Paste;
        check(p.Length <= con::PastePiece);
        check(p.Last || p.Length > 0);  // only the last piece may be empty
        if (!t.InPaste) t.Text += 'P';
        t.Text.append(p.Bytes, p.Length);
        t.InPaste = !p.Last;
        if (p.Last) t.Text += 'E';
        break;
    }
    }
}

// quiet: how long no byte has come, as the backend would tell it.
void drain(Decoder& decoder, std::chrono::milliseconds quiet, Transcript& t) {
    con::Event event{};
    Result result;
    while ((result = con::keys::nextEvent(decoder, quiet, event)) == Result::Event) record(t, event);
    if (quiet.count() >= con::keys::PasteQuietMs) {
        check(result == Result::Empty && !decoder.InPaste && con::keys::held(decoder) == 0);
    } else if (quiet.count() >= con::keys::EscWaitMs) {
        check(decoder.InPaste ? result == Result::PasteWaits : result == Result::Empty);
        check(decoder.InPaste || con::keys::held(decoder) == 0);
    }
    // what stays behind is one partial sequence or one of kitty's answers,
    // perhaps after a Meta ESC
    check(con::keys::held(decoder) <= std::max(con::keys::MaxSequence, con::keys::MaxAnswer) + 1);
}

// Feeds data in pieces of random lengths up to longest (seed 0: as much as
// fits each time).
std::string decode(const uint8_t* data, size_t size, uint32_t seed, size_t longest, bool rawMeta) {
    Decoder decoder;
    decoder.RawMeta = rawMeta;
    Transcript t;
    uint32_t state = seed | 1;
    size_t done = 0;
    while (done < size) {
        size_t piece = size - done;
        if (seed != 0) {
            state ^= state << 13;  // xorshift: cheap, and the same for a seed every run
            state ^= state >> 17;
            state ^= state << 5;
            piece = 1 + state % longest;
            if (piece > size - done) piece = size - done;
        }
        while (piece > 0) {
            size_t taken = con::keys::feed(decoder, data + done, piece);
            check(taken > 0);
            done += taken;
            piece -= taken;
            drain(decoder, std::chrono::milliseconds(0), t);
        }
    }
    drain(decoder, std::chrono::milliseconds(con::keys::EscWaitMs), t);
    check(!t.InPaste || decoder.InPaste);
    drain(decoder, std::chrono::milliseconds(con::keys::PasteQuietMs), t);
    check(!t.InPaste);
    return t.Text;
}

}  // namespace

// Input: two bytes of seed (bit 0 of the first: the locale is not UTF-8),
// then the terminal's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t seed = static_cast<uint32_t>(data[0] | data[1] << 8) + 1;
    const bool rawMeta = data[0] & 1;
    data += 2;
    size -= 2;
    const std::string whole = decode(data, size, 0, 1, rawMeta);
    check(whole == decode(data, size, seed, 17, rawMeta));
    check(whole == decode(data, size, seed, 1, rawMeta));
    return 0;
}
