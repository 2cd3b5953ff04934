// The export's text writers at each width this machine has, against the
// plain loop: over random texts of the bytes each form treats apart (line
// breaks whole and cut, control codes, quotes, backslashes, HTML's five,
// DEL and bytes past ASCII) among runs of printable ASCII of every length,
// each text in a block of exactly its size (for the sanitizers), a card's
// text handed on in random stretches as a read would cut it. Every width
// must write the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "export/output.h"
#include "export/plainrun.h"
#include "export/utf8write.h"

namespace {

using exporting::TextWidth;

// Bytes the forms write otherwise, and printable ones they do not.
const std::string Odd = std::string("\r\n\t\"\\&<>'\x7F\x80\xE9\xFF\x1F", 14) + '\0';

std::string randomText(std::mt19937& rng, size_t n) {
    std::uniform_int_distribution<int> kind(0, 9), plain(0x20, 0x7E), run(0, 70);
    std::uniform_int_distribution<size_t> odd(0, Odd.size() - 1);
    std::string s;
    while (s.size() < n) {
        const int k = kind(rng);
        if (k < 5) {
            // A line of printable bytes, often as long as a card's.
            for (int r = run(rng); r > 0; --r) s += static_cast<char>(plain(rng));
        } else if (k < 8) {
            s += "\r\n";
        } else {
            s += Odd[odd(rng)];
        }
    }
    s.resize(n);
    return s;
}

// One writer's bytes for a text, the text in a block of its own.
using Writer = void (*)(exporting::Output&, const std::string&, std::mt19937&);

std::string written(Writer writer, const std::string& text, TextWidth width, uint32_t seed) {
    const TextWidth before = exporting::useTextWidth(width);
    std::string bytes;
    auto out = std::make_unique<exporting::Output>();
    out->Capture = &bytes;
    std::mt19937 cuts(seed);  // the same stretches at every width
    writer(*out, text, cuts);
    exporting::flush(*out);
    exporting::useTextWidth(before);
    return bytes;
}

// The text in stretches of random lengths, never between a CR and its LF,
// as forEachTextChunk hands a card's text on.
template <typename Put>
void inStretches(const std::string& text, std::mt19937& cuts, Put&& put) {
    std::uniform_int_distribution<size_t> length(1, 200);
    for (size_t at = 0; at < text.size();) {
        size_t n = std::min(text.size() - at, length(cuts));
        if (at + n < text.size() && text[at + n - 1] == '\r' && n > 1) --n;
        auto block = std::make_unique<char[]>(n);
        text.copy(block.get(), n, at);
        put(block.get(), n);
        at += n;
    }
}

const exporting::CodeTable& table() { return exporting::codeTable437(); }

void printText(exporting::Output& out, const std::string& text, std::mt19937& cuts) {
    exporting::PrintTextState state;
    inStretches(text, cuts, [&](const char* p, size_t n) { exporting::putPrintText(out, table(), p, n, state); });
    exporting::endPrintText(out, state);
}

void jsonText(exporting::Output& out, const std::string& text, std::mt19937& cuts) {
    inStretches(text, cuts, [&](const char* p, size_t n) { exporting::putJsonChars(out, table(), p, n, true); });
}

void csvText(exporting::Output& out, const std::string& text, std::mt19937& cuts) {
    inStretches(text, cuts, [&](const char* p, size_t n) { exporting::putCsvText(out, table(), p, n); });
}

void htmlText(exporting::Output& out, const std::string& text, std::mt19937& cuts) {
    inStretches(text, cuts, [&](const char* p, size_t n) { exporting::putHtmlText(out, table(), p, n); });
}

// An index line, or a link's name, in one piece.
template <void (*Put)(exporting::Output&, const exporting::CodeTable&, const char*, size_t)>
void line(exporting::Output& out, const std::string& text, std::mt19937&) {
    auto block = std::make_unique<char[]>(text.size());
    text.copy(block.get(), text.size());
    Put(out, table(), block.get(), text.size());
}

void jsonEscaped(exporting::Output& out, const std::string& text, std::mt19937& cuts) {
    inStretches(text, cuts, [&](const char* p, size_t n) { exporting::putJsonChars(out, table(), p, n, false); });
}

struct Form {
    const char* Name;
    Writer Write;
    size_t Longest;  // the longest text the form is given
};

TEST(PlainRuns, EveryWidthWritesWhatThePlainLoopWrites) {
    const Form forms[] = {
        {"print text", printText, 5000},
        {"JSON text", jsonText, 5000},
        {"CSV text", csvText, 5000},
        {"HTML text", htmlText, 5000},
        {"JSON, breaks escaped", jsonEscaped, 5000},
        {"print line", line<exporting::putPrintLine>, 128},
        {"JSON line", line<exporting::putJsonLine>, 300},
        {"CSV line", line<exporting::putCsvLine>, 128},
        {"HTML line", line<exporting::putHtmlLine>, 128},
    };
    std::mt19937 rng(4096);
    for (const Form& form : forms) {
        SCOPED_TRACE(form.Name);
        std::uniform_int_distribution<size_t> length(0, std::min<size_t>(form.Longest, 300));
        for (int round = 0; round < 4000; ++round) {
            const size_t n = round % 200 == 0 ? form.Longest : length(rng);
            const std::string text = randomText(rng, n);
            const uint32_t seed = static_cast<uint32_t>(rng());
            const std::string plain = written(form.Write, text, TextWidth::Bytes, seed);
            for (TextWidth width : {TextWidth::Sse2, TextWidth::Avx512}) {
                if (width > exporting::widestTextWidth()) break;
                const std::string wide = written(form.Write, text, width, seed);
                if (wide == plain) continue;
                size_t at = 0;
                while (at < wide.size() && at < plain.size() && wide[at] == plain[at]) ++at;
                FAIL() << "width " << static_cast<int>(width) << ", text of " << n << " bytes: from byte " << at
                       << " of the output, \"" << wide.substr(at, 20) << "\" where the plain loop writes \""
                       << plain.substr(at, 20) << "\"";
            }
        }
    }
}

// The one step for an index line whose bytes the form writes as they are:
// where it takes a line it writes what the form's line writer writes (JSON's
// within its quotes), and it takes every such line where the machine reads
// under a mask. Fields of 40 bytes, each in a block of exactly its size,
// ended by a NUL anywhere or by none.
TEST(PlainRuns, AnIndexLineInOneStepIsTheFormsLine) {
    using exporting::Special;
    using LineWriter = void (*)(exporting::Output&, const exporting::CodeTable&, const char*, size_t);
    using OneStep = size_t (*)(const unsigned char*, size_t, char*);
    struct Form {
        const char* Name;
        Special Bytes;
        LineWriter Write;
        OneStep Step;
        size_t Quotes;  // the writer's own bytes on each side of the line
    };
    const Form forms[] = {
        {"print", Special::None, exporting::putPrintLine, exporting::plainIndexLine<Special::None>, 0},
        {"JSON", Special::Quotes, exporting::putJsonLine, exporting::plainIndexLine<Special::Quotes>, 1},
        {"CSV", Special::Quotes, exporting::putCsvLine, exporting::plainIndexLine<Special::Quotes>, 0},
        {"HTML", Special::Html, exporting::putHtmlLine, exporting::plainIndexLine<Special::Html>, 0},
    };
    std::mt19937 rng(40);
    std::uniform_int_distribution<int> plain(0x20, 0x7E), nulAt(0, 45), odd(0, 11);
    for (int round = 0; round < 20000; ++round) {
        std::string field(40, ' ');
        for (char& c : field) c = static_cast<char>(plain(rng));
        if (odd(rng) == 0)
            field[static_cast<size_t>(nulAt(rng)) % 40] = Odd[static_cast<size_t>(odd(rng)) % Odd.size()];
        const size_t end = static_cast<size_t>(nulAt(rng));
        if (end < 40) field[end] = '\0';
        auto block = std::make_unique<unsigned char[]>(40);
        field.copy(reinterpret_cast<char*>(block.get()), 40);
        const size_t n = strnlen(reinterpret_cast<const char*>(block.get()), 40);
        for (const Form& form : forms) {
            SCOPED_TRACE(form.Name);
            std::string expected;
            {
                auto out = std::make_unique<exporting::Output>();
                out->Capture = &expected;
                form.Write(*out, table(), reinterpret_cast<const char*>(block.get()), n);
                exporting::flush(*out);
            }
            char o[64];
            const size_t wrote = form.Step(block.get(), 40, o);
            const bool asItIs = exporting::plainLength(block.get(), n, form.Bytes) == n;
            if (wrote == exporting::NotPlain) {
                EXPECT_FALSE(asItIs && exporting::widestTextWidth() == TextWidth::Avx512) << field;
                continue;
            }
            EXPECT_TRUE(asItIs) << field;
            EXPECT_EQ(std::string(o, wrote), expected.substr(form.Quotes, expected.size() - 2 * form.Quotes))
                << field;
        }
    }
}

// A line of printable bytes of every length is written as it is, up to its
// first 128 bytes: the line's bytes are copied ahead of the scan in moves
// of a few sizes, each length taking its own.
TEST(PlainRuns, ALineOfEveryLengthIsWrittenWhole) {
    using LineWriter = void (*)(exporting::Output&, const exporting::CodeTable&, const char*, size_t);
    const std::pair<const char*, LineWriter> writers[] = {
        {"print", exporting::putPrintLine},
        {"CSV", exporting::putCsvLine},
        {"HTML", exporting::putHtmlLine},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        for (size_t n = 0; n <= 130; ++n) {
            std::string text;
            for (size_t k = 0; k < n; ++k) text += static_cast<char>('A' + k % 26 + (k / 26) % 2 * 32);
            auto block = std::make_unique<char[]>(n + 1);
            text.copy(block.get(), n);
            std::string bytes;
            auto out = std::make_unique<exporting::Output>();
            out->Capture = &bytes;
            write(*out, table(), block.get(), n);
            exporting::flush(*out);
            EXPECT_EQ(bytes, text.substr(0, 128)) << n << " bytes";
        }
    }
}

// What the plain loop takes and what it leaves for the writer's own steps:
// a run of printable bytes with the line breaks the form takes, each
// followed by a printable byte, up to the first other byte or the end.
TEST(PlainRuns, StopAtTheFirstByteTheFormWritesOtherwise) {
    struct Case {
        const char* Text;
        size_t Taken;   // by the print layout's copier
        const char* Out;
    };
    const Case cases[] = {
        {"plain", 5, "plain"},
        {"one\r\ntwo", 8, "one\n| two"},
        {"one\ntwo", 7, "one\n| two"},
        {"one\r\n\r\ntwo", 3, "one"},   // an empty line: the writer's own step
        {"one\r\n", 3, "one"},          // a break at the end: the same
        {"one\r", 3, "one"},
        {"tab\there", 3, "tab"},
        {"\x01", 0, ""},
        {"caf\xE9", 3, "caf"},
        {"q\"uote", 6, "q\"uote"},  // the print layout writes quotes as they are
    };
    for (TextWidth width : {TextWidth::Bytes, TextWidth::Sse2, TextWidth::Avx512}) {
        if (width > exporting::widestTextWidth()) break;
        const TextWidth before = exporting::useTextWidth(width);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Text);
            const std::string text = c.Text;
            auto block = std::make_unique<unsigned char[]>(text.size());
            text.copy(reinterpret_cast<char*>(block.get()), text.size());
            char out[3 * 16 + 16];
            char* o = out;
            const size_t taken = exporting::copyPlain<exporting::Special::None, exporting::Break::Print>(
                block.get(), 0, text.size(), o);
            EXPECT_EQ(taken, c.Taken);
            EXPECT_EQ(std::string(out, static_cast<size_t>(o - out)), c.Out);
        }
        exporting::useTextWidth(before);
    }
}

}  // namespace
