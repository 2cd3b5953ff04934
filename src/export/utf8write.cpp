// Bytes of a code page, and names from the command line, as UTF-8. Runs of
// printable ASCII, by far the most of any card, are found 16 bytes at a
// time and copied whole.
#include "export/utf8write.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/cp437.h"
#include "console/utf8.h"

namespace exporting {

const char ReplacementUtf8[] = "\xEF\xBF\xBD";

namespace {

// ==== the code table ========================================================

uint8_t encodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool validCodePoint(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

char32_t decode437(uint8_t b) { return con::cp437::toUnicode(b); }

// ==== runs of printable ASCII ===============================================

// How many bytes from p on are printable ASCII (0x20 to 0x7E), and for JSON
// neither a quote nor a backslash.
size_t plainRun(const unsigned char* p, size_t n, bool json) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(0x1F), high = _mm_set1_epi8(0x7F);
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        // Signed compares: bytes from 0x80 on are negative, so not plain.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, high));
        if (json)
            plain =
                _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), plain);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
        if (mask != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~mask));
    }
#endif
    for (; i < n; ++i) {
        const unsigned char b = p[i];
        if (b < 0x20 || b > 0x7E || (json && (b == '"' || b == '\\'))) break;
    }
    return i;
}

// ==== control codes =========================================================

// The control picture of a C0 code or DEL; U+FFFD for a C1 control.
void putControlPicture(Output& out, char32_t c) {
    if (c < 0x20) {
        const char picture[3] = {'\xE2', '\x90', static_cast<char>(0x80 + c)};
        put(out, picture, 3);
    } else if (c == 0x7F) {
        put(out, "\xE2\x90\xA1", 3);
    } else {
        put(out, ReplacementUtf8, 3);
    }
}

void putJsonEscape(Output& out, char32_t c) {
    switch (c) {
    case '\b': put(out, "\\b", 2); return;
    case '\t': put(out, "\\t", 2); return;
    case '\n': put(out, "\\n", 2); return;
    case '\f': put(out, "\\f", 2); return;
    case '\r': put(out, "\\r", 2); return;
    case '"': put(out, "\\\"", 2); return;
    case '\\': put(out, "\\\\", 2); return;
    default: break;
    }
    static const char Hex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', '0', '0', Hex[(c >> 4) & 0xF], Hex[c & 0xF]};
    put(out, escape, 6);
}

// A line break of a card's text at p: CR LF (2) or a lone LF (1); 0 when none.
size_t lineBreak(const unsigned char* p, size_t n) {
    if (p[0] == '\n') return 1;
    if (p[0] == '\r' && n >= 2 && p[1] == '\n') return 2;
    return 0;
}

// ==== names =================================================================

void putName(Output& out, const char* name, bool json) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    size_t n = std::strlen(name);
    if (json) put(out, '"');
    for (size_t i = 0; i < n;) {
        const size_t run = plainRun(p + i, n - i, json);
        put(out, name + i, run);
        i += run;
        if (i == n) break;
        const con::Utf8Char u = con::fromUtf8(name + i, n - i);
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
        else
            put(out, name + i, length);
        i += length;
    }
    if (json) put(out, '"');
}

}  // namespace

// ==== tables ================================================================

void buildCodeTable(CodeTable& table, char32_t (*decode)(uint8_t)) {
    for (unsigned b = 0; b < con::cp437::CodeCount; ++b) {
        char32_t c = b < 0x80 ? static_cast<char32_t>(b) : decode(static_cast<uint8_t>(b));
        if (!validCodePoint(c)) c = 0xFFFD;
        table.CodePoint[b] = c;
        table.Control[b] = isControl(c);
        table.Length[b] = encodeUtf8(c, table.Utf8[b]);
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

// ==== the print layout ======================================================

void putPrintText(Output& out, const CodeTable& table, const char* bytes, size_t n, PrintTextState& state) {
    if (n == 0) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (!state.Started) {
        put(out, '|');
        state.Started = true;
        state.LineStart = true;
    }
    // The blank after "|" is written with the line's first character, so an
    // empty line is "|" alone.
    for (size_t i = 0; i < n;) {
        const size_t run = plainRun(p + i, n - i, false);
        if (run > 0) {
            if (state.LineStart) put(out, ' ');
            state.LineStart = false;
            put(out, bytes + i, run);
            i += run;
            continue;
        }
        if (const size_t end = lineBreak(p + i, n - i)) {
            put(out, "\n|", 2);
            state.LineStart = true;
            i += end;
            continue;
        }
        if (state.LineStart) put(out, ' ');
        state.LineStart = false;
        const unsigned char b = p[i++];
        if (b == '\t')
            put(out, '\t');
        else if (table.Control[b])
            putControlPicture(out, table.CodePoint[b]);
        else
            put(out, table.Utf8[b], table.Length[b]);
    }
}

void endPrintText(Output& out, PrintTextState& state) {
    if (state.Started) put(out, '\n');
    state = PrintTextState{};
}

void putPrintLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n;) {
        const size_t run = plainRun(p + i, n - i, false);
        put(out, bytes + i, run);
        i += run;
        if (i == n) break;
        const unsigned char b = p[i++];
        if (table.Control[b])
            putControlPicture(out, table.CodePoint[b]);
        else
            put(out, table.Utf8[b], table.Length[b]);
    }
}

void putPrintName(Output& out, const char* name) { putName(out, name, false); }

// ==== JSON strings ==========================================================

void putJsonChars(Output& out, const CodeTable& table, const char* bytes, size_t n, bool breaks) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n;) {
        const size_t run = plainRun(p + i, n - i, true);
        put(out, bytes + i, run);
        i += run;
        if (i == n) break;
        if (breaks) {
            if (const size_t end = lineBreak(p + i, n - i)) {
                put(out, "\\n", 2);
                i += end;
                continue;
            }
        }
        const unsigned char b = p[i++];
        if (table.Control[b] || b == '"' || b == '\\')
            putJsonEscape(out, table.CodePoint[b]);
        else
            put(out, table.Utf8[b], table.Length[b]);
    }
}

void putJsonLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    put(out, '"');
    putJsonChars(out, table, bytes, n, false);
    put(out, '"');
}

void putJsonName(Output& out, const char* name) { putName(out, name, true); }

void putJsonAscii(Output& out, const char* text) { putName(out, text, true); }

}  // namespace exporting
