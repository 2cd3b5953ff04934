// Bitmaps decoded by the deck library (deck/image.h): tiny bitmaps of every
// form written here byte by byte and the pixels they must give, top row
// first; the forms and headers refused, with their reasons; BI_RLE8 and
// BI_RLE4 streams, broken ones included; a card's picture opened from a
// deck, and one whose file is cut short under it; and the memory a picture
// of the largest size holds.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "deck/deck.h"
#include "deck/image.h"
#include "deckwriter.h"
#include "filebytes.h"
#include "picturebytes.h"
#include "printing.h"

namespace {

using deck::Image;
using deck::ImageStatus;
using deck::PixelForm;
using deck::Rgb;
using harness::le16;
using harness::le32;
using harness::TempDir;
using harness::textCard;
using harness::writeFile;
using namespace harness::picturecards;

// ==== bytes ==================================================================

std::string bytes(std::initializer_list<int> values) {
    // Each value is narrowed to one byte, so 0xA5 or 255 can be written as a plain int. Bytes are
    // appended one at a time, so a zero is kept as data and does not end the string.
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// The cast keeps the two's complement bits, so the height -2 of a top row first bitmap is stored
// as FE FF FF FF.
std::string s32(int32_t v) { return le32(static_cast<uint32_t>(v)); }

// A BITMAPINFOHEADER, or a longer header of headerSize bytes (the bytes
// past the first 40 given in rest, then zeros).
std::string infoHeader(int32_t width, int32_t height, unsigned bits, unsigned compression = 0,
                       unsigned used = 0, unsigned headerSize = 40, const std::string& rest = "") {
    // The planes are 1 and the image size is 0. A used of 0 stands for a full colour table: the
    // RLE4 form case leaves it 0 and supplies 64 bytes, which is 16 entries of four bytes.
    std::string h = le32(headerSize) + s32(width) + s32(height) + le16(1) + le16(bits) + le32(compression) +
                    le32(0) + le32(2835) + le32(2835) + le32(used) + le32(0);
    h += rest;
    // The resize cuts as well as pads. With the default headerSize of 40 a rest would be dropped
    // whole, so bytes that follow a 40-byte header, such as colour masks, are added by the caller
    // after this returns.
    h.resize(headerSize, '\0');
    return h;
}

// The older 12-byte header holds its sizes in 16 bits, so it cannot carry a negative height. The
// colour table behind it has three bytes an entry, as rampTable() writes it.
std::string coreHeader(unsigned width, unsigned height, unsigned bits) {
    return le32(12) + le16(width) + le16(height) + le16(1) + le16(bits);
}

// Colour table entries, blue first, four bytes each (three with core).
std::string colours(std::initializer_list<uint32_t> rgbs, bool core = false) {
    std::string out;
    for (uint32_t c : rgbs) {
        // The low byte goes out first: 0x102030 becomes 30 20 10, then a zero to fill the fourth
        // byte when the table is not a core one.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
        out += static_cast<char>((c >> 16) & 0xFF);
        if (!core) out += '\0';
    }
    return out;
}

// Ten bytes in all: a type of 0, three 16-bit sizes, then planes and bits as single bytes. The
// test of a header cut short keeps nine of them, losing the bits. widthBytes is given apart from
// width so that rows can be made wider or narrower than their pixels need.
std::string bitmapHeader(unsigned width, unsigned height, unsigned widthBytes, int planes, int bits) {
    return le16(0) + le16(width) + le16(height) + le16(widthBytes) + static_cast<char>(planes) +
           static_cast<char>(bits);
}

// The source is given the address of b's own characters. Callers therefore keep b in a variable or
// a test parameter that lives as long as the Image reading from it; a temporary string would be
// gone before the first row is read.
deck::ByteSource source(const std::string& b) {
    return deck::inMemory({reinterpret_cast<const uint8_t*>(b.data()), b.size()});
}

// ==== the pixels given =======================================================

std::string hex(uint32_t v, int digits) {
    // Sixteen bytes hold the eight hex digits a 32-bit value can need and the closing zero. The
    // digits argument is a least width filled with zeros, so it does not shorten a longer value.
    char s[16];
    std::snprintf(s, sizeof s, "%0*x", digits, v);
    return s;
}

// Every row, top first, each pixel a token: its index in hex for Mono and
// Indexed, rrggbb for Rgb. Each row's RGB and RGBA, and each pixel alone,
// must be what its pixels say, through the palette where there is one.
std::vector<std::string> pixelRows(Image& image) {
    // Reading uses the image up: nextRow() moves on with each call, so a picture must be opened
    // again before its rows can be read a second time. The same pixel is worked out here from the
    // raw row and then compared with three library calls: rowToRgb, rowToRgba and pixelAt.
    std::vector<std::string> rows;
    std::vector<uint8_t> rgb(size_t{image.Width} * 3), rgba(size_t{image.Width} * 4);
    for (uint32_t y = 0; y < image.Height; ++y) {
        const uint8_t* row = nullptr;
        const ImageStatus s = deck::nextRow(image, &row);
        EXPECT_EQ(s, ImageStatus::Ok) << "row " << y;
        // After a failed read the row pointer cannot be relied on, so the loop stops. The short
        // list returned then also differs from the rows the caller expects.
        if (s != ImageStatus::Ok) break;
        deck::rowToRgb(image, row, rgb.data());
        deck::rowToRgba(image, row, rgba.data());
        std::string line;
        for (uint32_t x = 0; x < image.Width; ++x) {
            Rgb want;
            if (!line.empty()) line += ' ';
            if (image.Form == PixelForm::Rgb) {
                want = Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
                line += hex(uint32_t{want.R} << 16 | uint32_t{want.G} << 8 | want.B, 6);
            } else {
                // Pixels are packed from the high bit down. With 4 bits and a row starting 0x12,
                // pixel 1 is at bit 4, the shift is 8 - 4 - 4 = 0, and the mask 0xF leaves 2.
                // Depths of 1, 4 and 8 divide a byte evenly, so an index does not straddle two
                // bytes.
                const uint32_t bit = x * image.Bits;
                const uint32_t index = (row[bit / 8] >> (8 - image.Bits - bit % 8)) & ((1u << image.Bits) - 1);
                want = image.Palette[index];
                // One digit is the least width, so an 8-bit index prints as "0" or as "ff", which
                // is how the expected rows are written.
                line += hex(index, 1);
            }
            EXPECT_EQ(deck::pixelAt(image, row, x), want);
            EXPECT_EQ(rgb[3 * x], want.R);
            EXPECT_EQ(rgb[3 * x + 1], want.G);
            EXPECT_EQ(rgb[3 * x + 2], want.B);
            EXPECT_EQ((std::vector<uint8_t>(rgba.begin() + 4 * x, rgba.begin() + 4 * x + 4)),
                      (std::vector<uint8_t>{want.R, want.G, want.B, 0xFF}));
        }
        rows.push_back(line);
    }
    // Asking for one row too many must give an error and not repeat or invent a row. This runs for
    // each picture passed through here, whatever its form.
    const uint8_t* past = nullptr;
    EXPECT_EQ(deck::nextRow(image, &past), ImageStatus::NotDecodable) << "a row past the last";
    return rows;
}

enum class Open { MonoRows, Dib, Bitmap16 };

// The width and height matter to MonoRows alone, whose bytes are bare rows with no header. The
// other two forms take their size from the header in b.
ImageStatus openAs(Open how, const std::string& b, Image& image, uint32_t width = 0, uint32_t height = 0) {
    switch (how) {
    case Open::MonoRows: return deck::openMonoRows(source(b), width, height, image);
    case Open::Dib: return deck::openDib(source(b), image);
    case Open::Bitmap16: return deck::openBitmap16(source(b), image);
    }
    // Reached only if how holds a value outside the enum; it gives the function a result on that
    // path too.
    return ImageStatus::NotDecodable;
}

// ==== every form =============================================================

struct FormCase {
    const char* Name;
    std::string Bytes;
    Open How;
    PixelForm Form;
    // Form and Bits describe the decoded rows, not the stored ones: DIBs of 16 and 32 bits a pixel
    // are both expected as Rgb with 24.
    uint8_t Bits;
    std::vector<std::string> Rows;                  // top first
    std::vector<std::pair<int, uint32_t>> Palette = {};  // entries that must hold these colours
    uint32_t Width = 0, Height = 0;                 // MonoRows: the card's size
};
using harness::PrintTo;

class ImageForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ImageForms, GiveTheirPixelsTopRowFirst) {
    const FormCase& c = GetParam();
    Image image;
    // Nothing further can be checked without an open image, so this one is fatal. The width has no
    // check of its own, but a wrong one changes the number of tokens in each row and fails the
    // comparison of rows.
    ASSERT_EQ(openAs(c.How, c.Bytes, image, c.Width, c.Height), ImageStatus::Ok);
    EXPECT_EQ(image.Form, c.Form);
    EXPECT_EQ(image.Bits, c.Bits);
    ASSERT_EQ(image.Height, c.Rows.size());
    EXPECT_EQ(pixelRows(image), c.Rows);
    for (const auto& [index, rgb] : c.Palette) {
        const Rgb& p = image.Palette[index];
        EXPECT_EQ(hex(uint32_t{p.R} << 16 | uint32_t{p.G} << 8 | p.B, 6), hex(rgb, 6)) << "entry " << index;
    }
}

// 256 core entries: red i, green 255 - i, blue 7.
std::string rampTable() {
    // Red and green run in opposite directions, so swapped channels or an entry read at the wrong
    // offset shows up: entry 5 must be 05FA07. The three bytes an entry match the core header this
    // table follows.
    std::string t;
    for (int i = 0; i < 256; ++i) t += bytes({7, 255 - i, i});
    return t;
}

// In the 1-bit DIB the row stored first, 0xA0, is 1 0 1 and must come out last. In 5-5-5, 0x0421
// has 1 in each channel, and 1 * 255 / 31 gives 8, hence 080808. For the wide mask, 0x8000007F
// gives red 0x1000000 out of 0x1FFFFFF, just over 127.5, which is cut to 7f. The four planes A0,
// 60, 20, 20 are read down their columns: 1 from blue alone, 2 from green alone, then f from all
// four.
const FormCase FormCases[] = {
    {"MGC bitmap: whole words a row, a set bit white", bytes({0xA5, 0xFF, 0x00, 0x40}), Open::MonoRows,
     PixelForm::Mono, 1, {"1 0 1 0 0 1 0 1 1 1", "0 0 0 0 0 0 0 0 0 1"}, {{0, 0x000000}, {1, 0xFFFFFF}},
     10, 2},
    {"DIB of 1 bit, bottom row first",
     infoHeader(3, 2, 1) + colours({0x102030, 0xFFEEDD}) +
         bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0}),
     Open::Dib, PixelForm::Indexed, 1, {"0 1 0", "1 0 1"}, {{0, 0x102030}, {1, 0xFFEEDD}}},
    {"DIB of 4 bits, top row first, a short table leaves the rest black",
     infoHeader(3, -2, 4, 0, 3) + colours({0xFF0000, 0x00FF00, 0x0000FF}) +
         bytes({0x12, 0x30, 0, 0, 0x00, 0x1F, 0, 0}),
     Open::Dib, PixelForm::Indexed, 4, {"1 2 3", "0 0 1"}, {{2, 0x0000FF}, {3, 0x000000}, {15, 0x000000}}},
    {"DIB of 8 bits behind a core header", coreHeader(2, 2, 8) + rampTable() + bytes({5, 250, 9, 9, 0, 255, 9, 9}),
     Open::Dib, PixelForm::Indexed, 8, {"0 ff", "5 fa"}, {{5, 0x05FA07}, {255, 0xFF0007}}},
    {"DIB of 24 bits, blue first",
     infoHeader(2, 2, 24) + bytes({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}), Open::Dib,
     PixelForm::Rgb, 24, {"090807 0c0b0a", "030201 060504"}},
    {"DIB of 16 bits, 5-5-5", infoHeader(3, 1, 16) + le16(0x7C00) + le16(0x03E0) + le16(0x0421) + le16(0),
     Open::Dib, PixelForm::Rgb, 24, {"ff0000 00ff00 080808"}},
    {"DIB of 16 bits, 5-6-5 masks after the header",
     infoHeader(3, -1, 16, 3) + le32(0xF800) + le32(0x07E0) + le32(0x001F) + le16(0xF800) + le16(0x07E0) +
         le16(0x0841) + le16(0),
     Open::Dib, PixelForm::Rgb, 24, {"ff0000 00ff00 080808"}},
    {"DIB of 32 bits, 8-8-8", infoHeader(1, 1, 32) + le32(0xAA123456), Open::Dib, PixelForm::Rgb, 24,
     {"123456"}},
    {"DIB of 32 bits, masks inside a 108-byte header",
     infoHeader(2, 1, 32, 3, 0, 108, le32(0x0000FF00) + le32(0x00FF0000) + le32(0xFF000000)) +
         bytes({0, 0x12, 0x34, 0x56, 9, 0xFF, 0, 0}),
     Open::Dib, PixelForm::Rgb, 24, {"123456 ff0000"}},
    // 255 times a value of 25 bits does not fit in 32.
    {"DIB of 32 bits, a mask wider than 24 bits",
     infoHeader(2, 1, 32, 3) + le32(0xFFFFFF80) + le32(0x00000070) + le32(0x0000000F) + le32(0xFFFFFF80) +
         le32(0x8000007F),
     Open::Dib, PixelForm::Rgb, 24, {"ff0000 7fffff"}},
    {"DIB of 32 bits with a colour table before its pixels",
     infoHeader(1, 1, 32, 0, 2) + colours({0x111111, 0x222222}) + le32(0x00ABCDEF), Open::Dib, PixelForm::Rgb,
     24, {"abcdef"}},
    {"BITMAP of one plane of 1 bit, rows wider than the pixels",
     bitmapHeader(10, 2, 4, 1, 1) + bytes({0xC0, 0x40, 0x5A, 0x5A, 0xFF, 0xC0, 0x5A, 0x5A}), Open::Bitmap16,
     PixelForm::Mono, 1, {"1 1 0 0 0 0 0 0 0 1", "1 1 1 1 1 1 1 1 1 1"}},
    {"BITMAP of 4 planes: blue, green, red, intensity",
     bitmapHeader(3, 1, 2, 4, 1) + bytes({0xA0, 0, 0x60, 0, 0x20, 0, 0x20, 0}), Open::Bitmap16,
     PixelForm::Indexed, 4, {"1 2 f"}, {{1, 0x000080}, {2, 0x008000}, {15, 0xFFFFFF}}},
    {"BITMAP of 4 bits a pixel", bitmapHeader(3, 1, 2, 1, 4) + bytes({0x4C, 0x70}), Open::Bitmap16,
     PixelForm::Indexed, 4, {"4 c 7"}, {{4, 0x800000}, {12, 0xFF0000}, {7, 0xC0C0C0}, {8, 0x808080}}},
    {"BITMAP of 8 bits: the system palette", bitmapHeader(4, 1, 4, 1, 8) + bytes({0, 9, 249, 255}),
     Open::Bitmap16, PixelForm::Indexed, 8, {"0 9 f9 ff"},
     {{9, 0xA6CAF0}, {249, 0xFF0000}, {255, 0xFFFFFF}, {10, 0x000000}, {225, 0xFFFFFF}, {226, 0x0C0C0C}}},
    {"BITMAP of 24 bits, blue first", bitmapHeader(2, 1, 6, 1, 24) + bytes({1, 2, 3, 4, 5, 6}), Open::Bitmap16,
     PixelForm::Rgb, 24, {"030201 060504"}},
    {"RLE8 DIB", infoHeader(4, 2, 8, 1, 2) + colours({0, 0xFFFFFF}) + bytes({2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1}),
     Open::Dib, PixelForm::Indexed, 8, {"1 0 1 0", "1 1 0 0"}, {{1, 0xFFFFFF}}},
    {"RLE4 DIB", infoHeader(3, 1, 4, 2) + std::string(64, '\x40') + bytes({3, 0x5A, 0, 1}), Open::Dib,
     PixelForm::Indexed, 4, {"5 a 5"}, {{5, 0x404040}}},
};

