// Bitmaps decoded into rows: each form's header read into how its rows are
// stored, then one row at a time, read a stretch at a time through a
// SourceWindow (bottom-up bitmaps from their end backwards, so that each
// stretch is one read), turned into the image's pixel form.
#include "deck/image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "deck/deck.h"
#include "deck/littleendian.h"
#include "deck/metafile.h"

namespace deck {

namespace {

using Towards = SourceWindow::Towards;

// ==== the colours a device's bitmap means ====================================

// The 16 VGA colours in the planes' order: bit 0 blue, 1 green, 2 red, 3
// intensity.
constexpr Rgb VgaColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80},
    {0x80, 0x00, 0x00}, {0x80, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
    {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
};

// The 20 colours Windows 3.x keeps in the system palette: the first ten
// and the last ten entries.
constexpr Rgb SystemLow[10] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},
};
constexpr Rgb SystemHigh[10] = {
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

// The entries between are whatever programs put there; a 6x6x6 colour cube
// (10-225) and a grey ramp (226-245) stand in for them.
void systemPalette(Image& image) {
    // The two fixed tables fill entries 0 to 9 and 246 to 255, which leaves 10 to 245 for the cube
    // and the ramp below: 216 + 20 = 236 entries, so none stays unset.
    for (uint32_t i = 0; i < 10; ++i) {
        image.Palette[i] = SystemLow[i];
        image.Palette[246 + i] = SystemHigh[i];
    }
    // i is read as three base-6 digits, red the highest, each times 51 so that digit 5 gives 255.
    // For i = 47 the digits are 1, 1, 5, so entry 57 is (51, 51, 255).
    for (uint32_t i = 0; i < 216; ++i)
        image.Palette[10 + i] = Rgb{static_cast<uint8_t>(i / 36 * 51), static_cast<uint8_t>(i / 6 % 6 * 51),
                                    static_cast<uint8_t>(i % 6 * 51)};
    for (uint32_t i = 0; i < 20; ++i) {
        // Dividing by 21 rather than 20 keeps both ends off black and white, which the fixed
        // colours already have: i = 0 gives 12 and i = 19 gives 242.
        const auto grey = static_cast<uint8_t>((i + 1) * 255 / 21);
        image.Palette[226 + i] = Rgb{grey, grey, grey};
    }
    image.Colours = 256;
}

// Sets only the white entry. Entry 0 is black because the openers reset the image first, so this
// must be called on a fresh Image.
void monoPalette(Image& image) {
    image.Palette[1] = Rgb{0xFF, 0xFF, 0xFF};
    image.Colours = 2;
}

// ==== the rows' layout =======================================================

// Rows stored one after another, stride bytes apart, from offset on.
void storedRows(Image& image, const ByteSource& source, uint64_t offset, uint32_t stride, bool bottomUp) {
    // Only records the layout and attaches the window. The caller must already have checked that
    // the rows fit the source, since nothing here does.
    ImageReader& r = image.Reader;
    r.BitsOffset = offset;
    r.StoredRowBytes = stride;
    r.BottomUp = bottomUp;
    r.Window.attach(source);
}

// The row buffer for a method that decodes into one.
ImageStatus makeRow(Image& image) {
    // A Raw row is handed out straight from the window's bytes, so it needs no buffer.
    if (image.Reader.How == ImageReader::Method::Raw) return ImageStatus::Ok;
    try {
        // rowBytes works from Width, Form and Bits, so all three, and How, must be set before this
        // is called. A smaller buffer would be overrun by the row converters.
        image.Reader.Row.assign(rowBytes(image), 0);
    } catch (const std::bad_alloc&) {
        return ImageStatus::TooLarge;
    }
    return ImageStatus::Ok;
}

// Passing this check also keeps the row arithmetic small: at 65,536 pixels of 32 bits a stored row
// is 262,144 bytes, so strides fit 32 bits. A side of exactly MaxImageSide is accepted.
ImageStatus sideCheck(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return ImageStatus::NotDecodable;
    if (width > MaxImageSide || height > MaxImageSide) return ImageStatus::TooLarge;
    return ImageStatus::Ok;
}

// ==== DIB headers ============================================================

// The header's fields the layout needs on the way.
struct DibFields {
    // Compression and Used keep their zeros for a 12-byte header, which has neither field, so such
    // a DIB is taken as uncompressed with a full colour table.
    uint32_t HeaderSize = 0, Compression = 0, Used = 0;
    uint16_t BitCount = 0;
    uint32_t ColourEntryBytes = 4;
    bool TopDown = false;
};

// A BITMAPCOREHEADER or a BITMAPINFOHEADER (or a longer one): the size, one
// plane, the bits a pixel.
ImageStatus readDibHeader(const ByteSource& source, Image& image, DibFields& f) {
    unsigned char h[40] = {};
    const size_t got = readSource(source, 0, h, sizeof h);
    // Fewer bytes than the source claims to have means that the read failed; a source that is
    // itself too short gets past this and is refused below as NotDecodable.
    if (got < std::min<uint64_t>(sizeof h, source.Length)) return ImageStatus::Unreadable;
    if (got < 12) return ImageStatus::NotDecodable;
    f.HeaderSize = le32(h);
    // The 12-byte header has unsigned 16-bit sides, so it cannot ask for top-down rows, and its
    // colour entries are 3 bytes with no padding byte.
    if (f.HeaderSize == 12) {
        image.Width = le16(h + 4);
        image.Height = le16(h + 6);
        if (le16(h + 8) != 1) return ImageStatus::NotDecodable;
        f.BitCount = le16(h + 10);
        f.ColourEntryBytes = 3;
    } else if (f.HeaderSize >= 40 && got == 40) {
        const auto width = static_cast<int32_t>(le32(h + 4));
        const auto height = static_cast<int32_t>(le32(h + 8));
        // INT32_MIN has no positive counterpart in 32 bits, so it is refused before the negation
        // below could overflow.
        if (width <= 0 || height == 0 || height == INT32_MIN) return ImageStatus::NotDecodable;
        image.Width = static_cast<uint32_t>(width);
        // The sign of the height gives only the row order: -100 means 100 rows stored top first.
        f.TopDown = height < 0;
        image.Height = static_cast<uint32_t>(height < 0 ? -height : height);
        if (le16(h + 12) != 1) return ImageStatus::NotDecodable;
        f.BitCount = le16(h + 14);
        f.Compression = le32(h + 16);
        f.Used = le32(h + 32);
    } else {
        // Reached by header sizes below 12 or from 13 to 39, and by a longer header whose first 40
        // bytes are not all there.
        return ImageStatus::NotDecodable;
    }
    return sideCheck(image.Width, image.Height);
}

// Masks that are each a run of set bits, not overlapping.
bool masksUsable(const uint32_t (&masks)[3], uint16_t bitCount) {
    // A 16-bit pixel is read into the low half of a 32-bit value, so a mask with higher bits could
    // never match it.
    const uint64_t limit = bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t seen = 0;
    for (uint32_t m : masks) {
        // The zero test must come first: __builtin_ctz is undefined for 0.
        if (m == 0 || m > limit || (m & seen) != 0) return false;
        // Shifted down, a single run of ones is one less than a power of two, so it shares no bit
        // with its successor. 0x07E0 becomes 0x3F, and 0x3F & 0x40 is 0, so it passes; 0x0A00
        // becomes 5, and 5 & 6 is 4, so it is refused.
        const uint32_t run = m >> __builtin_ctz(m);
        if ((run & (run + 1)) != 0) return false;
        seen |= m;
    }
    return true;
}

constexpr uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3;

// A DIB of 1, 4 or 8 bits a pixel: its colour table, and its rows stored as
// they are or run-length encoded.
ImageStatus indexedDib(const ByteSource& source, const DibFields& f, uint64_t& colourEnd, Image& image) {
    ImageReader& r = image.Reader;
    const uint32_t full = 1u << f.BitCount;
    // A count of 0, or one above what the bits can index, means the full table: at 4 bits, 0 and
    // 300 both give 16, while 5 gives 5. This bounds the read below to the 1,024 bytes of entries.
    const uint32_t colours = f.Used == 0 || f.Used > full ? full : f.Used;
    image.Form = PixelForm::Indexed;
    image.Bits = static_cast<uint8_t>(f.BitCount);
    if (f.Compression == BiRle8 || f.Compression == BiRle4) {
        // Each has its own bit count; a top-down DIB is never compressed.
        const bool paired = (f.Compression == BiRle8) == (f.BitCount == 8) &&
                            (f.Compression == BiRle4) == (f.BitCount == 4);
        // Both equalities must hold, so RLE8 passes only with 8 bits and RLE4 only with 4. RLE4
        // with 8 bits fails the first one, false against true.
        if (!paired || f.TopDown) return ImageStatus::NotDecodable;
        r.How = ImageReader::Method::Rle;
        r.RleForm = f.Compression == BiRle8 ? rle::Form::Rle8 : rle::Form::Rle4;
    } else if (f.Compression != BiRgb) {
        return ImageStatus::Unsupported;
    }

    // Indices past the table stay black: every index has an entry.
    unsigned char entries[256 * 4] = {};
    const size_t bytes = size_t{colours} * f.ColourEntryBytes;
    // Checked ahead of the read so that a table running past the source counts as a bad header,
    // not as a failed read. The sum is in 64 bits because HeaderSize may be any 32-bit value from
    // the file.
    if (f.HeaderSize + uint64_t{bytes} > source.Length) return ImageStatus::NotDecodable;
    if (readSource(source, f.HeaderSize, entries, bytes) != bytes) return ImageStatus::Unreadable;
    for (uint32_t i = 0; i < colours; ++i) {
        const unsigned char* e = entries + size_t{i} * f.ColourEntryBytes;
        // Entries are stored blue, green, red; the fourth byte of a 4-byte entry is ignored.
        image.Palette[i] = Rgb{e[2], e[1], e[0]};
    }
    image.Colours = static_cast<uint16_t>(colours);
    // Moves the caller's offset past the table, to where the pixel rows or the RLE commands begin.
    colourEnd += bytes;
    return ImageStatus::Ok;
}

// A DIB of 16 or 32 bits a pixel: its masks, and where the bits begin.
ImageStatus maskedDib(const ByteSource& source, const DibFields& f, uint64_t& colourEnd, Image& image) {
    ImageReader& r = image.Reader;
    if (f.Compression == BiRgb) {
        const bool sixteen = f.BitCount == 16;
        // Without masks of its own, a 16-bit pixel has 5 bits a channel and its top bit is in no
        // mask; a 32-bit pixel has 8 bits a channel and its top byte is ignored.
        r.Masks[0] = sixteen ? 0x7C00 : 0xFF0000;
        r.Masks[1] = sixteen ? 0x03E0 : 0x00FF00;
        r.Masks[2] = sixteen ? 0x001F : 0x0000FF;
    } else if (f.Compression == BiBitfields && f.HeaderSize >= 40) {
        // Three masks after a 40-byte header, or inside a longer one.
        unsigned char m[12];
        // readDibHeader accepts a header of this size only when it has read 40 bytes, so
        // source.Length - 40 below cannot wrap.
        const size_t got = readSource(source, 40, m, sizeof m);
        if (got < std::min<uint64_t>(sizeof m, source.Length - 40)) return ImageStatus::Unreadable;
        if (got != sizeof m) return ImageStatus::NotDecodable;
        for (int c = 0; c < 3; ++c) r.Masks[c] = le32(m + 4 * c);
        if (!masksUsable(r.Masks, f.BitCount)) return ImageStatus::NotDecodable;
        // Masks that follow a 40-byte header push the rows back by 12 bytes, to offset 52 when
        // Used is 0. In a longer header they lie inside HeaderSize, which colourEnd already
        // counts.
        if (f.HeaderSize == 40) colourEnd += 12;
    } else {
        return ImageStatus::Unsupported;
    }
    // Used is not limited here. In 64 bits the sum cannot wrap, and openDib's test of the rows
    // against the source's length refuses a count that is too large.
    colourEnd += uint64_t{f.Used} * 4;  // a table that may stand before the bits
    r.How = ImageReader::Method::Masks;
    image.Form = PixelForm::Rgb;
    image.Bits = 24;
    return ImageStatus::Ok;
}

// ==== turning stored rows into the image's form ==============================

// A channel of a 16- or 32-bit pixel through its mask, scaled to 8 bits; in
// 64 bits, since a mask of more than 24 bits times 255 does not fit in 32.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    // Dividing by the mask's own maximum makes a full channel exactly 255 whatever its width. With
    // mask 0x7C00, pixel 0x4000 gives 16 of 31, so 16 * 255 / 31 = 131.
    const int shift = __builtin_ctz(mask);
    const uint64_t max = mask >> shift;
    return static_cast<uint8_t>(uint64_t{(pixel & mask) >> shift} * 255u / max);
}

