// The code page tables: 1252's built in, any other page's built once by
// converting each byte alone with iconv, so that a byte that only begins a
// character gives the code page away as multi-byte.
#include "text/codepage.h"

#include <iconv.h>
#include <locale.h>
#include <wchar.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "text/cp437.h"
#include "text/utf8.h"

namespace text::codepage {

namespace {

constexpr bool isControl(unsigned byte) { return byte < 0x20 || byte == 0x7F; }

// ---- code page 1252 ------------------------------------------------------------

// Windows in Western Europe and the Americas, the default: its characters
// from 0x80 to 0x9F, 0 for the five bytes it leaves undefined. From 0xA0 on
// each byte is its own character, as in Latin-1. Held here, not asked of
// iconv, so that start-up asks nothing.
// clang-format off
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
// clang-format on

struct Tables {
    std::array<char32_t, cp437::CodeCount> Decoded;  // what decode returns
    std::array<char32_t, cp437::CodeCount> Glyphs;   // what cellGlyph returns
};

// 1252's tables, as choose would build them: no character past ASCII is its
// byte's 437 glyph, and every one takes one column, so each shows as itself.
constexpr Tables windows1252() {
    Tables t{};
    for (unsigned b = 0; b < cp437::CodeCount; ++b) {
        const bool high = b >= 0x80 && b < 0xA0;
        t.Decoded[b] = !high ? b : Windows1252High[b - 0x80] ? Windows1252High[b - 0x80] : Mark;
        t.Glyphs[b] = b < 0x80 ? 0 : t.Decoded[b];
    }
    return t;
}

// ---- state -----------------------------------------------------------------

bool Dos437 = false;  // 437: a byte is its own glyph, no table
constinit Tables InUse = windows1252();

// The bytes by the characters they decode as, for encode: made from decode
// the first time a character is encoded after the code page was chosen.
struct ByteOf {
    char32_t Char;
    uint8_t Byte;
};
ByteOf Encoded[cp437::CodeCount];
size_t EncodedCount = 0;
bool EncodedMade = false;

// ---- widths ------------------------------------------------------------------

// Widths as a UTF-8 locale knows them, whatever locale the program runs in.
locale_t widthLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Columns a character takes, as wcwidth says: -1 for none it can show.
int columns(char32_t c) {
    const locale_t locale = widthLocale();
    if (locale == static_cast<locale_t>(nullptr)) return c >= 0xA0 ? 1 : -1;  // no width table at hand
    const locale_t previous = uselocale(locale);
    const int width = wcwidth(static_cast<wchar_t>(c));
    uselocale(previous);
    return width;
}

// Characters of no width that are not marks on the one before: they would
// show as nothing at all.
bool isInvisibleFormat(char32_t c) {
    return (c >= 0x0600 && c <= 0x0605) || c == 0x061C || c == 0x06DD || c == 0x070F || c == 0x180E ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// ---- building a table ----------------------------------------------------------

bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        if (x != *b) return false;
    }
    return *a == *b;
}

bool is1252(const char* name) {
    return sameName(name, "1252") || sameName(name, "CP1252") || sameName(name, "WINDOWS-1252");
}

bool is437(const char* name) {
    return sameName(name, "437") || sameName(name, "CP437") || sameName(name, "IBM437") ||
           sameName(name, "CSPC8CODEPAGE437");
}

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// A name as code pages are named: letters, digits and "-_.:+()", at least
// one letter or digit. iconv drops any other character and takes what is
// left, "" for the locale's own code page, and reads "//" as its options,
// so "!", "@@" or "//IGNORE" would name whatever the locale uses.
bool plainName(const char* name) {
    bool alphanumeric = false;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && !std::strchr("-_.:+()", c)) return false;
        alphanumeric = alphanumeric || letterOrDigit;
    }
    return alphanumeric;
}

iconv_t openConverter(const char* name) {
    if (!plainName(name)) return NoConverter;
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd != NoConverter) return cd;
    size_t len = std::strlen(name);
    if (len > 16 || std::strspn(name, "0123456789") != len) return NoConverter;
    char prefixed[24] = "CP";
    std::memcpy(prefixed + 2, name, len + 1);
    return iconv_open("UTF-32LE", prefixed);
}

enum class ByteIs { Character, Undefined, Incomplete };

// One byte converted alone, from the initial state, with what the converter
// holds back flushed: the character, or why there is none.
ByteIs convertByte(iconv_t cd, uint8_t byte, char32_t* c) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    char out[32];
    char* inp = in;
    size_t inLeft = 1;
    char* outp = out;
    size_t outLeft = sizeof out;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1))
        return errno == EINVAL ? ByteIs::Incomplete : ByteIs::Undefined;
    if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<size_t>(-1)) return ByteIs::Undefined;
    if (sizeof out - outLeft != 4) return ByteIs::Undefined;  // none, or more than one character
    const auto* u = reinterpret_cast<const unsigned char*>(out);
    *c = static_cast<char32_t>(u[0]) | static_cast<char32_t>(u[1]) << 8 | static_cast<char32_t>(u[2]) << 16 |
         static_cast<char32_t>(u[3]) << 24;
    return ByteIs::Character;
}

}  // namespace

