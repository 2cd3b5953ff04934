// Any bytes as a card file, written out by the JSON mode: the output must be
// one valid JSON document (RFC 8259, valid UTF-8) whatever the deck holds, and
// the run must end with status 0, or 1 with a line on standard error. The
// input's length picks one of two runs: the deck alone in code page 437, or
// in code page 1252 between a missing deck and itself again, with its
// pictures written (their file names go into the document). A card count
// far beyond what the file holds is cut (see deckbytes.h); a DKO deck's too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "text/codepage.h"
#include "export/export.h"
#include "deckbytes.h"
#include "wholefile.h"

namespace {

void check(bool ok, const char* why, const std::string& detail = "") {
    if (!ok) {
        std::fprintf(stderr, "fuzz_json: %s%s%s\n", why, detail.empty() ? "" : ": ", detail.c_str());
        std::abort();
    }
}

// ==== a strict JSON reader ==================================================

// The grammar of RFC 8259, nothing more: no comments, no trailing commas, no
// leading zeros, no bare control codes in strings, and the text valid UTF-8
// (no overlong forms, no surrogates, nothing above U+10FFFF); an escaped
// surrogate must be one of a pair.
struct Json {
    const unsigned char* At;
    const unsigned char* End;
    const char* Problem = nullptr;
    int Depth = 0;

    bool failAt(const char* why) {
        if (!Problem) Problem = why;
        return false;
    }
    bool more() const { return At < End; }
    unsigned peek() const { return At < End ? *At : 0u; }

    void space() {
        while (more() && (*At == ' ' || *At == '\t' || *At == '\n' || *At == '\r')) ++At;
    }

    bool literal(const char* word) {
        for (const char* p = word; *p; ++p, ++At)
            if (!more() || *At != static_cast<unsigned char>(*p)) return failAt("a misspelt literal");
        return true;
    }

    bool digits() {
        if (!more() || *At < '0' || *At > '9') return failAt("a number without digits");
        while (more() && *At >= '0' && *At <= '9') ++At;
        return true;
    }

    bool number() {
        if (peek() == '-') ++At;
        if (peek() == '0') {
            ++At;
            if (more() && *At >= '0' && *At <= '9') return failAt("a leading zero");
        } else if (!digits()) {
            return false;
        }
        if (peek() == '.') {
            ++At;
            if (!digits()) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++At;
            if (peek() == '+' || peek() == '-') ++At;
            if (!digits()) return false;
        }
        return true;
    }

    // Four hex digits after "\u".
    bool hex4(unsigned& value) {
        value = 0;
        for (int i = 0; i < 4; ++i, ++At) {
            if (!more()) return failAt("a cut \\u escape");
            const unsigned c = *At;
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return failAt("a \\u escape with a non-hex digit");
            value = value << 4 | digit;
        }
        return true;
    }

    bool escape() {
        ++At;  // the backslash
        if (!more()) return failAt("a cut escape");
        const unsigned c = *At++;
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't')
            return true;
        if (c != 'u') return failAt("an unknown escape");
        unsigned unit;
        if (!hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return failAt("a lone low surrogate");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (End - At < 2 || At[0] != '\\' || At[1] != 'u') return failAt("a lone high surrogate");
            At += 2;
            unsigned low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return failAt("a high surrogate without its low one");
        }
        return true;
    }

    // One UTF-8 sequence of two to four bytes, in its shortest form.
    bool utf8() {
        const unsigned lead = *At;
        size_t length;
        unsigned value;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return failAt("a byte that begins no UTF-8 sequence");
        }
        if (static_cast<size_t>(End - At) < length) return failAt("a cut UTF-8 sequence");
        for (size_t i = 1; i < length; ++i) {
            if ((At[i] & 0xC0) != 0x80) return failAt("a UTF-8 sequence with a missing continuation");
            value = value << 6 | (At[i] & 0x3Fu);
        }
        if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000))
            return failAt("an overlong UTF-8 sequence");
        if (value >= 0xD800 && value <= 0xDFFF) return failAt("a surrogate in UTF-8");
        if (value > 0x10FFFF) return failAt("a code point above U+10FFFF");
        At += length;
        return true;
    }

    bool string() {
        ++At;  // the opening quote
        for (;;) {
            if (!more()) return failAt("an unclosed string");
            const unsigned c = *At;
            if (c == '"') {
                ++At;
                return true;
            }
            if (c < 0x20) return failAt("a control code unescaped in a string");
            if (c == '\\') {
                if (!escape()) return false;
            } else if (c < 0x80) {
                ++At;
            } else if (!utf8()) {
                return false;
            }
        }
    }

    bool value() {
        if (++Depth > 64) return failAt("nested too deep");
        space();
        bool ok;
        switch (peek()) {
        case '{': ok = members('}', true); break;
        case '[': ok = members(']', false); break;
        case '"': ok = string(); break;
        case 't': ok = literal("true"); break;
        case 'f': ok = literal("false"); break;
        case 'n': ok = literal("null"); break;
        default: ok = (peek() == '-' || (peek() >= '0' && peek() <= '9')) ? number() : failAt("no value");
        }
        --Depth;
        if (ok) space();
        return ok;
    }

    // An object's members (name, colon, value) or an array's values.
    bool members(unsigned close, bool named) {
        ++At;
        space();
        if (peek() == close) {
            ++At;
            return true;
        }
        for (;;) {
            if (named) {
                space();
                if (peek() != '"') return failAt("a member without a name");
                if (!string()) return false;
                space();
                if (peek() != ':') return failAt("a member without a colon");
                ++At;
            }
            if (!value()) return false;
            if (peek() == ',') {
                ++At;
                continue;
            }
            if (peek() != close) return failAt("a missing comma or close");
            ++At;
            return true;
        }
    }
};

