// PNG files through libpng. A bitmap is read a stretch of rows at a time
// (bottom-up bitmaps from their end backwards, so each stretch is one
// read), turned into PNG rows and handed to libpng row by row.
#include "export/pngwrite.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>
#include <unistd.h>

#include "deck/littleendian.h"
#include "platform/writes.h"

namespace exporting {

size_t readSource(const ByteSource& source, uint64_t offset, void* buffer, size_t n) {
    if (offset >= source.Length) return 0;
    if (n > source.Length - offset) n = static_cast<size_t>(source.Length - offset);
    if (!source.File) {
        std::memcpy(buffer, source.Memory + offset, n);
        return n;
    }
    return platform::readAt(source.File, source.Start + offset, buffer, n);
}

namespace {

// ==== the rows of a bitmap ===================================================

// Rows read in stretches of about StretchBytes.
constexpr size_t StretchBytes = size_t{256} << 10;

struct RowStore {
    const ByteSource& Source;
    uint64_t BitsOffset;
    uint32_t RowBytes, Height;
    bool BottomUp;
    std::vector<uint8_t> Buffer;
    uint32_t First = 0, Count = 0;  // stored rows, as they lie in the file

    RowStore(const ByteSource& source, uint64_t bitsOffset, uint32_t rowBytes, uint32_t height, bool bottomUp)
        : Source(source), BitsOffset(bitsOffset), RowBytes(rowBytes), Height(height), BottomUp(bottomUp) {
        const size_t rows = rowBytes > 0 && rowBytes < StretchBytes ? StretchBytes / rowBytes : 1;
        Buffer.resize(rows * rowBytes);
    }