INSTANTIATE_TEST_SUITE_P(Deck, ImageForms, ::testing::ValuesIn(FormCases), harness::CaseName{});

// The PNG files are made from the rows as stored, so the bits past the
// last pixel of a row are the file's.
TEST(ImageRows, InTheirOwnFormKeepTheStoredBytes) {
    // Ten pixels take one byte and the top two bits of the next. The low six bits of 0xFF and 0x41
    // lie past the last pixel, so a decoder that cleared them would return 0xC0 and 0x40 here.
    const std::string bits = bytes({0xA5, 0xFF, 0x00, 0x41});
    Image image;
    ASSERT_EQ(openAs(Open::MonoRows, bits, image, 10, 2), ImageStatus::Ok);
    ASSERT_EQ(deck::rowBytes(image), 2u);
    const uint8_t* row = nullptr;
    ASSERT_EQ(deck::nextRow(image, &row), ImageStatus::Ok);
    EXPECT_EQ(row[1], 0xFF);
    ASSERT_EQ(deck::nextRow(image, &row), ImageStatus::Ok);
    EXPECT_EQ(row[1], 0x41);
}

// ==== refused ================================================================

struct Refusal {
    // Unlike FormCase, the way to open comes before the bytes. Width and Height matter to the MGC
    // cases alone.
    const char* Name;
    Open How;
    std::string Bytes;
    ImageStatus Status;
    uint32_t Width = 0, Height = 0;
};

class ImageRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(ImageRefusals, SayWhy) {
    const Refusal& c = GetParam();
    Image image;
    // Only the status is checked, because a refused image has no rows to read. The status tells
    // apart broken input, a form that is not supported, and a size over the limit.
    EXPECT_EQ(openAs(c.How, c.Bytes, image, c.Width, c.Height), c.Status);
}

// This must stay above the table below: objects in one source file are initialised in the order
// they are defined, and the table copies this string while it is being built. It is eight bytes,
// so its first six end inside the second entry.
const std::string TwoColours = colours({0, 0xFFFFFF});

// Sizes are picked so that one thing is wrong. Two pixels of 24 bits make 6 bytes, padded to 8, so
// two rows need 16 and 15 are given. The 70000-pixel MGC row needs 8750 bytes and has 9000,
// leaving its width as the reason. The masks 0xF800 and 0x1FE0 share 0x1800, and 0x05E0 has bit 9
// clear between set bits. INT32_MIN has no positive counterpart in 32 bits, so it cannot be turned
// into a count of rows.
const Refusal Refusals[] = {
    {"MGC bitmap of no width", Open::MonoRows, bytes({0, 0}), ImageStatus::NotDecodable, 0, 1},
    {"MGC bitmap whose rows do not fit", Open::MonoRows, std::string(7, '\0'), ImageStatus::NotDecodable, 16, 4},
    {"MGC bitmap too wide", Open::MonoRows, std::string(9000, '\0'), ImageStatus::TooLarge, 70000, 1},
    {"no bytes", Open::Dib, "", ImageStatus::NotDecodable},
    {"a header of 20 bytes", Open::Dib, le32(20) + std::string(36, '\0'), ImageStatus::NotDecodable},
    {"an info header cut short", Open::Dib, infoHeader(1, 1, 24).substr(0, 30), ImageStatus::NotDecodable},
    {"two planes", Open::Dib, infoHeader(1, 1, 24).replace(12, 2, le16(2)) + std::string(4, '\0'),
     ImageStatus::NotDecodable},
    {"no width", Open::Dib, infoHeader(0, 1, 24) + std::string(4, '\0'), ImageStatus::NotDecodable},
    {"the least height", Open::Dib, infoHeader(1, INT32_MIN, 24), ImageStatus::NotDecodable},
    {"wider than the largest side", Open::Dib, infoHeader(65537, 1, 8, 1), ImageStatus::TooLarge},
    {"2 bits a pixel", Open::Dib, infoHeader(1, 1, 2) + TwoColours + TwoColours + le32(0),
     ImageStatus::Unsupported},
    {"JPEG inside", Open::Dib, infoHeader(1, 1, 24, 4) + le32(0), ImageStatus::Unsupported},
    {"24 bits run-length encoded", Open::Dib, infoHeader(1, 1, 24, 1) + le32(0), ImageStatus::Unsupported},
    {"RLE8 of 4 bits a pixel", Open::Dib, infoHeader(1, 1, 4, 1) + std::string(64, '\0') + bytes({0, 1}),
     ImageStatus::NotDecodable},
    {"RLE4 of 8 bits a pixel", Open::Dib, infoHeader(1, 1, 8, 2, 2) + TwoColours + bytes({0, 1}),
     ImageStatus::NotDecodable},
    {"RLE8 top row first", Open::Dib, infoHeader(1, -1, 8, 1, 2) + TwoColours + bytes({1, 1, 0, 1}),
     ImageStatus::NotDecodable},
    {"a colour table cut short", Open::Dib, infoHeader(1, 1, 8, 1, 2) + TwoColours.substr(0, 6),
     ImageStatus::NotDecodable},
    {"rows that do not fit", Open::Dib, infoHeader(2, 2, 24) + std::string(15, '\0'), ImageStatus::NotDecodable},
    {"masks that overlap", Open::Dib, infoHeader(1, 1, 16, 3) + le32(0xF800) + le32(0x1FE0) + le32(0x1F) + le32(0),
     ImageStatus::NotDecodable},
    {"a mask with a gap", Open::Dib, infoHeader(1, 1, 16, 3) + le32(0xF000) + le32(0x05E0) + le32(0x1F) + le32(0),
     ImageStatus::NotDecodable},
    {"masks cut short", Open::Dib, infoHeader(1, 1, 32, 3) + le32(0xFF), ImageStatus::NotDecodable},
    {"BITMAP header cut short", Open::Bitmap16, bitmapHeader(1, 1, 2, 1, 1).substr(0, 9),
     ImageStatus::NotDecodable},
    {"BITMAP of no height", Open::Bitmap16, bitmapHeader(1, 0, 2, 1, 1), ImageStatus::NotDecodable},
    {"BITMAP of 2 planes of 2 bits", Open::Bitmap16, bitmapHeader(1, 1, 2, 2, 2) + std::string(4, '\0'),
     ImageStatus::Unsupported},
    {"BITMAP of 16 bits", Open::Bitmap16, bitmapHeader(1, 1, 2, 1, 16) + std::string(2, '\0'),
     ImageStatus::Unsupported},
    {"BITMAP rows narrower than the pixels", Open::Bitmap16, bitmapHeader(17, 1, 2, 1, 1) + std::string(2, '\0'),
     ImageStatus::NotDecodable},
    {"BITMAP planes that do not fit", Open::Bitmap16, bitmapHeader(8, 2, 2, 4, 1) + std::string(15, '\0'),
     ImageStatus::NotDecodable},
};

