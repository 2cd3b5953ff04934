// A name from outside (an option, a path) fit for one line of standard
// error: whatever its bytes, it can neither end the line nor drive the
// terminal.
#pragma once

#include <string>

namespace text {

// What becomes of the bytes from 0x80 on: kept as they are, so that a name
// reads as the locale spells it, or each escaped as well.
enum class PastAscii { Kept, Escaped };

// The name with every C0 control code and DEL as \xNN (capital hex digits),
// and the bytes past ASCII as asked; kept, but for the C1 controls, which
// are escaped too: a byte 0x80 to 0x9F that is no part of a UTF-8
// character, and the UTF-8 of U+0080 to U+009F.
std::string escapedName(const char* name, PastAscii pastAscii);

}  // namespace text
