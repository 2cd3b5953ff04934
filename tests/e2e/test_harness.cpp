// The harness itself: reading captures back into cells, and one live round
// trip through tmux with a shell command instead of the program.
#include <gtest/gtest.h>

#include "printing.h"
#include "tmux.h"

using namespace e2e;
using harness::PrintTo;

struct SgrCase {
    const char* Name;
    const char* Capture;
    int Fg, Bg;
    ColourForm FgForm, BgForm;
};

class CaptureColours : public testing::TestWithParam<SgrCase> {};

TEST_P(CaptureColours, MapToDosNumbers) {
    const SgrCase& c = GetParam();
    const Screen s = parseCapture(c.Capture);
    const Cell& cell = s.at(1, 1);
    EXPECT_EQ(cell.Ch, "X");
    EXPECT_EQ(cell.Fg, c.Fg);
    EXPECT_EQ(cell.Bg, c.Bg);
    EXPECT_EQ(cell.FgForm, c.FgForm);
    EXPECT_EQ(cell.BgForm, c.BgForm);
}

constexpr auto D = ColourForm::Default, A = ColourForm::Ansi, P = ColourForm::Palette, R = ColourForm::Rgb;

INSTANTIATE_TEST_SUITE_P(
    Sgr, CaptureColours,
    testing::Values(SgrCase{"Plain", "X", DefaultColour, DefaultColour, D, D},
                    // ANSI red is DOS 4, ANSI blue DOS 1; yellow and cyan swap the same way.
                    SgrCase{"AnsiRedOnBlue", "\x1b[31m\x1b[44mX", Red, Blue, A, A},
                    SgrCase{"AnsiYellowOnCyan", "\x1b[33;46mX", Brown, Cyan, A, A},
                    SgrCase{"BrightForeground", "\x1b[93;40mX", Yellow, Black, A, A},
                    SgrCase{"BrightBackground", "\x1b[34;101mX", Blue, LightRed, A, A},
                    SgrCase{"ResetToDefault", "\x1b[31;44m\x1b[39;49mX", DefaultColour, DefaultColour, D, D},
                    SgrCase{"ZeroResets", "\x1b[31;44m\x1b[0mX", DefaultColour, DefaultColour, D, D},
                    SgrCase{"EmptyResets", "\x1b[31;44m\x1b[mX", DefaultColour, DefaultColour, D, D},
                    SgrCase{"Palette16", "\x1b[38;5;12m\x1b[48;5;4mX", LightBlue, Blue, P, P},
                    SgrCase{"PaletteCubeWhite", "\x1b[38;5;231;48;5;16mX", White, Black, P, P},
                    SgrCase{"PaletteNotDos", "\x1b[38;5;100mX", OtherColour, DefaultColour, P, D},
                    SgrCase{"RgbVga", "\x1b[38;2;255;255;85m\x1b[48;2;0;0;170mX", Yellow, Blue, R, R},
                    SgrCase{"RgbBrown", "\x1b[38;2;170;85;0;48;2;85;85;85mX", Brown, DarkGrey, R, R},
                    SgrCase{"RgbNotVga", "\x1b[38;2;1;2;3mX", OtherColour, DefaultColour, R, D},
                    SgrCase{"RgbColonForm", "\x1b[38:2::0:170:170mX", Cyan, DefaultColour, R, D},
                    SgrCase{"OtherCodesKeepColours", "\x1b[36;40m\x1b[1;7mX", Cyan, Black, A, A}),
    harness::CaseName{});

TEST(Capture, PlacesCharactersAndCarriesColoursAcrossRows) {
    const Screen s = parseCapture("\x1b[36;40m\xe2\x96\xa0 ab\n\xe2\x94\x8c\x1b[0mz\n\n\x1b[47m \n");
    EXPECT_EQ(s.at(1, 1).Ch, "\xe2\x96\xa0");  // U+25A0 takes one cell
    EXPECT_EQ(s.text(1, 1, 4), "\xe2\x96\xa0 ab");
    EXPECT_EQ(s.at(1, 2).Ch, "\xe2\x94\x8c");
    EXPECT_EQ(s.at(1, 2).Fg, Cyan);  // the pen goes on from the row above
    EXPECT_EQ(s.at(2, 2).Fg, DefaultColour);
    EXPECT_EQ(s.at(1, 3).Ch, " ");  // an empty row is blank
    EXPECT_EQ(s.at(1, 4).Bg, LightGrey);
    EXPECT_EQ(s.at(2, 4).Bg, DefaultColour);  // cells past the end of a row are defaults
    EXPECT_EQ(s.rowTrimmed(1), "\xe2\x96\xa0 ab");
    EXPECT_THROW(s.at(81, 1), std::out_of_range);
}

TEST(Capture, WideCharacterTakesTwoCells) {
    const Screen s = parseCapture("\xe4\xb8\x80z");  // U+4E00
    EXPECT_EQ(s.at(1, 1).Ch, "\xe4\xb8\x80");
    EXPECT_EQ(s.at(2, 1).Ch, "");
    EXPECT_EQ(s.at(3, 1).Ch, "z");
}

// A real tmux round trip with printf, so a fault in the harness shows apart
// from one in the program.
TEST(Tmux, ShellOutputReadsBackAsCells) {
    Session s;
    s.startShell();
    EXPECT_EQ(s.query("#{pane_width}x#{pane_height}"), "80x25");
    s.type(
        "clear; printf '\\033[36;40m\\342\\226\\240 SLF\\033[0m "
        "\\033[38;2;0;0;170;48;2;170;170;170mblue\\033[0m\\n'");
    s.key("Enter");
    ASSERT_TRUE(s.waitFor([](const Screen& sc) { return sc.rowTrimmed(1) == "\xe2\x96\xa0 SLF blue"; }))
        << s.last().dump();
    const Screen& sc = s.last();
    EXPECT_EQ(sc.at(1, 1).Fg, Cyan);
    EXPECT_EQ(sc.at(1, 1).Bg, Black);
    EXPECT_EQ(sc.at(7, 1).Fg, Blue);
    EXPECT_EQ(sc.at(7, 1).Bg, LightGrey);
    EXPECT_EQ(sc.at(7, 1).BgForm, ColourForm::Rgb);

    s.type("exit 7");
    s.key("Enter");
    EXPECT_EQ(s.waitForEnd(), 7);
}