INSTANTIATE_TEST_SUITE_P(Deck, ImageRefusals, ::testing::ValuesIn(Refusals), harness::CaseName{});

// ==== run-length encoded streams =============================================

struct RleCase {
    const char* Name;
    bool Rle4;
    uint32_t Width, Height;
    // The commands alone; rleDib() puts the header and a two-colour table in front. Indices above
    // 1 still work as expected pixels, since entries past a short table are black.
    std::string Stream;
    std::vector<std::string> Rows;  // top first
};

// Compression 2 goes with 4 bits and 1 with 8; the mixed pairs are among the refusals. The height
// is passed as positive because a run-length encoded DIB stored top row first is refused.
std::string rleDib(bool rle4, uint32_t width, uint32_t height, const std::string& stream) {
    return infoHeader(static_cast<int32_t>(width), static_cast<int32_t>(height), rle4 ? 4 : 8, rle4 ? 2 : 1, 2) +
           TwoColours + stream;
}

class RleStreams : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleStreams, DrawWhatTheirCommandsSay) {
    const RleCase& c = GetParam();
    const std::string dib = rleDib(c.Rle4, c.Width, c.Height, c.Stream);
    Image image;
    // Opening must succeed for broken streams as well. Damage inside the stream shows in the
    // pixels, with index 0 wherever nothing was drawn, and not as an error status.
    ASSERT_EQ(deck::openDib(source(dib), image), ImageStatus::Ok);
    EXPECT_EQ(pixelRows(image), c.Rows);
}

