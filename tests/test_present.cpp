// The presenter and the CP437 table. Frames are played into a small
// terminal emulator and read back cell by cell; the byte counts of a few
// small changes are checked exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/codepage.h"
#include "text/cp437.h"
#include "console/present.h"
#include "deckwriter.h"
#include "harness.h"

namespace {

using con::Cell;
using con::present::ColourMode;
using con::present::PresenterState;

constexpr int W = con::ScreenWidth, H = con::ScreenHeight;

using harness::attr;
using enum con::Colour;
constexpr uint8_t Blink = 0x80;  // the attribute's top bit

// ---- expected colours ----------------------------------------------------------

// Colours as the emulator records them: none (the terminal's default), an
// ANSI colour number, or 24-bit.
constexpr uint32_t DefaultColour = 0xFFFFFFFF;
constexpr uint32_t ansi(int n) { return 0x1000000u | static_cast<uint32_t>(n); }
constexpr uint32_t rgb(uint32_t value) { return 0x2000000u | value; }

constexpr uint32_t VgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// ANSI: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
int ansiNumber(int dos) {
    switch (dos & 7) {
    case con::BLACK: return 0;
    case con::BLUE: return 4;
    case con::GREEN: return 2;
    case con::CYAN: return 6;
    case con::RED: return 1;
    case con::MAGENTA: return 5;
    case con::BROWN: return 3;
    default: return 7;
    }
}

uint32_t expectedForeground(uint8_t attr, ColourMode mode) {
    int c = attr & 0x0F;
    return mode == ColourMode::TrueColour ? rgb(VgaPalette[c]) : ansi(ansiNumber(c) + (c & 8));
}

uint32_t expectedBackground(uint8_t attr, ColourMode mode) {
    int c = (attr >> 4) & 0x07;
    return mode == ColourMode::TrueColour ? rgb(VgaPalette[c]) : ansi(ansiNumber(c));
}

// A cell's own colour: as it is, or the nearest of the mode's palette (the
// mappings the table in PresentRgb.NearestColours holds).
uint32_t expectedOwn(uint32_t value, ColourMode mode) {
    if (mode == ColourMode::TrueColour) return rgb(value);
    if (mode == ColourMode::Palette256) return ansi(con::present::nearest256(value));
    const int c = con::present::nearestVga(value);
    return ansi(ansiNumber(c) + (c & 8));
}

uint32_t expectedForeground(const Cell& cell, ColourMode mode) {
    return cell.Rgb ? expectedOwn(cell.Fg, mode) : expectedForeground(cell.Attr, mode);
}

uint32_t expectedBackground(const Cell& cell, ColourMode mode) {
    return cell.Rgb ? expectedOwn(cell.Bg, mode) : expectedBackground(cell.Attr, mode);
}

// ---- a terminal to play frames into -------------------------------------------

struct Terminal {
    int Cols, Rows;
    std::vector<char32_t> Ch;
    std::vector<uint32_t> Fg, Bg;
    int X = 0, Y = 0;
    uint32_t CurFg = DefaultColour, CurBg = DefaultColour;
    int Clears = 0;
    int CellWrites = 0;

    Terminal(int cols, int rows)
        : Cols(cols),
          Rows(rows),
          Ch(static_cast<size_t>(cols * rows), U'?'),
          Fg(Ch.size(), DefaultColour),
          Bg(Ch.size(), DefaultColour) {}

    size_t at(int col, int row) const { return static_cast<size_t>(row * Cols + col); }

    void sgr(const std::vector<int>& params) {
        for (size_t i = 0; i < params.size(); ++i) {
            int p = params[i];
            if (p == 0)
                CurFg = CurBg = DefaultColour;
            else if (p >= 30 && p <= 37)
                CurFg = ansi(p - 30);
            else if (p >= 90 && p <= 97)
                CurFg = ansi(p - 90 + 8);
            else if (p >= 40 && p <= 47)
                CurBg = ansi(p - 40);
            else if (p >= 100 && p <= 107)
                CurBg = ansi(p - 100 + 8);
            else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
                (p == 38 ? CurFg : CurBg) = ansi(params[i + 2]);
                i += 2;
            } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
                uint32_t value =
                    static_cast<uint32_t>(params[i + 2] << 16 | params[i + 3] << 8 | params[i + 4]);
                (p == 38 ? CurFg : CurBg) = rgb(value);
                i += 4;
            } else {
                ADD_FAILURE() << "unexpected SGR parameter " << p;
            }
        }
    }

    void control(std::string_view params, char final) {
        if (!params.empty() && params[0] == '?') return;  // modes: cursor shown and the like
        std::vector<int> numbers;
        int n = 0;
        bool any = false;
        for (char c : params) {
            if (c == ';') {
                numbers.push_back(any ? n : -1);
                n = 0;
                any = false;
            } else {
                n = n * 10 + (c - '0');
                any = true;
            }
        }
        numbers.push_back(any ? n : -1);
        auto param = [&](size_t i, int fallback) {
            return i < numbers.size() && numbers[i] > 0 ? numbers[i] : fallback;
        };
        switch (final) {
        case 'H':
            Y = param(0, 1) - 1;
            X = param(1, 1) - 1;
            break;
        case 'J':
            ASSERT_EQ(param(0, 0), 2);
            for (size_t i = 0; i < Ch.size(); ++i) {
                Ch[i] = U' ';
                Fg[i] = CurFg;
                Bg[i] = CurBg;
            }
            ++Clears;
            break;
        case 'm': {
            std::vector<int> list;
            for (int v : numbers) list.push_back(v < 0 ? 0 : v);
            sgr(list);
            break;
        }
        default: ADD_FAILURE() << "unexpected sequence final " << final;
        }
    }

    void print(char32_t c) {
        ASSERT_TRUE(X >= 0 && X < Cols && Y >= 0 && Y < Rows) << "written off the terminal";
        Ch[at(X, Y)] = c;
        Fg[at(X, Y)] = CurFg;
        Bg[at(X, Y)] = CurBg;
        ++CellWrites;
        if (X < Cols - 1) ++X;  // no autowrap
    }

    void play(std::string_view bytes) {
        for (size_t i = 0; i < bytes.size();) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[');
                size_t j = i + 2;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
                ASSERT_LT(j, bytes.size()) << "a sequence left open";
                control(bytes.substr(i + 2, j - i - 2), bytes[j]);
                i = j + 1;
            } else if (b < 0x20 || b == 0x7F) {
                FAIL() << "a raw control byte " << int(b);
            } else {
                int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                char32_t c = length == 1   ? b
                             : length == 2 ? (b & 0x1F)
                             : length == 3 ? (b & 0x0F)
                                           : (b & 0x07);
                ASSERT_LE(i + static_cast<size_t>(length), bytes.size());
                for (int k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
                print(c);
                i += static_cast<size_t>(length);
            }
        }
    }
};

