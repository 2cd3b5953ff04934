// The pictures on the screen: F2's view of a card's picture, judged by the
// light and colour of its cells (dark left and light right; red over blue
// from a bottom-up DIB), and in pixels read back from its sixel; the screen,
// the menus and the message boxes given back cell for cell after it; the
// messages where there is no picture or nothing to draw; and the picture on
// the front card, over the cells its text leaves blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/graphics.h"
#include "console/present.h"
#include "harness.h"
#include "metafilebytes.h"
#include "picturebytes.h"
#include "terminalimages.h"

namespace {

using namespace harness::keynames;
using namespace harness::picturecards;
using con::headless::cell;
using con::headless::rowText;
using harness::key;
using harness::le16;
using harness::le32;
using harness::textCard;
using harness::writeFile;
using harness::then;
using harness::trimmed;
namespace graphics = con::graphics;

// ==== the pictures ===========================================================

// width x height, one bit a pixel in rows of 16-bit words: the left half
// black, the right half white (width a multiple of 32).
std::string halvesBits(int width = 32, int height = 16) {
    const std::string half(static_cast<size_t>(width / 16), '\0');
    std::string bits;
    for (int row = 0; row < height; ++row) bits += half + std::string(half.size(), '\xFF');
    return bits;
}

// A 16 x 8 DIB of 24 bits, its rows stored bottom first: red above, blue below.
std::string redOverBlueDib() {
    std::string dib = le32(40) + le32(16) + le32(8) + le16(1) + le16(24) + le32(0) + le32(48 * 8) + le32(0) +
                      le32(0) + le32(0) + le32(0);
    for (int stored = 0; stored < 8; ++stored)
        for (int x = 0; x < 16; ++x)
            dib += stored < 4 ? std::string("\xE0\x10\x10", 3) : std::string("\x10\x10\xE0", 3);
    return dib;
}

// A DIB whose header says 65,535 x 65,535 and holds a few rows.
std::string lyingDib() {
    return le32(40) + le32(65535) + le32(65535) + le16(1) + le16(1) + le32(0) + le32(0) + le32(0) + le32(0) +
           le32(2) + le32(0) + le32(0) + le32(0xFFFFFF) + std::string(64, '\x55');
}

// The colour a cell shows: a blank its background, a full block its
// foreground, any other symbol the mean of the two.
int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
uint32_t shownColour(const con::Cell& c) {
    if (c.Glyph == U' ' || (c.Glyph == 0 && c.Ch == ' ')) return c.Bg;
    if (c.Glyph == 0x2588 || (c.Glyph == 0 && c.Ch == 0xDB)) return c.Fg;
    auto mean = [&](int shift) {
        return static_cast<uint32_t>((channel(c.Fg, shift) + channel(c.Bg, shift)) / 2) << shift;
    };
    return mean(16) | mean(8) | mean(0);
}
int light(uint32_t c) { return (channel(c, 16) + channel(c, 8) + channel(c, 0)) / 3; }

enum class Judge { Dark, Light, Red, Blue };
bool judged(const con::Cell& c, Judge judge) {
    if (!c.Rgb) return false;
    const uint32_t s = shownColour(c);
    switch (judge) {
    case Judge::Dark: return light(s) < 64;
    case Judge::Light: return light(s) > 192;
    case Judge::Red: return channel(s, 16) > 2 * channel(s, 0);
    case Judge::Blue: return channel(s, 0) > 2 * channel(s, 16);
    }
    return false;
}

class PictureViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness::resetProgram();
        mgc = tmp.path("pictures.crd");
        writeFile(mgc, pictureDeck(false,
                                   {mgcCard(32, 16, halvesBits(), "Short text", 160, 48),
                                    textCard("Just words"), textCard("Lost")},
                                   {-1, -1, 3}));
        rrg = tmp.path("objects.crd");
        // A metafile of a square window, its left half filled black on
        // white; METAFILEPICT: MM_ANISOTROPIC, its extent, a handle's place.
        namespace wmf = harness::wmf;
        const std::string halves = wmf::metafile(
            {wmf::setMapMode(8), wmf::setWindowOrg(0, 0), wmf::setWindowExt(100, 100),
             wmf::createBrush(0, wmf::Black), wmf::selectObject(0), wmf::createPen(5, 0, wmf::Black),
             wmf::selectObject(1), wmf::rectangle(0, 0, 50, 100)});
        const std::string metafile = presentation(
            "METAFILEPICT", standard(2540, 2540, le16(8) + le16(2540) + le16(2540) + le16(0) + halves));
        // A DIB of 24 bits in a compression not decoded (BI_JPEG).
        const std::string jpeg = le32(40) + le32(16) + le32(8) + le16(1) + le16(24) + le32(4) + le32(4) +
                                 std::string(16, '\0') + "JPEG";
        writeFile(
            rrg, pictureDeck(true,
                             {
                                 rrgCard(staticPicture("DIB", standard(16, 8, redOverBlueDib())), 2, "Red"),
                                 rrgCard(linkedTo("SHED.DRW", metafile), 1, "Drawing"),
                                 rrgCard(staticPicture("DIB", standard(65535, 65535, lyingDib())), 2, "Huge"),
                                 rrgCard(staticPicture("DIB", standard(16, 8, jpeg)), 2, "Jpeg"),
                             }));
    }
    void TearDown() override { graphics::forgetPictures(); }

    harness::RunResult run(const std::string& path, std::vector<harness::Step> steps,
                           graphics::Mode mode = graphics::Mode::Symbols) {
        harness::RunOptions options;
        options.Graphics = mode;
        return harness::runSession({path}, std::move(steps), options);
    }

    harness::TempDir tmp;
    std::string mgc, rrg;
};

