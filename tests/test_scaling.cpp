// Fitting a picture to the F2 view's cells and to its place on the card,
// hostile sizes among them, and its rows scaled: up by whole factors as
// blocks, down as the means of the pixels under each, cut to the canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck/image.h"
#include "harness.h"
#include "viewer/scaling.h"

namespace {

using con::graphics::CellSize;
using harness::le16;
using harness::le32;

// ==== the view's fit =========================================================

struct AreaRow {
    const char* Name;
    uint32_t Width, Height;
    CellSize Cell;
    int Multiple;
    int Cols, Rows, CanvasW, CanvasH;
    int64_t Left, Top, W, H;
};
void PrintTo(const AreaRow& row, std::ostream* out) { *out << row.Name; }

class Areas : public ::testing::TestWithParam<AreaRow> {};

TEST_P(Areas, FitWithTheAspectKept) {
    const AreaRow& row = GetParam();
    const ViewFitType fit = fitToArea(row.Width, row.Height, 80, 22, row.Cell, row.Multiple);
    EXPECT_EQ(fit.Cols, row.Cols);
    EXPECT_EQ(fit.Rows, row.Rows);
    EXPECT_EQ(fit.Place.CanvasWidth, row.CanvasW);
    EXPECT_EQ(fit.Place.CanvasHeight, row.CanvasH);
    EXPECT_EQ(fit.Place.Left, row.Left);
    EXPECT_EQ(fit.Place.Top, row.Top);
    EXPECT_EQ(fit.Place.Width, row.W);
    EXPECT_EQ(fit.Place.Height, row.H);
    EXPECT_LE(fit.Cols, 80);
    EXPECT_LE(fit.Rows, 22);
}

constexpr CellSize Assumed{8, 16, false}, Xterm{10, 20, true};

INSTANTIATE_TEST_SUITE_P(
    Table, Areas,
    ::testing::Values(
        // up by the largest whole factor that fits: 20, then 40
        AreaRow{"Up20", 32, 16, Assumed, 1, 80, 20, 640, 320, 0, 0, 640, 320},
        AreaRow{"Up40", 16, 8, Assumed, 1, 80, 20, 640, 320, 0, 0, 640, 320},
        // the house of 16 x 8 on cells of 10 x 20: up by 50, the width deciding
        AreaRow{"UpOnBigCells", 16, 8, Xterm, 1, 80, 20, 800, 400, 0, 0, 800, 400},
        // down to fit, its height deciding, then its width
        AreaRow{"DownByHeight", 640, 480, Assumed, 1, 59, 22, 472, 352, 1, 0, 469, 352},
        AreaRow{"DownByWidth", 1000, 100, Assumed, 1, 80, 4, 640, 64, 0, 0, 640, 64},
        // hostile sizes stay within the area
        AreaRow{"HostileSquare", 65535, 65535, Assumed, 1, 44, 22, 352, 352, 0, 0, 352, 352},
        AreaRow{"HostileWide", 65535, 1, Assumed, 1, 80, 1, 640, 16, 0, 7, 640, 1},
        AreaRow{"HostileTall", 1, 65535, Assumed, 1, 1, 22, 8, 352, 3, 0, 1, 352},
        AreaRow{"OnePixel", 1, 1, Assumed, 1, 44, 22, 352, 352, 0, 0, 352, 352},
        // sixel draws whole bands of six: 20 rows of 20 give 396, so 21
        AreaRow{"SixelBands", 32, 16, Xterm, 6, 80, 21, 800, 420, 0, 10, 800, 400},
        AreaRow{"Nothing", 0, 16, Assumed, 1, 0, 0, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<AreaRow>& info) { return std::string(info.param.Name); });

// ==== the card's fit ========================================================

struct CardRow {
    const char* Name;
    uint16_t CharW, CharH;
    int32_t Left, Top, Right, Bottom;
    uint32_t Width, Height;
    int Col, Row, Cols, Rows;
    int64_t PlaceLeft, PlaceTop, PlaceW, PlaceH;
};
void PrintTo(const CardRow& row, std::ostream* out) { *out << row.Name; }

class CardPlaces : public ::testing::TestWithParam<CardRow> {};

TEST_P(CardPlaces, TouchTheCellsOfTheRectangleOnTheCard) {
    const CardRow& row = GetParam();
    PictureInfoType p{};
    p.CharWidth = row.CharW;
    p.CharHeight = row.CharH;
    p.Left = row.Left;
    p.Top = row.Top;
    p.Right = row.Right;
    p.Bottom = row.Bottom;
    const CardFitType fit = fitOnCard(p, row.Width, row.Height, 40, 11, 0xAAAAAA);
    EXPECT_EQ(fit.Col, row.Col);
    EXPECT_EQ(fit.Row, row.Row);
    EXPECT_EQ(fit.Cols, row.Cols);
    EXPECT_EQ(fit.Rows, row.Rows);
    if (fit.Cols == 0) return;
    EXPECT_LE(fit.Col + fit.Cols, 40);
    EXPECT_LE(fit.Row + fit.Rows, 11);
    EXPECT_EQ(fit.Place.CanvasWidth, 8 * fit.Cols);
    EXPECT_EQ(fit.Place.CanvasHeight, 16 * fit.Rows);
    EXPECT_EQ(fit.Place.Left, row.PlaceLeft);
    EXPECT_EQ(fit.Place.Top, row.PlaceTop);
    EXPECT_EQ(fit.Place.Width, row.PlaceW);
    EXPECT_EQ(fit.Place.Height, row.PlaceH);
    EXPECT_EQ(fit.Place.Background, 0xAAAAAAu);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardPlaces,
    ::testing::Values(
        // an MGC card stores no character cell: VGA's 8 x 16
        CardRow{"MgcOnCells", 0, 0, 160, 48, 192, 64, 32, 16, 20, 3, 4, 1, 0, 0, 32, 16},
        CardRow{"MgcBetweenCells", 0, 0, 12, 4, 28, 12, 16, 8, 1, 0, 3, 1, 4, 4, 16, 8},
        // an RRG card's own cell: 7 x 14
        CardRow{"RrgCell", 7, 14, 70, 28, 98, 42, 16, 8, 10, 2, 4, 1, 0, 0, 32, 16},
        // a rectangle of no size: the picture's own from its corner
        CardRow{"NoSize", 8, 16, 80, 16, 80, 16, 16, 16, 10, 1, 2, 1, 0, 0, 16, 16},
        // cut to the card
        CardRow{"PastTheRight", 8, 16, 304, 0, 400, 16, 96, 16, 38, 0, 2, 1, 0, 0, 96, 16},
        CardRow{"LeftOfTheCard", 8, 16, -16, 0, 16, 16, 32, 16, 0, 0, 2, 1, -16, 0, 32, 16},
        CardRow{"Huge", 8, 16, 0, 0, 32767, 32767, 100, 100, 0, 0, 40, 11, 0, 0, 32767, 32767},
        CardRow{"OffTheCard", 8, 16, 400, 0, 480, 16, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0},
        CardRow{"BelowTheCard", 8, 16, 0, 176, 16, 200, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0},
        // a hostile character cell
        CardRow{"HugeCell", 65535, 65535, 0, 0, 100, 100, 16, 8, 0, 0, 1, 1, 0, 0, 1, 1}),
    [](const ::testing::TestParamInfo<CardRow>& info) { return std::string(info.param.Name); });

// ==== scaling the rows =========================================================

// A DIB of 24 bits, top row first (a height below 0), from colours rows first.
std::string dib24(int width, int height, const std::vector<uint32_t>& colours) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string dib = le32(40) + le32(static_cast<unsigned long>(width)) +
                      le32(static_cast<unsigned long>(-height) & 0xFFFFFFFF) + le16(1) + le16(24) + le32(0) +
                      le32(static_cast<unsigned long>(stride * height)) + le32(0) + le32(0) + le32(0) +
                      le32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colours[static_cast<size_t>(y * width + x)];
            dib += static_cast<char>(c & 0xFF);
            dib += static_cast<char>((c >> 8) & 0xFF);
            dib += static_cast<char>((c >> 16) & 0xFF);
        }
        dib += std::string(static_cast<size_t>(stride - width * 3), '\0');
    }
    return dib;
}

