// Pictures a terminal was sent, read back to pixels by decoders of the
// tests' own, written from the protocols (DEC's sixel graphics, kitty's
// graphics protocol) and sharing nothing with libchafa, which wrote them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct DecodedImage {
    bool Ok = false;
    std::string Problem;  // why not, when not Ok
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;             // 0xRRGGBB, rows top first; Unset where nothing was drawn
    std::map<std::string, std::string> Keys;  // kitty: the control data of the first command

    uint32_t at(int x, int y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
};
constexpr uint32_t Unset = 0xFF000000;

// The first sixel image in bytes: DCS ... q, raster attributes, colours
// (RGB and HLS) and sixels with repeats, carriage returns and new lines, to
// ST. Its size is the raster attributes' (a pixel past them is a problem).
DecodedImage decodeSixel(std::string_view bytes);

// The first kitty image in bytes: its transmission commands (ESC _ G keys ;
// base64 payload ESC \), the payload of every chunk joined; f=32 (RGBA) or
// f=24 (RGB), s x v pixels.
DecodedImage decodeKitty(std::string_view bytes);

}  // namespace harness