// ==== F2 ====================================================================

// The view: the picture over the rows under the title bar, a status line
// that names the card, the picture's kind and its size, and the card's
// number with the keys that close it.
TEST_F(PictureViewTest, F2ShowsThePictureDarkLeftAndLightRight) {
    std::string title;
    auto r = run(mgc, {then([&] { title = harness::cellBytes(1, 1, 80, 1); }), key(F2), then([&] {
                           EXPECT_EQ(harness::cellBytes(1, 1, 80, 1), title) << "the title bar stays";
                           // 32 x 16 up by 20 on cells of 1:2: 80 x 20 cells, rows 3 to 22.
                           for (int row = 2; row <= 23; ++row)
                               for (int col = 1; col <= 80; ++col) {
                                   const con::Cell c = cell(col, row);
                                   if (row < 3 || row > 22)
                                       EXPECT_FALSE(c.Rgb) << col << "," << row;
                                   else
                                       EXPECT_TRUE(judged(c, col <= 40 ? Judge::Dark : Judge::Light))
                                           << col << "," << row << " " << c;
                               }
                           EXPECT_EQ(trimmed(rowText(24)), " Card 0  -  monochrome bitmap, 32 x 16 pixels");
                           EXPECT_EQ(trimmed(rowText(25, 1, 40)), " Card 1 of 3");
                           EXPECT_EQ(trimmed(rowText(25, 41, 80)), " Esc, any other key or a click: back");
                       }),
                       key(ESC), key(ALT_X)});
    EXPECT_TRUE(r.Returned);
    EXPECT_EQ(r.StepsLeft, 0u);
}

TEST_F(PictureViewTest, F2ShowsABottomUpDibRedOverBlue) {
    auto r = run(rrg, {key(F2), then([&] {
                           for (int row = 3; row <= 22; ++row)
                               for (int col = 1; col <= 80; ++col)
                                   EXPECT_TRUE(judged(cell(col, row), row <= 12 ? Judge::Red : Judge::Blue))
                                       << col << "," << row << " " << cell(col, row);
                           EXPECT_EQ(trimmed(rowText(24)), " Card 0  -  static picture: DIB, 16 x 8 pixels");
                       }),
                       key(ESC), key(ALT_X)});
    EXPECT_TRUE(r.Returned);
    EXPECT_EQ(r.StepsLeft, 0u);
}

