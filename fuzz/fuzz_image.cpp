// Any bytes as a picture of each form the deck library decodes: an MGC
// bitmap (its width and height from the input's first four bytes), a packed
// DIB and a BITMAP, from the rest, held in a block that ends where the
// input does, so that a read past the picture's bytes is caught. Every row
// is read, top first, and turned into RGB and RGBA; the rows must number
// the height, no more. An RLE DIB's rows must be those of a plain decoder
// of its own that draws the whole picture in memory; a small picture is
// written as PNG too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "deck/image.h"
#include "deck/littleendian.h"
#include "export/pngwrite.h"

namespace {

void check(bool ok, const char* why) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_image: %s\n", why);
        std::abort();
    }
}

// Pictures past this many pixels have only their first rows read.
constexpr uint64_t WholeLimit = uint64_t{1} << 18;
constexpr uint64_t PngLimit = uint64_t{1} << 16;

// ==== the plain RLE decoder ==================================================

// The stream drawn into a whole picture of indices, bottom row first, by
// the rules deck/rle.h sets out.
std::vector<uint8_t> drawWhole(std::span<const uint8_t> s, bool rle4, uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t{width} * height, 0);
    uint64_t x = 0, y = 0;
    auto draw = [&](uint8_t index) {
        if (x < width) pixels[y * width + x] = index;
        ++x;
    };
    size_t at = 0;
    while (at + 2 <= s.size()) {
        const uint8_t count = s[at], value = s[at + 1];
        if (count != 0) {
            for (uint32_t i = 0; i < count; ++i)
                draw(rle4 ? static_cast<uint8_t>(i % 2 ? value & 0x0F : value >> 4) : value);
            at += 2;
        } else if (value == 0) {
            x = 0;
            if (++y >= height) break;
            at += 2;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 4 > s.size()) break;
            x += s[at + 2];
            y += s[at + 3];
            if (y >= height) break;
            at += 4;
        } else {
            const size_t bytes = rle4 ? (value + 1u) / 2 : value;
            if (at + 2 + bytes > s.size()) break;
            for (uint32_t i = 0; i < value; ++i)
                draw(rle4 ? static_cast<uint8_t>(i % 2 ? s[at + 2 + i / 2] & 0x0F : s[at + 2 + i / 2] >> 4)
                          : s[at + 2 + i]);
            at += 2 + bytes + bytes % 2;
        }
    }
    return pixels;
}

uint32_t indexAt(const uint8_t* row, uint32_t x, uint8_t bits) {
    return bits == 8 ? row[x] : x % 2 ? row[x / 2] & 0x0Fu : uint32_t{row[x / 2]} >> 4;
}

// ==== every row ==============================================================

void readEvery(deck::Image& image) {
    const uint64_t pixels = uint64_t{image.Width} * image.Height;
    check(image.Width > 0 && image.Height > 0 && image.Width <= deck::MaxImageSide &&
              image.Height <= deck::MaxImageSide,
          "an image opened with a side of 0 or past the largest");
    const bool rle = image.Reader.How == deck::ImageReader::Method::Rle;
    const bool whole = pixels <= WholeLimit;
    std::vector<uint8_t> expected;
    if (rle && whole) {
        const deck::ByteSource& stream = image.Reader.Window.source();
        expected = drawWhole({stream.Memory, static_cast<size_t>(stream.Length)}, image.Bits == 4, image.Width,
                             image.Height);
    }
    std::vector<uint8_t> rgb(size_t{image.Width} * 3), rgba(size_t{image.Width} * 4);
    const uint32_t rows = whole ? image.Height : std::min<uint32_t>(image.Height, 4);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = nullptr;
        // The bytes are all in memory: no row can fail to be read.
        check(deck::nextRow(image, &row) == deck::ImageStatus::Ok, "a row of bytes in memory not read");
        deck::rowToRgb(image, row, rgb.data());
        deck::rowToRgba(image, row, rgba.data());
        for (uint32_t x = 0; x < image.Width; ++x)
            check(std::memcmp(&rgb[3 * size_t{x}], &rgba[4 * size_t{x}], 3) == 0 && rgba[4 * size_t{x} + 3] == 0xFF,
                  "RGB and RGBA rows differ");
        if (!expected.empty()) {
            const uint8_t* want = expected.data() + size_t{image.Height - 1 - y} * image.Width;
            for (uint32_t x = 0; x < image.Width; ++x)
                check(indexAt(row, x, image.Bits) == want[x], "an RLE row is not the plain decoder's");
        }
    }
    if (whole) {
        const uint8_t* row = nullptr;
        check(deck::nextRow(image, &row) == deck::ImageStatus::NotDecodable, "a row past the last");
    }
}

void writePng(deck::Image& image) {
    static const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    check(devNull >= 0, "cannot open /dev/null");
    std::string why;
    check(exporting::writeImagePng(devNull, image, why), "a PNG of bytes in memory not written");
}

void decode(deck::ImageStatus (*open)(const deck::ByteSource&, deck::Image&), const deck::ByteSource& source,
            deck::Image& image) {
    if (open(source, image) != deck::ImageStatus::Ok) return;
    readEvery(image);
    if (uint64_t{image.Width} * image.Height <= PngLimit && open(source, image) == deck::ImageStatus::Ok)
        writePng(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint16_t width = le16(data), height = le16(data + 2);
    // A copy that ends where the input does.
    std::vector<uint8_t> bytes(data + 4, data + size);
    const deck::ByteSource source = deck::inMemory(bytes);
    deck::Image image;
    if (deck::openMonoRows(source, width, height, image) == deck::ImageStatus::Ok) readEvery(image);
    decode(deck::openDib, source, image);
    decode(deck::openBitmap16, source, image);
    return 0;
}
