// UTF-16LE, as the Unicode decks of Windows NT's Cardfile write their index
// lines and texts, turned into UTF-8 as a screen or a page can show it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace text::utf16 {

// What a stretch of UTF-16LE bytes decodes into: each pair of bytes a code
// unit, a high surrogate and the low one after it one character. A surrogate
// that is not one of a pair, a lone byte at the end, and a C1 control code
// (U+0080 to U+009F, which no Windows text holds and no cell or page shows)
// all become U+FFFD. U+0000 stays as it is: a reader ends the text there or
// shows it, as it does a NUL byte.
//
// Stretches of one text are decoded in turn through one Decoder, which
// keeps a high surrogate (or an odd byte) that ends a stretch for the next.
struct Decoder {
    uint16_t High = 0;     // a high surrogate waiting for its low one; 0 when none
    bool HasByte = false;  // a first byte waiting for its second
    uint8_t Byte = 0;
};

// The most UTF-8 bytes n bytes can decode into: 3 for each unit, and room
// for what a Decoder held from before and what the end writes out.
constexpr size_t maxUtf8(size_t n) { return 3 * (n / 2) + 12; }

// Decodes n bytes into out, which has room for maxUtf8(n); returns the
// UTF-8 bytes written. With last, the text ends here: what the decoder
// holds is written out (as U+FFFD) and it starts afresh.
size_t decode(Decoder& d, const unsigned char* bytes, size_t n, char* out, bool last);

// One character as UTF-16LE, into out (4 bytes at most): 2 bytes, or 4 for
// a pair of surrogates; 0 for a value that is no character (a surrogate,
// past U+10FFFF).
size_t encode(char32_t c, unsigned char* out);

// The units of a fixed field (an index line): up to maxUnits, ending before
// the first U+0000; the UTF-8 bytes written, at most 3 * maxUnits.
size_t decodeField(const unsigned char* bytes, size_t maxUnits, char* out);

}  // namespace text::utf16
