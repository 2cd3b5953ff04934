// Pictures in the console: the mode's names, its choice from the
// environment and the terminal's answers, symbols judged by the light and
// colour of their cells (never by chafa's exact characters), the sixel and
// kitty bytes read back to pixels by the tests' own decoders, and a pixel
// picture placed by the frames and taken down when its cells change.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/graphics.h"
#include "console/present.h"
#include "harness.h"
#include "terminalimages.h"

namespace {

namespace graphics = con::graphics;
using graphics::Mode;
using con::present::ColourMode;

// ==== pictures to draw =========================================================

struct Picture {
    // Sizes in pixels. Rgba holds the rows from the top, four bytes a pixel, so its length is
    // Width * Height * 4.
    int Width, Height;
    std::vector<uint8_t> Rgba;
    // Hands over the address of Rgba's own bytes, so the Picture must live as long as the call
    // that reads them. A temporary, as in halves(...).pixels(), lasts to the end of the full
    // expression, which is enough.
    graphics::Pixels pixels() const { return {Rgba.data(), Width, Height}; }
    // The pixel as 0xRRGGBB with its alpha left out, the form the colour constants have. Nothing
    // checks x and y, so they must lie inside: in a picture 40 wide, (3, 2) starts at byte 4 * (2
    // * 40 + 3) = 332.
    uint32_t at(int x, int y) const {
        const uint8_t* p = Rgba.data() + 4 * static_cast<size_t>(y * Width + x);
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
};

// Chosen far apart for the judging below: light() gives 16 for Dark and 240 for Light, and Red and
// Blue have 224 in their own channel against 16 in the other.
constexpr uint32_t Dark = 0x101010, Light = 0xF0F0F0, Red = 0xE01010, Blue = 0x1010E0;

// colour(x, y) for every pixel.
template <typename Colour>
Picture picture(int width, int height, Colour colour) {
    Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height) * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* out = p.Rgba.data() + 4 * static_cast<size_t>(y * width + x);
            out[0] = static_cast<uint8_t>(c >> 16);
            out[1] = static_cast<uint8_t>(c >> 8);
            out[2] = static_cast<uint8_t>(c);
            // Opaque throughout, so no background can mix into the colours that are compared
            // later.
            out[3] = 0xFF;
        }
    return p;
}

// The split is at width / 2: 64 pixels wide gives Dark at x 0 to 31 and Light from 32 on. The
// callers choose widths of an even number of cells, so the split falls between two cells.
Picture halves(int width, int height) {
    return picture(width, height, [width](int x, int) { return x < width / 2 ? Dark : Light; });
}

// The same split by rows: at a height of 64, rows 0 to 31 are red and 32 to 63 blue.
Picture redOverBlue(int width, int height) {
    return picture(width, height, [height](int, int y) { return y < height / 2 ? Red : Blue; });
}

// ==== judging cells ==============================================================

int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
// The plain mean of the three channels, cut to a whole number: 0xE01010 gives (224 + 16 + 16) / 3
// = 85.
int light(uint32_t c) { return (channel(c, 16) + channel(c, 8) + channel(c, 0)) / 3; }

// The colour a cell shows: a blank its background, a full block its
// foreground, any other symbol the mean of the two.
uint32_t shown(char32_t ch, uint32_t fg, uint32_t bg) {
    if (ch == U' ') return bg;
    if (ch == 0x2588) return fg;
    // Each channel is averaged by itself and shifted back to its place. A mean never exceeds 255,
    // so the three parts cannot overlap when they are joined. Dark and Light together give 128 a
    // channel, which passes neither as dark nor as light in the tests.
    auto mean = [&](int shift) {
        return static_cast<uint32_t>((channel(fg, shift) + channel(bg, shift)) / 2) << shift;
    };
    return mean(16) | mean(8) | mean(0);
}
uint32_t shown(const graphics::SymbolCell& c) { return shown(c.Ch, c.Fg, c.Bg); }

