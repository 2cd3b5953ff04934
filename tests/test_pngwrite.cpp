// The picture encoders: bitmaps of each form drawn here, pixel by pixel,
// encoded, and read back with libpng; the metafile's placeable header; and
// files in the pictures folder, which are never written over.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/export.h"
#include "export/pngwrite.h"
#include "filebytes.h"
#include "picturebytes.h"
#include "printing.h"

namespace {

using harness::le16;
using harness::le32;
using harness::readFile;
using harness::TempDir;
using harness::writeFile;
using namespace harness::picturecards;

// The defaulted comparison is what lets ASSERT_EQ compare two pixels whole, all three channels at
// once.
struct Rgb {
    uint8_t R, G, B;
    bool operator==(const Rgb&) const = default;
};

// A picture as read back: 8 bits a channel, rows from the top down without gaps, so pixel (x, y)
// is Pixels[y * Width + x]. After a failed read it stays 0 by 0 and empty.
struct Image {
    uint32_t Width = 0, Height = 0;
    std::vector<Rgb> Pixels;
};

// libpng's own reader, to 8-bit RGB whatever the file's form.
Image readPng(const std::string& path) {
    // The simplified libpng interface wants the structure zeroed and its version set before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "libpng cannot read " << path << ": " << image.message;
        return out;
    }
    // The begin call has filled in the file's own format. Putting RGB in its place makes the
    // finish call convert to three bytes a pixel, and it must be set before PNG_IMAGE_SIZE, which
    // reckons the buffer from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed end to end, so the loop below can step through the
    // buffer by threes without skipping padding.
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        ADD_FAILURE() << "libpng cannot decode " << path << ": " << image.message;
        return out;
    }
    out.Width = image.width;
    out.Height = image.height;
    for (size_t i = 0; i + 2 < buffer.size(); i += 3)
        out.Pixels.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
    return out;
}

using Picture = std::function<Rgb(uint32_t x, uint32_t y)>;

// Compares against a function of the coordinates, with y = 0 the top row. The sizes are asserted
// first: a picture that could not be read is 0 by 0 and stops there, before Pixels is indexed. The
// first wrong pixel ends the comparison, so one failure does not print thousands of lines.
void expectDrawn(const Image& image, uint32_t width, uint32_t height, const Picture& drawn) {
    ASSERT_EQ(image.Width, width);
    ASSERT_EQ(image.Height, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The row is widened to size_t before the multiplication, so the index is not reckoned
            // in 32 bits.
            const Rgb want = drawn(x, y), got = image.Pixels[size_t{y} * width + x];
            ASSERT_EQ(got, want) << "pixel " << x << "," << y << ": " << int(got.R) << " " << int(got.G)
                                 << " " << int(got.B);
        }
}

