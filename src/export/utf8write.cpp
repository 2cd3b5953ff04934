// Bytes of a code page, and names from the command line, as UTF-8. Runs of
// printable ASCII, by far the most of any card, are copied whole
// (export/plainrun.h); the bytes between them one at a time.
#include "export/utf8write.h"

#include <cstring>
#include <memory>

#include "export/plainrun.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace exporting {

const char ReplacementUtf8[] = "\xEF\xBF\xBD";

namespace {

// ==== the code table ========================================================

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

char32_t decode437(uint8_t b) { return text::cp437::toUnicode(b); }

// ==== the bytes between the runs ==========================================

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
        const size_t run = plainLength(p + i, n - i, special);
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
// UTF-8 and the blank that starts a line), and a line break taken past the
// piece's end.
constexpr size_t Piece = 4096;
constexpr size_t Slack = 64;

// A line of up to 128 bytes (an index line's 40, a DKO line's 120 of
// UTF-8; no more is written) after 16 bytes of its own, so that even a
// short line is looked at a block at a time, the block that ends at its
// end.
struct PaddedLine {
    static constexpr size_t Start = 16;
    unsigned char Bytes[Start + 128];
    size_t End;
    PaddedLine(const char* bytes, size_t n) : End(Start + (n < 128 ? n : 128)) {
        std::memset(Bytes, 0, Start);
        copyFew(Bytes + Start, bytes, End - Start);
    }
    // Up to 48 bytes (an index line's 40) in moves of 16 bytes or fewer,
    // which g++ keeps as they are: a memcpy of a length it does not know is
    // rep movs or a call into libc, whose start costs more than the scan of
    // an index line. A longer line (a DKO deck's) is copied by memcpy.
    static void copyFew(unsigned char* o, const char* p, size_t n) {
        if (n > 48) {
            std::memcpy(o, p, n);
        } else if (n >= 16) {
            std::memcpy(o, p, 16);
            if (n > 32) std::memcpy(o + 16, p + 16, 16);
            std::memcpy(o + n - 16, p + n - 16, 16);
        } else if (n >= 4) {
            const size_t half = n >= 8 ? 8 : 4;
            std::memcpy(o, p, half);
            std::memcpy(o + n - half, p + n - half, half);
        } else if (n > 0) {
            o[0] = static_cast<unsigned char>(p[0]);
            o[n / 2] = static_cast<unsigned char>(p[n / 2]);
            o[n - 1] = static_cast<unsigned char>(p[n - 1]);
        }
    }
};

// A line's bytes from begin to end as the copier reads them, at most its
// first 128: where it reads under a mask (AVX-512) in place, else padded.
template <typename Write>
void withLine(const char* bytes, size_t n, Write&& write) {
    if (PlainWidth == TextWidth::Avx512) {
        write(reinterpret_cast<const unsigned char*>(bytes), size_t{0}, n < 128 ? n : 128);
        return;
    }
    const PaddedLine line(bytes, n);
    write(static_cast<const unsigned char*>(line.Bytes), PaddedLine::Start, line.End);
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
            i = copyPlain<Special::None, Break::Print>(p, i, end, o);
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

void putPrintLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    char* const begin = reserve(out, 4 * n + Slack);
    char* o = begin;
    withLine(bytes, n, [&](const unsigned char* p, size_t i, size_t end) {
        while (i < end) {
            i = copyPlain<Special::None, Break::None>(p, i, end, o);
            if (i >= end) break;
            const unsigned char b = p[i++];
            std::memcpy(o, table.Shown[b], 4);
            o += table.ShownLength[b];
        }
    });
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

namespace {

// putJsonChars with its breaks taken (Break::Json) or escaped (Break::None).
// The bytes of p from i on to n; those before i may be looked at.
template <Break B>
void putJsonString(Output& out, const CodeTable& table, const unsigned char* p, size_t i, size_t n) {
    while (i < n) {
        // At most 6 bytes a byte (\u00XX).
        const size_t piece = n - i < Piece ? n - i : Piece;
        const size_t end = i + piece;
        char* const begin = reserve(out, 6 * piece + Slack);
        char* o = begin;
        while (i < end) {
            i = copyPlain<Special::Quotes, B>(p, i, end, o);
            if (i >= end) break;
            if constexpr (B == Break::Json) {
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

}  // namespace

void putJsonChars(Output& out, const CodeTable& table, const char* bytes, size_t n, bool breaks) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (breaks)
        putJsonString<Break::Json>(out, table, p, 0, n);
    else
        putJsonString<Break::None>(out, table, p, 0, n);
}

void putJsonLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    put(out, '"');
    if (n <= 128) {
        withLine(bytes, n, [&](const unsigned char* p, size_t i, size_t end) {
            putJsonString<Break::None>(out, table, p, i, end);
        });
    } else {
        putJsonChars(out, table, bytes, n, false);
    }
    put(out, '"');
}

void putJsonName(Output& out, const char* name) { putName(out, name, NameForm::Json); }

void putJsonAscii(Output& out, const char* text) { putName(out, text, NameForm::Json); }

// ==== CSV fields and HTML text ==============================================

namespace {

// A byte the copier stops at, as CSV (a quote doubled) or HTML (its five as
// references) writes it; a control code or a byte past ASCII as the print
// layout shows it.
template <Special S>
inline void putMarkedByte(char*& o, const CodeTable& table, unsigned char b) {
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
            i = copyPlain<S, Break::Lf>(p, i, end, o);
            if (i >= end) break;
            if (const size_t brk = lineBreak(p + i, n - i)) {
                *o++ = '\n';
                i += brk;
                continue;
            }
            const unsigned char b = p[i++];
            if (b == '\t')
                *o++ = '\t';
            else
                putMarkedByte<S>(o, table, b);
        }
        out.Used += static_cast<size_t>(o - begin);
    }
}

// A line of up to 128 bytes (as putPrintLine), each control code as its
// picture.
template <Special S>
void putMarkedLine(Output& out, const CodeTable& table, const char* bytes, size_t n) {
    char* const begin = reserve(out, 6 * n + Slack);
    char* o = begin;
    withLine(bytes, n, [&](const unsigned char* p, size_t i, size_t end) {
        while (i < end) {
            i = copyPlain<S, Break::None>(p, i, end, o);
            if (i >= end) break;
            putMarkedByte<S>(o, table, p[i++]);
        }
    });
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
