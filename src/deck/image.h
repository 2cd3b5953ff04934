// A card's picture as pixels: its bitmap decoded once, here, for whoever
// shows or writes it (the PNG files of --pictures; a terminal's drawing).
// An image is opened from the picture a card's layout found, then its rows
// are read one at a time, top row first, each in the bitmap's own pixel form;
// rowToRgb turns a row into 8-bit RGB for a consumer that wants only that.
//
//   deck::Image image;
//   if (deck::cardImage(&d, i, image) == deck::ImageStatus::Ok) {
//       std::vector<uint8_t> rgb(size_t{image.Width} * 3);
//       for (uint32_t y = 0; y < image.Height; ++y) {
//           const uint8_t* row = nullptr;
//           if (deck::nextRow(image, &row) != deck::ImageStatus::Ok) break;
//           deck::rowToRgb(image, row, rgb.data());
//           ...
//       }
//   }
//
// Bitmaps decoded:
// - MGC bitmaps (PictureKind::MonoBitmap): one bit a pixel in rows of whole
//   16-bit words, top row first; a set bit is white.
// - DIBs (PictureKind::Dib): a BITMAPCOREHEADER, a BITMAPINFOHEADER or a
//   longer header; 1, 4 or 8 bits a pixel with their colour table (a short
//   one leaves the indices past it black), 16 and 32 bits through their
//   masks (BI_BITFIELDS, or 5-5-5 and 8-8-8 without), 24 bits; rows bottom
//   first or, with a height below 0, top first; BI_RLE8 and BI_RLE4 (see
//   deck/rle.h).
// - BITMAPs (PictureKind::Bitmap16), a device's own bitmap behind its 10-byte
//   header: type, width, height, bytes a row, planes, bits a pixel, then its
//   rows, top first, each plane's row in turn where there are several. It
//   carries no colours, so they are the device's as Windows 3.x knew them:
//   one plane of 1 bit is monochrome, a set bit white; 4 planes of 1 bit, or
//   one plane of 4 bits, index the 16 VGA colours (the planes blue, green,
//   red, intensity, the first plane the lowest bit); 8 bits index the
//   system palette, its 20 fixed colours in their places and a colour cube
//   and a grey ramp between; 24 bits are blue, green, red, as in a DIB.
//
// Metafiles (PictureKind::Metafile) are drawn, whole, into RGB pixels when
// they are opened (deck/metafile.h); their rows come from those pixels.
//
// No bitmap is held whole: the rows are read from the file a stretch of
// about 256 KiB at a time, and an RLE bitmap keeps where each row's commands
// begin (12 bytes a row). A metafile's pixels are held, at most
// MaxMetafileSide a side (3 MiB). Every failure comes back as a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "deck/bytesource.h"
#include "deck/cardfile.h"
#include "deck/pictures.h"
#include "deck/rle.h"

