// The code page the cards were written in, and what their bytes show as.
// Card files were written by Cardfile under Windows, in the Windows code
// page of the writer's country: 1252 in Western Europe and the Americas,
// the default, 1250, 1251, ...; 437 shows them as a DOS screen did.
// Chosen once at start-up, when the tables are built: iconv for any code
// page but 1252, whose table is built in, and 437, whose table is the
// console's own. Frames, menus and the program's own texts stay in 437
// whatever is chosen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace text::codepage {

// What a byte the code page leaves undefined shows as, on the screen and in
// UTF-8: U+FFFD, the replacement character.
constexpr char32_t Mark = 0xFFFD;

// Set in a cell's character: a combining mark, drawn on a dotted circle
// (U+25CC) so that it takes its cell's column.
constexpr char32_t OnDottedCircle = 0x80000000;

enum class Choice {
    Chosen,
    Unknown,    // iconv does not know the name
    MultiByte,  // some byte only begins a character (UTF-8, Shift JIS, UTF-16, ...)
    NotAscii,   // the code page does not keep the ASCII characters (EBCDIC)
};

// Chooses the code page by name: "1252" (the default), "437", or any
// single-byte code page that iconv knows, letter case aside; a name of
// digits alone is also tried with "CP" before it, so "1250", "cp1250" and
// "windows-1250" name the same one. A name of anything but letters, digits
// and "-_.:+()", or of no letter or digit, is Unknown: iconv would take what
// it made of it for the locale's own code page. Null chooses 1252. After
// anything but Chosen the code page in use stays as it was.
Choice choose(const char* name);
// Code page 1252, as at start-up.
void chooseDefault();

// ---- card bytes as characters ------------------------------------------------

// The character of a card byte: the control codes (0 to 31 and 127) as
// themselves, whatever the code page; Mark for a byte the code page leaves
// undefined. The C1 controls of the ISO 8859 code pages (128 to 159) come
// back as themselves too: a caller that writes them to a terminal must not
// pass them on.
char32_t decode(uint8_t byte);
// Appends the UTF-8 form of n card bytes, each decoded as decode does.
void appendUtf8(std::string& out, const char* bytes, size_t n);

// The card byte that decode turns into c, for writing a character back: the
// lowest such byte when several are; false when none is. Mark stands for
// the bytes the code page leaves undefined, and is never encoded.
bool encode(char32_t c, uint8_t* byte);

// What a card byte shows as in a cell when that differs from the byte's code
// page 437 glyph, else 0: a control code always shows as its 437 picture (as
// the index lines show them), any other byte as cellForm of its character.
char32_t cellGlyph(uint8_t byte);

// What a character shows as in one cell: itself when it takes one column;
// a combining mark as itself with OnDottedCircle; anything else (a control
// code, a character of no width or of two columns, an invisible format
// character) as Mark.
char32_t cellForm(char32_t c);

// A character as a cell holds it: the code page 437 code that draws it, or,
// when none does or cellForm shows it otherwise, '?' and cellForm's glyph.
struct CellChar {
    uint8_t Ch;
    char32_t Glyph;  // 0 when Ch draws it
};
CellChar cellChar(char32_t c);

// ---- what the terminal receives ----------------------------------------------

// Bytes of the UTF-8 form of one cell: a character of up to 4 bytes, or a
// dotted circle and a mark.
constexpr size_t MaxCellBytes = 8;

// The UTF-8 form of what a cell shows: glyph when it is not 0, else the code
// page 437 glyph of ch. Writes at most MaxCellBytes and returns the count.
size_t cellUtf8(uint8_t ch, char32_t glyph, char* out);

}  // namespace text::codepage