// The terminal shows the cells at the offset, the cursor where the console's is.
void expectShows(const Terminal& term, const Cell* cells, ColourMode mode, int left, int top, int rows = H) {
    int wrong = 0;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < W && wrong < 5; ++col) {
            const Cell cell = cells[row * W + col];
            size_t i = term.at(left + col, top + row);
            const char32_t shown = cell.Glyph ? cell.Glyph : text::cp437::toUnicode(cell.Ch);
            if (term.Ch[i] != shown || term.Fg[i] != expectedForeground(cell, mode) ||
                term.Bg[i] != expectedBackground(cell, mode)) {
                ADD_FAILURE() << "cell " << col << "," << row << " " << cell << " shows U+" << std::hex
                              << uint32_t(term.Ch[i]) << " in " << term.Fg[i] << " on " << term.Bg[i];
                ++wrong;
            }
        }
}

// ---- helpers -------------------------------------------------------------------

struct Screen {
    Cell Cells[W * H];
    Cell& at(int col, int row) { return Cells[row * W + col]; }
    void fill(uint8_t ch, uint8_t attr) {
        for (Cell& c : Cells) c = Cell{ch, attr};
    }
};

// Every character and every attribute somewhere on the screen.
void fillVaried(Screen& screen) {
    for (int i = 0; i < W * H; ++i)
        screen.Cells[i] = Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i / 3) % 128)};
}

std::string frame(PresenterState& state, const Screen& screen, int cursorCol, int cursorRow, ColourMode mode,
                  size_t cap = con::present::FrameCapacity, bool cursorShown = false) {
    std::vector<char> out(cap);
    size_t n = con::present::presentFrame(state, screen.Cells, cursorCol, cursorRow, cursorShown, mode,
                                          out.data(), cap);
    EXPECT_LE(n, cap);
    return std::string(out.data(), n);
}

const ColourMode BothModes[] = {ColourMode::Ansi16, ColourMode::TrueColour};

// ---- frames --------------------------------------------------------------------

TEST(PresentFrame, FirstFrameClearsAndDrawsEveryCell) {
    for (ColourMode mode : BothModes) {
        PresenterState state;
        con::present::resetPresenter(state, W, H);
        Screen screen;
        fillVaried(screen);
        Terminal term(W, H);
        term.play(frame(state, screen, 12, 7, mode));
        EXPECT_EQ(term.Clears, 1);
        EXPECT_EQ(term.CellWrites, W * H);
        expectShows(term, screen.Cells, mode, 0, 0);
        EXPECT_EQ(term.X, 11);
        EXPECT_EQ(term.Y, 6);
    }
}

TEST(PresentFrame, UnchangedFrameSendsNothing) {
    PresenterState state;
    con::present::resetPresenter(state, W, H);
    Screen screen;
    fillVaried(screen);
    frame(state, screen, 5, 5, ColourMode::Ansi16);
    EXPECT_EQ(frame(state, screen, 5, 5, ColourMode::Ansi16), "");
    // only the cursor moved: only a cursor move
    EXPECT_EQ(frame(state, screen, 40, 25, ColourMode::Ansi16), "\x1b[25;40H");
}

TEST(PresentFrame, BlinkBitIsNoChange) {
    PresenterState state;
    con::present::resetPresenter(state, W, H);
    Screen screen;
    screen.fill(' ', attr(LIGHTGRAY, BLUE));
    frame(state, screen, 1, 1, ColourMode::Ansi16);
    screen.at(3, 3).Attr = attr(LIGHTGRAY, BLUE) | Blink;
    EXPECT_EQ(frame(state, screen, 1, 1, ColourMode::Ansi16), "");
}