// A metafile is drawn as its player draws it into pixels: the left half
// dark, the right half light, on the square it fills.
TEST_F(PictureViewTest, F2DrawsAMetafileAsItsPlayerDrawsIt) {
    auto r =
        run(rrg,
            {key(PGUP), key(F2), then([&] {
                 int left = 81, right = 0, top = 26, bottom = 0;
                 for (int row = 2; row <= 23; ++row)
                     for (int col = 1; col <= 80; ++col)
                         if (cell(col, row).Rgb) {
                             left = std::min(left, col);
                             right = std::max(right, col);
                             top = std::min(top, row);
                             bottom = std::max(bottom, row);
                         }
                 ASSERT_LT(left, right) << con::headless::dump();
                 const int quarter = (right - left + 1) / 4;
                 for (int row = top; row <= bottom; ++row)
                     for (int col = left; col <= right; ++col) {
                         if (col < left + quarter) {
                             EXPECT_TRUE(judged(cell(col, row), Judge::Dark)) << col << "," << row;
                         } else if (col > right - quarter) {
                             EXPECT_TRUE(judged(cell(col, row), Judge::Light)) << col << "," << row;
                         }
                     }
                 EXPECT_TRUE(trimmed(rowText(24)).starts_with(" Card 1  -  linked MSDraw object: metafile, "))
                     << rowText(24);
             }),
             key(ESC), key(ALT_X)});
    EXPECT_TRUE(r.Returned);
    EXPECT_EQ(r.StepsLeft, 0u);
}

// What the view says where there is nothing it can draw: a header that lies
// about its size, a compression not decoded; and with pictures off.
TEST_F(PictureViewTest, F2SaysWhenThereIsNothingToDraw) {
    struct Row {
        int Card;
        graphics::Mode Mode;
        std::string Line, Status;
    } rows[] = {
        {2, graphics::Mode::Symbols, "Nothing to draw: not a bitmap that can be decoded.",
         "Card 2  -  static picture: DIB, 65535 x 65535 pixels"},
        {3, graphics::Mode::Symbols, "Nothing to draw: a bitmap of a form not decoded.",
         "Card 3  -  static picture: DIB, 16 x 8 pixels"},
        {0, graphics::Mode::Off, "Pictures are not drawn (--graphics=off).",
         "Card 0  -  static picture: DIB, 16 x 8 pixels"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Line);
        std::vector<harness::Step> steps(static_cast<size_t>(row.Card), key(PGUP));
        steps.push_back(key(F2));
        steps.push_back(then([&] {
            // in the middle of the picture's rows
            EXPECT_EQ(trimmed(rowText(12)), std::string((80 - row.Line.size()) / 2, ' ') + row.Line)
                << con::headless::dump();
            EXPECT_EQ(trimmed(rowText(24)), " " + row.Status);
            for (int r = 2; r <= 25; ++r)
                for (int c = 1; c <= 80; ++c) EXPECT_FALSE(cell(c, r).Rgb) << c << "," << r;
        }));
        steps.push_back(key(ESC));
        steps.push_back(key(ALT_X));
        auto result = run(rrg, steps, row.Mode);
        EXPECT_TRUE(result.Returned);
        EXPECT_EQ(result.StepsLeft, 0u);
    }
}

// A text card, a damaged card, no deck at all: a message box, and the
// program carries on.
TEST_F(PictureViewTest, F2WithoutAPictureIsAMessageBox) {
    struct Row {
        std::vector<std::string> Args;
        int Pages;
        std::string Message;
    } rows[] = {
        {{mgc}, 1, "This card has no picture, only text."},
        {{mgc}, 2, "This card is damaged: there is no picture to show."},
        {{}, 0, "There is no card open."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Message);
        std::vector<harness::Step> steps;
        if (row.Args.empty()) steps.push_back(key(ESC));  // the About box first
        for (int i = 0; i < row.Pages; ++i) steps.push_back(key(PGUP));
        steps.push_back(key(F2));
        steps.push_back(key(ALT_X));
        harness::RunOptions options;
        options.Boxes = harness::MessageBoxes::Answer;
        auto r = harness::runSession(row.Args, steps, options);
        EXPECT_TRUE(r.Returned);
        ASSERT_EQ(r.Boxes.size(), 1u);
        EXPECT_EQ(r.Boxes[0], (harness::Box{"No picture", row.Message}));
    }
}