// A pair is a count and an index. After a 0 comes 0 for end of line, 1 for end of bitmap, 2 for a
// delta of x and y, or a count from 3 up for an absolute run padded to an even length. In the
// delta to a later row, one pixel leaves x at 1; the delta 2, 1 moves to x 3 on the second row
// from the bottom, where index 2 is drawn. Pixels past a row's end are dropped, not wrapped. An
// absolute run with missing pixels draws none, while one missing just its padding is drawn.
const RleCase RleCases[] = {
    {"runs and ends of line", false, 4, 3, bytes({2, 1, 2, 2, 0, 0, 4, 3, 0, 0, 1, 4, 0, 1}),
     {"4 0 0 0", "3 3 3 3", "1 1 2 2"}},
    {"an end of line early", false, 4, 2, bytes({1, 5, 0, 0, 2, 6, 0, 1}), {"6 6 0 0", "5 0 0 0"}},
    {"a delta on to a later row", false, 4, 3, bytes({1, 1, 0, 2, 2, 1, 1, 2, 0, 1}),
     {"0 0 0 0", "0 0 0 2", "1 0 0 0"}},
    {"a delta along the row", false, 4, 1, bytes({1, 1, 0, 2, 1, 0, 1, 2, 0, 1}), {"1 0 2 0"}},
    {"a delta over several rows", false, 2, 4, bytes({0, 2, 1, 3, 1, 7, 0, 1}), {"0 7", "0 0", "0 0", "0 0"}},
    {"an odd absolute run and its padding", false, 4, 1, bytes({0, 3, 7, 8, 9, 0, 1, 6, 0, 1}), {"7 8 9 6"}},
    {"an even absolute run", false, 5, 1, bytes({0, 4, 1, 2, 3, 4, 1, 5, 0, 1}), {"1 2 3 4 5"}},
    {"RLE4 runs alternate their two indices", true, 6, 1, bytes({5, 0x9A, 0, 1}), {"9 a 9 a 9 0"}},
    {"RLE4 absolute run of odd bytes and its padding", true, 7, 1,
     bytes({0, 5, 0x12, 0x34, 0x50, 0, 2, 0x66, 0, 1}), {"1 2 3 4 5 6 6"}},
    {"RLE4 absolute run of odd pixels", true, 4, 1, bytes({0, 3, 0x12, 0x30, 1, 0x40, 0, 1}), {"1 2 3 4"}},
    {"a run past the row's end", false, 4, 2, bytes({6, 1, 1, 2, 0, 0, 1, 3, 0, 1}), {"3 0 0 0", "1 1 1 1"}},
    {"an absolute run past the row's end", false, 2, 1, bytes({0, 3, 4, 5, 6, 0, 0, 1}), {"4 5"}},
    {"RLE4 run past the row's end", true, 3, 1, bytes({8, 0x12, 0, 1}), {"1 2 1"}},
    {"a delta past the row's end", false, 4, 2, bytes({0, 2, 9, 0, 1, 1, 0, 0, 1, 2, 0, 1}),
     {"2 0 0 0", "0 0 0 0"}},
    {"an end of line past the top row", false, 2, 2, bytes({1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 1}),
     {"2 0", "1 0"}},
    {"a delta past the top row", false, 2, 2, bytes({1, 1, 0, 2, 0, 5, 1, 3}), {"0 0", "1 0"}},
    {"no end of bitmap", false, 2, 3, bytes({1, 1, 0, 0, 1, 2}), {"0 0", "2 0", "1 0"}},
    {"cut in a run", false, 2, 2, bytes({1, 1, 0, 0, 2}), {"0 0", "1 0"}},
    {"cut in an absolute run", false, 4, 2, bytes({1, 1, 0, 0, 0, 4, 1, 2}), {"0 0 0 0", "1 0 0 0"}},
    {"cut in a delta", false, 2, 2, bytes({1, 1, 0, 2, 1}), {"0 0", "1 0"}},
    {"cut in an escape", false, 2, 1, bytes({1, 1, 0}), {"1 0"}},
    {"an absolute run whose padding is cut", false, 4, 1, bytes({0, 3, 7, 8, 9}), {"7 8 9 0"}},
    {"what follows the end of bitmap", false, 2, 2, bytes({1, 1, 0, 1, 2, 9, 0, 0, 2, 9}), {"0 0", "1 0"}},
    {"an empty stream", false, 3, 2, "", {"0 0 0", "0 0 0"}},
};

