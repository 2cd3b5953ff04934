// Metafiles drawn into pixels by the deck library (deck/metafile.h):
// metafiles written here record by record, drawing known shapes, and the
// colours the picture must have in regions of it (inside a shape, outside
// it, along a line); the picture's size from each source of it, a lying
// one included; headers refused; a metafile cut short, one too costly to
// finish, and records the player does not know; and a card's metafile
// opened from a deck, its file cut short under it.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deck/deck.h"
#include "deck/image.h"
#include "deck/metafile.h"
#include "filebytes.h"
#include "metafilebytes.h"
#include "picturebytes.h"
#include "printing.h"

namespace {

using deck::Image;
using deck::ImageStatus;
using deck::MetafileSize;
using deck::PixelForm;
using harness::le16;
using harness::le32;
using namespace harness::wmf;

// The pointer and length come from the string itself, so zero bytes inside a metafile count like
// any other; nothing here stops at a terminator.
deck::ByteSource source(const std::string& b) {
    return deck::inMemory({reinterpret_cast<const uint8_t*>(b.data()), b.size()});
}

// A frame of 100 x 100 pixels (2646 x 0.01 mm at 96 an inch).
constexpr MetafileSize Square{8, 0, 0, 2646, 2646};

// Every pixel of the picture, rows top first, as 0xRRGGBB.
std::vector<uint32_t> pixels(Image& image) {
    // Reading uses the image up: rows come one after another from nextRow, and the last call below
    // has already asked for a row too many. An image can therefore go through here once; a second
    // look needs a fresh openMetafile.
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < image.Height; ++y) {
        const uint8_t* row = nullptr;
        EXPECT_EQ(deck::nextRow(image, &row), ImageStatus::Ok) << "row " << y;
        // EXPECT_EQ does not stop the function, so a failed row could reach the loop below with no
        // pointer. Leaving here returns a vector that is too short, which expectRegions then
        // catches by its size.
        if (!row) break;
        // Three bytes a pixel, red first: the bytes FF 00 00 become 0xFF0000. The reading holds
        // for PixelForm::Rgb, which the drawing tests check before they get here.
        for (uint32_t x = 0; x < image.Width; ++x)
            out.push_back(uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2]);
    }
    // A fresh null pointer, so that nothing from the last good row is carried over. Asking once
    // more proves that the image ends at Height and does not go on handing out rows.
    const uint8_t* row = nullptr;
    EXPECT_EQ(deck::nextRow(image, &row), ImageStatus::NotDecodable) << "a row past the last";
    return out;
}

// In the same order as pixels() packs its values, for direct comparison. Cyan is here because it
// is red inverted: 0xFF0000 ^ 0xFFFFFF = 0x00FFFF, which the R2_NOT and DSTINVERT cases expect.
constexpr uint32_t RedPx = 0xFF0000, GreenPx = 0x00FF00, BluePx = 0x0000FF, BlackPx = 0, WhitePx = 0xFFFFFF,
                   CyanPx = 0x00FFFF;

// Every pixel of [X0, X1) x [Y0, Y1) is Colour.
struct Region {
    // The far edges are left out, so {20, 20, 21, 60} is column 20 alone, rows 20 to 59. A region
    // must lie inside the picture, since expectRegions does not clip it, and an empty one passes
    // without looking at a pixel.
    int X0, Y0, X1, Y1;
    // Compared exactly, with no tolerance. Pixels that belong to no region go unchecked, which
    // lets a case leave out the edge of a curve, where the exact pixel is not the point.
    uint32_t Colour;
};

std::string hex(uint32_t v) {
    // Six digits and the terminator need seven bytes, and a packed pixel is never more than
    // FFFFFF.
    char s[8];
    std::snprintf(s, sizeof s, "%06x", v);
    return s;
}

// The first pixel of each region that is not its colour.
void expectRegions(Image& image, const std::vector<Region>& regions) {
    // Takes all rows at once, so the regions may overlap and come in any order.
    const std::vector<uint32_t> px = pixels(image);
    // Stops before any indexing when rows are missing; the index below relies on a full Width x
    // Height vector.
    ASSERT_EQ(px.size(), size_t{image.Width} * image.Height);
    for (const Region& r : regions) {
        // Ends both loops at the first wrong pixel, so a region that is wrong all over gives one
        // message and not thousands. The flag starts again for each region, so the others are
        // still checked.
        bool done = false;
        for (int y = r.Y0; y < r.Y1 && !done; ++y)
            for (int x = r.X0; x < r.X1 && !done; ++x) {
                // Row-major, top row first: in a picture 100 wide, x 5 and y 7 is element 705.
                const uint32_t got = px[size_t(y) * image.Width + size_t(x)];
                if (got != r.Colour) {
                    ADD_FAILURE() << "region [" << r.X0 << "," << r.Y0 << ")-(" << r.X1 << "," << r.Y1 << ") at " << x
                                  << "," << y << ": " << hex(got) << ", not " << hex(r.Colour);
                    done = true;
                }
            }
    }
}