TEST(PresentFrame, OneCellChangeSendsMoveColourAndCharacter) {
    PresenterState state;
    con::present::resetPresenter(state, W, H);
    Screen screen;
    screen.fill(' ', attr(LIGHTGRAY, BLACK));
    frame(state, screen, 1, 1, ColourMode::Ansi16);

    screen.at(10, 5) = Cell{'Z', attr(YELLOW, BLUE)};
    EXPECT_EQ(frame(state, screen, 1, 1, ColourMode::Ansi16), "\x1b[6;11H\x1b[93;44mZ\x1b[1;1H");

    // the next cell along needs no move, and the same colours no SGR
    screen.at(11, 5) = Cell{0xC4, attr(YELLOW, BLUE)};
    screen.at(12, 5) = Cell{0xB3, attr(YELLOW, BLUE)};
    EXPECT_EQ(frame(state, screen, 1, 1, ColourMode::Ansi16), "\x1b[6;12H\xe2\x94\x80\xe2\x94\x82\x1b[1;1H");

    // the terminal cursor is already on the cell, and writing it leaves the
    // cursor where the console's is: one byte in all
    screen.at(0, 0) = Cell{'a', attr(YELLOW, BLUE)};
    EXPECT_EQ(frame(state, screen, 2, 1, ColourMode::Ansi16), "a");
}

TEST(PresentFrame, ColourChangesSendOnlyWhatDiffers) {
    const struct {
        ColourMode Mode;
        uint8_t From, To;
        const char* Sgr;
    } cases[] = {
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(YELLOW, BLUE), "\x1b[93;44m"},
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(RED, BLACK), "\x1b[31m"},    // red is ANSI 1
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(BLUE, BLACK), "\x1b[34m"},   // blue is ANSI 4
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(BROWN, BLACK), "\x1b[33m"},  // brown is ANSI yellow
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(CYAN, BLACK), "\x1b[36m"},
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(LIGHTRED, BLACK),
         "\x1b[91m"},  // bright as 90-97, not bold
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(DARKGRAY, BLACK), "\x1b[90m"},
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(WHITE, BLACK), "\x1b[97m"},
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(LIGHTGRAY, RED), "\x1b[41m"},
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(BLACK, LIGHTGRAY), "\x1b[30;47m"},
        {ColourMode::Ansi16, attr(LIGHTGRAY, BLACK), attr(LIGHTGRAY, BLACK) | Blink, ""},  // blink: not shown
        {ColourMode::TrueColour, attr(LIGHTGRAY, BLACK), attr(YELLOW, BLUE),
         "\x1b[38;2;255;255;85;48;2;0;0;170m"},
        {ColourMode::TrueColour, attr(LIGHTGRAY, BLACK), attr(BROWN, BLACK), "\x1b[38;2;170;85;0m"},
        {ColourMode::TrueColour, attr(LIGHTGRAY, BLACK), attr(LIGHTGRAY, BLUE), "\x1b[48;2;0;0;170m"},
        {ColourMode::TrueColour, attr(LIGHTGRAY, BLACK), attr(LIGHTMAGENTA, BLACK), "\x1b[38;2;255;85;255m"},
    };
    for (const auto& c : cases) {
        PresenterState state;
        con::present::resetPresenter(state, W, H);
        Screen screen;
        screen.fill(' ', c.From);
        frame(state, screen, 1, 1, c.Mode);
        screen.at(40, 12) = Cell{'x', c.To};
        EXPECT_EQ(frame(state, screen, 1, 1, c.Mode), std::string("\x1b[13;41H") + c.Sgr + "x\x1b[1;1H")
            << "attribute " << int(c.From) << " to " << int(c.To);
    }
}

TEST(PresentFrame, ColoursStartFromAResetWhenNotKnown) {
    PresenterState state;
    con::present::resetPresenter(state, W, H);
    Screen screen;
    screen.fill(' ', attr(YELLOW, BLUE));
    std::string bytes = frame(state, screen, 1, 1, ColourMode::Ansi16);
    EXPECT_NE(bytes.find("\x1b[0;93;44m"), std::string::npos);
}

TEST(PresentFrame, RandomChangesKeepTheTerminalInStep) {
    for (ColourMode mode : BothModes) {
        std::mt19937 random(7);
        PresenterState state;
        con::present::resetPresenter(state, W, H);
        Screen screen;
        fillVaried(screen);
        Terminal term(W, H);
        term.play(frame(state, screen, 1, 1, mode));
        for (int round = 0; round < 40; ++round) {
            int changes = static_cast<int>(random() % 60);
            for (int k = 0; k < changes; ++k)
                screen.Cells[random() % (W * H)] =
                    Cell{static_cast<uint8_t>(random()), static_cast<uint8_t>(random() % 128)};
            int col = static_cast<int>(random() % W) + 1, row = static_cast<int>(random() % H) + 1;
            term.CellWrites = 0;
            term.play(frame(state, screen, col, row, mode));
            EXPECT_LE(term.CellWrites, changes);
            expectShows(term, screen.Cells, mode, 0, 0);
            EXPECT_EQ(term.X, col - 1);
            EXPECT_EQ(term.Y, row - 1);
            if (HasFailure()) return;
        }
    }
}

TEST(PresentFrame, ShortBufferCatchesUpOverLaterFrames) {
    PresenterState state;
    con::present::resetPresenter(state, W, H);
    Screen screen;
    fillVaried(screen);
    Terminal term(W, H);
    const size_t cap = 600;
    int frames = 0;
    for (std::string bytes; frames == 0 || !bytes.empty(); ++frames) {
        bytes = frame(state, screen, 3, 4, ColourMode::TrueColour, cap);
        ASSERT_LE(bytes.size(), cap);
        term.play(bytes);
        ASSERT_LT(frames, 1000);
    }
    EXPECT_GT(frames, 10);
    expectShows(term, screen.Cells, ColourMode::TrueColour, 0, 0);
    EXPECT_EQ(term.X, 2);
    EXPECT_EQ(term.Y, 3);
}