INSTANTIATE_TEST_SUITE_P(Deck, RleStreams, ::testing::ValuesIn(RleCases), harness::CaseName{});

// A stream longer than the window's stretch, drawn in absolute runs, read
// back from its end.
TEST(RleStreams, LongerThanOneStretch) {
    const uint32_t width = 1000, height = 700;
    // Since 251 is prime and larger than 7 and 3, a step of one pixel or one row changes the
    // index, so data read from a slightly wrong place does not match by chance.
    auto index = [](uint32_t x, uint32_t y) { return static_cast<uint8_t>((x * 7 + y * 3) % 251); };
    std::string stream;
    for (uint32_t stored = 0; stored < height; ++stored) {
        // The stream starts with the bottom row, so stored row 0 holds y 699. The rows come back
        // top first, which makes the reader begin near the stream's end.
        const uint32_t y = height - 1 - stored;
        for (uint32_t x = 0; x < width;) {
            // The count must fit one byte and must be at least 3, because 0, 1 and 2 after a zero
            // are commands. A width of 1000 splits into four runs of 250.
            const uint32_t n = std::min<uint32_t>(250, width - x);
            stream += bytes({0, static_cast<int>(n)});
            for (uint32_t i = 0; i < n; ++i) stream += static_cast<char>(index(x + i, y));
            if (n % 2) stream += '\0';
            x += n;
        }
        stream += bytes({0, 0});
    }
    stream += bytes({0, 1});
    // A row takes 4 * 252 + 2 = 1010 bytes, so the stream has 707,002. Should StretchBytes grow
    // past half of that, this fails openly, where otherwise the test would pass without crossing
    // from one stretch to another.
    ASSERT_GT(stream.size(), 2 * deck::SourceWindow::StretchBytes);
    const std::string dib = rleDib(false, width, height, stream);
    Image image;
    ASSERT_EQ(deck::openDib(source(dib), image), ImageStatus::Ok);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = nullptr;
        ASSERT_EQ(deck::nextRow(image, &row), ImageStatus::Ok);
        for (uint32_t x = 0; x < width; ++x) ASSERT_EQ(row[x], index(x, y)) << x << "," << y;
    }
}

// ==== pictures from a deck ===================================================