// ==== shapes =================================================================

// A window of 100 x 100 units on the 100-pixel frame: a unit a pixel.
const std::vector<std::string> Unit = {setMapMode(8), setWindowOrg(0, 0), setWindowExt(100, 100)};
// Slot 0 a pen that draws nothing, slot 1 a red brush, both selected.
const std::vector<std::string> RedNoPen = {createPen(5, 0, Black), selectObject(0), createBrush(0, Red),
                                           selectObject(1)};

// Joins record lists in playing order, left before right. Order matters, because a record acts on
// the state left by those before it and the slot numbers depend on what was created earlier. A
// bare braced list cannot be an operand of +, which is why the tables spell out
// std::vector<std::string>{...}.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A polygon that crosses itself: its middle square is wound round twice.
const Points Spiral = {{10, 10}, {90, 10}, {90, 90}, {30, 90}, {30, 30}, {70, 30}, {70, 70}, {10, 70}};

// A 2 x 2 BITMAP of one bit a pixel, a set bit at the top left and the
// bottom right.
const std::string Checker = bitmap16(2, 2, 2, 1, std::string("\x80\0\x40\0", 4));

// One row of the drawing table: records to play, and the colours to be found afterwards at places
// in the 100 x 100 picture.
struct DrawCase {
    const char* Name;
    std::vector<std::string> Records;
    // In pixels of the finished picture, not in the units of the metafile's window. The two agree
    // in rows that begin with Unit, and differ where a row sets another window or none.
    std::vector<Region> Regions;
    // Left out by the rows that use the plain frame. The MM_HIMETRIC row gives its own, since
    // there the mode and its extent are what is tested.
    MetafileSize Size = Square;
};

