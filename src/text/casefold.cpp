// Simple case folding for Latin, Greek and Cyrillic: most of it runs of
// capitals a fixed step from their small letters, or alternating pairs;
// what does not follow a rule is listed.
#include "text/casefold.h"

#include <cstddef>
#include <cstdint>

namespace text {

namespace {

// A pair run from first to last: the capital on even code points (or odd),
// its small letter the next one.
constexpr char32_t pairs(char32_t c, bool capitalEven) {
    return ((c & 1) == 0) == capitalEven ? c + 1 : c;
}

struct Single {
    uint16_t From, To;
};

// The foldings that follow no run, in order.
constexpr Single Singles[] = {
    {0x00B5, 0x03BC}, {0x0178, 0x00FF}, {0x017F, 0x0073}, {0x0181, 0x0253}, {0x0186, 0x0254},
    {0x0189, 0x0256}, {0x018A, 0x0257}, {0x018E, 0x01DD}, {0x018F, 0x0259}, {0x0190, 0x025B},
    {0x0193, 0x0260}, {0x0194, 0x0263}, {0x0196, 0x0269}, {0x0197, 0x0268}, {0x019C, 0x026F},
    {0x019D, 0x0272}, {0x019F, 0x0275}, {0x01A6, 0x0280}, {0x01A9, 0x0283}, {0x01AE, 0x0288},
    {0x01B1, 0x028A}, {0x01B2, 0x028B}, {0x01B7, 0x0292}, {0x01C4, 0x01C6}, {0x01C5, 0x01C6},
    {0x01C7, 0x01C9}, {0x01C8, 0x01C9}, {0x01CA, 0x01CC}, {0x01CB, 0x01CC}, {0x01F1, 0x01F3},
    {0x01F2, 0x01F3}, {0x01F6, 0x0195}, {0x01F7, 0x01BF}, {0x0220, 0x019E}, {0x023A, 0x2C65},
    {0x023B, 0x023C}, {0x023D, 0x019A}, {0x023E, 0x2C66}, {0x0241, 0x0242}, {0x0243, 0x0180},
    {0x0244, 0x0289}, {0x0245, 0x028C}, {0x0345, 0x03B9}, {0x0376, 0x0377}, {0x037F, 0x03F3},
    {0x0386, 0x03AC}, {0x038C, 0x03CC}, {0x03C2, 0x03C3}, {0x03CF, 0x03D7}, {0x03D0, 0x03B2},
    {0x03D1, 0x03B8}, {0x03D5, 0x03C6}, {0x03D6, 0x03C0}, {0x03F0, 0x03BA}, {0x03F1, 0x03C1},
    {0x03F4, 0x03B8}, {0x03F5, 0x03B5}, {0x03F7, 0x03F8}, {0x03F9, 0x03F2}, {0x03FA, 0x03FB},
    {0x04C0, 0x04CF}, {0x1E9B, 0x1E61}, {0x1E9E, 0x00DF},
};

char32_t single(char32_t c) {
    size_t low = 0, high = sizeof Singles / sizeof Singles[0];
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (Singles[mid].From < c)
            low = mid + 1;
        else
            high = mid;
    }
    return low < sizeof Singles / sizeof Singles[0] && Singles[low].From == c ? Singles[low].To : c;
}

}  // namespace

char32_t foldCase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x12F) return pairs(c, true);
    if (c >= 0x132 && c <= 0x137) return pairs(c, true);
    if (c >= 0x139 && c <= 0x148) return pairs(c, false);
    if (c >= 0x14A && c <= 0x177) return pairs(c, true);
    if (c >= 0x179 && c <= 0x17E) return pairs(c, false);
    // Latin Extended-B: its runs of pairs, the rest listed.
    if ((c >= 0x182 && c <= 0x185) || (c >= 0x1A0 && c <= 0x1A5) || (c >= 0x1DE && c <= 0x1EF) ||
        (c >= 0x1F8 && c <= 0x21F) || (c >= 0x222 && c <= 0x233) || (c >= 0x246 && c <= 0x24F))
        return pairs(c, true);
    if (c == 0x198 || c == 0x1AC || c == 0x1B8 || c == 0x1BC) return c + 1;
    if ((c >= 0x1CD && c <= 0x1DC) || c == 0x187 || c == 0x18B || c == 0x191 || c == 0x1A7 || c == 0x1AF ||
        c == 0x1B3 || c == 0x1B5)
        return pairs(c, false);
    if (c == 0x1F4) return 0x1F5;
    // Greek.
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if ((c >= 0x370 && c <= 0x373) || (c >= 0x3D8 && c <= 0x3EF)) return pairs(c, true);
    if (c >= 0x3FD && c <= 0x3FF) return c - 130;
    // Cyrillic and its supplement.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return pairs(c, true);
    if (c >= 0x4C1 && c <= 0x4CE) return pairs(c, false);
    // Latin Extended Additional.
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return pairs(c, true);
    return c <= 0xFFFF ? single(c) : c;
}

}  // namespace text