// Null when text is one JSON document; otherwise what is wrong with it.
const char* jsonProblem(const std::string& text) {
    Json json{reinterpret_cast<const unsigned char*>(text.data()),
              reinterpret_cast<const unsigned char*>(text.data()) + text.size()};
    if (!json.value()) return json.Problem;
    if (json.more()) return "more after the document";
    return nullptr;
}

// Documents the reader must take and must refuse, so that a fault in it is
// not taken for the program's.
void checkReader() {
    const char* const good[] = {
        "{}",
        "[]",
        " {\"a\" : [1, -0, 0.5e+3, 2E-1, true, false, null]} ",
        "\"\\u00e9\\ud83d\\ude00\\/\"",
        "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
        "[[[]]]",
        "0",
    };
    const char* const bad[] = {
        "",
        "{",
        "[1,]",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "01",
        "1.",
        ".5",
        "-",
        "+1",
        "tru",
        "nul",
        "\"\x01\"",
        "\"\\x41\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        "\"\xc0\xaf\"",
        "\"\xe0\x80\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xc3\"",
        "\"\x80\"",
        "\"\xff\"",
        "{} {}",
        "[1 2]",
        "{1:2}",
        "\"a",
        "'a'",
        "[1]x",
        "\xef\xbb\xbf{}",
    };
    for (const char* text : good) check(jsonProblem(text) == nullptr, "the reader refuses", text);
    for (const char* text : bad) check(jsonProblem(text) != nullptr, "the reader takes", text);
}

// ==== the run ===============================================================

// One deck file and one pictures folder for the whole session.
char DeckPath[] = "/tmp/stackleaf-fuzz-json-XXXXXX.crd";
char PicturesDir[] = "/tmp/stackleaf-fuzz-json-pictures-XXXXXX";
exporting::CodeTable Table1252;

void removeFiles() {
    unlink(DeckPath);
    emptyFolder(PicturesDir);
    rmdir(PicturesDir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    checkReader();
    int fd = mkstemps(DeckPath, 4);
    check(fd >= 0 && mkdtemp(PicturesDir) != nullptr, "no temporary files");
    close(fd);
    std::atexit(removeFiles);
    check(text::codepage::choose("1252") == text::codepage::Choice::Chosen, "no code page 1252");
    exporting::buildCodeTable(Table1252, text::codepage::decode);
    text::codepage::chooseDefault();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeWholeFile(DeckPath, deckBytes(data, size));
    exporting::Request request;
    request.Form = exporting::Mode::Json;
    if (size % 2 == 0) {
        request.Decks = {DeckPath};
    } else {
        request.Decks = {"/nonexistent/MISSING.CRD", DeckPath, DeckPath};
        request.Table = &Table1252;
        request.PicturesDir = PicturesDir;
    }
    static exporting::Output out;  // its buffer is large for the stack
    std::string document, errors;
    out.Capture = &document;
    out.Used = 0;
    out.State = exporting::OutputState::Good;
    exporting::Messages err{&errors};
    const int status = exporting::runExport(request, out, err);
    emptyFolder(PicturesDir);

    check(status == 0 || status == 1, "an exit status but 0 or 1");
    check(status == 0 || !errors.empty(), "status 1 and nothing said");
    if (const char* problem = jsonProblem(document)) {
        std::fwrite(document.data(), 1, document.size(), stderr);
        check(false, "not valid JSON", problem);
    }
    return 0;
}
