// Bytes of a code page, and names from the command line, as UTF-8. Runs of
// printable ASCII, by far the most of any card, are found 16 bytes at a
// time and copied whole.
#include "export/utf8write.h"

#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/cp437.h"
#include "text/utf8.h"

namespace exporting {

const char ReplacementUtf8[] = "\xEF\xBF\xBD";

namespace {

// ==== the code table ========================================================

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

char32_t decode437(uint8_t b) { return text::cp437::toUnicode(b); }

// ==== runs of printable ASCII ===============================================

// Which printable ASCII bytes a form writes otherwise: none (the print
// layout), a quote and a backslash (JSON strings; CSV fields double the
// quote and take the backslash as it is), or HTML's five.
enum class Special { None, Quotes, Html };

#if defined(__SSE2__)
// The bytes of 16 that are not printable ASCII, as a bit each, and those the
// form writes otherwise. Signed compares: bytes from 0x80 on are negative,
// so not plain.
inline unsigned specialMask(__m128i v, Special special) {
    const __m128i low = _mm_set1_epi8(0x1F), high = _mm_set1_epi8(0x7F);
    __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, high));
    if (special != Special::None) {
        const __m128i quote = _mm_set1_epi8('"');
        __m128i odd = _mm_cmpeq_epi8(v, quote);
        if (special == Special::Quotes) {
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        } else {
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
        }
        plain = _mm_andnot_si128(odd, plain);
    }
    return ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFF;
}
#endif

inline bool plainByte(unsigned char b, Special special) {
    if (b < 0x20 || b > 0x7E) return false;
    switch (special) {
    case Special::None: return true;
    case Special::Quotes: return b != '"' && b != '\\';
    case Special::Html: return b != '"' && b != '&' && b != '<' && b != '>' && b != '\'';
    }
    return true;
}

// How many bytes from p on are printable ASCII that the form writes as they
// are.
size_t plainRun(const unsigned char* p, size_t n, Special special) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const unsigned mask = specialMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), special);
        if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    while (i < n && plainByte(p[i], special)) ++i;
    return i;
}

// HTML's character references for its five; a byte of no other meaning
// there is written as it is (null).
const char* htmlReference(unsigned char b) {
    switch (b) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
    }
}

// ==== control codes =========================================================

// The control picture of a C0 code (U+2400 on) or DEL (U+2421); U+FFFD for
// a C1 control.
text::Utf8 controlPicture(char32_t c) {
    return text::toUtf8(c < 0x20 ? U'\u2400' + c : c == 0x7F ? U'\u2421' : U'\uFFFD');
}

void putControlPicture(Output& out, char32_t c) {
    const text::Utf8 picture = controlPicture(c);
    put(out, picture.Bytes, picture.Length);
}

uint8_t jsonEscape(char32_t c, char* out) {
    char second = 0;
    switch (c) {
    case '\b': second = 'b'; break;
    case '\t': second = 't'; break;
    case '\n': second = 'n'; break;
    case '\f': second = 'f'; break;
    case '\r': second = 'r'; break;
    case '"': second = '"'; break;
    case '\\': second = '\\'; break;
    default: break;
    }
    out[0] = '\\';
    if (second) {
        out[1] = second;
        return 2;
    }
    static const char Hex[] = "0123456789abcdef";
    const char escape[5] = {'u', '0', '0', Hex[(c >> 4) & 0xF], Hex[c & 0xF]};
    std::memcpy(out + 1, escape, 5);
    return 6;
}

void putJsonEscape(Output& out, char32_t c) {
    char escape[6];
    put(out, escape, jsonEscape(c, escape));
}

// A line break of a card's text at p: CR LF (2) or a lone LF (1); 0 when none.
size_t lineBreak(const unsigned char* p, size_t n) {
    if (p[0] == '\n') return 1;
    if (p[0] == '\r' && n >= 2 && p[1] == '\n') return 2;
    return 0;
}

// ==== names =================================================================

enum class NameForm { Print, Json, Csv, Html };

Special specialOf(NameForm form) {
    switch (form) {
    case NameForm::Print: return Special::None;
    case NameForm::Json:
    case NameForm::Csv: return Special::Quotes;
    case NameForm::Html: return Special::Html;
    }
    return Special::None;
}