// Must stay below Unit, RedNoPen, Spiral and Checker, which are initialised in order of
// definition. After RedNoPen slots 0 and 1 are taken, so the next object created is selected as 2.
// Expected regions follow from the mapping: with origin 100 and extent 200 on 100 pixels, x 200
// lands at (200 - 100) * 100 / 200 = 50. With no window, drawing from 10 to 30 spreads 20 units
// over 100 pixels, so the square from 10 to 20 covers pixels 0 to 50.
const DrawCase DrawCases[] = {
    {"rectangle filled and framed by its pen",
     Unit + std::vector<std::string>{createPen(0, 1, Black), selectObject(0), createBrush(0, Red), selectObject(1),
                                     rectangle(20, 20, 60, 60)},
     {{21, 21, 59, 59, RedPx}, {20, 20, 21, 60, BlackPx}, {59, 20, 60, 60, BlackPx}, {20, 20, 60, 21, BlackPx},
      {0, 0, 100, 20, WhitePx}, {60, 0, 100, 100, WhitePx}, {0, 60, 100, 100, WhitePx}}},
    {"line drawn up to its end, the end left out",
     Unit + std::vector<std::string>{createPen(0, 1, Blue), selectObject(0), moveTo(10, 50), lineTo(90, 50)},
     {{10, 50, 90, 51, BluePx}, {90, 50, 100, 51, WhitePx}, {0, 49, 100, 50, WhitePx}, {0, 51, 100, 52, WhitePx}}},
    {"polyline through its points",
     Unit + std::vector<std::string>{createPen(0, 1, Blue), selectObject(0), polyline({{10, 10}, {10, 50}, {50, 50}})},
     {{10, 10, 11, 50, BluePx}, {10, 50, 50, 51, BluePx}, {11, 11, 50, 50, WhitePx}}},
    {"window with y up: its origin at the top",
     std::vector<std::string>{setMapMode(8), setWindowOrg(0, 100), setWindowExt(100, -100)} + RedNoPen +
         std::vector<std::string>{rectangle(0, 0, 50, 50)},
     {{0, 50, 50, 100, RedPx}, {0, 0, 100, 50, WhitePx}, {50, 50, 100, 100, WhitePx}}},
    {"window origin and extent placing the drawing",
     std::vector<std::string>{setMapMode(8), setWindowOrg(100, 50), setWindowExt(200, 100)} + RedNoPen +
         std::vector<std::string>{rectangle(200, 50, 300, 150)},
     {{50, 0, 100, 100, RedPx}, {0, 0, 50, 100, WhitePx}}},
    {"no window: what the drawing reaches is the window",
     RedNoPen + std::vector<std::string>{rectangle(10, 10, 20, 20), createBrush(0, Green), selectObject(2),
                                         rectangle(20, 20, 30, 30)},
     {{0, 0, 50, 50, RedPx}, {50, 50, 100, 100, GreenPx}, {50, 0, 100, 50, WhitePx}}},
    {"viewport records left to the frame",
     Unit + std::vector<std::string>{setViewportOrg(50, 50), setViewportExt(10, 10)} + RedNoPen +
         std::vector<std::string>{rectangle(20, 20, 60, 60)},
     {{20, 20, 60, 60, RedPx}, {60, 0, 100, 100, WhitePx}}},
    {"isotropic window keeps its shape",
     std::vector<std::string>{setMapMode(7), setWindowExt(200, 100)} + RedNoPen +
         std::vector<std::string>{rectangle(0, 0, 200, 100)},
     {{0, 0, 100, 50, RedPx}, {0, 50, 100, 100, WhitePx}}},
    {"fixed mode MM_HIMETRIC: y up, its extent its own",
     std::vector<std::string>{setWindowExt(10, 10)} + RedNoPen + std::vector<std::string>{rectangle(0, 0, 1323, -1323)},
     {{0, 0, 50, 50, RedPx}, {50, 0, 100, 100, WhitePx}, {0, 50, 100, 100, WhitePx}},
     MetafileSize{3, 2646, 2646, 0, 0}},
    {"ellipse filled",
     Unit + RedNoPen + std::vector<std::string>{ellipse(0, 0, 100, 100)},
     {{30, 30, 70, 70, RedPx}, {45, 2, 55, 3, RedPx}, {0, 0, 10, 10, WhitePx}, {90, 90, 100, 100, WhitePx}}},
    {"ellipse framed, not filled, with a null brush",
     Unit + std::vector<std::string>{createPen(0, 1, Blue), selectObject(0), createBrush(1, Red), selectObject(1),
                                     ellipse(0, 0, 100, 100)},
     {{49, 0, 51, 1, BluePx}, {30, 30, 70, 70, WhitePx}}},
    {"pie between its two rays, counterclockwise",
     Unit + RedNoPen + std::vector<std::string>{pie(0, 0, 100, 100, 100, 50, 50, 0)},
     {{55, 20, 75, 45, RedPx}, {20, 20, 45, 45, WhitePx}, {55, 55, 80, 80, WhitePx}}},
    {"chord cut by the line between its rays",
     Unit + RedNoPen + std::vector<std::string>{chord(0, 0, 100, 100, 100, 50, 0, 50)},
     {{30, 20, 70, 45, RedPx}, {30, 55, 70, 80, WhitePx}}},
    {"arc: the curve alone",
     Unit + std::vector<std::string>{createPen(0, 1, Blue), selectObject(0), createBrush(0, Red), selectObject(1),
                                     arc(0, 0, 100, 100, 100, 50, 50, 0)},
     {{30, 30, 70, 70, WhitePx}, {0, 0, 40, 40, WhitePx}}},
    {"round rectangle: its corners cut",
     Unit + RedNoPen + std::vector<std::string>{roundRect(10, 10, 90, 90, 40, 40)},
     {{30, 10, 70, 90, RedPx}, {10, 30, 90, 70, RedPx}, {10, 10, 14, 14, WhitePx}, {86, 86, 90, 90, WhitePx}}},
    {"polygon crossing itself, alternate: the middle left empty",
     Unit + RedNoPen + std::vector<std::string>{setPolyFillMode(1), polygon(Spiral)},
     {{40, 40, 60, 60, WhitePx}, {40, 75, 60, 85, RedPx}, {15, 40, 25, 60, RedPx}}},
    {"polygon crossing itself, winding: the middle filled",
     Unit + RedNoPen + std::vector<std::string>{setPolyFillMode(2), polygon(Spiral)},
     {{40, 40, 60, 60, RedPx}, {40, 75, 60, 85, RedPx}, {92, 0, 100, 100, WhitePx}}},
    {"polypolygon: each of its polygons",
     Unit + RedNoPen +
         std::vector<std::string>{polyPolygon({{{10, 10}, {40, 10}, {40, 40}, {10, 40}},
                                               {{60, 60}, {90, 60}, {90, 90}, {60, 90}}})},
     {{10, 10, 40, 40, RedPx}, {60, 60, 90, 90, RedPx}, {40, 0, 60, 100, WhitePx}}},
    {"set pixel",
     Unit + std::vector<std::string>{setPixel(5, 7, Green)},
     {{5, 7, 6, 8, GreenPx}, {6, 7, 7, 8, WhitePx}, {5, 8, 6, 9, WhitePx}}},
    {"restored device context brings its brush back",
     Unit + RedNoPen +
         std::vector<std::string>{saveDc(), createBrush(0, Green), selectObject(2), restoreDc(-1),
                                  rectangle(10, 10, 90, 90)},
     {{10, 10, 90, 90, RedPx}}},
    {"objects take the lowest free slot",
     Unit + std::vector<std::string>{createBrush(0, Green), createPen(5, 0, Black), selectObject(1), deleteObject(0),
                                     createBrush(0, Red), selectObject(0), rectangle(0, 0, 100, 100)},
     {{0, 0, 100, 100, RedPx}}},
    {"unknown records stepped over",
     Unit + RedNoPen +
         std::vector<std::string>{record(0x0999, {1, 2, 3}), record(0x0626, {15, 4}, "abcd"), rectangle(0, 0, 50, 50)},
     {{0, 0, 50, 50, RedPx}, {50, 0, 100, 100, WhitePx}}},
    {"hatched brush, transparent: its lines alone, over green",
     Unit + std::vector<std::string>{createPen(5, 0, Black), selectObject(0), createBrush(0, Green), selectObject(1),
                                     rectangle(0, 0, 100, 100), createBrush(2, Blue, 0), selectObject(2),
                                     setBkMode(1), rectangle(0, 0, 100, 100)},
     {{0, 0, 100, 1, BluePx}, {0, 1, 100, 8, GreenPx}, {0, 8, 100, 9, BluePx}}},
    {"hatched brush, opaque: its gaps the background colour",
     Unit + std::vector<std::string>{createPen(5, 0, Black), selectObject(0), createBrush(2, Blue, 1),
                                     selectObject(1), setBkColor(Green), rectangle(0, 0, 100, 100)},
     {{0, 0, 1, 100, BluePx}, {1, 0, 8, 100, GreenPx}, {8, 0, 9, 100, BluePx}}},
    {"clip rectangle cuts what follows",
     Unit + RedNoPen + std::vector<std::string>{intersectClipRect(0, 0, 50, 100), rectangle(0, 0, 100, 100)},
     {{0, 0, 50, 100, RedPx}, {50, 0, 100, 100, WhitePx}}},
    {"wide pen: its width about the line, round at its ends",
     Unit + std::vector<std::string>{createPen(0, 10, Blue), selectObject(0), moveTo(20, 50), lineTo(80, 50)},
     {{20, 46, 80, 54, BluePx}, {16, 50, 17, 51, BluePx}, {13, 50, 14, 51, WhitePx}, {20, 40, 80, 44, WhitePx}}},
    {"dashed pen: gaps in its line",
     Unit + std::vector<std::string>{createPen(1, 1, Blue), selectObject(0), setBkMode(1), moveTo(0, 50),
                                     lineTo(100, 50)},
     {{0, 50, 18, 51, BluePx}, {18, 50, 24, 51, WhitePx}, {24, 50, 42, 51, BluePx}}},
    {"ROP2 R2_NOT: the line inverts what is under it",
     Unit + RedNoPen +
         std::vector<std::string>{rectangle(0, 0, 50, 100), createPen(0, 1, Black), selectObject(2), setRop2(6),
                                  moveTo(0, 50), lineTo(100, 50)},
     {{0, 50, 50, 51, CyanPx}, {50, 50, 100, 51, BlackPx}, {0, 49, 50, 50, RedPx}}},
    {"PatBlt: PATCOPY, then DSTINVERT over it",
     Unit + RedNoPen + std::vector<std::string>{patBlt(0, 0, 50, 100, PatCopy), patBlt(25, 0, 50, 100, DstInvert)},
     {{0, 0, 25, 100, RedPx}, {25, 0, 50, 100, CyanPx}, {50, 0, 75, 100, BlackPx}, {75, 0, 100, 100, WhitePx}}},
    {"StretchBlt of a device bitmap: set bits the background colour, the others the text colour",
     Unit + std::vector<std::string>{setTextColor(Red), stretchBlt(0, 0, 100, 100, 2, 2, Checker)},
     {{0, 0, 50, 50, WhitePx}, {50, 0, 100, 50, RedPx}, {0, 50, 50, 100, RedPx}, {50, 50, 100, 100, WhitePx}}},
    {"BitBlt of a device bitmap at its own size",
     Unit + std::vector<std::string>{bitBlt(10, 20, 2, 2, Checker)},
     {{10, 20, 11, 21, WhitePx}, {11, 20, 12, 21, BlackPx}, {10, 21, 11, 22, BlackPx}, {12, 20, 100, 22, WhitePx}}},
    {"StretchBlt through SRCAND: white leaves what is under it",
     Unit + RedNoPen +
         std::vector<std::string>{rectangle(0, 0, 100, 100), stretchBlt(0, 0, 100, 100, 2, 2, Checker, 0x008800C6)},
     {{0, 0, 50, 50, RedPx}, {50, 0, 100, 50, BlackPx}}},
    {"StretchDIB of 24 bits stretched to the nearest pixel",
     Unit + std::vector<std::string>{stretchDib(0, 0, 100, 100, 2, 1, dib24({{Red, Green}}))},
     {{0, 0, 50, 100, RedPx}, {50, 0, 100, 100, GreenPx}}},
    {"StretchDIB upright in a window with y up, by a height below 0",
     std::vector<std::string>{setMapMode(8), setWindowOrg(0, 100), setWindowExt(100, -100),
                              stretchDib(0, 100, 100, -100, 1, 2, dib24({{Red}, {Green}}))},
     {{0, 0, 100, 50, RedPx}, {0, 50, 100, 100, GreenPx}}},
    {"StretchDIB upside down with a height above 0 there",
     std::vector<std::string>{setMapMode(8), setWindowOrg(0, 100), setWindowExt(100, -100),
                              stretchDib(0, 0, 100, 100, 1, 2, dib24({{Red}, {Green}}))},
     {{0, 0, 100, 50, GreenPx}, {0, 50, 100, 100, RedPx}}},
    {"StretchDIB of part of a DIB, its y from the bottom",
     Unit + std::vector<std::string>{stretchDib(0, 0, 100, 100, 1, 1, dib24({{Red}, {Green}}), SrcCopy, 0)},
     {{0, 0, 100, 100, GreenPx}}},
    {"DIBStretchBlt of part of a DIB, its y from the top",
     Unit + std::vector<std::string>{dibStretchBlt(0, 0, 100, 100, 1, 1, dib24({{Red, Green}, {Blue, Black}}))},
     {{0, 0, 100, 100, RedPx}}},
    {"text as a bar in each character's cell, transparent",
     Unit + std::vector<std::string>{createFont(-20), selectObject(0), setTextColor(Red), setBkMode(1),
                                     textOut(10, 10, "II")},
     {{13, 18, 17, 25, RedPx}, {23, 18, 27, 25, RedPx}, {10, 10, 30, 15, WhitePx}, {31, 10, 100, 40, WhitePx},
      {0, 27, 100, 40, WhitePx}}},
    {"text on its cells' background, opaque",
     Unit + std::vector<std::string>{createFont(-20), selectObject(0), setTextColor(Red), setBkColor(Green),
                                     textOut(10, 10, "II")},
     {{13, 18, 17, 25, RedPx}, {10, 10, 30, 15, GreenPx}, {31, 10, 100, 40, WhitePx}}},
    {"text aligned on its baseline, right",
     Unit + std::vector<std::string>{createFont(-20), selectObject(0), setTextColor(Red), setBkMode(1),
                                     setTextAlign(24 | 2), textOut(30, 26, "II")},
     {{13, 18, 17, 25, RedPx}, {23, 18, 27, 25, RedPx}, {31, 10, 100, 40, WhitePx}}},
    {"ExtTextOut's opaque rectangle",
     Unit + std::vector<std::string>{setBkMode(1), setBkColor(Blue), extTextOutOpaque(0, 0, " ", 0, 0, 100, 20)},
     {{0, 0, 100, 20, BluePx}, {0, 20, 100, 100, WhitePx}}},
};