// The cursor starts hidden, hidden before any cell is drawn; it is shown
// after the cells and the move, and either is said only when it changes or
// the terminal's state is not known.
TEST(PresentFrame, CursorShownAndHiddenOnlyWhenItChanges) {
    const std::string Hide = "\x1b[?25l", Show = "\x1b[?25h";
    PresenterState state;
    con::present::resetPresenter(state, W, H);
    Screen screen;
    screen.fill(' ', attr(LIGHTGRAY, BLACK));
    const std::string first = frame(state, screen, 1, 1, ColourMode::Ansi16);
    EXPECT_TRUE(first.starts_with("\x1b[0m\x1b[2J" + Hide)) << testing::PrintToString(first.substr(0, 20));
    EXPECT_EQ(first.find(Show), std::string::npos);
    EXPECT_EQ(frame(state, screen, 1, 1, ColourMode::Ansi16), "");

    const size_t cap = con::present::FrameCapacity;
    EXPECT_EQ(frame(state, screen, 1, 1, ColourMode::Ansi16, cap, true), Show);
    EXPECT_EQ(frame(state, screen, 1, 1, ColourMode::Ansi16, cap, true), "");
    screen.at(4, 2) = Cell{'Z', attr(YELLOW, BLUE)};
    EXPECT_EQ(frame(state, screen, 7, 3, ColourMode::Ansi16, cap, true), "\x1b[3;5H\x1b[93;44mZ\x1b[3;7H");
    screen.at(5, 2) = Cell{'Y', attr(YELLOW, BLUE)};
    EXPECT_EQ(frame(state, screen, 7, 3, ColourMode::Ansi16), Hide + "\x1b[3;6HY");

    // after a repaint the terminal's cursor is not known: said again
    con::present::repaintAll(state);
    EXPECT_NE(frame(state, screen, 7, 3, ColourMode::Ansi16).find(Hide), std::string::npos);
    con::present::repaintAll(state);
    const std::string shown = frame(state, screen, 7, 3, ColourMode::Ansi16, cap, true);
    EXPECT_TRUE(shown.ends_with("\x1b[3;7H" + Show))
        << testing::PrintToString(shown.substr(shown.size() - 20));
    EXPECT_EQ(shown.find(Hide), std::string::npos);
}

TEST(PresentFrame, FullRepaintResendsEverything) {
    PresenterState state;
    con::present::resetPresenter(state, W, H);
    Screen screen;
    fillVaried(screen);
    frame(state, screen, 1, 1, ColourMode::Ansi16);
    con::present::repaintAll(state);
    Terminal term(W, H);  // whatever the terminal showed is gone
    term.play(frame(state, screen, 1, 1, ColourMode::Ansi16));
    EXPECT_EQ(term.Clears, 1);
    EXPECT_EQ(term.CellWrites, W * H);
    expectShows(term, screen.Cells, ColourMode::Ansi16, 0, 0);
}

// ---- cells in colours of their own ----------------------------------------------

const ColourMode AllModes[] = {ColourMode::Ansi16, ColourMode::Palette256, ColourMode::TrueColour};

Cell rgbCell(uint8_t ch, char32_t glyph, uint32_t fg, uint32_t bg) {
    return Cell{ch, attr(LIGHTGRAY, BLACK), glyph, fg, bg, true};
}

// Symbols of one column, as a picture is drawn with them.
constexpr char32_t Symbols[] = {
    U'\u2580', U'\u2584', U'\u2596', U'\u28FF', U'\u2847', U'\U0001FB00', U'\U0001FB3B',
};

// Rows of attribute cells between rows of a picture: every colour of the
// picture different, so that each cell of it changes the colours.
void fillWithPicture(Screen& screen) {
    fillVaried(screen);
    for (int i = 0; i < W * H; ++i)
        if ((i / W) % 3 != 0) {
            const auto k = static_cast<uint32_t>(i);
            screen.Cells[i] = rgbCell('?', Symbols[k % std::size(Symbols)], (k * 0x010307) & 0xFFFFFF,
                                      0xFFFFFF - ((k * 0x070301) & 0xFFFFFF));
        }
}

TEST(PresentRgb, PictureCellsShowInEachMode) {
    for (ColourMode mode : AllModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        PresenterState state;
        con::present::resetPresenter(state, W, H);
        Screen screen;
        fillWithPicture(screen);
        Terminal term(W, H);
        term.play(frame(state, screen, 12, 7, mode));
        EXPECT_EQ(term.CellWrites, W * H);
        expectShows(term, screen.Cells, mode, 0, 0);
        EXPECT_EQ(frame(state, screen, 12, 7, mode), "");
    }
}

// Picture cells and attribute cells changing in any order, a picture cell
// becoming an attribute cell and back.
TEST(PresentRgb, RandomChangesKeepTheTerminalInStep) {
    for (ColourMode mode : AllModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::mt19937 random(11);
        PresenterState state;
        con::present::resetPresenter(state, W, H);
        Screen screen;
        fillWithPicture(screen);
        Terminal term(W, H);
        term.play(frame(state, screen, 1, 1, mode));
        for (int round = 0; round < 40; ++round) {
            int changes = static_cast<int>(random() % 60);
            for (int k = 0; k < changes; ++k) {
                Cell& cell = screen.Cells[random() % (W * H)];
                if (random() % 2)
                    cell = rgbCell('?', Symbols[random() % std::size(Symbols)], random() & 0xFFFFFF,
                                   random() & 0xFFFFFF);
                else
                    cell = Cell{static_cast<uint8_t>(random()), static_cast<uint8_t>(random() % 128)};
            }
            int col = static_cast<int>(random() % W) + 1, row = static_cast<int>(random() % H) + 1;
            term.CellWrites = 0;
            term.play(frame(state, screen, col, row, mode));
            EXPECT_LE(term.CellWrites, changes);
            expectShows(term, screen.Cells, mode, 0, 0);
            EXPECT_EQ(term.X, col - 1);
            EXPECT_EQ(term.Y, row - 1);
            if (HasFailure()) return;
        }
    }
}

