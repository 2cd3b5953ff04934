// Any bytes as a card's metafile: the first nine give its presentation's
// size (the mapping mode, the METAFILEPICT's extent, the width and height
// in 0.01 mm), the rest are the metafile, held in a block that ends where
// the input does, so that a read past its bytes is caught. A metafile drawn
// must be an RGB picture of 1 to 1024 pixels a side, held in no more than
// its own pixels, whose rows number its height, no more, and whose RGB and
// RGBA rows agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "deck/image.h"
#include "deck/littleendian.h"
#include "deck/metafile.h"

namespace {

void check(bool ok, const char* why) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_metafile: %s\n", why);
        std::abort();
    }
}

void readEvery(deck::Image& image) {
    check(image.Form == deck::PixelForm::Rgb && image.Bits == 24, "a metafile not drawn in RGB");
    check(image.Width >= 1 && image.Height >= 1 && image.Width <= deck::MaxMetafileSide &&
              image.Height <= deck::MaxMetafileSide,
          "a metafile drawn with a side of 0 or past the largest");
    check(deck::heldBytes(image) <= size_t{image.Width} * image.Height * 3 + 64, "more held than the pixels");
    std::vector<uint8_t> rgb(size_t{image.Width} * 3), rgba(size_t{image.Width} * 4);
    for (uint32_t y = 0; y < image.Height; ++y) {
        const uint8_t* row = nullptr;
        check(deck::nextRow(image, &row) == deck::ImageStatus::Ok, "a drawn row not given");
        deck::rowToRgb(image, row, rgb.data());
        deck::rowToRgba(image, row, rgba.data());
        for (uint32_t x = 0; x < image.Width; ++x)
            check(std::memcmp(&rgb[3 * size_t{x}], &rgba[4 * size_t{x}], 3) == 0 && rgba[4 * size_t{x} + 3] == 0xFF,
                  "RGB and RGBA rows differ");
    }
    const uint8_t* row = nullptr;
    check(deck::nextRow(image, &row) == deck::ImageStatus::NotDecodable, "a row past the last");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    deck::MetafileSize picture;
    picture.MappingMode = static_cast<int16_t>(data[0] % 10);
    picture.XExt = static_cast<int16_t>(le16(data + 1));
    picture.YExt = static_cast<int16_t>(le16(data + 3));
    picture.Width = le16(data + 5);
    picture.Height = le16(data + 7);
    // A copy that ends where the input does.
    std::vector<uint8_t> bytes(data + 9, data + size);
    deck::Image image;
    const deck::ImageStatus status = deck::openMetafile(deck::inMemory(bytes), picture, image);
    check(status != deck::ImageStatus::Unreadable, "bytes in memory not read");
    if (status == deck::ImageStatus::Ok) readEvery(image);
    return 0;
}