void putName(Output& out, const char* name, NameForm form) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    size_t n = std::strlen(name);
    const bool json = form == NameForm::Json;
    const Special special = specialOf(form);
    if (json) put(out, '"');
    for (size_t i = 0; i < n;) {
        const size_t run = plainRun(p + i, n - i, special);
        put(out, name + i, run);
        i += run;
        if (i == n) break;
        const text::Utf8Char u = text::fromUtf8(name + i, n - i);
        const char32_t c = u.Char;
        const size_t length = u.Length;
        if (!u.Valid) {
            put(out, ReplacementUtf8, 3);
            ++i;
            continue;
        }
        if (json && (isControl(c) || c == '"' || c == '\\'))
            putJsonEscape(out, c);
        else if (isControl(c))
            putControlPicture(out, c);
        else if (form == NameForm::Csv && c == '"')
            put(out, "\"\"", 2);
        else if (const char* reference = form == NameForm::Html && c < 0x80 ? htmlReference(p[i]) : nullptr)
            put(out, reference, std::strlen(reference));
        else
            put(out, name + i, length);
        i += length;
    }
    if (json) put(out, '"');
}

}  // namespace

// ==== tables ================================================================

void buildCodeTable(CodeTable& table, char32_t (*decode)(uint8_t)) {
    for (unsigned b = 0; b < text::cp437::CodeCount; ++b) {
        char32_t c = b < 0x80 ? static_cast<char32_t>(b) : decode(static_cast<uint8_t>(b));
        if (!text::isScalarValue(c)) c = 0xFFFD;
        table.CodePoint[b] = c;
        table.Control[b] = isControl(c);
        const text::Utf8 utf8 = text::toUtf8(c);
        std::memcpy(table.Utf8[b], utf8.Bytes, 4);
        table.Length[b] = utf8.Length;
        const text::Utf8 shown = table.Control[b] ? controlPicture(c) : utf8;
        std::memcpy(table.Shown[b], shown.Bytes, 4);
        table.ShownLength[b] = shown.Length;
        std::memset(table.Json[b], 0, sizeof table.Json[b]);
        if (table.Control[b] || c == '"' || c == '\\') {
            table.JsonLength[b] = jsonEscape(c, table.Json[b]);
        } else {
            std::memcpy(table.Json[b], table.Utf8[b], 4);
            table.JsonLength[b] = table.Length[b];
        }
    }
}

const CodeTable& codeTable437() {
    static const CodeTable table = [] {
        CodeTable t;
        buildCodeTable(t, decode437);
        return t;
    }();
    return table;
}

const CodeTable& codeTableUtf8() {
    static const CodeTable table = [] {
        CodeTable t;
        buildCodeTable(t, decode437);
        for (unsigned b = 0x80; b < text::cp437::CodeCount; ++b) {
            const char byte = static_cast<char>(b);
            t.CodePoint[b] = 0xFFFD;  // a byte of a character, no character of its own
            t.Control[b] = false;
            std::memset(t.Utf8[b], 0, sizeof t.Utf8[b]);
            std::memset(t.Shown[b], 0, sizeof t.Shown[b]);
            std::memset(t.Json[b], 0, sizeof t.Json[b]);
            t.Utf8[b][0] = t.Shown[b][0] = t.Json[b][0] = byte;
            t.Length[b] = t.ShownLength[b] = t.JsonLength[b] = 1;
        }
        return t;
    }();
    return table;
}

// ==== the print layout ======================================================