// The palettes' own colours, greys, colours between them, and ties, which
// go to the first (the lower number).
TEST(PresentRgb, NearestColours) {
    const struct {
        uint32_t Rgb;
        int Of256;
        con::Colour OfVga;
    } rows[] = {
        // clang-format off
        // the palettes' own
        {0x000000, 16, BLACK}, {0xFFFFFF, 231, WHITE}, {0x5F87AF, 67, LIGHTGRAY}, {0xD7FFAF, 193, WHITE},
        {0x0000AA, 19, BLUE}, {0xAA5500, 130, BROWN}, {0x55FF55, 83, LIGHTGREEN}, {0xFFFF55, 227, YELLOW},
        // greys
        {0x555555, 240, DARKGRAY}, {0xAAAAAA, 248, LIGHTGRAY}, {0x080808, 232, BLACK}, {0x111111, 233, BLACK},
        {0x303030, 236, DARKGRAY}, {0x767676, 243, DARKGRAY}, {0x808080, 244, LIGHTGRAY}, {0xEEEEEE, 255, WHITE},
        // between
        {0x123456, 23, DARKGRAY}, {0xFEDCBA, 223, WHITE}, {0x7F3F00, 94, BROWN}, {0x4080C0, 67, LIGHTBLUE},
        {0xFF0000, 196, RED}, {0x00FF00, 46, GREEN},
        // ties
        {0x0D0D0D, 232, BLACK},  // between the greys 8 and 18
        {0x730000, 52, RED},     // between the cube's levels 95 and 135
        {0x000055, 17, BLACK},   // between black and blue
        // clang-format on
    };
    for (const auto& row : rows) {
        EXPECT_EQ(con::present::nearest256(row.Rgb), row.Of256) << std::hex << row.Rgb;
        EXPECT_EQ(con::present::nearestVga(row.Rgb), row.OfVga) << std::hex << row.Rgb;
    }
}

