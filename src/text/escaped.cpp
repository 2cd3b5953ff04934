#include "text/escaped.h"

namespace text {

std::string escapedName(const char* name, PastAscii pastAscii) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        const bool plain = (byte >= 0x20 && byte < 0x7F) || (byte >= 0x80 && pastAscii == PastAscii::Kept);
        if (plain) {
            out += *p;
        } else {
            static const char Hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace text