class DeckImages : public ::testing::Test {
protected:
    // The calls depend on one another in this order: name, open, header, index. cardImage() is
    // called once they have succeeded. A failed ASSERT returns from this helper alone, and the
    // calling test carries on from there.
    void open(const std::string& bytes) {
        path = tmp.path("cards.crd");
        writeFile(path, bytes);
        ASSERT_TRUE(deck::setName(&d, path.c_str()));
        ASSERT_EQ(deck::openFile(&d), deck::Opened::Yes);
        ASSERT_TRUE(deck::readHeader(&d).CardFile);
        ASSERT_EQ(deck::readIndex(&d), deck::IndexRead::Read);
    }
    // TearDown runs even when a test stopped at a failed ASSERT, and before the members are
    // destroyed, so the deck is closed while the temporary directory still exists.
    void TearDown() override { deck::close(&d); }
    TempDir tmp;
    std::string path;
    deck::Deck d{};
};

TEST_F(DeckImages, OpenACardsPictureByItsNumber) {
    const std::string bitmap = presentation("BITMAP", standard(5, 4, Bitmap));
    open(pictureDeck(true, {textCard("Words"), rrgCard(embedded(Bmp, bitmap), 0, "Paint"),
                            rrgCard(staticPicture("DIB", standard(3, 2, Dib)), 2)}));
    Image image;
    // Card numbers run from 0 to 2 here. A card with text alone, the number just past the last and
    // a negative number give the same status, so a caller cannot tell them apart by it.
    EXPECT_EQ(deck::cardImage(&d, 0, image), ImageStatus::NotDecodable);
    EXPECT_EQ(deck::cardImage(&d, 3, image), ImageStatus::NotDecodable);
    EXPECT_EQ(deck::cardImage(&d, -1, image), ImageStatus::NotDecodable);

    ASSERT_EQ(deck::cardImage(&d, 1, image), ImageStatus::Ok);
    EXPECT_EQ(image.Form, PixelForm::Mono);
    EXPECT_EQ(pixelRows(image), (std::vector<std::string>(4, "0 1 0 1 0")));

    // The Image still holds the finished rows of card 1. Opening another card into it must replace
    // that state, or the rows below would not start from the top.
    ASSERT_EQ(deck::cardImage(&d, 2, image), ImageStatus::Ok);
    EXPECT_EQ(image.Form, PixelForm::Indexed);
    EXPECT_EQ(pixelRows(image), (std::vector<std::string>{"1 0 1", "0 1 0"}));
}

TEST_F(DeckImages, MgcBitmap) {
    open(pictureDeck(false, {mgcCard(16, 8, House, "Shed")}));
    Image image;
    ASSERT_EQ(deck::cardImage(&d, 0, image), ImageStatus::Ok);
    const std::vector<std::string> rows = pixelRows(image);
    // Fatal, because the next line reads rows[0].
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "0 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0");  // the roof's top: 0x01 0x80
}

TEST_F(DeckImages, ACutFileGivesUnreadableRows) {
    // The DIB is 56 bytes long: a header of 40, a table of 8 and two rows of 4 bytes.
    const std::string dib = infoHeader(4, 2, 8, 0, 2) + TwoColours + std::string(8, '\1');
    open(pictureDeck(true, {rrgCard(staticPicture("DIB", standard(4, 2, dib)), 2)}));
    Image image;
    ASSERT_EQ(deck::cardImage(&d, 0, image), ImageStatus::Ok);
    // The cut falls 48 bytes into the DIB, just after the colour table, so both pixel rows are
    // lost. It has to come after cardImage(), which needs the full file to succeed; the loss is
    // then met when a row is read.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(harness::readFile(path).find(dib) + 48)), 0);
    const uint8_t* row = nullptr;
    EXPECT_EQ(deck::nextRow(image, &row), ImageStatus::Unreadable);
    EXPECT_STREQ(deck::imageStatusText(ImageStatus::Unreadable), "the picture's bytes cannot be read");
}

// The samples' pictures: each card's drawing, pixel for pixel, dark lines on
// white, whichever form carries it (an MGC bitmap, whose set bit is white; a
// DIB; Paintbrush's picture); the linked drawing, a metafile, dark on white
// too.
TEST_F(DeckImages, SamplePicturesShowAsDrawn) {
    struct SampleDeck {
        const char* File;
        // The function that lists the cards of the sample deck. Its list gives the expected
        // pictures, and a card's place in it is used as its number in the deck.
        std::vector<fixture::Card> (*Cards)();
    };
    const SampleDeck samples[] = {
        {"sample.crd", fixture::sampleDeck},     {"rrgdeck.crd", fixture::sampleDeckRrg},
        {"pictures.crd", fixture::picturesDeck}, {"rrgpictures.crd", fixture::picturesDeckRrg},
        {"ntdeck.crd", fixture::sampleDeckNt},
    };
    for (const SampleDeck& sample : samples) {
        // The fixture's one deck is used for each sample in turn. The previous one is closed and
        // its state cleared before open() writes the next sample over the same temporary path. The
        // first pass closes a deck that was not opened.
        deck::close(&d);
        d = deck::Deck{};
        open(harness::readFile(std::string(STACKLEAF_SAMPLES_DIR "/") + sample.File));
        const std::vector<fixture::Card> cards = sample.Cards();
        for (size_t i = 0; i < cards.size(); ++i) {
            const fixture::Card& card = cards[i];
            // Cards marked as damaged have a picture that is not expected to decode as drawn, so
            // they are passed over along with those that have none.
            if (!card.Picture || card.Damaged) continue;
            SCOPED_TRACE(std::string(sample.File) + ": " + card.Index);
            Image image;
            ASSERT_EQ(deck::cardImage(&d, static_cast<CARDNUM>(i), image), ImageStatus::Ok);
            std::vector<std::string> shown;
            std::vector<uint8_t> rgb(size_t{image.Width} * 3);
            size_t dark = 0;
            for (uint32_t y = 0; y < image.Height; ++y) {
                const uint8_t* row = nullptr;
                ASSERT_EQ(deck::nextRow(image, &row), ImageStatus::Ok);
                deck::rowToRgb(image, row, rgb.data());
                std::string line;
                for (uint32_t x = 0; x < image.Width; ++x) {
                    const uint8_t* p = &rgb[3 * x];
                    const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                    // A colour other than pure black or white fails here. Without this check it
                    // would be turned into a space below and could pass as white.
                    EXPECT_TRUE(black || (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF)) << x << "," << y;
                    line += black ? '#' : ' ';
                    dark += black;
                }
                shown.push_back(line);
            }
            // A linked drawing is not compared with a sketch. It must have some dark pixels, but
            // under a quarter of the area, which rules out both a blank picture and one with its
            // colours swapped.
            if (card.Object == fixture::Ole::Linked) {
                EXPECT_GT(dark, 0u);
                EXPECT_LT(dark, shown.size() * image.Width / 4);
            } else {
                EXPECT_EQ(shown, card.Sketch);
            }
        }
    }
}