// The colours of a picture cell as each mode sends them, from an attribute
// cell and from another picture cell.
TEST(PresentRgb, ColoursGoOutAsTheModeTakesThem) {
    const Cell grey{' ', attr(LIGHTGRAY, BLACK)};
    const Cell yellowOnBlue{' ', attr(YELLOW, BLUE)};
    const Cell mid = rgbCell('x', 0, 0x123456, 0xFEDCBA);
    const struct {
        ColourMode Mode;
        Cell From, To;
        const char* Sgr;
    } cases[] = {
        {ColourMode::TrueColour, grey, mid, "\x1b[38;2;18;52;86;48;2;254;220;186m"},
        {ColourMode::Palette256, grey, mid, "\x1b[38;5;23;48;5;223m"},
        {ColourMode::Ansi16, grey, mid, "\x1b[90;107m"},  // a bright background
        // the half that differs
        {ColourMode::TrueColour, mid, rgbCell('x', 0, 0x123456, 0x000000), "\x1b[48;2;0;0;0m"},
        {ColourMode::Palette256, mid, rgbCell('x', 0, 0xFF0000, 0xFEDCBA), "\x1b[38;5;196m"},
        {ColourMode::Ansi16, mid, rgbCell('x', 0, 0x123456, 0x0000AA), "\x1b[44m"},
        // the palette's own colours are the attribute's
        {ColourMode::TrueColour, yellowOnBlue, rgbCell('x', 0, 0xFFFF55, 0x0000AA), ""},
        {ColourMode::Ansi16, yellowOnBlue, rgbCell('x', 0, 0xFFFF55, 0x0000AA), ""},
        {ColourMode::Palette256, yellowOnBlue, rgbCell('x', 0, 0xFFFF55, 0x0000AA), "\x1b[38;5;227;48;5;19m"},
        // and back to an attribute
        {ColourMode::Palette256, mid, Cell{'x', attr(YELLOW, BLUE)}, "\x1b[93;44m"},
        {ColourMode::Ansi16, mid, Cell{'x', attr(YELLOW, BLUE)}, "\x1b[93;44m"},
        {ColourMode::TrueColour, mid, Cell{'x', attr(YELLOW, BLUE)}, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
    };
    for (const auto& c : cases) {
        PresenterState state;
        con::present::resetPresenter(state, W, H);
        Screen screen;
        for (Cell& cell : screen.Cells) cell = c.From;
        frame(state, screen, 1, 1, c.Mode);
        screen.at(40, 12) = c.To;
        EXPECT_EQ(frame(state, screen, 1, 1, c.Mode), std::string("\x1b[13;41H") + c.Sgr + "x\x1b[1;1H")
            << static_cast<int>(c.Mode) << ": " << c.From << " to " << c.To;
    }
}

// A new colour alone is a change: the cell goes again, with what of the
// colours the terminal does not have, and nothing else goes; a colour that
// comes to the same in the mode's palette is sent as no colour change.
TEST(PresentRgb, AChangeOfColourAloneIsResent) {
    const struct {
        ColourMode Mode;
        uint32_t NewFg;
        const char* Sent;
    } cases[] = {
        {ColourMode::TrueColour, 0x00FF00, "\x1b[6;11H\x1b[38;2;0;255;0mo\x1b[1;1H"},
        {ColourMode::TrueColour, 0xFF0001, "\x1b[6;11H\x1b[38;2;255;0;1mo\x1b[1;1H"},
        {ColourMode::Palette256, 0x00FF00, "\x1b[6;11H\x1b[38;5;46mo\x1b[1;1H"},
        {ColourMode::Palette256, 0xEE0000, "\x1b[6;11Ho\x1b[1;1H"},  // 196 still
        {ColourMode::Ansi16, 0x00FF00, "\x1b[6;11H\x1b[32mo\x1b[1;1H"},
        {ColourMode::Ansi16, 0xEE0000, "\x1b[6;11Ho\x1b[1;1H"},  // red still
    };
    for (const auto& c : cases) {
        PresenterState state;
        con::present::resetPresenter(state, W, H);
        Screen screen;
        for (Cell& cell : screen.Cells) cell = rgbCell('o', 0, 0xFF0000, 0x000000);
        frame(state, screen, 1, 1, c.Mode);
        screen.at(10, 5).Fg = c.NewFg;
        EXPECT_EQ(frame(state, screen, 1, 1, c.Mode), c.Sent)
            << static_cast<int>(c.Mode) << " " << std::hex << c.NewFg;
        EXPECT_EQ(frame(state, screen, 1, 1, c.Mode), "");
    }
    // Its attribute is not what it shows: a change of it alone sends nothing.
    PresenterState state;
    con::present::resetPresenter(state, W, H);
    Screen screen;
    for (Cell& cell : screen.Cells) cell = rgbCell('o', 0, 0xFF0000, 0x000000);
    frame(state, screen, 1, 1, ColourMode::TrueColour);
    screen.at(10, 5).Attr = attr(YELLOW, BLUE);
    EXPECT_EQ(frame(state, screen, 1, 1, ColourMode::TrueColour), "");
}

// Screens of attributes alone go out in 256 colours byte for byte as in 16:
// varied cells changing at random, and the program's own screens.
TEST(PresentRgb, AttributesGoOutIn256AsIn16) {
    PresenterState sixteen, many;
    con::present::resetPresenter(sixteen, W, H);
    con::present::resetPresenter(many, W, H);
    Screen screen;
    fillVaried(screen);
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(frame(many, screen, 3, 4, ColourMode::Palette256),
                  frame(sixteen, screen, 3, 4, ColourMode::Ansi16));
        for (int k = 0; k < 50; ++k)
            screen.Cells[random() % (W * H)] =
                Cell{static_cast<uint8_t>(random()), static_cast<uint8_t>(random() % 256)};
    }

    harness::TempDir tmp;
    const std::string deck = tmp.path("deck.crd");
    fixture::writeDeck(deck, fixture::sampleDeck());
    using namespace harness::keynames;
    const std::vector<int> states[] = {{}, {ALT_S, DOWN}, {F1}};
    for (const std::vector<int>& keys : states) {
        ASSERT_TRUE(harness::runProgram({deck}, keys).ScriptEnded);
        std::string bytes[2];
        for (ColourMode mode : {ColourMode::Ansi16, ColourMode::Palette256}) {
            PresenterState state;
            con::present::resetPresenter(state, W, H);
            std::vector<char> out(con::present::FrameCapacity);
            bytes[mode == ColourMode::Palette256] = std::string(
                out.data(), con::present::presentFrame(state, con::cells(), con::cursorColumn(),
                                                       con::cursorRow(), con::cursorShown(), mode,
                                                       out.data(), out.size()));
        }
        EXPECT_EQ(bytes[1], bytes[0]);
    }
}

// The longest frame there can be goes out whole in one FrameCapacity: a
// terminal of the largest size, so that the moves take the most digits, and
// every cell of the screen a picture cell whose both colours change, in
// 24-bit, with a character of the most bytes (a dotted circle and a mark
// of four).
TEST(PresentRgb, TheLongestFrameFitsAtOnce) {
    const char32_t widest = U'\U0001D167' | text::codepage::OnDottedCircle;
    PresenterState state;
    con::present::resetPresenter(state, 65535, 65535);
    Screen screen;
    for (int i = 0; i < W * H; ++i)
        screen.Cells[i] =
            i % 2 ? rgbCell('?', widest, 0xFFFFFF, 0xFEFEFE) : rgbCell('?', widest, 0xFEFEFE, 0xFFFFFF);
    const std::string bytes = frame(state, screen, 80, 25, ColourMode::TrueColour);
    EXPECT_GT(bytes.size(), static_cast<size_t>(W * H * (36 + 7)));
    EXPECT_EQ(frame(state, screen, 80, 25, ColourMode::TrueColour), "");  // nothing was left for later
}

// ---- terminal sizes ------------------------------------------------------------

TEST(PresentSize, LargerTerminalShowsTheScreenCentred) {
    const struct {
        int Cols, Rows, Left, Top;
    } sizes[] = {{80, 25, 0, 0}, {100, 30, 10, 2}, {81, 26, 0, 0}, {132, 43, 26, 9}};
    for (const auto& size : sizes) {
        PresenterState state;
        con::present::resetPresenter(state, size.Cols, size.Rows);
        EXPECT_EQ(con::present::offsetColumns(state), size.Left);
        EXPECT_EQ(con::present::offsetRows(state), size.Top);
        Screen screen;
        fillVaried(screen);
        Terminal term(size.Cols, size.Rows);
        term.play(frame(state, screen, 80, 25, ColourMode::Ansi16));
        expectShows(term, screen.Cells, ColourMode::Ansi16, size.Left, size.Top);
        EXPECT_EQ(term.X, size.Left + 79);
        EXPECT_EQ(term.Y, size.Top + 24);
    }
}

