// The key decoder: the bytes a terminal sends in, the program's keys out.
// It holds no clock and does no I/O; the caller says whether the lone-Esc
// wait has run out, so the same bytes always give the same keys.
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
};

enum class Result {
    Key,       // a key was decoded
    NeedMore,  // what is held is the start of a sequence; more bytes or the wait decide
    Empty,     // nothing is held
};

void resetDecoder(Decoder& decoder);
// Bytes that feed takes now. While a key is waiting to be taken some room
// is always left, since what stays behind is at most one partial sequence.
size_t room(const Decoder& decoder);
// Bytes held and not yet decoded.
size_t held(const Decoder& decoder);
// Appends input; returns how many bytes were taken (at most room()).
size_t feed(Decoder& decoder, const uint8_t* bytes, size_t count);
// The next key. waitElapsed: EscWaitMs have passed since the last byte came,
// so a sequence still incomplete is taken as it stands (a lone ESC is Esc).
// Sequences that stand for no key are consumed on the way.
Result nextKey(Decoder& decoder, bool waitElapsed, KeyEvent& key);

}  // namespace con::keys
