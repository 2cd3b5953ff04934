#include "text/escaped.h"

#include <cstring>

#include "text/utf8.h"

namespace text {

namespace {

void putEscaped(std::string& out, unsigned char byte) {
    static const char Hex[] = "0123456789ABCDEF";
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 0x0F];
}

}  // namespace

std::string escapedName(const char* name, PastAscii pastAscii) {
    std::string out;
    const size_t n = std::strlen(name);
    for (size_t i = 0; i < n;) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += name[i++];
            continue;
        }
        if (byte < 0x80 || pastAscii == PastAscii::Escaped) {
            putEscaped(out, byte);
            ++i;
            continue;
        }
        // Past ASCII, kept as the locale spells it, but for the C1 controls:
        // a byte 0x80 to 0x9F of no UTF-8 character (one in ISO 8859), and
        // U+0080 to U+009F in UTF-8 (C2 80 to C2 9F).
        const Utf8Char c = fromUtf8(name + i, n - i);
        const bool control = c.Valid ? c.Char <= 0x9F : byte <= 0x9F;
        for (size_t k = 0; k < c.Length; ++k) {
            if (control)
                putEscaped(out, static_cast<unsigned char>(name[i + k]));
            else
                out += name[i + k];
        }
        i += c.Length;
    }
    return out;
}

}  // namespace text
