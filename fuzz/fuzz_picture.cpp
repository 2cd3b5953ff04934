// Any bytes as a picture scaled for the screen: its first 20 bytes the
// cell's size in pixels, the F2 area's cells and whether a sixel's whole
// bands apply, an RRG object's character cell and rectangle; the rest read
// as a DIB and as a BITMAP, held in a block that ends where the input does.
// Each picture that opens is fitted to the area and to the card, whatever
// its size, and its rows scaled into the fit: the cells must lie within the
// area or the card, the canvas be theirs, the pixels made exactly the
// canvas's (never the picture's full size); small fits go through chafa's
// symbols too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/graphics.h"
#include "deck/image.h"
#include "deck/littleendian.h"
#include "viewer/scaling.h"

namespace {

void check(bool ok, const char* why) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_picture: %s\n", why);
        std::abort();
    }
}

constexpr int MostSymbolCells = 400;

void scaled(deck::Image& image, const PlacementType& place, int cols, int rows) {
    std::vector<uint8_t> rgba;
    const deck::ImageStatus status = scaleImage(image, place, rgba);
    if (status != deck::ImageStatus::Ok) return;
    check(rgba.size() ==
              size_t{4} * static_cast<size_t>(place.CanvasWidth) * static_cast<size_t>(place.CanvasHeight),
          "the pixels made are not the canvas's");
    for (size_t i = 3; i < rgba.size(); i += 4) check(rgba[i] == 0xFF, "a pixel not opaque");
    if (cols * rows > MostSymbolCells || rgba.empty()) return;
    std::vector<con::graphics::SymbolCell> cells(static_cast<size_t>(cols * rows));
    const con::graphics::Pixels pixels{rgba.data(), place.CanvasWidth, place.CanvasHeight};
    check(con::graphics::symbolCells(pixels, cols, rows, cells.data()), "no symbols for a good canvas");
}

using Open = deck::ImageStatus (*)(const deck::ByteSource&, deck::Image&);

void fit(Open open, const deck::ByteSource& source, const uint8_t* head) {
    deck::Image image;
    if (open(source, image) != deck::ImageStatus::Ok) return;
    // Cells of up to 16 x 32 keep each input quick; cellSize() holds any to its range.
    con::graphics::setCellSize(le16(head) % 17, le16(head + 2) % 33);
    const con::graphics::CellSize cell = con::graphics::cellSize();
    const int cols = head[4] % con::ScreenWidth + 1, rows = head[5] % 22 + 1;
    const int multiple = head[6] & 1 ? 6 : 1;

    const ViewFitType view = fitToArea(image.Width, image.Height, cols, rows, cell, multiple);
    check(view.Cols >= 1 && view.Cols <= cols && view.Rows >= 1 && view.Rows <= rows, "a fit off the area");
    check(view.Place.CanvasWidth == view.Cols * cell.Width, "a canvas not the cells' width");
    check(view.Place.CanvasHeight <= view.Rows * cell.Height &&
              view.Place.CanvasHeight > view.Rows * cell.Height - multiple,
          "a canvas not the cells' height drawn");
    check(view.Place.Left >= 0 && view.Place.Top >= 0 &&
              view.Place.Left + view.Place.Width <= view.Place.CanvasWidth &&
              view.Place.Top + view.Place.Height <= view.Place.CanvasHeight,
          "the picture off its canvas");
    scaled(image, view.Place, view.Cols, view.Rows);

    PictureInfoType p{};
    p.CharWidth = le16(head + 8);
    p.CharHeight = le16(head + 10);
    p.Left = static_cast<int16_t>(le16(head + 12));
    p.Top = static_cast<int16_t>(le16(head + 14));
    p.Right = static_cast<int16_t>(le16(head + 16));
    p.Bottom = static_cast<int16_t>(le16(head + 18));
    const CardFitType card = fitOnCard(p, image.Width, image.Height, 40, 11, 0xAAAAAA);
    if (card.Cols == 0) return;
    check(card.Col >= 0 && card.Row >= 0 && card.Col + card.Cols <= 40 && card.Row + card.Rows <= 11,
          "a picture off the card");
    deck::Image again;
    if (open(source, again) == deck::ImageStatus::Ok) scaled(again, card.Place, card.Cols, card.Rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 20) return 0;
    // A copy that ends where the input does.
    std::vector<uint8_t> bytes(data + 20, data + size);
    const deck::ByteSource source = deck::inMemory(bytes);
    fit(deck::openDib, source, data);
    fit(deck::openBitmap16, source, data);
    return 0;
}
