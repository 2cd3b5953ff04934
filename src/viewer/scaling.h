// A card's picture scaled for the screen: where it goes (the F2 view's
// whole area, or the rectangle its writer gave it on the card), and its
// rows decoded into RGBA pixels of that size. The rows are read once, top
// first, and only a few of the pixels under each pixel made are looked at,
// so that a picture of any size costs about as much as the pixels made;
// nothing of the picture's full size is held.
#pragma once

#include <cstdint>
#include <vector>

#include "console/graphics.h"
#include "deck/image.h"
#include "deck/pictures.h"

// A canvas of pixels, and the rectangle the whole picture is scaled into;
// the rectangle may reach past the canvas, and only what lies on it is made.
struct PlacementType {
    int CanvasWidth = 0, CanvasHeight = 0;
    int64_t Left = 0, Top = 0, Width = 0, Height = 0;
    uint32_t Background = 0;  // 0xRRGGBB, where the picture is not
};

// The picture of width x height pixels fitted into an area of cols x rows
// terminal cells of cell's pixels, its aspect kept: scaled down to fit, or
// up by the largest whole factor that fits (never by a fraction). The cells
// it takes, and its canvas of exactly their pixels with the picture in the
// middle on black. rowMultiple: a terminal draws a picture's height only in
// whole multiples of it (sixel: 6), so the canvas is the height drawn, cut
// to a multiple, and the picture fits within it.
struct ViewFitType {
    int Cols = 0, Rows = 0;
    PlacementType Place;
};
ViewFitType fitToArea(uint32_t width, uint32_t height, int cols, int rows, con::graphics::CellSize cell,
                      int rowMultiple);

// Where Cardfile drew the picture on the card's text area of cols x rows
// cells: its rectangle in the card's pixels, scaled to cells by the
// character cell the card was laid out with (an RRG card stores it; an MGC
// card none, and Windows 3.0's VGA system font's 8 x 16 is taken). A
// rectangle of no size is the picture's own width x height from its corner.
// The cells are those the rectangle touches, cut to the card; none when it
// lies off the card.
struct CardFitType {
    int Col = 0, Row = 0, Cols = 0, Rows = 0;  // 0-based in the card's text area
    PlacementType Place;                       // 8 x 16 pixels a cell, on background
};
constexpr int MgcCharWidth = 8, MgcCharHeight = 16;
CardFitType fitOnCard(const PictureInfoType& picture, uint32_t width, uint32_t height, int cols, int rows,
                      uint32_t background);

// The image's rows (from the first; none may have been read) scaled into
// the placement, into rgba (CanvasWidth * CanvasHeight * 4 bytes, every
// pixel opaque). Each pixel made is the mean of at most SampleSide x
// SampleSide of the pixels under it (all of them when scaled down by up to
// that much). Not Ok when a row could not be read or there is no memory.
constexpr uint32_t SampleSide = 4;
deck::ImageStatus scaleImage(deck::Image& image, const PlacementType& place, std::vector<uint8_t>& rgba);