// ---- choosing --------------------------------------------------------------------

Choice choose(const char* name) {
    if (!name || is1252(name)) {
        chooseDefault();
        return Choice::Chosen;
    }
    if (is437(name)) {
        Dos437 = true;
        EncodedMade = false;
        return Choice::Chosen;
    }
    iconv_t cd = openConverter(name);
    if (cd == NoConverter) return Choice::Unknown;
    char32_t table[cp437::CodeCount];
    bool multiByte = false, keepsAscii = true;
    for (unsigned b = 0; b < cp437::CodeCount; ++b) {
        char32_t c = Mark;
        switch (convertByte(cd, static_cast<uint8_t>(b), &c)) {
        case ByteIs::Character: table[b] = c; break;
        case ByteIs::Undefined: table[b] = Mark; break;
        case ByteIs::Incomplete:
            table[b] = Mark;
            multiByte = true;
            break;
        }
        if (b >= 0x20 && b < 0x7F && table[b] != b) keepsAscii = false;
    }
    iconv_close(cd);
    if (multiByte) return Choice::MultiByte;
    if (!keepsAscii) return Choice::NotAscii;

    for (unsigned b = 0; b < cp437::CodeCount; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        InUse.Decoded[b] = isControl(b) ? b : table[b];
        const char32_t shown = isControl(b) ? cp437::toUnicode(byte) : cellForm(table[b]);
        InUse.Glyphs[b] = shown == cp437::toUnicode(byte) ? 0 : shown;
    }
    Dos437 = false;
    EncodedMade = false;
    return Choice::Chosen;
}

void chooseDefault() {
    Dos437 = false;
    InUse = windows1252();
    EncodedMade = false;
}

// ---- card bytes --------------------------------------------------------------------

char32_t decode(uint8_t byte) {
    if (!Dos437) return InUse.Decoded[byte];
    return byte < 0x80 ? byte : cp437::toUnicode(byte);
}

void appendUtf8(std::string& out, const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Utf8 u = toUtf8(decode(static_cast<uint8_t>(bytes[i])));
        out.append(u.Bytes, u.Length);
    }
}

namespace {

void makeEncoded() {
    EncodedCount = 0;
    for (unsigned b = 0; b < cp437::CodeCount; ++b) {
        const char32_t c = decode(static_cast<uint8_t>(b));
        if (c != Mark) Encoded[EncodedCount++] = {c, static_cast<uint8_t>(b)};
    }
    // Of the bytes one character has, the lowest comes first.
    std::sort(Encoded, Encoded + EncodedCount, [](const ByteOf& a, const ByteOf& b) {
        return a.Char != b.Char ? a.Char < b.Char : a.Byte < b.Byte;
    });
    EncodedMade = true;
}

}  // namespace

bool encode(char32_t c, uint8_t* byte) {
    if (!EncodedMade) makeEncoded();
    const ByteOf* const begin = Encoded;
    const ByteOf* const end = Encoded + EncodedCount;
    const ByteOf* at =
        std::lower_bound(begin, end, c, [](const ByteOf& entry, char32_t wanted) { return entry.Char < wanted; });
    if (at == end || at->Char != c) return false;
    *byte = at->Byte;
    return true;
}

char32_t cellGlyph(uint8_t byte) { return Dos437 ? 0 : InUse.Glyphs[byte]; }

char32_t cellForm(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return Mark;
    if (c < 0x300) return c;  // every one of these takes one column
    switch (columns(c)) {
    case 1: return c;
    case 0: return isInvisibleFormat(c) ? Mark : c | OnDottedCircle;
    default: return Mark;
    }
}

CellChar cellChar(char32_t c) {
    const char32_t form = cellForm(c);
    if (form == c) {
        const int code = cp437::fromUnicode(c);
        if (code >= 0) return {static_cast<uint8_t>(code), 0};
    }
    return {'?', form};
}

// ---- the terminal's bytes ------------------------------------------------------------

size_t cellUtf8(uint8_t ch, char32_t glyph, char* out) {
    if (glyph == 0) {
        const Utf8& u = cp437::utf8(ch);
        std::memcpy(out, u.Bytes, u.Length);
        return u.Length;
    }
    size_t n = 0;
    if (glyph & OnDottedCircle) {
        const Utf8 circle = toUtf8(0x25CC);
        std::memcpy(out, circle.Bytes, circle.Length);
        n = circle.Length;
    }
    const Utf8 u = toUtf8(glyph & ~OnDottedCircle);
    std::memcpy(out + n, u.Bytes, u.Length);
    return n + u.Length;
}

}  // namespace text::codepage
