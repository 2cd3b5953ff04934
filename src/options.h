// The command line and the environment, read before the terminal is taken:
// what the run is asked to do, as a plain record. Every way of running
// shares the one option set.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "console/graphics.h"

// What a run does with its decks.
enum class RunMode {
    View,   // the full-screen viewer on the first deck
    Print,  // --print: every card as text
    Json,   // --json: the decks as one JSON document
    List,   // --list: the index lines
    Csv,    // --csv: the cards as one CSV table
    Html,   // --html: the decks as one web page
};

typedef struct tagOptions {
    RunMode Mode = RunMode::View;
    // --pictures DIR: where the cards' pictures are written; null when not
    // asked. It goes with any mode but the viewer, or alone.
    const char* PicturesDir = nullptr;
    // --objects DIR: where embedded objects' own files are written; null
    // when not asked. It goes as --pictures does, and beside it.
    const char* ObjectsDir = nullptr;
    // The code page of the cards as named by -c or STACKLEAF_CODEPAGE; null
    // for the default, 1252.
    const char* CodePage = nullptr;
    // The operands, in order: the decks. They point into argv.
    std::vector<char*> Decks;
    // Mouse reports asked of the terminal; off with --mouse=off or
    // STACKLEAF_MOUSE=off (the option wins), which leave the mouse to the
    // terminal's own selection.
    bool Mouse = true;
    // How the viewer draws pictures, from --graphics or STACKLEAF_GRAPHICS
    // (the option wins); Auto lets the terminal decide.
    con::graphics::Mode Graphics = con::graphics::Mode::Auto;
    // --help was asked.
    bool Help = false;
    // --version was asked.
    bool Version = false;
    // Why the command line was refused, one line without the program's name;
    // empty when it was not.
    std::string Problem;
} OptionsType;

// What parseOptions found.
enum class ParseResult {
    Run,      // the record says what to do
    Help,     // --help: the usage goes to standard output, status 0
    Version,  // --version: "stackleaf VERSION" goes to standard output, status 0
    Usage,    // a usage error (Problem says which): that line and a hint go to standard error, status 2
};

// Reads the options and operands (getopt_long; "--" ends the options, and
// options may follow the operands), STACKLEAF_CODEPAGE from envCodePage,
// STACKLEAF_MOUSE from envMouse and STACKLEAF_GRAPHICS from envGraphics
// (each null or empty when unset; the option wins). Nothing is written and
// argv is not changed. A usage error wins over --help, and --help over
// --version.
ParseResult parseOptions(int argc, char* const* argv, const char* envCodePage, OptionsType* O,
                         const char* envMouse = nullptr, const char* envGraphics = nullptr);

// The usage: the synopsis and a line or more for each option.
void printUsage(std::FILE* out);

// The whole start of a run from the command line: parses it, answers --help
// and usage errors, and chooses the code page of the cards. Returns -1 when
// the run is to go on as O says, else the exit status to end with: 0 after
// --help or --version, 1 when either could not be written, 2 after a usage
// error or a code page that cannot be used.
int prepareRun(int argc, char* const* argv, OptionsType* O);
