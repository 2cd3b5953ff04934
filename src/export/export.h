// The export modes: decks written out as text, as JSON, as a CSV table, as
// a web page, as their index lines, and their pictures and objects as files,
// with no terminal. One run goes through the decks in the order named; a
// deck that cannot be read is reported and the others are still written.
#pragma once

#include <string>
#include <vector>

#include "export/output.h"
#include "export/utf8write.h"

namespace exporting {

enum class Mode {
    None,   // pictures or objects alone
    Print,  // every card as text
    Json,   // one JSON document
    List,   // the index lines
    Csv,    // one CSV table
    Html,   // one web page
};

struct Request {
    Mode Form = Mode::None;
    const char* PicturesDir = nullptr;  // null: no pictures are written
    const char* ObjectsDir = nullptr;   // null: no objects are written
    std::vector<const char*> Decks;
    const CodeTable* Table = nullptr;  // null: code page 437
};

// Where diagnostics go: standard error, or in tests a string.
struct Messages {
    std::string* Capture = nullptr;
};
// One line "stackleaf: what" on standard error.
void message(Messages& err, const std::string& what);

// Runs the request; the exit status: 0, or 1 when a deck could not be read,
// a picture or object file was not written (one of that name was there, or
// it could not be written), or the output failed. Damaged cards alone leave
// it 0. A closed output ends the run quietly with the status so far.
int runExport(const Request& request, Output& out, Messages& err);

}  // namespace exporting