    // The bytes of the picture's row (top row 0), or null when they cannot be read.
    const uint8_t* row(uint32_t top) {
        const uint32_t stored = BottomUp ? Height - 1 - top : top;
        if (Count == 0 || stored < First || stored >= First + Count) {
            const uint32_t rows = static_cast<uint32_t>(Buffer.size() / RowBytes);
            uint32_t first = stored, count = rows;
            if (BottomUp) first = stored + 1 >= rows ? stored + 1 - rows : 0;
            if (first + count > Height) count = Height - first;
            const size_t bytes = size_t{count} * RowBytes;
            if (readSource(Source, BitsOffset + uint64_t{first} * RowBytes, Buffer.data(), bytes) != bytes)
                return nullptr;
            First = first;
            Count = count;
        }
        return Buffer.data() + size_t{stored - First} * RowBytes;
    }
};

// ==== libpng =================================================================

struct PngTarget {
    int Fd;
    int Error = 0;
};

void writeToFd(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    const int error = platform::writeAll(target->Fd, data, length);
    if (error != 0) {
        target->Error = error;
        png_error(png, "write failed");
    }
}

void flushNothing(png_structp) {}

void quietWarning(png_structp, png_const_charp) {}

struct PngFormat {
    uint32_t Width, Height;
    int ColourType, BitDepth;
    const png_color* Palette = nullptr;
    int PaletteSize = 0;
};

// Fills one PNG row (top row 0); false when the picture's bytes cannot be read.
using RowFiller = bool (*)(void* context, uint32_t row, uint8_t* out);

// libpng reports errors by longjmp back here: nothing in this frame is
// changed after setjmp but through pointers, and every C++ object is made
// before it.
bool writePngFile(int fd, const PngFormat& format, RowFiller fill, void* context, std::string& why) {
    const size_t rowBytes = format.ColourType == PNG_COLOR_TYPE_RGB
                                ? size_t{format.Width} * 3
                                : (size_t{format.Width} * static_cast<size_t>(format.BitDepth) + 7) / 8;
    std::vector<uint8_t> row(rowBytes + 1);
    PngTarget target{fd};
    bool readFailed = false;
    bool* readFailedAt = &readFailed;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        why = "out of memory";
        return false;
    }
    png_set_write_fn(png, &target, writeToFd, flushNothing);
    if (setjmp(png_jmpbuf(png))) {
        const int error = static_cast<const PngTarget*>(png_get_io_ptr(png))->Error;
        png_destroy_write_struct(&png, &info);
        why = error ? std::strerror(error) : "cannot encode the picture";
        return false;
    }
    png_set_IHDR(png, info, format.Width, format.Height, format.BitDepth, format.ColourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (format.Palette) png_set_PLTE(png, info, format.Palette, format.PaletteSize);
    png_write_info(png, info);
    for (uint32_t y = 0; y < format.Height; ++y) {
        if (!fill(context, y, row.data())) {
            *readFailedAt = true;
            break;
        }
        png_write_row(png, row.data());
    }
    if (!*readFailedAt) png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (*readFailedAt) {
        why = "the picture's bytes cannot be read";
        return false;
    }
    return true;
}

// ==== monochrome bitmaps =====================================================

struct MonoRows {
    RowStore Store;
    size_t OutBytes;
};

bool fillMono(void* context, uint32_t y, uint8_t* out) {
    auto* rows = static_cast<MonoRows*>(context);
    const uint8_t* in = rows->Store.row(y);
    if (!in) return false;
    std::memcpy(out, in, rows->OutBytes);
    return true;
}

// ==== device-independent bitmaps =============================================

struct DibRows {
    RowStore Store;
    const DibLayout& Layout;
};

// A channel of a 16- or 32-bit pixel through its mask, scaled to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

bool fillDib(void* context, uint32_t y, uint8_t* out) {
    auto* rows = static_cast<DibRows*>(context);
    const DibLayout& d = rows->Layout;
    const uint8_t* in = rows->Store.row(y);
    if (!in) return false;
    switch (d.BitCount) {
    case 1:
    case 4:
    case 8: std::memcpy(out, in, (size_t{d.Width} * d.BitCount + 7) / 8); return true;
    case 24:
        for (uint32_t x = 0; x < d.Width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
        return true;
    case 16:
    case 32:
        for (uint32_t x = 0; x < d.Width; ++x) {
            const uint32_t pixel = d.BitCount == 16 ? le16(in + 2 * x) : le32(in + 4 * x);
            for (int c = 0; c < 3; ++c) out[3 * x + static_cast<uint32_t>(c)] = channel(pixel, d.Masks[c]);
        }
        return true;
    default: return false;
    }
}

// Masks that are each a run of set bits, not overlapping.
bool masksUsable(const uint32_t (&masks)[3], uint16_t bitCount) {
    const uint64_t limit = bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t seen = 0;
    for (uint32_t m : masks) {
        if (m == 0 || m > limit || (m & seen) != 0) return false;
        const uint32_t run = m >> __builtin_ctz(m);
        if ((run & (run + 1)) != 0) return false;
        seen |= m;
    }
    return true;
}

// Pictures past this many pixels a side are not decoded.
constexpr uint32_t MaxSide = 1u << 16;

}  // namespace

bool monoFits(const MonoBitmap& b, uint64_t length) {
    return b.Width > 0 && b.Height > 0 && b.Width <= MaxSide && b.Height <= MaxSide &&
           uint64_t{b.RowBytes} * 8 >= b.Width && uint64_t{b.RowBytes} * b.Height <= length;
}

bool writeMonoPng(int fd, const ByteSource& source, const MonoBitmap& bitmap, std::string& why) {
    if (!monoFits(bitmap, source.Length)) {
        why = "the bitmap does not fit its bytes";
        return false;
    }
    MonoRows rows{RowStore(source, 0, bitmap.RowBytes, bitmap.Height, false), (size_t{bitmap.Width} + 7) / 8};
    const PngFormat format{bitmap.Width, bitmap.Height, PNG_COLOR_TYPE_GRAY, 1};
    return writePngFile(fd, format, fillMono, &rows, why);
}

namespace {

// The header's fields the layout needs on the way, besides those it keeps.
struct DibFields {
    uint32_t HeaderSize = 0, Compression = 0, Used = 0;
};

// A BITMAPCOREHEADER or a BITMAPINFOHEADER: the size, one plane, the bits a pixel.
bool readDibHeader(const ByteSource& source, DibLayout& d, DibFields& f) {
    unsigned char h[40] = {};
    const size_t got = readSource(source, 0, h, sizeof h);
    if (got < 12) return false;
    f.HeaderSize = le32(h);
    if (f.HeaderSize == 12) {
        d.Width = le16(h + 4);
        const uint16_t height = le16(h + 6);
        d.Height = height;
        if (le16(h + 8) != 1) return false;
        d.BitCount = le16(h + 10);
        d.ColourEntryBytes = 3;
    } else if (f.HeaderSize >= 40 && got == 40) {
        const auto width = static_cast<int32_t>(le32(h + 4));
        const auto height = static_cast<int32_t>(le32(h + 8));
        if (width <= 0 || height == 0 || height == INT32_MIN) return false;
        d.Width = static_cast<uint32_t>(width);
        d.TopDown = height < 0;
        d.Height = static_cast<uint32_t>(height < 0 ? -height : height);
        if (le16(h + 12) != 1) return false;
        d.BitCount = le16(h + 14);
        f.Compression = le32(h + 16);
        f.Used = le32(h + 32);
    } else {
        return false;
    }
    return true;
}

// The colour table or the masks for the bits a pixel, and where they end
// (the bits begin there); false for a form that is not written.
bool placeDibColours(const ByteSource& source, const DibFields& f, DibLayout& d, uint64_t& colourEnd) {
    switch (d.BitCount) {
    case 1:
    case 4:
    case 8: {
        const uint32_t full = 1u << d.BitCount;
        d.Colours = f.Used == 0 || f.Used > full ? full : f.Used;
        if (f.Compression != 0) return false;
        colourEnd += uint64_t{d.Colours} * d.ColourEntryBytes;
        return true;
    }
    case 24: return f.Compression == 0;
    case 16:
    case 32:
        if (f.Compression == 0) {
            if (d.BitCount == 16) {
                d.Masks[0] = 0x7C00, d.Masks[1] = 0x03E0, d.Masks[2] = 0x001F;
            } else {
                d.Masks[0] = 0xFF0000, d.Masks[1] = 0x00FF00, d.Masks[2] = 0x0000FF;
            }
        } else if (f.Compression == 3 && f.HeaderSize >= 40) {
            // BI_BITFIELDS: three masks after a 40-byte header, or inside a longer one.
            unsigned char m[12];
            if (readSource(source, 40, m, sizeof m) != sizeof m) return false;
            for (int c = 0; c < 3; ++c) d.Masks[c] = le32(m + 4 * c);
            if (!masksUsable(d.Masks, d.BitCount)) return false;
            if (f.HeaderSize == 40) colourEnd += 12;
        } else {
            return false;
        }
        colourEnd += uint64_t{f.Used} * 4;  // a table that may stand before the bits
        return true;
    default: return false;
    }
}

}  // namespace

bool readDibLayout(const ByteSource& source, DibLayout& d) {
    d = DibLayout{};
    DibFields f;
    if (!readDibHeader(source, d, f)) return false;
    if (d.Width == 0 || d.Height == 0 || d.Width > MaxSide || d.Height > MaxSide) return false;
    d.ColourOffset = f.HeaderSize;
    uint64_t colourEnd = f.HeaderSize;
    if (!placeDibColours(source, f, d, colourEnd)) return false;
    d.RowBytes = static_cast<uint32_t>((uint64_t{d.Width} * d.BitCount + 31) / 32 * 4);
    if (colourEnd + uint64_t{d.RowBytes} * d.Height > source.Length) return false;
    d.BitsOffset = static_cast<uint32_t>(colourEnd);
    return true;
}

bool writeDibPng(int fd, const ByteSource& source, const DibLayout& d, std::string& why) {
    png_color palette[256] = {};
    PngFormat format{d.Width, d.Height, PNG_COLOR_TYPE_RGB, 8};
    if (d.BitCount <= 8) {
        // Indices past the table stay black: every index has an entry.
        unsigned char entries[256 * 4] = {};
        const size_t bytes = size_t{d.Colours} * d.ColourEntryBytes;
        if (readSource(source, d.ColourOffset, entries, bytes) != bytes) {
            why = "the picture's bytes cannot be read";
            return false;
        }
        for (uint32_t i = 0; i < d.Colours; ++i) {
            const unsigned char* e = entries + size_t{i} * d.ColourEntryBytes;
            palette[i] = png_color{e[2], e[1], e[0]};
        }
        format.ColourType = PNG_COLOR_TYPE_PALETTE;
        format.BitDepth = d.BitCount;
        format.Palette = palette;
        format.PaletteSize = 1 << d.BitCount;
    }
    DibRows rows{RowStore(source, d.BitsOffset, d.RowBytes, d.Height, !d.TopDown), d};
    return writePngFile(fd, format, fillDib, &rows, why);
}

}  // namespace exporting