namespace {

// Pieces of a stretch written straight into the output buffer, room for the
// most a piece can grow to reserved once: at most 5 bytes a byte (4 of
// UTF-8 and the blank that starts a line), the 16 of a block stored whole,
// and a line break taken past the piece's end.
constexpr size_t Piece = 4096;
constexpr size_t Slack = 64;

// Fewer than 16 bytes in at most two overlapping moves.
inline void copyShort(char* o, const unsigned char* p, size_t n) {
    if (n >= 8) {
        std::memcpy(o, p, 8);
        std::memcpy(o + n - 8, p + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(o, p, 4);
        std::memcpy(o + n - 4, p + n - 4, 4);
    } else {
        for (size_t k = 0; k < n; ++k) o[k] = static_cast<char>(p[k]);
    }
}

// Copies the printable ASCII from p[i] on to o, moving both on: up to the
// first other byte, or to end or a little past it (a block is taken whole
// while n allows).
[[gnu::always_inline]] inline void copyPlain(const unsigned char* p, size_t& i, size_t end, size_t n,
                                             char*& o, Special special) {
#if defined(__SSE2__)
    while (i < end && i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        const unsigned mask = specialMask(v, special);
        if (mask == 0) {
            o += 16;
            i += 16;
            continue;
        }
        const auto run = static_cast<size_t>(__builtin_ctz(mask));
        o += run;
        i += run;
        return;
    }
    if (i < end && n >= 16) {
        // Fewer than 16 left: the block that ends at n, looked at from i on.
        const size_t back = i + 16 - n;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        const unsigned mask = (specialMask(v, special) >> back) | (1u << (n - i));
        const auto run = static_cast<size_t>(__builtin_ctz(mask));
        copyShort(o, p + i, run);
        o += run;
        i += run;
        return;
    }
#endif
    while (i < end && plainByte(p[i], special)) *o++ = static_cast<char>(p[i++]);
}

}  // namespace

void putPrintText(Output& out, const CodeTable& table, const char* bytes, size_t n, PrintTextState& state) {
    if (n == 0) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (!state.Started) {
        put(out, '|');
        state.Started = true;
        state.LineStart = true;
    }
    // The blank after "|" is written with the line's first character, so an
    // empty line is "|" alone: it is written as a line break is passed, when
    // what follows is not another break.
    const bool startsLine = state.LineStart;
    state.LineStart = false;
    bool pending = startsLine && lineBreak(p, n) == 0;
    for (size_t i = 0; i < n;) {
        const size_t piece = n - i < Piece ? n - i : Piece;
        const size_t end = i + piece;
        char* const begin = reserve(out, 5 * piece + Slack);
        char* o = begin;
        if (pending) {
            *o++ = ' ';
            pending = false;
        }
        while (i < end) {
            copyPlain(p, i, end, n, o, Special::None);
            if (i >= end) break;
            const unsigned char b = p[i];
            const size_t brk = lineBreak(p + i, n - i);
            if (brk) {
                o[0] = '\n';
                o[1] = '|';
                o += 2;
                i += brk;
                if (i == n)
                    state.LineStart = true;
                else if (lineBreak(p + i, n - i) == 0)
                    *o++ = ' ';
                continue;
            }
            if (b == '\t') {
                *o++ = '\t';
            } else {
                std::memcpy(o, table.Shown[b], 4);
                o += table.ShownLength[b];
            }
            ++i;
        }
        out.Used += static_cast<size_t>(o - begin);
    }
}

void endPrintText(Output& out, PrintTextState& state) {
    if (state.Started) put(out, '\n');
    state = PrintTextState{};
}

void putPrintLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    // The bytes in a block of their own with a NUL after them, so the scan
    // goes in whole blocks and stops at the end. An index line's 40 bytes,
    // and a DKO line's 120 of UTF-8, always fit; the block is never written
    // past.
    alignas(16) unsigned char line[128 + 16] = {};
    if (n > 128) n = 128;
    std::memcpy(line, bytes, n);
    char* const begin = reserve(out, 4 * n + Slack);
    char* o = begin;
    for (size_t i = 0; i < n;) {
        copyPlain(line, i, n, sizeof line, o, Special::None);
        if (i >= n) break;
        const unsigned char b = line[i++];
        std::memcpy(o, table.Shown[b], 4);
        o += table.ShownLength[b];
    }
    out.Used += static_cast<size_t>(o - begin);
}

void putPrintName(Output& out, const char* name) { putName(out, name, NameForm::Print); }

std::string printedName(const char* name) {
    std::string shown;
    auto out = std::make_unique<Output>();
    out->Capture = &shown;
    putPrintName(*out, name);
    flush(*out);
    return shown;
}

// ==== JSON strings ==========================================================