// A DIB of one bit, top row first: black where x < split, white after.
std::string splitDib(int width, int height, int split) {
    const int stride = (width + 31) / 32 * 4;
    std::string dib = le32(40) + le32(static_cast<unsigned long>(width)) +
                      le32(static_cast<unsigned long>(-height) & 0xFFFFFFFF) + le16(1) + le16(1) + le32(0) +
                      le32(static_cast<unsigned long>(stride * height)) + le32(0) + le32(0) + le32(2) +
                      le32(0) + le32(0) + le32(0xFFFFFF);
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = split; x < width; ++x) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    for (int y = 0; y < height; ++y) dib += row;
    return dib;
}

struct Scaled {
    deck::ImageStatus Status;
    int Width, Height;
    std::vector<uint8_t> Rgba;
    uint32_t at(int x, int y) const {
        const uint8_t* p = Rgba.data() + 4 * static_cast<size_t>(y * Width + x);
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
};

Scaled scale(const std::string& dib, const PlacementType& place) {
    deck::Image image;
    const auto* bytes = reinterpret_cast<const uint8_t*>(dib.data());
    EXPECT_EQ(deck::openDib(deck::inMemory({bytes, dib.size()}), image), deck::ImageStatus::Ok);
    Scaled out{deck::ImageStatus::Ok, place.CanvasWidth, place.CanvasHeight, {}};
    out.Status = scaleImage(image, place, out.Rgba);
    EXPECT_EQ(out.Rgba.size(), static_cast<size_t>(place.CanvasWidth * place.CanvasHeight * 4));
    for (size_t i = 3; i < out.Rgba.size(); i += 4) EXPECT_EQ(out.Rgba[i], 0xFF) << "opaque";
    return out;
}

constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;

TEST(Scaling, UpByAWholeFactorIsBlocks) {
    const Scaled s = scale(dib24(2, 2, {R, G, B, W}), PlacementType{8, 8, 0, 0, 8, 8, 0x123456});
    ASSERT_EQ(s.Status, deck::ImageStatus::Ok);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(s.at(x, y), (y < 4 ? (x < 4 ? R : G) : (x < 4 ? B : W))) << x << "," << y;
}

TEST(Scaling, DownIsTheMeanOfThePixelsUnder) {
    // 8 x 2: four columns of red and green in turn, then black and white in turn
    std::vector<uint32_t> c;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) c.push_back(x < 4 ? (x % 2 ? G : R) : (x % 2 ? W : K));
    const Scaled s = scale(dib24(8, 2, c), PlacementType{2, 1, 0, 0, 2, 1, 0});
    ASSERT_EQ(s.Status, deck::ImageStatus::Ok);
    EXPECT_EQ(s.at(0, 0), 0x808000u);
    EXPECT_EQ(s.at(1, 0), 0x808080u);
}