// ==== the largest pictures ===================================================

// A 65,535 x 65,535 RLE8 picture: its stream reaches the top row by deltas.
// Reading rows holds the row index, one row and the window, never the
// picture.
TEST(LargestImages, HoldARowIndexNotThePicture) {
    const uint32_t side = 65535;
    // Two pixels on the bottom row, then an end of line, leave the position on the second row from
    // the bottom.
    std::string stream = bytes({2, 9, 0, 0});
    // A delta moves at most 255 rows, so the remaining 65,533 take 256 full steps and one of 253.
    // That ends exactly on the top row, where the last run of three pixels is drawn.
    for (uint32_t rows = side - 2; rows > 0;) {
        const uint32_t dy = std::min<uint32_t>(rows, 255);
        stream += bytes({0, 2, 0, static_cast<int>(dy)});
        rows -= dy;
    }
    stream += bytes({3, 7, 0, 1});
    const std::string dib = rleDib(false, side, side, stream);
    Image image;
    ASSERT_EQ(deck::openDib(source(dib), image), ImageStatus::Ok);
    const uint8_t* row = nullptr;
    ASSERT_EQ(deck::nextRow(image, &row), ImageStatus::Ok);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{7, 7, 7, 0}));
    ASSERT_EQ(deck::nextRow(image, &row), ImageStatus::Ok);
    EXPECT_EQ(row[0], 0);
    // One byte a pixel would come to about 4 GiB, so a limit of 2 MiB fails at once if the picture
    // is ever held whole.
    EXPECT_LT(deck::heldBytes(image), size_t{2} << 20);
}

// The same size stored whole, one bit a pixel (512 MiB of rows, a sparse
// file): the first rows read hold one stretch.
TEST(LargestImages, ReadAStretchOfRowsAtATime) {
    TempDir tmp;
    const std::string path = tmp.path("large.dib");
    // Rows are padded to 32 bits: (65535 + 31) / 32 is 2048, times 4 makes 8192 bytes a row.
    const uint32_t side = 65535, stride = (side + 31) / 32 * 4;
    const std::string head = infoHeader(side, side, 1) + colours({0, 0xFFFFFF});
    std::string last(stride, '\0');
    // Sets the first pixel of the row stored last. It is the one set bit among the pixels, so
    // finding it proves that the top row was read from the end of the file.
    last[0] = '\x80';
    writeFile(path, head);
    {
        // The mode r+b keeps the header already written. Seeking past the end and writing there
        // leaves a gap that reads as zeros, so the rows between need no writing.
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const auto at = static_cast<off_t>(head.size() + uint64_t{stride} * (side - 1));
        ASSERT_EQ(fseeko(f, at, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(last.data(), 1, last.size(), f), last.size());
        // Closing flushes the row to the file, which must happen before the file is opened again
        // for reading below.
        std::fclose(f);
    }
    platform::CardFile* file = platform::openCardFile(path.c_str());
    ASSERT_NE(file, nullptr);
    Image image;
    ASSERT_EQ(deck::openDib(deck::inFile(file, 0, head.size() + uint64_t{stride} * side), image),
              ImageStatus::Ok);
    const uint8_t* row = nullptr;
    ASSERT_EQ(deck::nextRow(image, &row), ImageStatus::Ok);
    EXPECT_EQ(row[0], 0x80);  // the top row, stored last
    // With the row above this makes 41 rows, about 336 KB of pixels. The limit on held bytes is
    // checked after real reading and not just after opening.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(deck::nextRow(image, &row), ImageStatus::Ok);
    EXPECT_EQ(row[0], 0);
    EXPECT_LT(deck::heldBytes(image), size_t{1} << 20);
    // The image reads its rows through this handle, so the handle is closed after the last use of
    // the image.
    platform::closeCardFile(file);
}

}  // namespace
