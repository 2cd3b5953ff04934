// The UTF-8 form of one character, the way the terminal and the export
// modes are spoken to, and the character at the start of UTF-8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace text {

// A Unicode scalar value: not a surrogate, not past U+10FFFF.
constexpr bool isScalarValue(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

struct Utf8 {
    char Bytes[4];
    uint8_t Length;
};

// 1 to 4 bytes; a value that is no character (a surrogate, past U+10FFFF)
// becomes U+FFFD.
constexpr Utf8 toUtf8(char32_t c) {
    if (!isScalarValue(c)) c = 0xFFFD;
    Utf8 u{};
    if (c < 0x80) {
        u.Bytes[0] = static_cast<char>(c);
        u.Length = 1;
    } else if (c < 0x800) {
        u.Bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        u.Bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        u.Length = 2;
    } else if (c < 0x10000) {
        u.Bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        u.Bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        u.Bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        u.Length = 3;
    } else {
        u.Bytes[0] = static_cast<char>(0xF0 | (c >> 18));
        u.Bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        u.Bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        u.Bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
        u.Length = 4;
    }
    return u;
}

// The character at the start of n UTF-8 bytes (n at least 1): a shortest
// form of a scalar value, or Valid false, with Length 1, for a byte that
// begins none.
struct Utf8Char {
    char32_t Char;
    size_t Length;
    bool Valid;
};

constexpr Utf8Char fromUtf8(const char* text, size_t n) {
    const auto lead = static_cast<uint8_t>(text[0]);
    const Utf8Char none{0xFFFD, 1, false};
    size_t length = 0;
    char32_t c = 0, least = 0;
    if (lead < 0x80) return {lead, 1, true};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07u, least = 0x10000;
    } else {
        return none;
    }
    if (n < length) return none;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return none;
        c = c << 6 | (next & 0x3Fu);
    }
    if (c < least || !isScalarValue(c)) return none;
    return {c, length, true};
}

}  // namespace text
