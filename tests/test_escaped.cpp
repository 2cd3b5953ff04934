// Names from outside on one line of standard error: nothing in them can end
// the line or reach the terminal as a control code, C0 or C1, in either form.
#include <gtest/gtest.h>

#include <string>

#include "text/escaped.h"

namespace {

using text::PastAscii;

TEST(EscapedNames, ControlCodesAsTheirValue) {
    const struct {
        const char* Name;
        const char* Kept;
        const char* Escaped;
    } rows[] = {
        {"", "", ""},
        {"cards/Plain Name.CRD", "cards/Plain Name.CRD", "cards/Plain Name.CRD"},
        {"\x1b[2J", "\\x1B[2J", "\\x1B[2J"},
        {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d", "a\\x0Ab\\x0Dc\\x09d"},
        {"\x01\x1f~\x7f", "\\x01\\x1F~\\x7F", "\\x01\\x1F~\\x7F"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\\xC3\\xA9"},
        // C1 controls, as bytes of ISO 8859 and in UTF-8; 0xA0 on, and UTF-8
        // whose later bytes are 0x80 to 0x9F, are letters.
        {"\x80\x9b\xff", "\\x80\\x9B\xff", "\\x80\\x9B\\xFF"},
        {"a\xc2\x9b[2Jb", "a\\xC2\\x9B[2Jb", "a\\xC2\\x9B[2Jb"},
        {"\xc2\xa0\xc5\x9f\xe2\x82\xac\xe9", "\xc2\xa0\xc5\x9f\xe2\x82\xac\xe9",
         "\\xC2\\xA0\\xC5\\x9F\\xE2\\x82\\xAC\\xE9"},
        {"\\x41", "\\x41", "\\x41"},  // a backslash stays as it is
    };
    for (const auto& row : rows) {
        EXPECT_EQ(text::escapedName(row.Name, PastAscii::Kept), row.Kept) << row.Kept;
        EXPECT_EQ(text::escapedName(row.Name, PastAscii::Escaped), row.Escaped) << row.Escaped;
    }
}

}  // namespace