// Adds nothing to the gtest base; it is there to give the table a suite of its own.
class MetafileDrawing : public ::testing::TestWithParam<DrawCase> {};

// Opens the row's metafile, settles form and size, then compares the regions. The checks before
// the last line are ASSERTs because region coordinates mean nothing in a picture of another size
// or pixel layout.
TEST_P(MetafileDrawing, GivesItsColoursWhereItDraws) {
    const DrawCase& c = GetParam();
    const std::string bytes = metafile(c.Records);
    Image image;
    ASSERT_EQ(deck::openMetafile(source(bytes), c.Size, image), ImageStatus::Ok);
    ASSERT_EQ(image.Form, PixelForm::Rgb);
    // 2646 x 0.01 mm is 26.46 mm, and 26.46 / 25.4 * 96 is just over 100 pixels.
    ASSERT_EQ(image.Width, 100u);
    ASSERT_EQ(image.Height, 100u);
    expectRegions(image, c.Regions);
}

// A row added to DrawCases becomes a test of its own with no change here.
INSTANTIATE_TEST_SUITE_P(Deck, MetafileDrawing, ::testing::ValuesIn(DrawCases), harness::CaseName{});

// ==== the picture's size =====================================================

struct SizeCase {
    // One row of the size table: where a size may come from, and the pixels it must give.
    const char* Name;
    // In order: the mapping mode, the extent across and down, and the presentation's width and
    // height. A zero means that this source has nothing to say.
    MetafileSize Size;
    // Often empty. Records matter to the size in the rows where neither presentation nor extent
    // gives one.
    std::vector<std::string> Records;
    uint32_t Width, Height;
};