TEST(Scaling, OnlyTheCanvasIsMadeTheRestItsBackground) {
    // the picture from (-2, 1), scaled to 4 x 4: its right half on the canvas
    const Scaled s = scale(dib24(2, 2, {R, G, B, W}), PlacementType{4, 6, -2, 1, 4, 4, 0x123456});
    ASSERT_EQ(s.Status, deck::ImageStatus::Ok);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool on = x < 2 && y >= 1 && y < 5;
            EXPECT_EQ(s.at(x, y), on ? (y < 3 ? G : W) : 0x123456u) << x << "," << y;
        }
}

// Wide and tall pictures scaled far down: every output pixel from a few
// samples of the pixels under it, the rows read once; the result still
// the picture's, and only the canvas held.
TEST(Scaling, HostileSidesScaleDownToThePicture) {
    struct Row {
        int Width, Height;
    } rows[] = {{65535, 3}, {4, 65535}, {4000, 4000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.Width) + " x " + std::to_string(row.Height));
        const Scaled s =
            scale(splitDib(row.Width, row.Height, row.Width / 2), PlacementType{40, 20, 0, 0, 40, 20, 0});
        ASSERT_EQ(s.Status, deck::ImageStatus::Ok);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                if (x < 19 || x > 20) {
                    EXPECT_EQ(s.at(x, y), x < 20 ? K : W) << x << "," << y;
                }
    }
}

TEST(Scaling, RowsThatCannotBeReadAreNotOk) {
    std::string dib = dib24(4, 4, std::vector<uint32_t>(16, R));
    deck::Image image;
    const auto* bytes = reinterpret_cast<const uint8_t*>(dib.data());
    ASSERT_EQ(deck::openDib(deck::inMemory({bytes, dib.size()}), image), deck::ImageStatus::Ok);
    const uint8_t* row = nullptr;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(deck::nextRow(image, &row), deck::ImageStatus::Ok);  // none left
    std::vector<uint8_t> rgba;
    EXPECT_NE(scaleImage(image, PlacementType{4, 4, 0, 0, 4, 4, 0}, rgba), deck::ImageStatus::Ok);
}

}  // namespace
