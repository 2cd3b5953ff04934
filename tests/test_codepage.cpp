// The code page of the cards: which names are taken, and what card bytes
// decode to and show as in each.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/present.h"
#include "printing.h"
#include "text/codepage.h"
#include "text/cp437.h"

namespace {

using harness::PrintTo;
namespace cp = text::codepage;

// Checks the card code page at three depths: the answer choose gives for a name, the values
// decode, cellGlyph and appendUtf8 give for a byte, and the bytes presentFrame emits once that
// byte stands in a cell. The page in use is state shared by the whole process, so a test selects
// its page before it looks at a byte, and each fixture puts the default back afterwards. Tables of
// rows feed the parameterised suites, while the plain tests compare whole 256-byte tables, a
// string, and cells saved and restored.
class CodePage : public testing::Test {
protected:
    void TearDown() override { cp::chooseDefault(); }
};

struct NameRow {
    const char* Name;
    const char* CodePage;
    // Anything but Chosen also means that the page in use must stay as it was.
    cp::Choice Expected;
};

// The refusals differ in kind: UTF-16LE needs more than one byte for a character, while IBM037 is
// single-byte but puts the ASCII letters elsewhere, 'A' at 0xC1.
const NameRow NameRows[] = {
    {"Digits", "1252", cp::Choice::Chosen},
    {"CpPrefix", "cp1252", cp::Choice::Chosen},
    {"WindowsName", "windows-1252", cp::Choice::Chosen},
    {"Dos437", "437", cp::Choice::Chosen},
    {"Dos850", "850", cp::Choice::Chosen},
    {"Cyrillic866", "866", cp::Choice::Chosen},
    {"Central1250", "1250", cp::Choice::Chosen},
    {"Vietnamese1258", "1258", cp::Choice::Chosen},
    {"Latin2", "ISO-8859-2", cp::Choice::Chosen},
    {"Koi8r", "KOI8-R", cp::Choice::Chosen},
    {"Unknown", "no-such-page", cp::Choice::Unknown},
    {"Empty", "", cp::Choice::Unknown},
    // iconv drops what it does not take from a name, and what is left of
    // these names nothing, which it takes for the locale's own (ASCII here).
    {"PunctuationAlone", "!", cp::Choice::Unknown},
    {"SlashAlone", "/", cp::Choice::Unknown},
    {"AtSigns", "@@", cp::Choice::Unknown},
    {"OptionsAlone", "//IGNORE", cp::Choice::Unknown},
    {"ARealNameWithMore", "ISO-8859-1!!", cp::Choice::Unknown},
    {"ARealNameWithOptions", "CP1252//TRANSLIT", cp::Choice::Unknown},
    {"AliasWithColon", "ISO_8859-1:1987", cp::Choice::Chosen},
    {"Utf8", "UTF-8", cp::Choice::MultiByte},
    {"ShiftJis", "SHIFT_JIS", cp::Choice::MultiByte},
    {"Utf16", "UTF-16LE", cp::Choice::MultiByte},
    {"Ebcdic", "IBM037", cp::Choice::NotAscii},
};

class CodePageNames : public testing::TestWithParam<NameRow> {
protected:
    // Needed for the refused rows too, since they end with 1251 still in use.
    void TearDown() override { cp::chooseDefault(); }
};

TEST_P(CodePageNames, AreTakenOrRefused) {
    const NameRow& row = GetParam();
    // Start from a page that is not the default, or a refusal that fell back to the default would
    // look like one that changed nothing.
    ASSERT_EQ(cp::choose("1251"), cp::Choice::Chosen);
    EXPECT_EQ(cp::choose(row.CodePage), row.Expected);
    // a refused name leaves the code page in use as it was
    if (row.Expected != cp::Choice::Chosen) {
        // 0xC0 tells the pages apart: U+0410 in 1251, but U+00C0 in 1252 and U+2514 in 437.
        EXPECT_EQ(cp::decode(0xC0), U'\u0410');
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CodePageNames, testing::ValuesIn(NameRows), harness::CaseName{});

// Writes each table as 256 decimal numbers in one string, so that one comparison covers the whole
// page. The blank after each number keeps 1, 23 from reading like 12, 3.
TEST_F(CodePage, NamesOfOnePageGiveOneTable) {
    std::string expected;
    ASSERT_EQ(cp::choose("windows-1252"), cp::Choice::Chosen);
    for (int b = 0; b < 256; ++b) expected += std::to_string(cp::decode(static_cast<uint8_t>(b))) + " ";
    // The null pointer asks for the default, which ties the built-in table to the one the names
    // give. Its cast is needed because the list must deduce a single element type, and a bare
    // nullptr has its own.
    for (const char* name : {"1252", "cp1252", "CP1252", static_cast<const char*>(nullptr)}) {
        ASSERT_EQ(cp::choose(name), cp::Choice::Chosen) << name;
        std::string got;
        for (int b = 0; b < 256; ++b) got += std::to_string(cp::decode(static_cast<uint8_t>(b))) + " ";
        EXPECT_EQ(got, expected) << name;
    }
}

// The default's table is built in: every byte as iconv's CP1252 has it, the
// five it leaves undefined as the mark, and shown as choose shows any page's.
TEST_F(CodePage, TheDefaultIs1252AsIconvHasIt) {
    // Naming the byte order keeps iconv from writing a byte order mark, so one character fills
    // exactly the four bytes of out.
    const iconv_t cd = iconv_open("UTF-32LE", "CP1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    cp::chooseDefault();
    std::string undefined;
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        char in[1] = {static_cast<char>(b)};
        unsigned char out[4] = {};
        // iconv moves these pointers and lowers the counts as it converts, so they are set afresh
        // for each byte.
        char* inp = in;
        char* outp = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        // A call without buffers returns the descriptor to its initial state, so a byte that
        // failed cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool defined = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
        // The low byte comes first: 0x80 gives AC 20 00 00, which makes 0x20AC. The fourth byte is
        // left out because Unicode ends at 0x10FFFF and it is zero.
        const char32_t c = defined ? static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16) : cp::Mark;
        if (!defined) undefined += std::to_string(b) + " ";
        const auto byte = static_cast<uint8_t>(b);
        EXPECT_EQ(static_cast<uint32_t>(cp::decode(byte)), static_cast<uint32_t>(c));
        const bool control = b < 0x20 || b == 0x7F;
        // A control byte decodes to itself but is shown as its 437 picture, so the expected glyph
        // does not come from c here.
        const char32_t shown = control ? text::cp437::toUnicode(byte) : cp::cellForm(c);
        // Zero stands for "the 437 glyph will do". 'z' is the same in both pages and gives 0,
        // while 0xFC is U+00FC here but U+207F in 437 and so gives U+00FC.
        EXPECT_EQ(static_cast<uint32_t>(cp::cellGlyph(byte)),
                  static_cast<uint32_t>(shown == text::cp437::toUnicode(byte) ? 0 : shown));
    }
    iconv_close(cd);
    // In hex these are 81, 8D, 8F, 90 and 9D. The list is fixed so that an iconv which defines one
    // of them fails here instead of quietly shifting what the loop expects.
    EXPECT_EQ(undefined, "129 141 143 144 157 ");
}

struct ByteRow {
    const char* Name;
    const char* CodePage;  // null: the default
    uint8_t Byte;
    char32_t Decoded;       // what decode gives
    char32_t Glyph;         // what cellGlyph gives: 0 when the byte's 437 glyph
    // A view with a length, because the row for byte 0 expects a string holding one zero byte,
    // which a plain C string would end before.
    std::string_view Utf8;  // what appendUtf8 gives
};

// The three results may differ for one byte. Latin-1's 0x85 stays U+0085 when decoded and in
// UTF-8, yet its cell shows the mark; 1258's 0xEC carries the dotted circle flag in its glyph
// alone, and the text keeps the bare combining mark.
const ByteRow ByteRows[] = {
    {"DefaultIs1252Letter", nullptr, 0xDF, U'\u00DF', U'\u00DF', "\xC3\x9F"},
    {"DefaultIs1252Quote", nullptr, 0x92, U'\u2019', U'\u2019', "\xE2\x80\x99"},
    {"DefaultIs1252Undefined", nullptr, 0x9D, cp::Mark, cp::Mark, "\xEF\xBF\xBD"},
    {"DefaultControlKeepsPicture", nullptr, 0x1A, U'\u001A', 0, "\x1A"},
    {"DefaultDelKeepsHouse", nullptr, 0x7F, U'\u007F', 0, "\x7F"},
    {"DefaultNul", nullptr, 0x00, U'\u0000', 0, std::string_view("\0", 1)},
    {"Dos437Letter", "437", 0x81, U'\u00FC', 0, "\xC3\xBC"},
    {"Dos437Ascii", "437", 'A', U'A', 0, "A"},
    {"Dos437Frame", "cp437", 0xC4, U'\u2500', 0, "\xE2\x94\x80"},
    {"Dos437LineFeed", "437", '\n', U'\n', 0, "\n"},
    {"Western1252Umlaut", "1252", 0xFC, U'\u00FC', U'\u00FC', "\xC3\xBC"},
    {"Western1252Euro", "1252", 0x80, U'\u20AC', U'\u20AC', "\xE2\x82\xAC"},
    {"Western1252SameAs437", "1252", 'z', U'z', 0, "z"},
    {"Western1252Undefined", "1252", 0x81, cp::Mark, cp::Mark, "\xEF\xBF\xBD"},
    {"Western1252ControlKeepsPicture", "1252", 0x01, U'\u0001', 0, "\x01"},
    {"Western1252DelKeepsHouse", "1252", 0x7F, U'\u007F', 0, "\x7F"},
    {"Cyrillic1251Letter", "1251", 0xC0, U'\u0410', U'\u0410', "\xD0\x90"},
    {"Cyrillic1251Undefined", "1251", 0x98, cp::Mark, cp::Mark, "\xEF\xBF\xBD"},
    {"Latin1C1ControlAsMark", "ISO-8859-1", 0x85, U'\u0085', cp::Mark, "\xC2\x85"},
    {"Vietnamese1258CombiningMark", "1258", 0xEC, U'\u0301', U'\u0301' | cp::OnDottedCircle, "\xCC\x81"},
};

class CodePageBytes : public testing::TestWithParam<ByteRow> {
protected:
    void TearDown() override { cp::chooseDefault(); }
};

TEST_P(CodePageBytes, DecodeAndShow) {
    const ByteRow& row = GetParam();
    ASSERT_EQ(cp::choose(row.CodePage), cp::Choice::Chosen);
    EXPECT_EQ(static_cast<uint32_t>(cp::decode(row.Byte)), static_cast<uint32_t>(row.Decoded));
    EXPECT_EQ(static_cast<uint32_t>(cp::cellGlyph(row.Byte)), static_cast<uint32_t>(row.Glyph));
    std::string utf8;
    const char byte = static_cast<char>(row.Byte);
    // The length is passed explicitly, so byte 0 counts as a character and not as an end.
    cp::appendUtf8(utf8, &byte, 1);
    EXPECT_EQ(utf8, row.Utf8);
}

INSTANTIATE_TEST_SUITE_P(Rows, CodePageBytes, testing::ValuesIn(ByteRows), harness::CaseName{});

TEST_F(CodePage, TextDecodesByteByByte) {
    ASSERT_EQ(cp::choose("1252"), cp::Choice::Chosen);
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the 'e' would become part of it.
    const std::string card =
        "M\xFCller\r\nStra\xDF"
        "e 5";
    std::string utf8;
    cp::appendUtf8(utf8, card.data(), card.size());
    EXPECT_EQ(utf8,
              "M\xC3\xBCller\r\nStra\xC3\x9F"
              "e 5");
}

// ---- what the terminal receives ------------------------------------------------

struct SentRow {
    const char* Name;
    const char* CodePage;  // null: the default
    con::TextPage Page;
    uint8_t Byte;
    const char* Sent;  // the UTF-8 bytes of the cell
};

// The Program rows use bytes that mean something else in the card page: 0xFC under 1252 goes out
// as U+00FC from Cards but as 437's U+207F from Program. A C1 control such as 0x9B must go out as
// the mark, since a terminal may act on it. The combining mark follows U+25CC, which gives it a
// base to sit on.
const SentRow SentRows[] = {
    {"DefaultLetter", nullptr, con::TextPage::Cards, 0xDF, "\xC3\x9F"},
    {"DefaultEuro", nullptr, con::TextPage::Cards, 0x80, "\xE2\x82\xAC"},
    {"DefaultUndefined", nullptr, con::TextPage::Cards, 0x8F, "\xEF\xBF\xBD"},
    {"DefaultControlPicture", nullptr, con::TextPage::Cards, 0x01, "\xE2\x98\xBA"},
    {"DefaultHouse", nullptr, con::TextPage::Cards, 0x7F, "\xE2\x8C\x82"},
    {"DefaultProgramFrameStays437", nullptr, con::TextPage::Program, 0xC4, "\xE2\x94\x80"},
    {"Dos437Letter", "437", con::TextPage::Cards, 0x81, "\xC3\xBC"},
    {"Dos437Control", "437", con::TextPage::Cards, 0x01, "\xE2\x98\xBA"},
    {"Dos437Frame", "437", con::TextPage::Cards, 0xC4, "\xE2\x94\x80"},
    {"Dos437House", "437", con::TextPage::Cards, 0x7F, "\xE2\x8C\x82"},
    {"Western1252Letter", "1252", con::TextPage::Cards, 0xFC, "\xC3\xBC"},
    {"Western1252Quote", "1252", con::TextPage::Cards, 0x92, "\xE2\x80\x99"},
    {"Western1252ControlPicture", "1252", con::TextPage::Cards, 0x01, "\xE2\x98\xBA"},
    {"Western1252Undefined", "1252", con::TextPage::Cards, 0x81, "\xEF\xBF\xBD"},
    {"Western1252ProgramFrameStays437", "1252", con::TextPage::Program, 0xC4, "\xE2\x94\x80"},
    {"Western1252ProgramLetterStays437", "1252", con::TextPage::Program, 0xFC, "\xE2\x81\xBF"},
    {"Cyrillic1251Letter", "1251", con::TextPage::Cards, 0xC0, "\xD0\x90"},
    {"Cyrillic1251Undefined", "1251", con::TextPage::Cards, 0x98, "\xEF\xBF\xBD"},
    {"Cyrillic1251Euro", "1251", con::TextPage::Cards, 0x88, "\xE2\x82\xAC"},
    {"Cyrillic1251ControlPicture", "1251", con::TextPage::Cards, 0x1A, "\xE2\x86\x92"},
    {"Cyrillic1251ProgramFrameStays437", "1251", con::TextPage::Program, 0xC0, "\xE2\x94\x94"},
    {"Greek1253Undefined", "1253", con::TextPage::Cards, 0xAA, "\xEF\xBF\xBD"},
    {"Latin1C1ControlNeverSent", "ISO-8859-1", con::TextPage::Cards, 0x9B, "\xEF\xBF\xBD"},
    {"Vietnamese1258MarkOnDottedCircle", "1258", con::TextPage::Cards, 0xEC, "\xE2\x97\x8C\xCC\x81"},
};

class CodePageSent : public testing::TestWithParam<SentRow> {
protected:
    // The text page is shared state as well, so both settings go back, even when an assertion ends
    // the test early.
    void TearDown() override {
        con::textpage(con::TextPage::Program);
        cp::chooseDefault();
    }
};

// Presents twice with the same state: the first frame brings the presenter up to date with a blank
// screen, so the second holds only what the one written cell changed.
TEST_P(CodePageSent, ToTheTerminal) {
    const SentRow& row = GetParam();
    ASSERT_EQ(cp::choose(row.CodePage), cp::Choice::Chosen);
    con::resetScreen();
    con::present::PresenterState state;
    con::present::resetPresenter(state, con::ScreenWidth, con::ScreenHeight);
    std::string frame(con::present::FrameCapacity, '\0');
    // The cursor is given as 1, 1, where the byte will be written, so the second frame needs no
    // cursor movement before the cell.
    ASSERT_GT(con::present::presentFrame(state, con::cells(), 1, 1, false, con::present::ColourMode::Ansi16,
                                         frame.data(), frame.size()),
              0u);

    con::textpage(row.Page);
    const char byte = static_cast<char>(row.Byte);
    con::cputn(&byte, 1);
    const size_t n =
        con::present::presentFrame(state, con::cells(), con::cursorColumn(), con::cursorRow(), false,
                                   con::present::ColourMode::Ansi16, frame.data(), frame.size());
    // the cell alone: the cursor was there, and the terminal's moves on with it
    EXPECT_EQ(frame.substr(0, n), row.Sent);
}

INSTANTIATE_TEST_SUITE_P(Rows, CodePageSent, testing::ValuesIn(SentRows), harness::CaseName{});

// Saves two cells, clears the screen and puts them back, to show that a glyph travels with the
// saved bytes and is not worked out again from the character.
TEST_F(CodePage, SavedCellsComeBackWithTheirGlyphs) {
    ASSERT_EQ(cp::choose("1251"), cp::Choice::Chosen);
    con::resetScreen();
    con::textpage(con::TextPage::Cards);
    con::cputs("\xC0\xC1");
    // Back to Program before saving and restoring, so the Cards setting cannot be what brings the
    // glyphs back.
    con::textpage(con::TextPage::Program);
    std::string saved(2 * con::SavedCellBytes, '\0');
    // The rectangle is one-based and includes both corners, so 1, 1, 2, 1 is two cells; cellAt
    // below counts from zero.
    ASSERT_EQ(con::gettext(1, 1, 2, 1, saved.data()), 1);
    con::clrscr();
    // Proves the glyph is really gone, or the checks after puttext could pass on leftover cells.
    ASSERT_EQ(con::cellAt(0, 0).Glyph, 0u);
    ASSERT_EQ(con::puttext(1, 1, 2, 1, saved.data()), 1);
    EXPECT_EQ(con::cellAt(0, 0).Ch, 0xC0);
    EXPECT_EQ(static_cast<uint32_t>(con::cellAt(0, 0).Glyph), 0x0410u);
    EXPECT_EQ(static_cast<uint32_t>(con::cellAt(1, 0).Glyph), 0x0411u);
}

}  // namespace