void maskedRow(const ImageReader& r, uint32_t width, const uint8_t* in, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x) {
        // Anything but 16 is read as 32 bits, so StoredBits must be set before the first row;
        // openDib does that once maskedDib has succeeded.
        const uint32_t pixel = r.StoredBits == 16 ? le16(in + 2 * x) : le32(in + 4 * x);
        for (uint32_t c = 0; c < 3; ++c) out[3 * x + c] = channel(pixel, r.Masks[c]);
    }
}

void bgrRow(uint32_t width, const uint8_t* in, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x) {
        // in and out must not be the same buffer: this write would destroy the blue byte that the
        // third line still has to read.
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
    }
}

// Four planes' rows, one after another, into 4-bit indices, the first plane
// the lowest bit.
void planesRow(const ImageReader& r, uint32_t width, const uint8_t* in, uint8_t* out) {
    // The loop only ORs nibbles in, and the buffer still holds the previous row, so it has to be
    // cleared for each row.
    std::memset(out, 0, (size_t{width} + 1) / 2);
    for (uint32_t x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit of its byte. Pixel 10 is bit 5 of byte 1 in each
        // plane's row; if it is set in planes 0 and 2 only, the index is 5, which goes into the
        // high half of out[5] because 10 is even.
        const uint32_t shift = 7 - x % 8;
        uint32_t index = 0;
        for (uint32_t plane = 0; plane < 4; ++plane)
            index |= ((uint32_t{in[size_t{plane} * r.PlaneRowBytes + x / 8]} >> shift) & 1u) << plane;
        out[x / 2] = static_cast<uint8_t>(out[x / 2] | (x % 2 ? index : index << 4));
    }
}

