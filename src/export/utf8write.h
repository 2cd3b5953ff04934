// Card texts, index lines and deck names written as UTF-8 in the ways the
// export modes need: for reading (--print, --list), as JSON strings, as CSV
// fields and as HTML text. Whatever the bytes, what comes out is valid UTF-8
// and holds no control code but line feeds and tabs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/cp437.h"
#include "export/output.h"

namespace exporting {

// Each byte of the deck's code page as it is written.
struct CodeTable {
    char32_t CodePoint[text::cp437::CodeCount];
    char Utf8[text::cp437::CodeCount][4];
    uint8_t Length[text::cp437::CodeCount];
    // C0 codes, DEL, and bytes the code page decodes to C1 controls: never
    // written as they are.
    bool Control[text::cp437::CodeCount];
    // What the print layout shows for each byte (a control code as its
    // picture) and what a JSON string holds for it (escaped when it must
    // be), each padded so that four or eight bytes can be copied at once.
    char Shown[text::cp437::CodeCount][4];
    uint8_t ShownLength[text::cp437::CodeCount];
    char Json[text::cp437::CodeCount][8];
    uint8_t JsonLength[text::cp437::CodeCount];
};

// The table of a code page from its decoder (one byte to one code point).
// Bytes below 0x80 are ASCII whatever the decoder says.
void buildCodeTable(CodeTable& table, char32_t (*decode)(uint8_t));
// Code page 437, the default.
const CodeTable& codeTable437();
// The table for text that is UTF-8 already (a DKO deck's lines and texts,
// as the deck library gives them): ASCII as in every table, control codes
// shown or escaped as there, and every byte from 0x80 on written as it is.
// The deck library's UTF-8 is valid and holds no C1 control, so what comes
// out is too.
const CodeTable& codeTableUtf8();

// Shown in the print layout for a control code that has no picture of its
// own (a C1 control) and for a name's byte that is not UTF-8: U+FFFD.
extern const char ReplacementUtf8[];

// Where the print layout of a text stands between its stretches.
struct PrintTextState {
    bool Started = false;   // "|" of the first line written
    bool LineStart = true;  // nothing of the current line written yet
};

// A card's text in the print layout, a stretch at a time: each line after
// "| " ("|" alone for an empty line). CR LF and a lone LF end a line (a
// stretch never ends between the two); a tab stays; any other control code
// is its control picture (U+2400 to U+241F, U+2421). endPrintText ends the
// last line; a text of no bytes writes nothing at all.
void putPrintText(Output& out, const CodeTable& table, const char* bytes, size_t n, PrintTextState& state);
inline void endPrintText(Output& out, PrintTextState& state) {
    if (state.Started) put(out, '\n');
    state = PrintTextState{};
}
// An index line on one line: every control code, tabs and line breaks too,
// as its control picture; no more than its first 128 bytes (a line has 40,
// a DKO deck's up to 120 of UTF-8).
void putPrintLine(Output& out, const CodeTable& table, const char* bytes, size_t n);

// Bytes of a card's text inside a JSON string, quotes not included: with
// breaks, CR LF and a lone LF as \n; every other control code escaped.
void putJsonChars(Output& out, const CodeTable& table, const char* bytes, size_t n, bool breaks);
// An index line as a JSON string: every control code escaped as it is.
void putJsonLine(Output& out, const CodeTable& table, const char* bytes, size_t n);

// A name from the command line (taken as UTF-8): a byte that is not part of
// a valid sequence becomes U+FFFD, control codes as in putPrintLine.
void putPrintName(Output& out, const char* name);
// The same as a string of its own.
std::string printedName(const char* name);
// The same as a JSON string, control codes escaped.
void putJsonName(Output& out, const char* name);
// A plain ASCII text as a JSON string (the program's own words).
void putJsonAscii(Output& out, const char* text);

// Inside a quoted CSV field (RFC 4180), quotes not included, each quote
// doubled: a card's text with CR LF and a lone LF as LF, a tab kept and any
// other control code as in the print layout; an index line as putPrintLine
// writes it; a name as putPrintName does.
void putCsvText(Output& out, const CodeTable& table, const char* bytes, size_t n);
void putCsvLine(Output& out, const CodeTable& table, const char* bytes, size_t n);
void putCsvName(Output& out, const char* name);

// The same as HTML text, "&", "<", ">", '"' and "'" as character
// references, so that nothing written is markup.
void putHtmlText(Output& out, const CodeTable& table, const char* bytes, size_t n);
void putHtmlLine(Output& out, const CodeTable& table, const char* bytes, size_t n);
void putHtmlName(Output& out, const char* name);

}  // namespace exporting