// The rows follow the order in which sources are tried: the presentation's size, the extent, the
// window, then what the drawing reaches. 2540 x 0.01 mm is one inch, so 96 pixels, and 1440 twips
// are the same inch. Moves to x -10 and 290 reach 300 units. Past 1024 both sides shrink by one
// factor, so 100000 x 50000 becomes 1024 x 512, while a side never falls below one pixel, as the
// thin lying size shows.
const SizeCase SizeCases[] = {
    {"presentation's size at 96 an inch", {8, 0, 0, 2540, 1270}, {}, 96, 48},
    {"presentation's size before the extent", {8, 5080, 5080, 2540, 1270}, {}, 96, 48},
    {"METAFILEPICT extent in 0.01 mm", {8, 2540, 1270, 0, 0}, {}, 96, 48},
    {"fixed mode's extent in its units: twips", {6, 1440, 720, 0, 0}, {}, 96, 48},
    {"MM_TEXT's extent in pixels", {1, 30, 20, 0, 0}, {}, 30, 20},
    {"no extent: the window, a unit a pixel", {8, 0, 0, 0, 0}, {setWindowExt(300, -150)}, 300, 150},
    {"no extent, no window: what the drawing reaches", {8, 0, 0, 0, 0}, {moveTo(-10, 0), moveTo(290, 150)}, 300, 150},
    {"an extent below 0 is no extent", {7, -2540, -2540, 0, 0}, {setWindowExt(40, 30)}, 40, 30},
    {"longer side past the largest: both scaled alike", {8, 0, 0, 100000, 50000}, {}, 1024, 512},
    {"the largest window", {8, 0, 0, 0, 0}, {setWindowExt(32767, -32767)}, 1024, 1024},
    {"lying size", {8, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, {}, 1024, 1024},
    {"lying size, thin", {8, 0, 0, 0xFFFFFFFF, 1}, {}, 1024, 1},
    {"smaller than a pixel", {8, 0, 0, 1, 1}, {}, 1, 1},
};

class MetafileSizes : public ::testing::TestWithParam<SizeCase> {};

// Besides width and height, this checks that the memory held follows the bounded size and that an
// image with nothing painted is still complete and white.
TEST_P(MetafileSizes, AreThePresentationsInPixelsBounded) {
    const SizeCase& c = GetParam();
    const std::string bytes = metafile(c.Records);
    Image image;
    ASSERT_EQ(deck::openMetafile(source(bytes), c.Size, image), ImageStatus::Ok);
    EXPECT_EQ(image.Width, c.Width);
    EXPECT_EQ(image.Height, c.Height);
    // Rows are packed without padding: a picture one pixel wide has rows of 3 bytes.
    EXPECT_EQ(deck::rowBytes(image), size_t{c.Width} * 3);
    // The limit is worked out from the expected size, not the stated one. For the lying size it is
    // 1024 * 1024 * 3 + 64 = 3145792 bytes, however large the numbers in the presentation were.
    EXPECT_LE(deck::heldBytes(image), size_t{c.Width} * c.Height * 3 + 64);
    const std::vector<uint32_t> px = pixels(image);
    // The records in this table set a window or move the position and paint nothing, so no pixel
    // may differ from white. std::count gives a signed number, hence the cast of the size.
    EXPECT_EQ(std::count(px.begin(), px.end(), WhitePx), ptrdiff_t(px.size())) << "the background is white";
}

INSTANTIATE_TEST_SUITE_P(Deck, MetafileSizes, ::testing::ValuesIn(SizeCases), harness::CaseName{});

// ==== what is refused, cut short or too costly ==============================

struct Refusal {
    // One row of the refusal table.
    const char* Name;
    // Whole metafile bytes and not a list of records, because most rows damage the header, which
    // metafile() would otherwise write correctly.
    std::string Bytes;
    MetafileSize Size;
};

// A sound metafile with a red square in the top left quarter. The refusals below are cut and
// patched from it, so it has to be defined before them; the card tests at the end store it in a
// deck.
const std::string Drawn = metafile(Unit + RedNoPen + std::vector<std::string>{rectangle(0, 0, 50, 50)});

// The header takes 18 bytes, so 17 is one too few. The two patched rows swap a single 16-bit
// field, the header's size at offset 2 or the version at offset 4, and leave the length and the
// rest alone, so a refusal can only come from that field. The last two rows have a sound header
// but no usable size: RedNoPen draws nothing and sets no window, and in fixed mode 3 a window is
// not taken as a size.
Refusal refusals[] = {
    {"nothing", "", Square},
    {"shorter than a header", Drawn.substr(0, 17), Square},
    {"a bitmap, not a metafile", harness::picturecards::Bmp, Square},
    {"header of another size", le16(1) + le16(12) + Drawn.substr(4), Square},
    {"header of another version", Drawn.substr(0, 4) + le16(0x0200) + Drawn.substr(6), Square},
    {"no size anywhere", metafile(RedNoPen), MetafileSize{8, 0, 0, 0, 0}},
    {"no size: a fixed mode's window does not count", metafile({setWindowExt(100, 100)}), MetafileSize{3, 0, 0, 0, 0}},
};

class MetafileRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(MetafileRefusals, AreNotDecodable) {
    Image image;
    // The refusal has to come from opening itself, not from the first row read later.
    EXPECT_EQ(deck::openMetafile(source(GetParam().Bytes), GetParam().Size, image), ImageStatus::NotDecodable);
}

INSTANTIATE_TEST_SUITE_P(Deck, MetafileRefusals, ::testing::ValuesIn(refusals), harness::CaseName{});

// A metafile cut in its last record, or one whose record says it is longer
// than the metafile: what came before is drawn.
TEST(MetafileCut, IsDrawnAsFarAsItGoes) {
    // Kept by itself so that the same bytes can be searched for in the finished metafile.
    const std::string green = rectangle(50, 50, 100, 100);
    const std::string whole =
        metafile(Unit + RedNoPen + std::vector<std::string>{rectangle(0, 0, 50, 50), createBrush(0, Green),
                                                            selectObject(2), green});
    // The other rectangle has different coordinates, so the search lands on the green one, at the
    // first byte of its record.
    const size_t greenAt = whole.find(green);
    // A rectangle record is 14 bytes: 4 of length, 2 of function, 8 of coordinates. Nine bytes
    // keep the length and function but break off inside the second coordinate.
    const std::string cut = whole.substr(0, greenAt + 9);
    std::string lying = whole;
    // Overwrites the record's length, its first four bytes, and leaves all other bytes in place.
    // The length counts 16-bit words, so 0x7FFFFFFF claims 0xFFFFFFFE bytes, far beyond the end of
    // the metafile.
    lying.replace(greenAt, 4, le32(0x7FFFFFFF));
    for (const std::string& bytes : {cut, lying}) {
        Image image;
        // Damage in the last record is no reason to refuse the picture: opening still reports Ok.
        ASSERT_EQ(deck::openMetafile(source(bytes), Square, image), ImageStatus::Ok);
        // Red shows that the records before the damage were played, white that the damaged one
        // drew nothing.
        expectRegions(image, {{0, 0, 50, 50, RedPx}, {50, 50, 100, 100, WhitePx}});
    }
    // The counterpart: undamaged, the same metafile does paint the green square. Without this, the
    // white above could come from a record that never drew at all.
    Image image;
    ASSERT_EQ(deck::openMetafile(source(whole), Square, image), ImageStatus::Ok);
    expectRegions(image, {{50, 50, 100, 100, GreenPx}});
}

// Records that each fill the whole of a picture of the largest size: the
// drawing stops after a bounded amount of work, and the last record, past
// it, is not drawn.
TEST(MetafileWork, StopsWhereItWouldTakeTooLong) {
    // The window matches the picture, a unit a pixel, and the pen draws nothing, so the cost of
    // each rectangle is its fill.
    std::vector<std::string> records = {setMapMode(8), setWindowExt(1024, 1024), createPen(5, 0, Black),
                                        selectObject(0), createBrush(0, Red), selectObject(1)};
    // Each fill covers 1024 * 1024 = 1048576 pixels, so the 80 together ask for about 84 million.
    // The limit on work has to fall somewhere below that for the test to pass.
    for (int i = 0; i < 80; ++i) records.push_back(rectangle(0, 0, 1024, 1024));
    // Pen and red brush hold slots 0 and 1, so this brush is slot 2. Its small square is cheap by
    // itself; it stays out because the work before it has used up the allowance.
    records.push_back(createBrush(0, Green));
    records.push_back(selectObject(2));
    records.push_back(rectangle(0, 0, 10, 10));
    Image image;
    // 27094 x 0.01 mm at 96 an inch is 1024 pixels, the largest side. Stopping early still counts
    // as Ok, as with a cut metafile.
    ASSERT_EQ(deck::openMetafile(source(metafile(records)), MetafileSize{8, 0, 0, 27094, 27094}, image),
              ImageStatus::Ok);
    ASSERT_EQ(image.Width, 1024u);
    // All red means that at least one full fill was done and that the green square in the corner
    // was not reached.
    expectRegions(image, {{0, 0, 1024, 1024, RedPx}});
}

// ==== a card's metafile ======================================================

class DeckMetafiles : public ::testing::Test {
protected:
    // Writes the bytes as a deck file and takes it through the steps a deck needs before its cards
    // can be asked for: name, open, header, index. Each step works on what the one before left in
    // d, so their order is fixed.
    void open(const std::string& bytes) {
        path = tmp.path("cards.crd");
        harness::writeFile(path, bytes);
        ASSERT_TRUE(deck::setName(&d, path.c_str()));
        ASSERT_EQ(deck::openFile(&d), deck::Opened::Yes);
        ASSERT_TRUE(deck::readHeader(&d).CardFile);
        ASSERT_EQ(deck::readIndex(&d), deck::IndexRead::Read);
    }
    // Runs before the fixture's members are destroyed, so the deck is closed while its temporary
    // directory still exists.
    void TearDown() override { deck::close(&d); }
    harness::TempDir tmp;
    // Kept for the whole test, since one test shortens the file by its name after the deck has
    // been opened.
    std::string path;
    deck::Deck d{};
};

// A linked drawing shown by its metafile, 2646 x 2646 (0.01 mm) as stored
// (the height below 0, as it often is), MM_ANISOTROPIC.
std::string linkedMetafile(const std::string& wmf) {
    using namespace harness::picturecards;
    // The 8 bytes stored ahead of the metafile: the mapping mode, 8 for MM_ANISOTROPIC, the extent
    // across and down, and a handle that means nothing in a file.
    const std::string pict = le16(8) + le16(2646) + le16(2646) + le16(0);
    // The subtraction writes -2646 as an unsigned 32-bit value, 0xFFFFF5AA.
    return rrgCard(linkedTo("C:\\DRAW\\SHED.DRW",
                            presentation("METAFILEPICT", standard(2646, 0x100000000UL - 2646, pict + wmf))),
                   1, "Shed");
}

TEST_F(DeckMetafiles, CardImageDrawsTheMetafile) {
    // The text card comes first, so the drawing is card 1 and the test also shows that the index
    // leads to the right card.
    open(harness::picturecards::pictureDeck(true, {harness::textCard("Words"), linkedMetafile(Drawn)}));
    Image image;
    ASSERT_EQ(deck::cardImage(&d, 1, image), ImageStatus::Ok);
    EXPECT_EQ(image.Form, PixelForm::Rgb);
    EXPECT_EQ(image.Width, 100u);
    // The stored height is below 0, yet the picture is 100 high and, as the regions show, not
    // upside down.
    EXPECT_EQ(image.Height, 100u);
    expectRegions(image, {{0, 0, 50, 50, RedPx}, {50, 0, 100, 100, WhitePx}});
}

TEST_F(DeckMetafiles, ACutFileIsUnreadable) {
    const std::string deckBytes = harness::picturecards::pictureDeck(true, {linkedMetafile(Drawn)});
    // The deck is opened and indexed while the file is still whole; the cut comes afterwards,
    // under the open stream.
    open(deckBytes);
    // Finds where the metafile begins in the deck file. This works because the deck holds its
    // bytes unchanged, which the next line makes sure of.
    const size_t at = deckBytes.find(Drawn);
    ASSERT_NE(at, std::string::npos);
    // Leaves the 18 bytes of header and 12 bytes of records, so opening gets past the header
    // before the file runs out.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(at + 30)), 0);
    Image image;
    // The source still promises Drawn.size() bytes, more than the file now has. That is a failed
    // read and is reported as Unreadable, unlike a metafile in memory that simply ends early,
    // which is drawn as far as it goes.
    EXPECT_EQ(deck::openMetafile(deck::inFile(d.Stream, at, Drawn.size()), Square, image), ImageStatus::Unreadable);
}

}  // namespace