namespace deck {

struct Deck;

// Pictures wider or taller than this are not decoded.
constexpr uint32_t MaxImageSide = 1u << 16;

enum class ImageStatus : uint8_t {
    Ok,
    NotDecodable,  // no picture (an object's data, nothing), or a bitmap or metafile whose header does
                   // not hold together, whose rows do not fit its bytes, or that says no size
    Unsupported,   // a bitmap of a form not decoded: another compression, bit count or number of planes
    Unreadable,    // the file does not give the picture's bytes (a read failed, or it is shorter now)
    TooLarge,      // a side past MaxImageSide, or more than there is memory for
};
// A few words for a message: "the picture's bytes cannot be read".
const char* imageStatusText(ImageStatus status);

// How a row's pixels are given.
enum class PixelForm : uint8_t {
    Mono,     // 1 bit a pixel, 8 to a byte, the most significant bit leftmost; a set bit is white
    Indexed,  // Bits (1, 4 or 8) a pixel, packed the same way, each an index into Palette
    Rgb,      // 3 bytes a pixel: red, green, blue
};

struct Rgb {
    uint8_t R = 0, G = 0, B = 0;
    bool operator==(const Rgb&) const = default;
};

// How an image's rows come out of its bytes; image.cpp's own.
struct ImageReader {
    enum class Method : uint8_t {
        Raw,     // the stored row as it is (Mono, Indexed)
        Bgr,     // 24 bits, blue first, turned to RGB
        Masks,   // 16 or 32 bits through Masks, to RGB
        Planes,  // 4 planes of 1 bit, to 4-bit indices
        Rle,     // RLE8 or RLE4 commands, to 8- or 4-bit indices
        Held,    // a drawn metafile: its rows in Pixels
    };
    Method How = Method::Raw;
    uint64_t BitsOffset = 0;     // the first stored row, from the source's start
    uint32_t StoredRowBytes = 0;  // from one stored row to the next (every plane's)
    uint32_t PlaneRowBytes = 0;   // Planes: one plane's row
    uint16_t StoredBits = 0;      // a stored pixel's bits (Masks: 16 or 32)
    bool BottomUp = false;        // the rows stored bottom row first
    uint32_t Masks[3] = {};       // red, green, blue
    rle::Form RleForm = rle::Form::Rle8;
    std::vector<rle::RowStart> RleRows;  // where each stored row begins, made on the first row read
    bool RleIndexed = false;
    SourceWindow Window;
    std::vector<uint8_t> Row;     // a row decoded here
    std::vector<uint8_t> Pixels;  // Held: every row, top first, RGB
    uint32_t Next = 0;         // the row nextRow gives next, from the top
};

// An open picture. Width, Height, Form, Bits, Colours and Palette say what
// it is; the rest is how its rows are read.
struct Image {
    uint32_t Width = 0, Height = 0;
    PixelForm Form = PixelForm::Mono;
    uint8_t Bits = 0;      // a pixel's bits in a row: 1 for Mono, 1, 4 or 8 for Indexed, 24 for Rgb
    uint16_t Colours = 0;  // Mono and Indexed: the palette entries the picture gives (Mono: black and
                           // white); the entries past them are black, so every index has a colour
    Rgb Palette[256] = {};
    ImageReader Reader;
};

// ==== opening ================================================================

// Each makes image ready to give its first row, from bytes that source
// holds (offsets counted from its start): an MGC card's bitmap, whose size
// the card gives; a packed DIB (its header, colours and bits); a BITMAP
// with its header.
ImageStatus openMonoRows(const ByteSource& source, uint32_t width, uint32_t height, Image& image);
ImageStatus openDib(const ByteSource& source, Image& image);
ImageStatus openBitmap16(const ByteSource& source, Image& image);
// The picture a card's layout found, from the deck's file: one of the three,
// or a metafile drawn (openMetafile), by its Kind; NotDecodable for any
// other. A bitmap's rows are read from the file as they are asked for, so it
// must stay open while they are.
ImageStatus openPicture(platform::CardFile* file, const PictureInfoType& picture, Image& image);
// Card i's picture (0-based), from an open deck whose index is read.
ImageStatus cardImage(Deck* d, CARDNUM i, Image& image);

// ==== rows ===================================================================

// The bytes of one row in the image's form.
size_t rowBytes(const Image& image);

// The next row, top row first: rowBytes(image) bytes, valid until the next
// call. NotDecodable once every row has been given.
ImageStatus nextRow(Image& image, const uint8_t** row);

// A row as 8-bit RGB (Width * 3 bytes), or RGBA with every pixel opaque
// (Width * 4 bytes).
void rowToRgb(const Image& image, const uint8_t* row, uint8_t* rgb);
void rowToRgba(const Image& image, const uint8_t* row, uint8_t* rgba);
// Pixel x of a row alone, for a consumer that samples a row instead of
// turning all of it (a picture scaled down from a very wide one).
Rgb pixelAt(const Image& image, const uint8_t* row, uint32_t x);

// The memory the image holds for reading its rows.
size_t heldBytes(const Image& image);

}  // namespace deck