std::string rowText(const Terminal& term, int row) {
    std::string text;
    for (int col = 0; col < term.Cols; ++col) text += static_cast<char>(term.Ch[term.at(col, row)]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST(PresentSize, TwentyFourRowsShowAllButTheLastRow) {
    const struct { int Cols, Left; } sizes[] = {{80, 0}, {81, 0}, {100, 10}};
    for (const auto& size : sizes) {
        PresenterState state;
        con::present::resetPresenter(state, size.Cols, 24);
        EXPECT_EQ(con::present::offsetRows(state), 0);
        EXPECT_EQ(con::present::shownRows(state), 24);
        Screen screen;
        fillVaried(screen);
        Terminal term(size.Cols, 24);  // the emulator fails a write below its last row
        term.play(frame(state, screen, 80, 25, ColourMode::Ansi16));
        expectShows(term, screen.Cells, ColourMode::Ansi16, size.Left, 0, 24);
        EXPECT_EQ(term.CellWrites, W * 24);
        // the cursor of row 25 waits on the last row shown
        EXPECT_EQ(term.Y, 23);
        EXPECT_EQ(term.X, size.Left + 79);
        // a change on row 25 alone sends nothing
        screen.at(5, 24) = Cell{'x', attr(YELLOW, BLUE)};
        EXPECT_EQ(frame(state, screen, 80, 25, ColourMode::Ansi16), "");

        con::present::resizeTerminal(state, size.Cols, 25);
        Terminal grown(size.Cols, 25);
        grown.play(frame(state, screen, 80, 25, ColourMode::Ansi16));
        expectShows(grown, screen.Cells, ColourMode::Ansi16, size.Left, 0);
    }
}

// The program's own screens at 80x24: the deck with a menu open, and the
// keys help, which reaches row 24. Every cell of the 24 rows, and the cursor.
TEST(PresentSize, ProgramScreensAtTwentyFourRows) {
    harness::TempDir tmp;
    const std::string deck = tmp.path("deck.crd");
    fixture::writeDeck(deck, fixture::sampleDeck());
    using namespace harness::keynames;
    const std::vector<int> states[] = {{ALT_S, DOWN}, {F1}};
    for (const std::vector<int>& keys : states) {
        ASSERT_TRUE(harness::runProgram({deck}, keys).ScriptEnded);
        for (ColourMode mode : BothModes) {
            PresenterState state;
            con::present::resetPresenter(state, W, 24);
            Terminal term(W, 24);
            std::vector<char> out(con::present::FrameCapacity);
            size_t n = con::present::presentFrame(state, con::cells(), con::cursorColumn(), con::cursorRow(),
                                                  con::cursorShown(), mode, out.data(), out.size());
            term.play(std::string_view(out.data(), n));
            expectShows(term, con::cells(), mode, 0, 0, 24);
            EXPECT_EQ(term.X, con::cursorColumn() - 1);
            EXPECT_EQ(term.Y, con::cursorRow() - 1);
        }
    }
}

TEST(PresentSize, SmallerTerminalShowsANoticeUntilItFits) {
    PresenterState state;
    con::present::resetPresenter(state, 70, 20);
    Screen screen;
    fillVaried(screen);
    Terminal small(70, 20);
    small.play(frame(state, screen, 1, 1, ColourMode::Ansi16));
    EXPECT_EQ(rowText(small, 0), "Stackleaf needs a terminal of 80x24 or larger; this one is 70x20.");
    EXPECT_EQ(small.CellWrites, static_cast<int>(rowText(small, 0).size()));
    EXPECT_EQ(frame(state, screen, 1, 1, ColourMode::Ansi16), "");  // said once

    for (const auto& [cols, rows] : {std::pair{80, 23}, std::pair{79, 24}}) {
        con::present::resizeTerminal(state, cols, rows);
        Terminal near(cols, rows);
        near.play(frame(state, screen, 1, 1, ColourMode::Ansi16));
        EXPECT_EQ(rowText(near, 0), "Stackleaf needs a terminal of 80x24 or larger; this one is " +
                                        std::to_string(cols) + "x" + std::to_string(rows) + ".");
    }

    con::present::resizeTerminal(state, 80, 25);
    Terminal fits(80, 25);
    fits.play(frame(state, screen, 1, 1, ColourMode::Ansi16));
    EXPECT_EQ(fits.Clears, 1);
    expectShows(fits, screen.Cells, ColourMode::Ansi16, 0, 0);
}

TEST(PresentSize, NoticeWrapsOnANarrowTerminal) {
    PresenterState state;
    con::present::resetPresenter(state, 24, 10);
    Screen screen;
    screen.fill(' ', attr(LIGHTGRAY, BLACK));
    Terminal term(24, 10);
    term.play(frame(state, screen, 1, 1, ColourMode::Ansi16));
    std::string joined;
    for (int row = 0; row < 10; ++row) {
        std::string line = rowText(term, row);
        if (line.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    EXPECT_EQ(joined, "Stackleaf needs a terminal of 80x24 or larger; this one is 24x10.");
}

// A mouse report names the terminal's cell: the screen's is found where
// the screen sits, and a cell beside it, or any while the notice is up, is none.
TEST(PresentSize, TerminalCellsBecomeTheScreensCells) {
    const struct {
        int Cols, Rows, Col, Row;
        bool Shown;
        int ScreenCol, ScreenRow;
    } rows[] = {
        {80, 25, 1, 1, true, 1, 1},     {80, 25, 80, 25, true, 80, 25}, {80, 25, 81, 1, false, 0, 0},
        {80, 25, 1, 26, false, 0, 0},   {100, 30, 11, 3, true, 1, 1},   {100, 30, 90, 27, true, 80, 25},
        {100, 30, 10, 3, false, 0, 0},  {100, 30, 11, 2, false, 0, 0},  {100, 30, 91, 10, false, 0, 0},
        {100, 30, 20, 28, false, 0, 0}, {80, 24, 40, 24, true, 40, 24}, {80, 24, 40, 25, false, 0, 0},
        {70, 20, 5, 5, false, 0, 0},    {80, 23, 5, 5, false, 0, 0},
    };
    for (const auto& r : rows) {
        PresenterState state;
        con::present::resetPresenter(state, r.Cols, r.Rows);
        int col = r.Col, row = r.Row;
        EXPECT_EQ(con::present::screenCell(state, col, row), r.Shown)
            << r.Cols << "x" << r.Rows << " at " << r.Col << "," << r.Row;
        if (r.Shown) {
            EXPECT_EQ(col, r.ScreenCol);
            EXPECT_EQ(row, r.ScreenRow);
        }
    }
}

TEST(PresentSize, ColourModeFollowsColortermOutsideGnuScreenThenTerm) {
    const ColourMode Rgb = ColourMode::TrueColour, Many = ColourMode::Palette256,
                     Sixteen = ColourMode::Ansi16;
    const struct {
        const char *Colorterm, *Term, *Tmux;
        ColourMode Mode;
    } rows[] = {
        {nullptr, "xterm-256color", nullptr, Many},
        {"", "xterm-256color", nullptr, Many},
        {"truecolor", "xterm-256color", nullptr, Rgb},
        {"24bit", nullptr, nullptr, Rgb},
        {"truecolor", "xterm", nullptr, Rgb},
        {"256color", "xterm-256color", nullptr, Many},
        {nullptr, "xterm", nullptr, Sixteen},
        {nullptr, "linux", nullptr, Sixteen},
        {nullptr, nullptr, nullptr, Sixteen},
        {"256color", "xterm", nullptr, Sixteen},
        {nullptr, "rxvt-unicode-256color", nullptr, Many},
        // GNU screen, COLORTERM inherited from the terminal around it
        {"truecolor", "screen", nullptr, Sixteen},
        {"truecolor", "screen.xterm-256color", nullptr, Many},
        {"24bit", "screen-256color", nullptr, Many},
        {nullptr, "screen-256color", nullptr, Many},
        // tmux says TERM=screen or tmux and sets TMUX
        {"truecolor", "screen-256color", "/tmp/tmux-1000/default,123,0", Rgb},
        {"truecolor", "tmux-256color", "/tmp/tmux-1000/default,123,0", Rgb},
        {"truecolor", "tmux-256color", nullptr, Rgb},
        {nullptr, "tmux-256color", "/tmp/tmux-1000/default,123,0", Many},
        {nullptr, "screen", "/tmp/tmux-1000/default,123,0", Sixteen},
    };
    for (const auto& row : rows)
        EXPECT_EQ(con::present::colourModeFor(row.Colorterm, row.Term, row.Tmux), row.Mode)
            << (row.Colorterm ? row.Colorterm : "(unset)") << ", " << (row.Term ? row.Term : "(unset)")
            << ", " << (row.Tmux ? "TMUX set" : "TMUX unset");
}

// ---- the CP437 table -----------------------------------------------------------

std::string utf8Of(uint8_t code) {
    const text::cp437::Utf8& u = text::cp437::utf8(code);
    return std::string(u.Bytes, u.Length);
}

TEST(PresentCp437, GlyphsOfTheControlCodes) {
    std::string all;
    for (int code = 1; code < 0x20; ++code) all += utf8Of(static_cast<uint8_t>(code));
    EXPECT_EQ(all, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    EXPECT_EQ(utf8Of(0x00), " ");
    EXPECT_EQ(utf8Of(0x7F), "⌂");
}

TEST(PresentCp437, SpotChecks) {
    const struct {
        uint8_t Code;
        const char* Text;
    } cases[] = {
        {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x80, "Ç"}, {0x81, "ü"},      {0x9B, "¢"},
        {0x9E, "₧"}, {0x9F, "ƒ"}, {0xA8, "¿"}, {0xA9, "⌐"}, {0xB0, "░"},      {0xB3, "│"},
        {0xBA, "║"}, {0xBB, "╗"}, {0xC4, "─"}, {0xC9, "╔"}, {0xCD, "═"},      {0xDA, "┌"},
        {0xDB, "█"}, {0xDF, "▀"}, {0xE0, "α"}, {0xE1, "ß"}, {0xE6, "µ"},      {0xEA, "Ω"},
        {0xF9, "∙"}, {0xFA, "·"}, {0xFC, "ⁿ"}, {0xFE, "■"}, {0xFF, "\u00A0"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8Of(c.Code), c.Text) << "code " << int(c.Code);
}

TEST(PresentCp437, ReverseLookupUndoesTheTable) {
    for (int code = 1; code < 256; ++code)
        EXPECT_EQ(text::cp437::fromUnicode(text::cp437::toUnicode(static_cast<uint8_t>(code))), code)
            << "code " << code;
    EXPECT_EQ(text::cp437::fromUnicode(U' '), 0x20);  // never 0
    EXPECT_EQ(text::cp437::fromUnicode(U'\u20AC'), -1);
    EXPECT_EQ(text::cp437::fromUnicode(U'\u00C0'), -1);
    EXPECT_EQ(text::cp437::fromUnicode(0x1F600), -1);
}

}  // namespace