// The mode, colour mode, cell size and placed picture are held by the graphics module, not by a
// test, so they are set before a test and the last three put back after it.
class Graphics : public ::testing::Test {
protected:
    void SetUp() override {
        harness::resetProgram();
        graphics::setMode(Mode::Symbols);
        graphics::setColourMode(ColourMode::TrueColour);
        // A size of 0 by 0 means not known: cellSize() then falls back to 8 by 16 with Known
        // false.
        graphics::setCellSize(0, 0);
        graphics::forgetPictures();
    }
    void TearDown() override {
        graphics::forgetPictures();
        graphics::setColourMode(ColourMode::TrueColour);
        graphics::setCellSize(0, 0);
    }
};

// ==== names ========================================================================

TEST_F(Graphics, ModesByNameAndBack) {
    for (Mode m : {Mode::Auto, Mode::Off, Mode::Symbols, Mode::Kitty, Mode::Sixel, Mode::Iterm}) {
        // Starts as Off so that a modeNamed which returned true without storing anything would be
        // caught for the other five modes.
        Mode read = Mode::Off;
        ASSERT_TRUE(graphics::modeNamed(graphics::modeName(m), &read)) << graphics::modeName(m);
        EXPECT_EQ(read, m);
    }
    // A refused name must leave the caller's value alone. The names show that case counts, that a
    // longer word is no match, and that a trailing space is not trimmed.
    Mode untouched = Mode::Kitty;
    for (const char* name : {"", "Auto", "sixels", "none", "kitty "})
        EXPECT_FALSE(graphics::modeNamed(name, &untouched)) << name;
    EXPECT_FALSE(graphics::modeNamed(nullptr, &untouched));
    EXPECT_EQ(untouched, Mode::Kitty);
}

// ==== the choice ===================================================================

struct PlanRow {
    // Becomes part of the test's name through the generator at the table's end, so it must be
    // unique in the table and made of letters and digits.
    const char* Name;
    Mode Asked;
    std::vector<std::string> Env;
    bool CellKnown;
    // Auto here means that the environment did not decide and the terminal's answers will.
    Mode Chosen;
    bool Kitty, Sixel, CellSize;  // what is asked
};
// gtest finds this by the argument's type and prints the name in its messages instead of the row's
// raw bytes.
void PrintTo(const PlanRow& row, std::ostream* out) { *out << row.Name; }

class Plans : public ::testing::TestWithParam<PlanRow> {};

TEST_P(Plans, ChooseOrAsk) {
    const PlanRow& row = GetParam();
    // A copy, because the row is const while envp needs char*. The pointers lead into these
    // strings, so env must not be changed or go away before plan() has returned.
    std::vector<std::string> env = row.Env;
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    // The list ends with a null pointer, as a process's own environment does.
    envp.push_back(nullptr);
    const graphics::Plan plan = graphics::plan(row.Asked, envp.data(), row.CellKnown);
    EXPECT_EQ(plan.Chosen, row.Chosen);
    EXPECT_EQ(plan.AskKitty, row.Kitty);
    EXPECT_EQ(plan.AskSixel, row.Sixel);
    EXPECT_EQ(plan.AskCellSize, row.CellSize);
    // DA1 ends whatever is asked, since every terminal answers it.
    const std::string q = graphics::questions(plan);
    // No bytes at all when nothing is asked: a lone DA1 would bring an answer that nobody waits
    // for.
    EXPECT_EQ(q.empty(), !row.Kitty && !row.Sixel && !row.CellSize);
    if (!q.empty()) {
        EXPECT_TRUE(q.ends_with("\x1b[c")) << q;
    }
    // Checked in both directions, so a question that was not wanted fails too. Sixels have no
    // check of their own here, since the DA1 answer tells of them by its 4.
    EXPECT_EQ(q.find("\x1b_G") != std::string::npos, row.Kitty);
    EXPECT_EQ(q.find("\x1b[16t") != std::string::npos, row.CellSize);
}

