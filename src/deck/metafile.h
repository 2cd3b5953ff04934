// A card's Windows metafile drawn into pixels, so that it can be shown like
// a bitmap: the records a Windows 3.x presentation is made of are played
// here, by a small player of the project's own, onto a white picture held
// in memory, whose rows deck::nextRow then gives.
//
// Why not libwmf (Debian's libwmf-dev 0.2.12, the maintained library): its
// gd device was tried on metafiles of the records below, beside LibreOffice's
// drawing of the same files and the pixels Windows is known to draw, and it
// drew wrongly where Windows draws plainly: no ellipse is ever filled (it fills a chord from 0 to 360
// degrees), nothing is filled under a window whose y extent is below 0 (the
// usual "y up" presentation), the old StretchBlt and BitBlt records with
// their device bitmap are not played at all, a 24-bit StretchDIB draws
// nothing, SetROP2 is ignored, and it frames the drawing's own bounds rather
// than the window. It would also bring FreeType, X11 and its fonts along.
//
// The picture's size in pixels is the presentation's, in 0.01 mm, at 96 dots
// an inch; failing that the METAFILEPICT's extent in its mapping mode's
// units; failing that (MM_ANISOTROPIC and MM_ISOTROPIC with no extent) the
// metafile's window, a unit a pixel. A metafile of those two modes that sets
// no window is framed by what its drawing reaches, as other readers do. A
// side past MaxMetafileSide is scaled down to it, both sides alike, so a
// lying size never allocates much.
//
// What is played: SetMapMode, SetWindowOrg, SetWindowExt, OffsetWindowOrg,
// ScaleWindowExt (the viewport records are the playing device's business
// and are left alone, as the picture's frame is the viewport); pens (solid,
// dashed and dotted one pixel wide, wider ones solid and round), brushes
// (solid, hatched, DIB patterns of 8 x 8), fonts (their size); MoveTo, LineTo, Polyline,
// Polygon, PolyPolygon (alternate and winding fills), Rectangle, RoundRect,
// Ellipse, Arc, Pie, Chord, SetPixel; text as boxes: each character a bar
// of the text colour in its cell, on the background colour when the
// background mode is opaque (no font is drawn); PatBlt, BitBlt, StretchBlt
// (device bitmaps), DIBBitBlt, DIBStretchBlt, StretchDIB, each through its
// raster operation, stretched to the nearest pixel; SetROP2; SaveDC and
// RestoreDC; IntersectClipRect. Any other record is stepped over.
//
// Every record is read from the card's data and nothing past it; a metafile
// cut short is drawn as far as it goes. Drawing stops after a bounded
// amount of work, so no metafile takes long.
#pragma once

#include <cstdint>

#include "deck/bytesource.h"
#include "deck/image.h"

namespace deck {

// A drawn metafile is at most this many pixels a side.
constexpr uint32_t MaxMetafileSide = 1024;

// What a metafile's presentation says of its size.
struct MetafileSize {
    int16_t MappingMode = 0;        // the METAFILEPICT's mapping mode (MM_TEXT 1 ... MM_ANISOTROPIC 8)
    int16_t XExt = 0, YExt = 0;     // its extent, in that mode's units (0.01 mm for the last two)
    uint32_t Width = 0, Height = 0;  // the presentation's size, 0.01 mm; 0 when not known
};

// The metafile's own bytes (its header, then its records) drawn into image:
// PixelForm::Rgb, white where nothing is drawn. NotDecodable when the header
// is not a metafile's or nothing gives a size; Unreadable when the file does
// not give the bytes; TooLarge when there is no memory for the pixels.
ImageStatus openMetafile(const ByteSource& source, const MetafileSize& size, Image& image);

}  // namespace deck