// Hands on a pointer and a length into the caller's string. The tests keep that string in a
// variable that outlives the image opened from it.
deck::ByteSource inMemory(const std::string& bytes) {
    return deck::inMemory({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Opens for writing only, emptying a file already there. The descriptor belongs to the caller, who
// closes it before the picture is read back by its path.
int created(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// ==== monochrome bitmaps =====================================================

TEST(PngWriter, MonochromeBitmapRowsOfWholeWords) {
    // 21 bits round up to 32, so each row carries 11 bits of padding after its last pixel.
    const uint32_t width = 21, height = 5, rowBytes = 4;  // 21 pixels in two 16-bit words
    // The pattern repeats every 5 pixels and moves with each row, so it does not line up with the
    // 8 pixels of a byte: in row 0, pixels 0, 3, 5 and 8 are white. Pixels out of order, or a row
    // shifted, would show.
    auto white = [](uint32_t x, uint32_t y) { return (x * 7 + y * 3) % 5 < 2; };
    std::string bits;
    for (uint32_t y = 0; y < height; ++y) {
        std::string row(rowBytes, '\xA5');  // the padding bits are not pixels
        for (uint32_t x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 is in byte 1 under mask 0x20. Both
            // outcomes are written, set or cleared, because the row starts out as 0xA5 and not as
            // zeros.
            const auto mask = static_cast<char>(0x80 >> (x % 8));
            row[x / 8] = static_cast<char>(white(x, y) ? row[x / 8] | mask : row[x / 8] & ~mask);
        }
        bits += row;
    }
    TempDir dir;
    const std::string path = dir.path("mono.png");
    std::string why;
    deck::Image image;
    // The rows are given from the top down and a set bit is white, which is what the comparison at
    // the end expects.
    ASSERT_EQ(deck::openMonoRows(inMemory(bits), width, height, image), deck::ImageStatus::Ok);
    const int fd = created(path);
    ASSERT_TRUE(exporting::writeImagePng(fd, image, why)) << why;
    close(fd);
    expectDrawn(readPng(path), width, height, [&](uint32_t x, uint32_t y) {
        return white(x, y) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    });
}

TEST(PngWriter, MonochromeBitmapThatDoesNotFitItsBytes) {
    // The refusal must come on opening, from the sizes alone, before a row is asked for.
    const std::string bits(7, '\0');  // 4 rows of 2 bytes need 8
    deck::Image image;
    EXPECT_EQ(deck::openMonoRows(inMemory(bits), 16, 4, image), deck::ImageStatus::NotDecodable);
}

// A write that fails is told in our words alone: libpng says nothing of its
// own on standard error.
TEST(PngWriter, AFailedWriteIsOurMessageAlone) {
    // 8 rows of 2 bytes, exactly enough: the image opens, so the failure below can only come from
    // writing it.
    const std::string bits(16, '\x5A');
    deck::Image image;
    ASSERT_EQ(deck::openMonoRows(inMemory(bits), 16, 8, image), deck::ImageStatus::Ok);
    TempDir dir;
    // On Linux this device opens like a file but fails each write with ENOSPC, so the encoder
    // meets a full disk without one being filled.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Standard error is swapped at the descriptor, which also catches what a C library prints
    // through stdio. It is put back before the checks, so the file holds only what was written
    // during the encoding.
    const int saved = dup(STDERR_FILENO);
    const int errors = created(dir.path("stderr"));
    dup2(errors, STDERR_FILENO);
    std::string why;
    const bool written = exporting::writeImagePng(full, image, why);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(errors);
    close(full);
    EXPECT_FALSE(written);
    // The system's own text for ENOSPC, with nothing added before or after it.
    EXPECT_EQ(why, "No space left on device");
    EXPECT_EQ(readFile(dir.path("stderr")), "");
}

// ==== device-independent bitmaps =============================================

struct DibCase {
    // Also the end of the test's name, so it must be unique among the cases and hold only letters,
    // digits and underscores.
    const char* Name;
    uint16_t BitCount;
    int32_t Height;        // negative: top row first
    uint32_t Compression;  // 0 BI_RGB, 1 BI_RLE8, 2 BI_RLE4, 3 BI_BITFIELDS
    uint32_t Used;         // colour table entries (0: all)
    bool Core;             // BITMAPCOREHEADER and 3-byte colours
    uint32_t Width = 7;    // no row a whole number of 4-byte words
};

// The colour a case's pixel is drawn in; paletted cases draw an index.
uint32_t indexAt(uint32_t x, uint32_t y, uint32_t colours) { return (x + 3 * y + x * y / 2) % colours; }
// The products wrap at 256 (entry 7 has red 259 - 256 = 3). The factors are odd, so no two of 256
// entries share a value in any channel, and a wrong index shows as a wrong colour.
Rgb paletteColour(uint32_t i) {
    return Rgb{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11),
               static_cast<uint8_t>(i * 5 + 3)};
}
// Each channel follows the coordinates in its own way, so swapped channels or rows are noticed:
// pixel (1, 1) is 40, 50, 10. Values wrap at 256, as they do in the case 401 pixels wide.
Rgb trueColour(uint32_t x, uint32_t y) {
    return Rgb{static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 50),
               static_cast<uint8_t>(x * y * 9 + 1)};
}

// Writes the case's bitmap as a packed DIB, as a paint program would.
std::string dibBytes(const DibCase& c, uint32_t width, std::function<Rgb(uint32_t, uint32_t)>& drawn) {
    // Height's sign only tells the order of the rows; the count is its magnitude, and -6 is six
    // rows.
    const uint32_t height = static_cast<uint32_t>(c.Height < 0 ? -c.Height : c.Height);
    // A table is written only up to 8 bits a pixel. Used shortens it: 4 bits with Used 3 store 3
    // colours, and with Used 0 all 16. The pixels are drawn modulo the same count, so no index
    // falls outside the table.
    const uint32_t full = c.BitCount <= 8 ? 1u << c.BitCount : 0;
    const uint32_t colours = c.BitCount <= 8 ? (c.Used ? c.Used : full) : 0;
    std::string out;
    if (c.Core) {
        // This header has 16-bit sizes and no field for compression or colours used, so a case
        // with Core set leaves both at 0 and its height positive.
        out += le32(12) + le16(width) + le16(height) + le16(1) + le16(c.BitCount);
    } else {
        // A negative height goes out in two's complement, -6 as 0xFFFFFFFA. The width lies at byte
        // 4, the bit count at 14 and the compression at 16; DibsNotDecodedAreRefused patches these
        // places, so the layout must not move.
        out += le32(40) + le32(width) + le32(static_cast<unsigned long>(static_cast<uint32_t>(c.Height)));
        out += le16(1) + le16(c.BitCount) + le32(c.Compression) + le32(0) + le32(2835) + le32(2835);
        out += le32(c.Used) + le32(0);
    }
    // Colours are stored blue, green, red; the longer header's entries have a fourth byte, left
    // zero.
    for (uint32_t i = 0; i < colours; ++i) {
        const Rgb p = paletteColour(i);
        out += static_cast<char>(p.B);
        out += static_cast<char>(p.G);
        out += static_cast<char>(p.R);
        if (!c.Core) out += '\0';
    }
    // 5-6-5 masks for 16 bits, blue-green-red swapped for 32.
    const uint32_t masks[3] = {c.BitCount == 16 ? 0xF800u : 0x0000FF00u,
                               c.BitCount == 16 ? 0x07E0u : 0x00FF0000u,
                               c.BitCount == 16 ? 0x001Fu : 0xFF000000u};
    // The masks stand in the order red, green, blue right behind the 40-byte header, since the
    // cases that use them have no colour table.
    if (c.Compression == 3)
        for (uint32_t m : masks) out += le32(m);

    if (colours > 0) {
        // The count is captured by value, as is the case in the 16-bit branch: the function is
        // called by the test after this one has returned.
        drawn = [colours](uint32_t x, uint32_t y) { return paletteColour(indexAt(x, y, colours)); };
    } else if (c.BitCount == 16) {
        // What 5 or 6 bits keep of each channel, scaled back to 8.
        drawn = [c](uint32_t x, uint32_t y) {
            // The scaling cuts off and does not round, and the comparison is exact. Red 120 keeps
            // 15 of 31 and comes back as 123. Green 100 comes back as 98 from 5 bits (12 of 31),
            // but as 101 from 6 bits (25 of 63).
            const Rgb t = trueColour(x, y);
            if (c.Compression == 3)
                return Rgb{static_cast<uint8_t>((t.R >> 3) * 255 / 31),
                           static_cast<uint8_t>((t.G >> 2) * 255 / 63),
                           static_cast<uint8_t>((t.B >> 3) * 255 / 31)};
            return Rgb{static_cast<uint8_t>((t.R >> 3) * 255 / 31),
                       static_cast<uint8_t>((t.G >> 3) * 255 / 31),
                       static_cast<uint8_t>((t.B >> 3) * 255 / 31)};
        };
    } else {
        drawn = trueColour;
    }

    if (c.Compression == 1 || c.Compression == 2) {
        // Each row as runs of one index (RLE4's two nibbles the same), a
        // lone pixel between two others in an absolute run, then an end of
        // line; an end of bitmap after the last.
        const bool four = c.Compression == 2;
        // An RLE4 run names two pixels in its byte, used by turns, so one index fills both halves:
        // 5 becomes 0x55. An RLE8 run holds the index itself.
        auto twice = [four](uint32_t i) { return static_cast<char>(four ? i << 4 | i : i); };
        for (uint32_t stored = 0; stored < height; ++stored) {
            // Run-length encoded bitmaps are stored bottom row first; the sign of Height is not
            // looked at here.
            const uint32_t y = height - 1 - stored;
            for (uint32_t x = 0; x < width;) {
                // The length of a run is a single byte, hence the limit of 255.
                uint32_t n = 1;
                while (x + n < width && n < 255 && indexAt(x + n, y, colours) == indexAt(x, y, colours)) ++n;
                // An absolute run needs at least three pixels, because after a zero byte the
                // values 0, 1 and 2 mean end of line, end of bitmap and a move. A lone pixel with
                // fewer than three left in the row goes out as a run of one.
                if (n == 1 && x + 3 <= width) {
                    const uint32_t a = indexAt(x, y, colours), b = indexAt(x + 1, y, colours),
                                   d = indexAt(x + 2, y, colours);
                    out += std::string{'\0', '\3'};
                    // Absolute runs are padded to a 16-bit word. Three nibbles fill two bytes with
                    // the last half spare; three whole bytes need a fourth.
                    if (four) {
                        out += static_cast<char>(a << 4 | b);
                        out += static_cast<char>(d << 4);
                    } else {
                        out += std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(d), '\0'};
                    }
                    x += 3;
                    continue;
                }
                out += static_cast<char>(n);
                out += twice(indexAt(x, y, colours));
                x += n;
            }
            out += std::string(2, '\0');
        }
        return out + std::string{'\0', '\1'};
    }
    // Rows are padded to 4 bytes: 7 pixels of 24 bits are 168 bits, which take six 32-bit words,
    // 24 bytes for 21 used.
    const uint32_t rowBytes = (width * c.BitCount + 31) / 32 * 4;
    for (uint32_t stored = 0; stored < height; ++stored) {
        const uint32_t y = c.Height < 0 ? stored : height - 1 - stored;
        std::string row(rowBytes, '\0');
        for (uint32_t x = 0; x < width; ++x) {
            if (colours > 0) {
                const uint32_t i = indexAt(x, y, colours);
                const uint32_t bit = x * c.BitCount;
                // Packs from the high end of the byte: with 4 bits, pixel 0 is shifted by 4 and
                // pixel 1 by 0; with 1 bit, pixel 2 is shifted by 5. The bits are only ORed in, so
                // the row must start as zeros.
                row[bit / 8] = static_cast<char>(row[bit / 8] | (i << (8 - c.BitCount - bit % 8)));
                continue;
            }
            const Rgb t = trueColour(x, y);
            if (c.BitCount == 24) {
                row[3 * x] = static_cast<char>(t.B), row[3 * x + 1] = static_cast<char>(t.G);
                row[3 * x + 2] = static_cast<char>(t.R);
            } else if (c.BitCount == 16) {
                // With masks red takes bits 11 to 15 and green has six bits; without them red
                // takes bits 10 to 14 and the top bit stays clear. The low byte is stored first.
                const uint32_t v = c.Compression == 3 ? (t.R >> 3) << 11 | (t.G >> 2) << 5 | t.B >> 3
                                                      : (t.R >> 3) << 10 | (t.G >> 3) << 5 | t.B >> 3;
                row[2 * x] = static_cast<char>(v & 0xFF), row[2 * x + 1] = static_cast<char>(v >> 8);
            } else {
                // With masks the lowest byte is the unused one and red, green, blue follow it;
                // without them the bytes are blue, green, red, unused. A reader that ignored the
                // masks would get the channels wrong.
                const uint32_t v = c.Compression == 3
                                       ? uint32_t{t.R} << 8 | uint32_t{t.G} << 16 | uint32_t{t.B} << 24
                                       : uint32_t{t.R} << 16 | uint32_t{t.G} << 8 | t.B;
                for (int k = 0; k < 4; ++k)
                    row[4 * x + static_cast<uint32_t>(k)] = static_cast<char>(v >> (8 * k));
            }
        }
        out += row;
    }
    return out;
}

using harness::PrintTo;
class DibToPng : public ::testing::TestWithParam<DibCase> {};

// The bitmap and the function that tells its pixels come out of the same call to dibBytes, so the
// test needs no stored pictures. The bytes go through openDib and writeImagePng, and libpng reads
// the result.
TEST_P(DibToPng, ReadsBackPixelForPixel) {
    const DibCase& c = GetParam();
    const uint32_t width = c.Width;
    std::function<Rgb(uint32_t, uint32_t)> drawn;
    const std::string bytes = dibBytes(c, width, drawn);
    deck::Image image;
    ASSERT_EQ(deck::openDib(inMemory(bytes), image), deck::ImageStatus::Ok);

    TempDir dir;
    const std::string path = dir.path("dib.png");
    std::string why;
    const int fd = created(path);
    ASSERT_TRUE(exporting::writeImagePng(fd, image, why)) << why;
    close(fd);
    expectDrawn(readPng(path), width, static_cast<uint32_t>(c.Height < 0 ? -c.Height : c.Height), drawn);
}

// Between them the cases take both row orders, both headers, full and short colour tables, and
// pixels with and without masks. The tall one has rows of 1204 bytes, 361,200 in all. The
// run-length cases are wider than 7 so that rows mix runs with absolute stretches.
INSTANTIATE_TEST_SUITE_P(Export, DibToPng,
                         ::testing::Values(DibCase{"mono_bottom_up", 1, 5, 0, 0, false},
                                           DibCase{"four_bits_short_table_top_down", 4, -6, 0, 3, false},
                                           DibCase{"eight_bits_full_table", 8, 9, 0, 0, false},
                                           DibCase{"eight_bits_core_header", 8, 4, 0, 0, true},
                                           DibCase{"true_colour_24", 24, 5, 0, 0, false},
                                           DibCase{"sixteen_bits_555", 16, 3, 0, 0, false},
                                           DibCase{"sixteen_bits_565_masks", 16, 3, 3, 0, false},
                                           DibCase{"thirty_two_bits_masks", 32, -4, 3, 0, false},
                                           // Read in several stretches of rows, from the end back.
                                           DibCase{"tall_bottom_up", 24, 300, 0, 0, false, 401},
                                           DibCase{"rle8", 8, 6, 1, 0, false, 23},
                                           DibCase{"rle4_short_table", 4, 5, 2, 9, false, 19}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each case begins as a sound bitmap and is spoiled in one place, so the status it gets can be
// laid to that one change.
TEST(PngWriter, DibsNotDecodedAreRefused) {
    std::function<Rgb(uint32_t, uint32_t)> drawn;
    std::string jpeg = dibBytes({"jpeg", 8, 4, 0, 0, false}, 7, drawn);
    jpeg[16] = 4;  // BI_JPEG
    std::string cut = dibBytes({"cut", 24, 4, 0, 0, false}, 7, drawn);
    // The byte taken off is only padding, since 21 of the last row's 24 bytes are pixels; the
    // bitmap is still refused as incomplete.
    cut.pop_back();
    std::string wide = dibBytes({"wide", 24, 1, 0, 0, false}, 7, drawn);
    // Only the width changes, so the pixel bytes are far too few as well. The answer must still be
    // TooLarge and not NotDecodable.
    wide.replace(4, 4, le32(0x7FFFFFFF));
    std::string twoBits = dibBytes({"two", 1, 4, 0, 0, false}, 7, drawn);
    twoBits[14] = 2;
    const std::pair<std::string, deck::ImageStatus> refused[] = {
        {jpeg, deck::ImageStatus::Unsupported},
        {cut, deck::ImageStatus::NotDecodable},
        {wide, deck::ImageStatus::TooLarge},
        {twoBits, deck::ImageStatus::Unsupported},
    };
    for (const auto& [bytes, status] : refused) {
        deck::Image image;
        EXPECT_EQ(deck::openDib(inMemory(bytes), image), status);
    }
}

// ==== each kind of picture through a whole run ===============================

// The house, a set bit white.
Rgb housePixel(uint32_t x, uint32_t y) {
    // Two bytes a row, highest bit leftmost: pixel (9, 3) is bit 0x40 of byte 7.
    const auto byte = static_cast<unsigned char>(House[2 * y + x / 8]);
    return (byte & (0x80 >> (x % 8))) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

// One card and the file it must become. Drawn decides how the file is checked: where it is set,
// the file is decoded and compared pixel by pixel with Width and Height; where it is empty, those
// two go unused and Bytes is compared instead.
struct KindCase {
    const char* Name;
    bool Rrg;
    std::string Card;
    const char* File;  // written into the folder
    uint32_t Width, Height;
    Picture Drawn;      // for a PNG: what each pixel must be
    std::string Bytes;  // for the others: the file's bytes after any header
};
using harness::PrintTo;

class PictureKinds : public ::testing::TestWithParam<KindCase> {};

// Runs the whole export on a deck of one card and looks at the file left in the pictures folder.
// The run must return 0 and report no messages, so a picture that came out right with a complaint
// still fails.
TEST_P(PictureKinds, GoOutInTheirForm) {
    const KindCase& c = GetParam();
    TempDir dir;
    // The deck's name matters: the files expected in the cases begin with it, as in
    // kinds-00001.png.
    const std::string deck = dir.path("kinds.crd");
    writeFile(deck, pictureDeck(c.Rrg, {c.Card}));
    exporting::Request request;
    const std::string out = dir.path("out");
    request.PicturesDir = out.c_str();
    request.Decks.push_back(deck.c_str());
    // The object is shared by all the cases, so it is reset before each run. That also drops the
    // Capture pointer of the case before, whose string is gone by then.
    static exporting::Output output;
    output = exporting::Output{};
    std::string printed, errors;
    output.Capture = &printed;
    exporting::Messages err{&errors};
    ASSERT_EQ(exporting::runExport(request, output, err), 0) << errors;
    EXPECT_EQ(errors, "");
    const std::string path = out + "/" + c.File;
    if (c.Drawn) {
        expectDrawn(readPng(path), c.Width, c.Height, c.Drawn);
        return;
    }
    const std::string bytes = readFile(path);
    if (std::string(c.File).ends_with(".wmf")) {
        // The placeable header: its key, a checksum of its first ten words.
        ASSERT_GE(bytes.size(), 22u);
        EXPECT_EQ(bytes.substr(0, 4), "\xD7\xCD\xC6\x9A");
        // The sum is the exclusive or of the ten little-endian words in bytes 0 to 19, the key
        // included; it is stored in bytes 20 and 21. The metafile itself starts at byte 22.
        unsigned sum = 0;
        for (size_t i = 0; i < 20; i += 2)
            sum ^= static_cast<unsigned char>(bytes[i]) |
                   static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        EXPECT_EQ(le16(sum), bytes.substr(20, 2));
        EXPECT_EQ(bytes.substr(22), c.Bytes);
    } else {
        // Any other form must hold the object's bytes alone, with no header before them.
        EXPECT_EQ(bytes, c.Bytes);
    }
}

// The same Bmp object appears twice: with a presentation it becomes a PNG, and without one its own
// bytes go out as a .bin file.
INSTANTIATE_TEST_SUITE_P(
    Export, PictureKinds,
    ::testing::Values(
        KindCase{"mgc_bitmap", false, le16(16) + le16(16) + le16(8) + le16(12) + le16(4) + House + le16(0),
                 "kinds-00001.png", 16, 8, housePixel, ""},
        KindCase{"static_dib", true, rrgCard(OleVersion + le32(3) + oleName("DIB") + standard(3, 2, Dib), 2),
                 "kinds-00001.png", 3, 2,
                 [](uint32_t x, uint32_t y) {
                     // The top row is white, black, white, and the bottom row its reverse, so a
                     // picture upside down would fail.
                     const bool white = y == 0 ? x != 1 : x == 1;
                     return white ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
                 },
                 ""},
        KindCase{"embedded_bitmap", true,
                 rrgCard(embedded(Bmp, presentation("BITMAP", standard(5, 4, Bitmap))), 0), "kinds-00001.png",
                 5, 4,
                 [](uint32_t x, uint32_t) {
                     return x % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
                 },
                 ""},
        // Run-length encoded DIBs and colour BITMAPs went out as their bytes before.
        KindCase{"static_rle8_dib", true,
                 rrgCard(staticPicture("DIB", standard(4, 2,
                                                       le32(40) + le32(4) + le32(2) + le16(1) + le16(8) + le32(1) +
                                                           le32(0) + le32(0) + le32(0) + le32(2) + le32(0) +
                                                           le32(0) + le32(0xFFFFFF) +
                                                           std::string("\4\1\0\0\0\2\2\0\1\1\0\1", 12))),
                         2),
                 "kinds-00001.png", 4, 2,
                 [](uint32_t x, uint32_t y) {
                     // The first run, four pixels of index 1, fills the bottom row. In the row
                     // above, a move skips two pixels and one pixel of index 1 follows at x = 2.
                     // The pixels skipped or never reached are expected as colour 0, black.
                     return y == 1 || x == 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
                 },
                 ""},
        KindCase{"static_bitmap_of_four_planes", true,
                 rrgCard(staticPicture("BITMAP", standard(3, 1,
                                                          le16(0) + le16(3) + le16(1) + le16(2) + "\4\1" +
                                                              std::string("\xA0\0\x60\0\x20\0\x20\0", 8))),
                         2),
                 "kinds-00001.png", 3, 1,
                 [](uint32_t x, uint32_t) {
                     // Each pixel takes one bit from every plane. The planes' first bytes 0xA0,
                     // 0x60, 0x20 and 0x20 give pixel 0 a bit in the first plane alone, pixel 1 in
                     // the second alone and pixel 2 in all four, hence three different colours.
                     return x == 0 ? Rgb{0, 0, 0x80} : x == 1 ? Rgb{0, 0x80, 0} : Rgb{255, 255, 255};
                 },
                 ""},
        KindCase{"linked_metafile", true,
                 rrgCard(linkedTo("C:\\SHED.WMF",
                                  presentation("METAFILEPICT",
                                               standard(2540, 1270,
                                                        le16(8) + le16(2540) + le16(1270) + le16(0) + Wmf))),
                         1),
                 "kinds-00001.wmf", 0, 0, nullptr, Wmf},
        KindCase{"embedded_without_presentation", true, rrgCard(embedded(Bmp, OleVersion + le32(0)), 0),
                 "kinds-00001.bin", 0, 0, nullptr, Bmp}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
