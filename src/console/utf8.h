// The UTF-8 form of one character, the way the terminal and the export
// modes are spoken to.
#pragma once

#include <cstdint>

namespace con {

struct Utf8 {
    char Bytes[4];
    uint8_t Length;
};

// 1 to 4 bytes; a value that is no character (a surrogate, past U+10FFFF)
// becomes U+FFFD.
constexpr Utf8 toUtf8(char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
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

}  // namespace con