void putJsonChars(Output& out, const CodeTable& table, const char* bytes, size_t n, bool breaks) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n;) {
        // At most 6 bytes a byte (\u00XX).
        const size_t piece = n - i < Piece ? n - i : Piece;
        const size_t end = i + piece;
        char* const begin = reserve(out, 6 * piece + Slack);
        char* o = begin;
        while (i < end) {
            copyPlain(p, i, end, n, o, Special::Quotes);
            if (i >= end) break;
            if (breaks) {
                if (const size_t brk = lineBreak(p + i, n - i)) {
                    o[0] = '\\';
                    o[1] = 'n';
                    o += 2;
                    i += brk;
                    continue;
                }
            }
            const unsigned char b = p[i++];
            std::memcpy(o, table.Json[b], 8);
            o += table.JsonLength[b];
        }
        out.Used += static_cast<size_t>(o - begin);
    }
}

void putJsonLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    put(out, '"');
    putJsonChars(out, table, bytes, n, false);
    put(out, '"');
}

void putJsonName(Output& out, const char* name) { putName(out, name, NameForm::Json); }

void putJsonAscii(Output& out, const char* text) { putName(out, text, NameForm::Json); }

// ==== CSV fields and HTML text ==============================================

namespace {

// A text's bytes with its line breaks as LF, a tab kept and the other
// control codes as their pictures, as CSV (quotes doubled) or HTML (its five
// as references) wants them.
template <Special S>
void putMarkedText(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n;) {
        // At most 6 bytes a byte (&quot;), 4 of UTF-8 for the rest.
        const size_t piece = n - i < Piece ? n - i : Piece;
        const size_t end = i + piece;
        char* const begin = reserve(out, 6 * piece + Slack);
        char* o = begin;
        while (i < end) {
            copyPlain(p, i, end, n, o, S);
            if (i >= end) break;
            if (const size_t brk = lineBreak(p + i, n - i)) {
                *o++ = '\n';
                i += brk;
                continue;
            }
            const unsigned char b = p[i++];
            if (b == '\t') {
                *o++ = '\t';
            } else if (b < 0x80 && !table.Control[b]) {
                if constexpr (S == Special::Quotes) {
                    *o++ = static_cast<char>(b);
                    if (b == '"') *o++ = '"';
                } else {
                    const char* reference = htmlReference(b);
                    const size_t length = std::strlen(reference);
                    std::memcpy(o, reference, length);
                    o += length;
                }
            } else {
                std::memcpy(o, table.Shown[b], 4);
                o += table.ShownLength[b];
            }
        }
        out.Used += static_cast<size_t>(o - begin);
    }
}

// A line of up to 128 bytes (as putPrintLine), each control code as its
// picture.
template <Special S>
void putMarkedLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    alignas(16) unsigned char line[128 + 16] = {};
    if (n > 128) n = 128;
    std::memcpy(line, bytes, n);
    char* const begin = reserve(out, 6 * n + Slack);
    char* o = begin;
    for (size_t i = 0; i < n;) {
        copyPlain(line, i, n, sizeof line, o, S);
        if (i >= n) break;
        const unsigned char b = line[i++];
        if (b < 0x80 && !table.Control[b]) {
            if constexpr (S == Special::Quotes) {
                *o++ = static_cast<char>(b);
                if (b == '"') *o++ = '"';
            } else {
                const char* reference = htmlReference(b);
                const size_t length = std::strlen(reference);
                std::memcpy(o, reference, length);
                o += length;
            }
        } else {
            std::memcpy(o, table.Shown[b], 4);
            o += table.ShownLength[b];
        }
    }
    out.Used += static_cast<size_t>(o - begin);
}

}  // namespace

void putCsvText(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    putMarkedText<Special::Quotes>(out, table, bytes, n);
}

void putCsvLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    putMarkedLine<Special::Quotes>(out, table, bytes, n);
}

void putCsvName(Output& out, const char* name) { putName(out, name, NameForm::Csv); }

void putHtmlText(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    putMarkedText<Special::Html>(out, table, bytes, n);
}

void putHtmlLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    putMarkedLine<Special::Html>(out, table, bytes, n);
}

void putHtmlName(Output& out, const char* name) { putName(out, name, NameForm::Html); }

}  // namespace exporting