// Whatever is open when F2 comes, the screen after the view is the screen
// before it, cell for cell, and the window is the current menu's; so it is
// after the message box of a card with no picture.
TEST_F(PictureViewTest, TheScreenMenusAndBoxesComeBackCellForCell) {
    struct Row {
        const char* Name;
        std::vector<int> Before;  // to the card, and what is open when F2 comes
        int Close;                // the key that closes the view or the box
    } rows[] = {
        {"the main screen", {}, ESC},
        {"the Search pull-down", {ALT_S, DOWN}, 'q'},
        {"the Help pull-down", {ALT_H}, F2},
        {"a message box", {PGUP}, ENTER},
        {"a message box over a pull-down", {PGUP, ALT_F}, ESC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string before;
        harness::Window window{};
        std::vector<harness::Step> steps;
        for (int k : row.Before) steps.push_back(key(k));
        steps.push_back(then([&] {
            before = harness::cellBytes();
            window = harness::activeWindow();
        }));
        steps.push_back(key(F2));
        steps.push_back(
            then([&] { EXPECT_NE(harness::cellBytes(), before) << "the view or the box is up"; }));
        steps.push_back(key(row.Close));
        steps.push_back(then([&] {
            EXPECT_EQ(harness::cellBytes(), before) << con::headless::dump();
            EXPECT_EQ(harness::activeWindow(), window);
        }));
        auto r = run(mgc, steps);
        EXPECT_TRUE(r.ScriptEnded);
        EXPECT_EQ(r.StepsLeft, 0u);
    }
}

// A key or a press of a mouse button closes the view; the wheel, a button's
// release and a paste do not.
TEST_F(PictureViewTest, AKeyOrAClickClosesTheView) {
    auto viewOpen = [] { return trimmed(rowText(24)).starts_with(" Card 0  -  "); };
    auto r = run(mgc, {key(F2), key(wheelUp(10, 10)), key(release(10, 10)), key(paste("words")),
                       then([&] { EXPECT_TRUE(viewOpen()); }), key(press(10, 10)),
                       then([&] { EXPECT_FALSE(viewOpen()); }), key(F2), key(press(5, 5, con::MOUSE_RIGHT)),
                       then([&] { EXPECT_FALSE(viewOpen()); }), key(ALT_X)});
    EXPECT_TRUE(r.Returned);
    EXPECT_EQ(r.StepsLeft, 0u);
}

// ==== in pixels ================================================================

std::string Sent;
bool capture(const char* bytes, size_t n) {
    Sent.append(bytes, n);
    return true;
}

// On cells of 10 x 20 the picture goes up by 25, to 800 x 400 pixels: in
// sixel over 80 x 21 cells (800 x 420, whole bands of six, the picture 10
// rows down), in kitty over 80 x 20. Read back from the frame's bytes, each
// pixel is the bitmap's; after Esc the next frame takes the picture down.
struct PixelRow {
    const char* Name;
    graphics::Mode Mode;
    const char* Place;  // the cursor move and the picture's first bytes
    int Height, Top;    // the image's height, the picture's first row in it
};
void PrintTo(const PixelRow& row, std::ostream* out) { *out << row.Name; }

class InPixels : public PictureViewTest, public ::testing::WithParamInterface<PixelRow> {};

TEST_P(InPixels, TheFramesPixelsAreTheBitmaps) {
    const PixelRow& row = GetParam();
    con::present::PresenterState state{};
    static char buffer[con::present::FrameCapacity];
    auto frame = [&] {
        Sent.clear();
        EXPECT_TRUE(graphics::presentWithPictures(state, con::cells(), con::cursorColumn(), con::cursorRow(),
                                                  false, con::present::ColourMode::TrueColour, buffer,
                                                  sizeof buffer, capture));
        return Sent;
    };
    const std::string place = row.Place;
    auto r = run(mgc,
                 {then([&] {
                      graphics::setCellSize(10, 20);
                      con::present::resetPresenter(state, 80, 25);
                      frame();
                  }),
                  key(F2), then([&] {
                      ASSERT_TRUE(graphics::picturePlaced());
                      const std::string bytes = frame();
                      const size_t at = bytes.find(place);
                      ASSERT_NE(at, std::string::npos);
                      const std::string image = bytes.substr(at + place.find('\x1b', 1));
                      const harness::DecodedImage decoded = row.Mode == graphics::Mode::Sixel
                                                                ? harness::decodeSixel(image)
                                                                : harness::decodeKitty(image);
                      ASSERT_TRUE(decoded.Ok) << decoded.Problem;
                      ASSERT_EQ(decoded.Width, 800);
                      ASSERT_EQ(decoded.Height, row.Height);
                      int wrong = 0;
                      for (int y = 0; y < decoded.Height; ++y)
                          for (int x = 0; x < decoded.Width; ++x) {
                              const bool picture = y >= row.Top && y < row.Top + 400;
                              const uint32_t want = picture && x >= 400 ? 0xFFFFFF : 0x000000;
                              if (decoded.at(x, y) != want && ++wrong <= 5)
                                  ADD_FAILURE() << std::hex << decoded.at(x, y) << " for " << want << std::dec
                                                << " at " << x << "," << y;
                          }
                  }),
                  key(ESC), then([&] {
                      const std::string bytes = frame();
                      EXPECT_FALSE(graphics::picturePlaced());
                      EXPECT_EQ(bytes.find(place), std::string::npos);
                  }),
                  key(ALT_X)},
                 row.Mode);
    EXPECT_TRUE(r.Returned);
    EXPECT_EQ(r.StepsLeft, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, InPixels,
    ::testing::Values(PixelRow{"Sixel", graphics::Mode::Sixel, "\x1b[2;1H\x1bP", 420, 10},
                      PixelRow{"Kitty", graphics::Mode::Kitty, "\x1b[3;1H\x1b_Ga=T", 400, 0}),
    [](const ::testing::TestParamInfo<PixelRow>& info) { return std::string(info.param.Name); });

// ==== on the card =================================================================

// The card's text area starts at (21, 14) of the screen.
constexpr int TextLeft = 21, TextTop = 14;

// The halves at (160, 48) of the card's pixels: its text area's columns 20
// to 23 of its fourth row, below the text, which starts on the first row.
TEST_F(PictureViewTest, TheCardShowsItsPictureWhereItsWriterPutIt) {
    auto r = run(mgc, {then([&] {
                     EXPECT_EQ(trimmed(rowText(TextTop, TextLeft, TextLeft + 39)), "Short text");
                     for (int row = TextTop; row < TextTop + 11; ++row)
                         for (int col = TextLeft; col < TextLeft + 40; ++col) {
                             const int x = col - TextLeft, y = row - TextTop;
                             const con::Cell c = cell(col, row);
                             if (y == 3 && x >= 20 && x <= 23)
                                 EXPECT_TRUE(judged(c, x <= 21 ? Judge::Dark : Judge::Light))
                                     << x << " " << c;
                             else
                                 EXPECT_FALSE(c.Rgb) << x << "," << y;
                         }
                 })});
    EXPECT_TRUE(r.ScriptEnded);
    EXPECT_EQ(r.StepsLeft, 0u);
}

// The picture is part of the card: the text scrolled up a row (Down on the
// bar) takes it up a row with it.
TEST_F(PictureViewTest, ThePictureScrollsWithTheText) {
    std::string text;
    for (int i = 0; i < 14; ++i) text += "a\r\n";
    writeFile(mgc, pictureDeck(false, {mgcCard(32, 16, halvesBits(), text, 160, 48)}));
    auto pictureRow = [] {
        int found = -1;
        for (int row = TextTop; row < TextTop + 11; ++row)
            if (cell(TextLeft + 20, row).Rgb) found = row - TextTop;
        return found;
    };
    auto r = run(mgc, {then([&] { EXPECT_EQ(pictureRow(), 3); }), key(DOWN), then([&] {
                           EXPECT_EQ(pictureRow(), 2);
                           for (int x = 20; x <= 23; ++x)
                               EXPECT_TRUE(cell(TextLeft + x, TextTop + 2).Rgb) << x;
                       })});
    EXPECT_TRUE(r.ScriptEnded);
    EXPECT_EQ(r.StepsLeft, 0u);
}

// A picture under the text shows where the text writes nothing: each line
// covers it from its first character to its last, the blanks before and
// between its words too, as Cardfile's text went over its pictures. With
// pictures off the card is as it always was: the placeholder line, the text
// below it, no cell of a picture.
TEST_F(PictureViewTest, ThePictureNeverCoversALetterAndOffShowsTheLine) {
    // 64 x 32 from the corner: columns 0 to 3 dark, 4 to 7 light, rows 0 and 1.
    writeFile(mgc, pictureDeck(false, {mgcCard(64, 32, halvesBits(64, 32), "ab  c\r\n  cd", 0, 0)}));
    auto r = run(mgc, {then([&] {
                     EXPECT_EQ(rowText(TextTop, TextLeft, TextLeft + 4), "ab  c");
                     EXPECT_EQ(rowText(TextTop + 1, TextLeft, TextLeft + 3), "  cd");
                     for (int x = 0; x <= 4; ++x) EXPECT_FALSE(cell(TextLeft + x, TextTop).Rgb) << x;
                     for (int x = 0; x <= 3; ++x) EXPECT_FALSE(cell(TextLeft + x, TextTop + 1).Rgb) << x;
                     for (int x = 5; x <= 7; ++x) {
                         EXPECT_TRUE(judged(cell(TextLeft + x, TextTop), Judge::Light)) << x;
                     }
                     for (int x = 4; x <= 7; ++x) {
                         EXPECT_TRUE(judged(cell(TextLeft + x, TextTop + 1), Judge::Light)) << x;
                     }
                     EXPECT_FALSE(cell(TextLeft + 8, TextTop).Rgb);
                 })});
    EXPECT_TRUE(r.ScriptEnded);
    r = run(mgc, {then([&] {
                EXPECT_EQ(trimmed(rowText(TextTop, TextLeft, TextLeft + 39)),
                          "<Cannot display because of Graphic.>");
                EXPECT_EQ(trimmed(rowText(TextTop + 1, TextLeft, TextLeft + 39)), "ab  c");
                EXPECT_EQ(trimmed(rowText(TextTop + 2, TextLeft, TextLeft + 39)), "  cd");
                for (int row = 1; row <= 25; ++row)
                    for (int col = 1; col <= 80; ++col) EXPECT_FALSE(cell(col, row).Rgb);
            })},
            graphics::Mode::Off);
    EXPECT_TRUE(r.ScriptEnded);
}

// A picture that does not decode leaves the placeholder line where it was.
TEST_F(PictureViewTest, APictureThatDoesNotDecodeKeepsTheLine) {
    auto r = run(rrg, {key(PGUP), key(PGUP), key(PGUP), then([&] {
                           EXPECT_EQ(trimmed(rowText(TextTop, TextLeft, TextLeft + 39)),
                                     "<Cannot display because of Graphic.>");
                           EXPECT_EQ(trimmed(rowText(TextTop + 1, TextLeft, TextLeft + 39)), "Jpeg");
                       })});
    EXPECT_TRUE(r.ScriptEnded);
}

// An RRG object's rectangle in the pixels of the character cell it was laid
// out with: 7 x 14 here, so (70, 28)-(98, 42) is columns 10 to 13 of the
// third row, and the 16 x 8 DIB is stretched over them.
TEST_F(PictureViewTest, AnRrgRectangleScalesByItsCharacterCell) {
    writeFile(rrg, pictureDeck(true, {rrgCard(staticPicture("DIB", standard(16, 8, redOverBlueDib())), 2, "",
                                              RrgPlace{7, 14, 70, 28, 98, 42})}));
    auto r = run(rrg, {then([&] {
                     for (int row = TextTop; row < TextTop + 11; ++row)
                         for (int col = TextLeft; col < TextLeft + 40; ++col) {
                             const int x = col - TextLeft, y = row - TextTop;
                             EXPECT_EQ(cell(col, row).Rgb, y == 2 && x >= 10 && x <= 13) << x << "," << y;
                         }
                 })});
    EXPECT_TRUE(r.ScriptEnded);
}

}  // namespace