// Pixels are packed from the high end of each byte: with 4 bits, a byte 0xA3 holds index 10, then
// 3. A width of 8 bits falls to the default.
uint32_t indexAt(const uint8_t* row, uint32_t x, uint8_t bits) {
    switch (bits) {
    case 1: return (uint32_t{row[x / 8]} >> (7 - x % 8)) & 1u;
    case 4: return x % 2 ? row[x / 2] & 0x0Fu : uint32_t{row[x / 2]} >> 4;
    default: return row[x];
    }
}

}  // namespace

// ==== opening ================================================================

const char* imageStatusText(ImageStatus status) {
    switch (status) {
    case ImageStatus::Ok: return "decoded";
    case ImageStatus::NotDecodable: return "not a bitmap that can be decoded";
    case ImageStatus::Unsupported: return "a bitmap of a form not decoded";
    case ImageStatus::Unreadable: return "the picture's bytes cannot be read";
    case ImageStatus::TooLarge: return "the picture is too large";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default.
    return "";
}

ImageStatus openMonoRows(const ByteSource& source, uint32_t width, uint32_t height, Image& image) {
    // The reset matters beyond tidiness: Method::Raw, Next = 0 and the black palette entries all
    // come from Image's defaults, and an image opened before would otherwise leak its state into
    // this one.
    image = Image{};
    if (const ImageStatus s = sideCheck(width, height); s != ImageStatus::Ok) return s;
    // Rows are padded to whole 16-bit words: a width of 17 gives 32 / 16 * 2 = 4 bytes.
    const uint32_t stride = (width + 15) / 16 * 2;
    // Only too few bytes are refused; bytes left over after the last row are ignored.
    if (uint64_t{stride} * height > source.Length) return ImageStatus::NotDecodable;
    image.Width = width;
    image.Height = height;
    image.Form = PixelForm::Mono;
    image.Bits = 1;
    monoPalette(image);
    storedRows(image, source, 0, stride, false);
    return ImageStatus::Ok;
}

// The header is read first, then the colour table or masks, each moving colourEnd forward, and the
// rows are laid out from where it ends. On a failure image may already hold a size or a palette,
// so only the status tells whether rows can be read.
ImageStatus openDib(const ByteSource& source, Image& image) {
    image = Image{};
    DibFields f;
    if (const ImageStatus s = readDibHeader(source, image, f); s != ImageStatus::Ok) return s;
    ImageReader& r = image.Reader;
    uint64_t colourEnd = f.HeaderSize;
    // Stands for every case that does not set it: bit counts not listed, and 24 bits with any
    // compression.
    ImageStatus s = ImageStatus::Unsupported;
    switch (f.BitCount) {
    case 1:
    case 4:
    case 8: s = indexedDib(source, f, colourEnd, image); break;
    case 24:
        if (f.Compression != BiRgb) break;
        r.How = ImageReader::Method::Bgr;
        image.Form = PixelForm::Rgb;
        image.Bits = 24;
        s = ImageStatus::Ok;
        break;
    case 16:
    case 32: s = maskedDib(source, f, colourEnd, image); break;
    default: break;
    }
    if (s != ImageStatus::Ok) return s;
    r.StoredBits = f.BitCount;

    if (r.How == ImageReader::Method::Rle) {
        if (colourEnd > source.Length) return ImageStatus::NotDecodable;
        // RLE rows have no fixed length, so the source is cut to start at the commands and the
        // offset and stride are 0. Where each row begins is found by readRow when the first row is
        // asked for.
        const ByteSource stream = partOf(source, colourEnd);
        if (stream.Length > rle::MaxStreamBytes) return ImageStatus::TooLarge;
        storedRows(image, stream, 0, 0, true);
        return makeRow(image);
    }
    // DIB rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 =
    // 16 bytes.
    const auto stride = static_cast<uint32_t>((uint64_t{image.Width} * f.BitCount + 31) / 32 * 4);
    if (colourEnd + uint64_t{stride} * image.Height > source.Length) return ImageStatus::NotDecodable;
    storedRows(image, source, colourEnd, stride, !f.TopDown);
    return makeRow(image);
}

ImageStatus openBitmap16(const ByteSource& source, Image& image) {
    image = Image{};
    unsigned char h[10];
    const size_t got = readSource(source, 0, h, sizeof h);
    if (got < std::min<uint64_t>(sizeof h, source.Length)) return ImageStatus::Unreadable;
    if (got < sizeof h) return ImageStatus::NotDecodable;
    // h[0..1] is the bitmap's type, 0 in a file, of no meaning here.
    const uint16_t width = le16(h + 2), height = le16(h + 4), widthBytes = le16(h + 6);
    const uint8_t planes = h[8], bits = h[9];
    if (const ImageStatus s = sideCheck(width, height); s != ImageStatus::Ok) return s;
    image.Width = width;
    image.Height = height;
    ImageReader& r = image.Reader;
    if (planes == 1 && bits == 1) {
        image.Form = PixelForm::Mono;
        image.Bits = 1;
        monoPalette(image);
    } else if ((planes == 4 && bits == 1) || (planes == 1 && bits == 4)) {
        image.Form = PixelForm::Indexed;
        image.Bits = 4;
        std::memcpy(image.Palette, VgaColours, sizeof VgaColours);
        image.Colours = 16;
        // The other packed form, one plane of 4 bits, already has the layout of an Indexed row and
        // stays Raw.
        if (planes == 4) r.How = ImageReader::Method::Planes;
    } else if (planes == 1 && bits == 8) {
        image.Form = PixelForm::Indexed;
        image.Bits = 8;
        systemPalette(image);
    } else if (planes == 1 && bits == 24) {
        image.Form = PixelForm::Rgb;
        image.Bits = 24;
        r.How = ImageReader::Method::Bgr;
    } else {
        return ImageStatus::Unsupported;
    }
    // Each plane's row holds the row's pixels; the rows fit the bytes.
    const uint64_t stride = uint64_t{widthBytes} * planes;
    // widthBytes comes from the file, so it is tested both ways: wide enough for a plane's pixels
    // (20 pixels of 1 bit need at least 3 bytes) and small enough for all rows to fit. All 10
    // header bytes were read, so the subtraction cannot wrap.
    if (uint64_t{widthBytes} * 8 < uint64_t{width} * bits || stride * height > source.Length - sizeof h)
        return ImageStatus::NotDecodable;
    r.PlaneRowBytes = widthBytes;
    storedRows(image, partOf(source, sizeof h), 0, static_cast<uint32_t>(stride), false);
    return makeRow(image);
}

ImageStatus openPicture(platform::CardFile* file, const PictureInfoType& picture, Image& image) {
    image = Image{};
    // Tested before Kind, so an object that is not a known picture is refused whatever its Kind
    // says.
    if (picture.Object == ObjectKind::Unknown || picture.Object == ObjectKind::None)
        return ImageStatus::NotDecodable;
    const ByteSource source = inFile(file, picture.DataOffset, picture.DataLength);
    switch (picture.Kind) {
    case PictureKind::MonoBitmap: return openMonoRows(source, picture.Width, picture.Height, image);
    case PictureKind::Dib: return openDib(source, image);
    case PictureKind::Bitmap16: return openBitmap16(source, image);
    case PictureKind::Metafile: {
        MetafileSize size;
        size.MappingMode = picture.MappingMode;
        size.XExt = picture.XExt, size.YExt = picture.YExt;
        size.Width = picture.Width, size.Height = picture.Height;
        return openMetafile(source, size, image);
    }
    default: return ImageStatus::NotDecodable;
    }
}

ImageStatus cardImage(Deck* d, CARDNUM i, Image& image) {
    image = Image{};
    // The range test must precede the use of CI[i] below, and the two pointer tests cover a deck
    // that is not open or has no index.
    if (!d->Stream || !d->CI || i < 0 || i >= d->Size) return ImageStatus::NotDecodable;
    const CardLayoutType layout = cardLayout(d, d->CI[i].cardOffset);
    if (layout.Type != CardPicture) return ImageStatus::NotDecodable;
    return openPicture(d->Stream, layout.Picture, image);
}

// ==== rows ===================================================================

size_t rowBytes(const Image& image) {
    if (image.Form == PixelForm::Rgb) return size_t{image.Width} * 3;
    // Rounded up to whole bytes, without the padding of stored rows: 5 pixels of 4 bits are 3
    // bytes here but 4 in a DIB. Copy this many bytes, not the stride.
    return (size_t{image.Width} * image.Bits + 7) / 8;
}

namespace {

ImageStatus readRow(Image& image, const uint8_t** row) {
    ImageReader& r = image.Reader;
    // Also keeps the subtraction for bottom-up rows below from wrapping under 0.
    if (r.Next >= image.Height) return ImageStatus::NotDecodable;
    if (r.How == ImageReader::Method::Held) {
        *row = r.Pixels.data() + size_t{r.Next++} * rowBytes(image);
        return ImageStatus::Ok;
    }
    // Next counts from the top of the picture, stored from the start of the file's rows: with 10
    // rows bottom-up, the first one given is stored row 9.
    const uint32_t stored = r.BottomUp ? image.Height - 1 - r.Next : r.Next;

    if (r.How == ImageReader::Method::Rle) {
        // The index is built once, on the first row. The flag is set only on success, so a call
        // after a failure builds it again.
        if (!r.RleIndexed) {
            if (!rle::indexRows(r.Window, r.RleForm, image.Width, image.Height, r.RleRows))
                return ImageStatus::Unreadable;
            r.RleIndexed = true;
        }
        if (!rle::drawRow(r.Window, r.RleForm, image.Width, r.RleRows[stored], r.Row.data()))
            return ImageStatus::Unreadable;
        *row = r.Row.data();
        // Next moves only after the row has been decoded, so a failed row is tried again by the
        // next call instead of being skipped.
        ++r.Next;
        return ImageStatus::Ok;
    }

    // The pointer is into the window, and a Raw row is passed on as it is, which is why a row is
    // valid only until the next call.
    const uint8_t* in = r.Window.hold(r.BitsOffset + uint64_t{stored} * r.StoredRowBytes, r.StoredRowBytes,
                                      r.BottomUp ? Towards::Backward : Towards::Forward);
    if (!in) return ImageStatus::Unreadable;
    switch (r.How) {
    case ImageReader::Method::Raw: *row = in; break;
    case ImageReader::Method::Bgr:
        bgrRow(image.Width, in, r.Row.data());
        *row = r.Row.data();
        break;
    case ImageReader::Method::Masks:
        maskedRow(r, image.Width, in, r.Row.data());
        *row = r.Row.data();
        break;
    case ImageReader::Method::Planes:
        planesRow(r, image.Width, in, r.Row.data());
        *row = r.Row.data();
        break;
    // Both methods have returned above; the cases are listed so that the switch names every
    // method.
    case ImageReader::Method::Rle:
    case ImageReader::Method::Held: break;
    }
    ++r.Next;
    return ImageStatus::Ok;
}

}  // namespace

// The window and the row index are made as the rows are read; a picture
// that needs more memory than there is, is too large.
ImageStatus nextRow(Image& image, const uint8_t** row) {
    try {
        return readRow(image, row);
    } catch (const std::bad_alloc&) {
        return ImageStatus::TooLarge;
    }
}

void rowToRgb(const Image& image, const uint8_t* row, uint8_t* rgb) {
    if (image.Form == PixelForm::Rgb) {
        std::memcpy(rgb, row, size_t{image.Width} * 3);
        return;
    }
    for (uint32_t x = 0; x < image.Width; ++x) {
        // An index of at most 8 bits cannot pass the palette's 256 entries, so no bounds check is
        // needed, even where the picture gives fewer colours.
        const Rgb& c = image.Palette[indexAt(row, x, image.Bits)];
        rgb[3 * x] = c.R;
        rgb[3 * x + 1] = c.G;
        rgb[3 * x + 2] = c.B;
    }
}

void rowToRgba(const Image& image, const uint8_t* row, uint8_t* rgba) {
    for (uint32_t x = 0; x < image.Width; ++x) {
        Rgb c;
        if (image.Form == PixelForm::Rgb)
            c = Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
        else
            c = image.Palette[indexAt(row, x, image.Bits)];
        rgba[4 * x] = c.R;
        rgba[4 * x + 1] = c.G;
        rgba[4 * x + 2] = c.B;
        rgba[4 * x + 3] = 0xFF;
    }
}

// x is not checked: the caller must keep it below Width, and row must come from this same image,
// since Form and Bits decide how it is read.
Rgb pixelAt(const Image& image, const uint8_t* row, uint32_t x) {
    if (image.Form == PixelForm::Rgb) return Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    return image.Palette[indexAt(row, x, image.Bits)];
}

size_t heldBytes(const Image& image) {
    // Capacities are counted rather than sizes, since that is what the vectors really occupy. The
    // figure grows once reading starts, when the RLE row index is made, and leaves out the Image
    // struct itself with its palette.
    const ImageReader& r = image.Reader;
    return r.Window.heldBytes() + r.Row.capacity() + r.Pixels.capacity() +
           r.RleRows.capacity() * sizeof(rle::RowStart);
}

}  // namespace deck
