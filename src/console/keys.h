// The key decoder: the bytes a terminal sends in, the program's keys, mouse
// reports and pastes out. It holds no clock and does no I/O; the caller says
// whether the lone-Esc wait has run out, so the same bytes always give the
// same events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"

namespace con::keys {

// How long a lone ESC waits for the rest of a sequence before it is the Esc key.
constexpr int EscWaitMs = 50;
// Bytes of input held for decoding.
constexpr size_t QueueSize = 256;
// The longest escape sequence kept whole; a longer one is dropped to its end.
constexpr size_t MaxSequence = 32;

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
    Event,     // an event was decoded
    NeedMore,  // what is held is the start of a sequence; more bytes or the wait decide
    Empty,     // nothing is decided until more bytes come, however long they take:
               // nothing is held, or a paste waits for the rest of a character or of its end
};

void resetDecoder(Decoder& decoder);
// Bytes that feed takes now. While an event is waiting to be taken some room
// is always left, since what stays behind is at most one partial sequence.
size_t room(const Decoder& decoder);
// Bytes held and not yet decoded.
size_t held(const Decoder& decoder);
// Appends input; returns how many bytes were taken (at most room()).
size_t feed(Decoder& decoder, const uint8_t* bytes, size_t count);
// The next event. waitElapsed: EscWaitMs have passed since the last byte
// came, so a sequence still incomplete is taken as it stands (a lone ESC is
// Esc); a paste waits for its end however long it takes. Sequences that
// stand for nothing are consumed on the way. A mouse report's cell is the
// terminal's, as it sent it.
Result nextEvent(Decoder& decoder, bool waitElapsed, Event& event);

}  // namespace con::keys