// Some rows set two signs against each other: TmuxIsSymbols has a kitty TERM, yet TMUX wins.
// KittyByWindow shows that a settled mode can still need one question, the cell size, when that is
// not known.
INSTANTIATE_TEST_SUITE_P(
    Table, Plans,
    ::testing::Values(
        PlanRow{"OffAsksNothing", Mode::Off, {"TERM=xterm-kitty"}, false, Mode::Off, false, false, false},
        PlanRow{
            "SymbolsAsksNothing", Mode::Symbols, {"TERM=xterm"}, false, Mode::Symbols, false, false, false},
        PlanRow{"SixelAsksTheCellSize", Mode::Sixel, {"TERM=xterm"}, false, Mode::Sixel, false, false, true},
        PlanRow{
            "SixelWithTheCellSizeKnown", Mode::Sixel, {"TERM=xterm"}, true, Mode::Sixel, false, false, false},
        PlanRow{"TmuxIsSymbols",
                Mode::Auto,
                {"TERM=xterm-kitty", "TMUX=/tmp/x,1,0"},
                false,
                Mode::Symbols,
                false,
                false,
                false},
        PlanRow{"ScreenIsSymbols",
                Mode::Auto,
                {"TERM=screen-256color"},
                false,
                Mode::Symbols,
                false,
                false,
                false},
        PlanRow{"StyIsSymbols",
                Mode::Auto,
                {"TERM=xterm", "STY=1.pts-0"},
                false,
                Mode::Symbols,
                false,
                false,
                false},
        PlanRow{"TmuxTermIsSymbols",
                Mode::Auto,
                {"TERM=tmux-256color"},
                false,
                Mode::Symbols,
                false,
                false,
                false},
        PlanRow{"KittyByTerm", Mode::Auto, {"TERM=xterm-kitty"}, true, Mode::Kitty, false, false, false},
        PlanRow{"KittyByWindow",
                Mode::Auto,
                {"TERM=xterm-256color", "KITTY_WINDOW_ID=1"},
                false,
                Mode::Kitty,
                false,
                false,
                true},
        PlanRow{"ItermByProgram",
                Mode::Auto,
                {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"},
                true,
                Mode::Iterm,
                false,
                false,
                false},
        PlanRow{"FootIsSixel", Mode::Auto, {"TERM=foot"}, true, Mode::Sixel, false, false, false},
        PlanRow{
            "LinuxConsoleIsSymbols", Mode::Auto, {"TERM=linux"}, false, Mode::Symbols, false, false, false},
        PlanRow{"XtermIsAsked", Mode::Auto, {"TERM=xterm-256color"}, false, Mode::Auto, true, true, true},
        PlanRow{"XtermWithItsCellSize",
                Mode::Auto,
                {"TERM=xterm-256color"},
                true,
                Mode::Auto,
                true,
                true,
                false}),
    [](const ::testing::TestParamInfo<PlanRow>& info) { return std::string(info.param.Name); });

struct AnswerRow {
    const char* Name;
    std::string Bytes;
    // Done is set by a complete DA1 answer, whether or not it names sixels; an answer still
    // lacking its final "c" leaves it false.
    bool Kitty, Sixel, Done;
    // The terminal reports the height first: "6;20;10t" is a cell 10 wide and 20 high. Both stay 0
    // without a report.
    int CellWidth, CellHeight;
    Mode Settled;  // for a plan that asked everything
};
void PrintTo(const AnswerRow& row, std::ostream* out) { *out << row.Name; }

class AnswersRead : public ::testing::TestWithParam<AnswerRow> {};

// The answers in every cut of their bytes: each byte alone, and each split in two.
TEST_P(AnswersRead, InAnyCuts) {
    const AnswerRow& row = GetParam();
    // The whole in one piece comes first, then single bytes, then the splits in two: n bytes give
    // n + 1 cuts, so the 16 bytes of CellSize are read in 17 ways. With no bytes the splits' loop
    // does not run.
    std::vector<std::vector<std::string>> cuts = {{row.Bytes}};
    std::vector<std::string> bytes;
    for (char c : row.Bytes) bytes.emplace_back(1, c);
    cuts.push_back(bytes);
    for (size_t at = 1; at < row.Bytes.size(); ++at)
        cuts.push_back({row.Bytes.substr(0, at), row.Bytes.substr(at)});
    const graphics::Plan asked{Mode::Auto, true, true, true};
    for (const auto& pieces : cuts) {
        // Fresh for each cut, then kept over its pieces, since a sequence broken between two calls
        // has to be carried on from what the first one left in it.
        graphics::Answers a;
        for (const std::string& piece : pieces)
            graphics::readAnswers(a, reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
        EXPECT_EQ(a.Kitty, row.Kitty);
        EXPECT_EQ(a.Sixel, row.Sixel);
        EXPECT_EQ(a.Done, row.Done);
        EXPECT_EQ(a.CellWidth, row.CellWidth);
        EXPECT_EQ(a.CellHeight, row.CellHeight);
        EXPECT_EQ(graphics::settle(asked, a), row.Settled);
    }
}

// The 4 must be a parameter by itself, so 14 and 42 do not count. Where kitty and sixel are both
// answered, kitty is settled on. An ESC inside an unfinished sequence drops that one and starts
// anew, and keys typed among the answers do not disturb them.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswersRead,
    ::testing::Values(
        AnswerRow{"NoAnswer", "", false, false, false, 0, 0, Mode::Symbols},
        AnswerRow{"Da1WithoutSixels", "\x1b[?62;22c", false, false, true, 0, 0, Mode::Symbols},
        AnswerRow{"Da1WithSixels", "\x1b[?63;1;2;4;6;9;15;22c", false, true, true, 0, 0, Mode::Sixel},
        AnswerRow{"Da1WithFourOnlyInANumber", "\x1b[?64;14;42c", false, false, true, 0, 0, Mode::Symbols},
        AnswerRow{"KittyThenDa1", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", true, true, true, 0, 0, Mode::Kitty},
        AnswerRow{"KittysError", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62c", false, false, true, 0, 0,
                  Mode::Symbols},
        AnswerRow{"CellSize", "\x1b[6;20;10t\x1b[?62c", false, false, true, 10, 20, Mode::Symbols},
        AnswerRow{"KeysAroundTheAnswers", "ab\x1b[6;17;9tq\x1b_Gi=31;OK\x1b\\x\x1b[?1;2;4cz", true, true,
                  true, 9, 17, Mode::Kitty},
        AnswerRow{"OtherSequencesPass", "\x1b[A\x1bOP\x1b[?62;4", false, false, false, 0, 0, Mode::Symbols},
        AnswerRow{"ACutSequenceAndAnother", "\x1b[?6\x1b[?62;4c", false, true, true, 0, 0, Mode::Sixel}),
    [](const ::testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.Name); });

TEST(GraphicsChoice, TheEnvironmentsChoiceStandsWhateverTheAnswers) {
    graphics::Answers a;
    // Every answer is yes, so a settle() that let answers override a made choice would return
    // Kitty or Sixel here.
    a.Kitty = a.Sixel = a.Done = true;
    EXPECT_EQ(graphics::settle({Mode::Off, false, false, false}, a), Mode::Off);
    EXPECT_EQ(graphics::settle({Mode::Iterm, false, false, false}, a), Mode::Iterm);
    EXPECT_EQ(graphics::settle({Mode::Symbols, false, false, false}, a), Mode::Symbols);
}

TEST_F(Graphics, TheCellSizeHeldToARangeAndOneToTwoWhenNotKnown) {
    EXPECT_EQ(graphics::cellSize().Width, 8);
    EXPECT_EQ(graphics::cellSize().Height, 16);
    EXPECT_FALSE(graphics::cellSize().Known);
    graphics::setCellSize(9, 18);
    EXPECT_EQ(graphics::cellSize().Width, 9);
    EXPECT_EQ(graphics::cellSize().Height, 18);
    EXPECT_TRUE(graphics::cellSize().Known);
    // Out of range on both sides at once: the width far too large, the height too small.
    graphics::setCellSize(4000, 1);
    EXPECT_LE(graphics::cellSize().Width, 64);
    EXPECT_GE(graphics::cellSize().Height, 6);  // a sixel's band
}

// ==== symbols ======================================================================

struct SymbolRow {
    const char* Name;
    ColourMode Colours;
};
void PrintTo(const SymbolRow& row, std::ostream* out) { *out << row.Name; }

// Takes SetUp and TearDown from Graphics, so the colour mode a row sets does not reach the next
// test.
class Symbols : public Graphics, public ::testing::WithParamInterface<SymbolRow> {};

// Dark on the left, light on the right; red above, blue below, the edges
// between on the cells' edges: judged by every cell, in each colour mode.
// A cell's colours are the mode's own, so the presenter sends them as chafa
// chose them.
TEST_P(Symbols, ShowTheLightAndTheColourOfThePicture) {
    graphics::setColourMode(GetParam().Colours);
    constexpr int Cols = 8, Rows = 4;
    std::vector<graphics::SymbolCell> cells(Cols * Rows);
    // The picture is 64 by 64 pixels for 8 by 4 cells, 8 by 16 pixels a cell. The split at x = 32
    // is then the edge between cells 3 and 4, and no cell has to show both halves.
    ASSERT_TRUE(graphics::symbolCells(halves(Cols * 8, Rows * 16).pixels(), Cols, Rows, cells.data()));
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < Cols; ++x) {
            const graphics::SymbolCell& c = cells[static_cast<size_t>(y * Cols + x)];
            if (x < Cols / 2) {
                EXPECT_LT(light(shown(c)), 64) << x << "," << y;
            } else {
                EXPECT_GT(light(shown(c)), 192) << x << "," << y;
            }
            // Going to the nearest palette entry and back gives the same colour only if it was
            // that palette's own. True colour has no palette, so nothing is checked for it.
            for (uint32_t colour : {c.Fg, c.Bg}) {
                if (GetParam().Colours == ColourMode::Palette256) {
                    EXPECT_EQ(con::present::paletteRgb(con::present::nearest256(colour)), colour);
                } else if (GetParam().Colours == ColourMode::Ansi16) {
                    EXPECT_EQ(con::present::vgaRgb(con::present::nearestVga(colour)), colour);
                }
            }
        }
    ASSERT_TRUE(graphics::symbolCells(redOverBlue(Cols * 8, Rows * 16).pixels(), Cols, Rows, cells.data()));
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < Cols; ++x) {
            const uint32_t c = shown(cells[static_cast<size_t>(y * Cols + x)]);
            // Judged by proportion, because the smaller palettes change the exact values. A grey
            // or black cell has equal channels and counts as neither, so it fails in both halves.
            const bool red = channel(c, 16) > 2 * channel(c, 0), blue = channel(c, 0) > 2 * channel(c, 16);
            EXPECT_TRUE(y < Rows / 2 ? red : blue) << std::hex << c << " at " << std::dec << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Modes, Symbols,
                         ::testing::Values(SymbolRow{"TrueColour", ColourMode::TrueColour},
                                           SymbolRow{"Palette256", ColourMode::Palette256},
                                           SymbolRow{"Ansi16", ColourMode::Ansi16}),
                         [](const ::testing::TestParamInfo<SymbolRow>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(Graphics, SymbolsGoIntoTheWindowsCellsAndOffDrawsNothing) {
    // A window of 20 by 10 cells. Position (3, 4) in it is column 11 + 3 - 1 = 13 and row 6 + 4 -
    // 1 = 9 of the screen, so 8 by 2 cells cover columns 13 to 20 and rows 9 to 10.
    con::window(11, 6, 30, 15);
    con::gotoxy(2, 2);
    const Picture p = halves(64, 32);
    ASSERT_TRUE(graphics::drawPicture(p.pixels(), 3, 4, 8, 2));
    for (int row = 1; row <= con::ScreenHeight; ++row)
        for (int col = 1; col <= con::ScreenWidth; ++col) {
            const bool inside = col >= 13 && col <= 20 && row >= 9 && row <= 10;
            // Compared over the whole screen, so a cell drawn outside the picture fails as much as
            // one left out.
            EXPECT_EQ(con::headless::cell(col, row).Rgb, inside) << col << "," << row;
        }
    EXPECT_EQ(con::wherex(), 2);  // the cursor where it was
    EXPECT_EQ(con::wherey(), 2);
    // From column 15, eight cells would end at 22, two past the window's 20.
    EXPECT_FALSE(graphics::drawPicture(p.pixels(), 15, 4, 8, 2)) << "past the window";

    graphics::setMode(Mode::Off);
    con::resetScreen();
    EXPECT_FALSE(graphics::drawPicture(p.pixels(), 1, 1, 8, 2));
    EXPECT_FALSE(con::headless::cell(1, 1).Rgb);
}

// ==== pixels, read back ==============================================================

constexpr int CellW = 10, CellH = 20;

// Every pixel of the decoded image is the picture's, within what sixel's
// percentages and palette allow; tolerance 0 for kitty's own bytes.
void expectPixels(const harness::DecodedImage& image, const Picture& p, int tolerance) {
    ASSERT_TRUE(image.Ok) << image.Problem;
    int wrong = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const uint32_t got = image.at(x, y), want = p.at(x, y);
            // A pixel the decoder never saw painted is wrong at any tolerance.
            bool near = got != harness::Unset;
            for (int shift : {16, 8, 0})
                near = near && std::abs(channel(got, shift) - channel(want, shift)) <= tolerance;
            // All wrong pixels are counted but the first five alone are reported, so a bad image
            // does not flood the log.
            if (!near && ++wrong <= 5)
                ADD_FAILURE() << std::hex << got << " for " << want << " at " << std::dec << x << "," << y;
        }
}

// A sixel's height is whole bands of six: the cells' height cut to one.
TEST_F(Graphics, SixelBytesShowThePicture) {
    graphics::setCellSize(CellW, CellH);
    // Whole-number division does the cutting: 2 * 20 = 40 pixels, 40 / 6 = 6 bands, 6 * 6 = 36
    // pixels.
    constexpr int Drawn = 2 * CellH / 6 * 6;
    for (const Picture& p : {halves(4 * CellW, Drawn), redOverBlue(4 * CellW, Drawn)}) {
        const harness::DecodedImage image =
            harness::decodeSixel(graphics::pixelBytes(Mode::Sixel, p.pixels(), 4, 2));
        EXPECT_EQ(image.Width, 4 * CellW);
        EXPECT_EQ(image.Height, Drawn);
        expectPixels(image, p, 6);
    }
}

TEST_F(Graphics, KittyBytesShowThePictureUnderTheProgramsNumber) {
    graphics::setCellSize(CellW, CellH);
    for (const Picture& p : {halves(4 * CellW, 2 * CellH), redOverBlue(4 * CellW, 2 * CellH)}) {
        const harness::DecodedImage image =
            harness::decodeKitty(graphics::pixelBytes(Mode::Kitty, p.pixels(), 4, 2));
        EXPECT_EQ(image.Width, 4 * CellW);
        EXPECT_EQ(image.Height, 2 * CellH);
        expectPixels(image, p, 0);
        // A key that was not sent reads as "(none)", so the comparison fails with a readable
        // message where at() would throw.
        auto key = [&](const char* k) {
            return image.Keys.count(k) ? image.Keys.at(k) : std::string("(none)");
        };
        EXPECT_EQ(key("a"), "T");
        EXPECT_EQ(key("i"), std::to_string(graphics::KittyImage));
        EXPECT_EQ(key("q"), "2");  // no answer to come in as keys
        EXPECT_EQ(key("C"), "1");  // the cursor stays
        // The size on the screen in cells, columns and then rows, as passed to pixelBytes.
        EXPECT_EQ(key("c"), "4");
        EXPECT_EQ(key("r"), "2");
    }
    // The comma is part of what is looked for, so that a longer number starting with the same
    // digits does not pass.
    EXPECT_NE(
        std::string_view(graphics::KittyRemoveBytes).find("i=" + std::to_string(graphics::KittyImage) + ","),
        std::string_view::npos);
}

TEST_F(Graphics, ItermBytesNameTheCells) {
    graphics::setCellSize(CellW, CellH);
    const Picture p = halves(4 * CellW, 2 * CellH);
    const std::string bytes = graphics::pixelBytes(Mode::Iterm, p.pixels(), 4, 2);
    // A width and height without a unit are counted in cells by this protocol, hence 4 and 2 and
    // not the pixel sizes.
    EXPECT_TRUE(bytes.starts_with("\x1b]1337;File=inline=1;width=4;height=2;")) << bytes.substr(0, 60);
    EXPECT_TRUE(bytes.ends_with("\a"));
    EXPECT_EQ(graphics::pixelBytes(Mode::Symbols, p.pixels(), 4, 2), "");
}

// ==== a pixel picture in the frames ====================================================

std::string Sent;
// Stands in for the terminal. It appends, so a frame handed over in several pieces is still
// gathered whole, and true reports that the bytes were taken.
bool capture(const char* bytes, size_t n) {
    Sent.append(bytes, n);
    return true;
}

class PixelFrames : public Graphics {
protected:
    void SetUp() override {
        // The base goes first: it sets the cell size back to unknown, which would undo the size
        // set here.
        Graphics::SetUp();
        graphics::setCellSize(CellW, CellH);
        // A terminal just as large as the screen, so screen positions and terminal positions are
        // the same until a test resizes it.
        con::present::resetPresenter(state, 80, 25);
    }
    // One frame; what it sent.
    std::string frame() {
        Sent.clear();
        EXPECT_TRUE(graphics::presentWithPictures(state, con::cells(), 1, 1, false, ColourMode::TrueColour,
                                                  buffer, sizeof buffer, capture));
        return Sent;
    }
    // A picture of 4 x 2 cells from (3, 2) of the screen.
    void place(Mode mode) {
        graphics::setMode(mode);
        ASSERT_TRUE(graphics::drawPicture(picture.pixels(), 3, 2, 4, 2));
        // Makes sure the picture went in as pixels: drawPicture also returns true when it falls
        // back to symbols.
        ASSERT_TRUE(graphics::picturePlaced());
    }
    // Kept over all frames of a test, so a later frame() sends just what changed since the one
    // before.
    con::present::PresenterState state{};
    char buffer[con::present::FrameCapacity];
    // 40 by 36 pixels, the height already cut to whole sixel bands, so the decoded image can be
    // compared pixel by pixel.
    Picture picture = halves(4 * CellW, 2 * CellH / 6 * 6);
};

TEST_F(PixelFrames, APictureGoesAfterItsBlankCellsAtItsPlaceOnce) {
    con::textattr(0x1E);
    con::clrscr();
    place(Mode::Sixel);
    // Under the picture the cells hold plain blanks, not symbols, so a later write to one of them
    // is seen as a change.
    for (int row = 2; row <= 3; ++row)
        for (int col = 3; col <= 6; ++col) {
            EXPECT_EQ(con::headless::charAt(col, row), ' ');
            EXPECT_FALSE(con::headless::cell(col, row).Rgb);
        }
    const std::string first = frame();
    // The cursor move gives row 2, then column 3, and the sixel must follow at once, because it is
    // drawn from where the cursor stands.
    const size_t at = first.find("\x1b[2;3H\x1bP");
    ASSERT_NE(at, std::string::npos);
    expectPixels(harness::decodeSixel(first.substr(at)), picture, 6);
    EXPECT_TRUE(first.ends_with("\x1b[1;1H")) << "the cursor put back";
    EXPECT_EQ(frame().find("\x1bP"), std::string::npos) << "sent once";
}

TEST_F(PixelFrames, ASixelIsTakenDownByItsCellsSentAgain) {
    place(Mode::Sixel);
    frame();
    // From (3, 2), 4 by 2 cells end at column 3 + 4 - 1 = 6 and row 2 + 2 - 1 = 3.
    con::gotoxy(6, 3);  // the picture's last cell changes: a box over it
    con::putCell('X');
    const std::string after = frame();
    EXPECT_FALSE(graphics::picturePlaced());
    // Its first cell is sent again though it did not change.
    EXPECT_NE(after.find("\x1b[2;3H"), std::string::npos) << after;
    EXPECT_EQ(after.find("\x1bP"), std::string::npos);
}

TEST_F(PixelFrames, AKittyImageIsDeletedBeforeTheCellsOverIt) {
    place(Mode::Kitty);
    const std::string first = frame();
    EXPECT_NE(first.find("\x1b[2;3H\x1b_Ga=T"), std::string::npos);
    con::resetScreen();  // the screen put back: blue cells where it was
    con::textattr(0x17);
    con::clrscr();
    const std::string after = frame();
    // The image is removed by a command of its own, since sending cells again does not delete it
    // as it does a sixel.
    EXPECT_TRUE(after.starts_with(graphics::KittyRemoveBytes)) << after.substr(0, 40);
    EXPECT_FALSE(graphics::picturePlaced());
    EXPECT_EQ(frame(), "") << "nothing more";
}

TEST_F(PixelFrames, ARepaintOrAResizeSendsThePictureAgain) {
    place(Mode::Kitty);
    frame();
    // No cell has changed here, so the repaint alone must bring the picture back.
    con::present::repaintAll(state);
    std::string again = frame();
    EXPECT_TRUE(again.starts_with(graphics::KittyRemoveBytes));
    EXPECT_NE(again.find("\x1b[2;3H\x1b_Ga=T"), std::string::npos);

    con::present::resizeTerminal(state, 70, 20);  // too small: the notice alone
    const std::string notice = frame();
    EXPECT_TRUE(notice.starts_with(graphics::KittyRemoveBytes));
    EXPECT_EQ(notice.find("\x1b_Ga=T"), std::string::npos);
    con::present::resizeTerminal(state, 100, 30);  // centred now
    again = frame();
    // The 80 by 25 screen in 100 by 30 is shifted by (100 - 80) / 2 = 10 columns and (30 - 25) / 2
    // = 2 rows, so (3, 2) becomes column 13, row 4.
    EXPECT_NE(again.find("\x1b[4;13H\x1b_Ga=T"), std::string::npos) << "moved with the screen";
}

TEST_F(PixelFrames, NeverOnTheTerminalsLastRow) {
    // The lowest place a picture may take ends on LastPixelRow, a row
    // above the last of a terminal of 24 rows.
    con::present::resetPresenter(state, 80, 24);
    graphics::setMode(Mode::Sixel);
    // Two rows high, so a top on LastPixelRow - 1 puts its bottom exactly on LastPixelRow.
    ASSERT_TRUE(graphics::drawPicture(picture.pixels(), 3, graphics::LastPixelRow - 1, 4, 2));
    EXPECT_NE(frame().find("\x1bP"), std::string::npos);
    // One row lower it goes in symbols.
    graphics::forgetPictures();
    ASSERT_TRUE(graphics::drawPicture(picture.pixels(), 3, graphics::LastPixelRow, 4, 2));
    EXPECT_FALSE(graphics::picturePlaced());
    // The lower of its two rows, the one past the limit, was drawn as symbols too.
    EXPECT_TRUE(con::headless::cell(3, graphics::LastPixelRow + 1).Rgb);
}

TEST_F(PixelFrames, APictureReplacedBeforeAFrameIsTakenDownFirst) {
    place(Mode::Kitty);
    frame();
    // Placed again with no frame between, so the next frame has both the old image to remove and
    // the new one to send.
    place(Mode::Kitty);
    const std::string next = frame();
    const size_t removed = next.find(graphics::KittyRemoveBytes), placed = next.find("\x1b_Ga=T");
    ASSERT_NE(removed, std::string::npos);
    ASSERT_NE(placed, std::string::npos);
    // Both images go under the same number, KittyImage, so a removal sent after the new picture
    // would delete that one.
    EXPECT_LT(removed, placed);
}

}  // namespace
