// Runs of printable ASCII, by far the most of any card's text, and the line
// breaks between them, found 16 bytes at a time (SSE2) and copied whole;
// and one at a time in the plain loop that the tests hold the scan to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace exporting {

// Which printable ASCII bytes a form writes otherwise: none (the print
// layout), a quote and a backslash (JSON strings; CSV fields double the
// quote and take the backslash as it is), or HTML's five.
enum class Special : uint8_t { None, Quotes, Html };

// What a form writes for a card's line break (CR LF or a lone LF) that a
// printable byte follows: none is taken (an index line, whose breaks are
// written as any other control code), "\n| " (the print layout's next
// line), "\n" within a JSON string, or LF (CSV and HTML).
enum class Break : uint8_t { None, Print, Json, Lf };

// How many bytes are looked at in one step: one, 16 (SSE2) or 64 (AVX-512
// with its byte permute and compress, and BMI2).
enum class TextWidth { Bytes, Sse2, Avx512 };
// The widest this machine has: the one taken unless told otherwise.
TextWidth widestTextWidth();
// The width taken from now on, no wider than the widest, so that the tests
// can hold each width the machine has to the plain loop; returns the one
// taken before.
TextWidth useTextWidth(TextWidth width);

// Writes the bytes from s[i] on at o as the form writes them, as long as
// they are printable ASCII the form writes as they are, or line breaks the
// form's Break takes, each followed by such a byte; stops at the first
// other byte or at end. Returns where it stopped, o moved past what it
// wrote. The stretch's bytes before i (from s[0] on) may be looked at,
// never those from end on; up to 3 bytes a byte, and 16 more, may be
// written at o, those past where o ends left as whatever they become.
template <Special S, Break B>
size_t copyPlain(const unsigned char* s, size_t i, size_t end, char*& o);

// An index line as the index holds it (up to its first NUL, at most most
// bytes, most at most 64), written at o (room for 64 bytes) when the form
// writes each of its bytes as it is and the machine reads under a mask
// (AVX-512): its length. NotPlain, with nothing taken, otherwise.
constexpr size_t NotPlain = static_cast<size_t>(-1);
template <Special S>
size_t plainIndexLine(const unsigned char* field, size_t most, char* o);

// How many bytes from p on, of n, the form writes as they are.
size_t plainLength(const unsigned char* p, size_t n, Special special);

// ==== the widths ==============================================================

template <Special S, Break B>
size_t copyPlainBytes(const unsigned char* s, size_t i, size_t end, char*& o);
template <Special S, Break B>
size_t copyPlainSse2(const unsigned char* s, size_t i, size_t end, char*& o);
template <Special S, Break B>
size_t copyPlainAvx512(const unsigned char* s, size_t i, size_t end, char*& o);

// The width in use (useTextWidth).
extern TextWidth PlainWidth;

template <Special S, Break B>
inline size_t copyPlain(const unsigned char* s, size_t i, size_t end, char*& o) {
    switch (PlainWidth) {
    case TextWidth::Avx512: return copyPlainAvx512<S, B>(s, i, end, o);
    case TextWidth::Sse2: return copyPlainSse2<S, B>(s, i, end, o);
    case TextWidth::Bytes: break;
    }
    return copyPlainBytes<S, B>(s, i, end, o);
}

}  // namespace exporting
