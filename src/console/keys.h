// The key decoder: the bytes a terminal sends in, the program's keys, mouse
// reports and pastes out. It holds no clock and does no I/O; the caller says
// how long no byte has come, so the same bytes always give the same events.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "console/console.h"

namespace con::keys {

// How long a lone ESC waits for the rest of a sequence before it is the Esc key.
constexpr int EscWaitMs = 50;
// How long a paste whose end mark has not come waits for more of itself
// before it is ended as it stands: a terminal that never sends the mark
// must not leave every key after it taken as pasted text.
constexpr int PasteQuietMs = 1500;
// Bytes of input held for decoding.
constexpr size_t QueueSize = 256;
// The longest escape sequence kept whole; a longer one is dropped to its end.
constexpr size_t MaxSequence = 32;
// The longest answer of kitty's to a graphics command kept whole (ESC _ G
// to ESC \); of a longer one these bytes are dropped, the rest is input.
constexpr size_t MaxAnswer = 128;

struct Decoder {
    uint8_t Queue[QueueSize];
    size_t Start = 0;
    size_t End = 0;
    bool Discarding = false;  // inside a runaway sequence, dropping bytes up to its final
    bool InPaste = false;     // between a paste's start and end marks
    // A setting, which resetDecoder keeps: the locale is not UTF-8, so a
    // byte from 0xC0 up that begins no UTF-8 character is Alt with the byte's
    // low seven bits (xterm's eight-bit meta, sent raw).
    bool RawMeta = false;
};

enum class Result {
    Event,       // an event was decoded
    NeedMore,    // what is held is the start of a sequence; more bytes or EscWaitMs decide
    PasteWaits,  // a paste waits for more of itself; more bytes or PasteQuietMs decide
    Empty,       // nothing is held: nothing is decided until more bytes come, however long they take
};

void resetDecoder(Decoder& decoder);
// Bytes that feed takes now. While an event is waiting to be taken some room
// is always left, since what stays behind is at most one partial sequence.
size_t room(const Decoder& decoder);
// Bytes held and not yet decoded.
size_t held(const Decoder& decoder);
// Appends input; returns how many bytes were taken (at most room()).
size_t feed(Decoder& decoder, const uint8_t* bytes, size_t count);
// The next event. quiet: how long no byte has come since the last one, by
// the caller's clock. From EscWaitMs on, a sequence still incomplete is
// taken as it stands (a lone ESC is Esc); from PasteQuietMs on, an open
// paste ends with what it holds as its last piece, and bytes after that are
// keys again. Sequences that stand for nothing are consumed on the way. A
// mouse report's cell is the terminal's, as it sent it.
Result nextEvent(Decoder& decoder, std::chrono::milliseconds quiet, Event& event);

}  // namespace con::keys
