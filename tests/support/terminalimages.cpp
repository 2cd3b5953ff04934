/*
 * Scans terminal output for one sixel or kitty picture and rebuilds its pixels. Both decoders walk
 * the bytes with an index that the small parsing helpers move forward. The sixel decoder paints
 * into the pixel buffer as each command arrives. The kitty decoder first joins the payloads of its
 * chunks and then cuts the bytes into pixels. Malformed input comes back as an image with Ok false
 * and a reason in Problem, so callers check Ok before reading pixels.
 */
#include "terminalimages.h"

#include <algorithm>
#include <cstddef>

namespace harness {

namespace {

// A number at p (digits alone), 0 when there are none; p moves past it.
int number(std::string_view s, size_t& p) {
    int n = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') n = n * 10 + (s[p++] - '0');
    return n;
}

// Numbers separated by ';' from p on.
std::vector<int> numbers(std::string_view s, size_t& p) {
    std::vector<int> out{number(s, p)};
    while (p < s.size() && s[p] == ';') {
        ++p;
        out.push_back(number(s, p));
    }
    return out;
}

// The result is built anew, so whatever was decoded before the failure is dropped and Pixels is
// empty.
DecodedImage failed(std::string why) {
    DecodedImage image;
    image.Problem = std::move(why);
    return image;
}

// Each part is a percentage, and the added 50 rounds to the nearest level: 50 gives (12750 + 50) /
// 100 = 128, and 100 gives 255.
uint32_t percentRgb(int r, int g, int b) {
    auto level = [](int percent) { return static_cast<uint32_t>((percent * 255 + 50) / 100); };
    return level(r) << 16 | level(g) << 8 | level(b);
}

// The padding sign '=' also gives -1, so unbase64 has to stop at it before asking for a value.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Appends to out without clearing it, which is how decodeKitty joins chunks. For "TWE=" the first
// two letters hold 12 bits and give 'M', the third brings the held bits to 10 and gives 'a', and
// the 2 bits left over are dropped.
bool unbase64(std::string_view text, std::string& out) {
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        if (c == '=') break;
        const int v = base64Value(c);
        if (v < 0) return false;
        bits = bits << 6 | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return true;
}

}  // namespace

DecodedImage decodeSixel(std::string_view s) {
    const size_t start = s.find("\x1bP");
    if (start == std::string_view::npos) return failed("no DCS");
    size_t p = start + 2;
    while (p < s.size() && s[p] != 'q') {
        if ((s[p] < '0' || s[p] > '9') && s[p] != ';') return failed("not a sixel DCS");
        ++p;
    }
    if (p == s.size()) return failed("no q");
    ++p;
    DecodedImage image;
    std::map<int, uint32_t> colours;
    int colour = 0, x = 0, band = 0;
    while (p < s.size()) {
        const char c = s[p];
        if (c == '\x1b') {
            if (p + 1 < s.size() && s[p + 1] == '\\') {
                // A pixel outside the size leaves a Problem without stopping the decoding, so it
                // is looked at here together with the width.
                image.Ok = image.Problem.empty() && image.Width > 0;
                return image;
            }
            return failed("ESC inside the sixels");
        }
        if (c == '"') {
            ++p;
            const std::vector<int> raster = numbers(s, p);
            if (raster.size() != 4) return failed("raster attributes of " + std::to_string(raster.size()));
            image.Width = raster[2];
            image.Height = raster[3];
            // Unset has bits above the 24 of a colour, so an unpainted pixel can't be mistaken for
            // a black one.
            image.Pixels.assign(static_cast<size_t>(image.Width * image.Height), Unset);
        } else if (c == '#') {
            ++p;
            const std::vector<int> fields = numbers(s, p);
            // "#3;2;100;0;0" defines colour 3 as 0xFF0000 and selects it too, while "#3" alone
            // selects it.
            colour = fields[0];
            if (fields.size() == 5) {
                if (fields[1] != 2) return failed("a colour not in RGB");
                colours[colour] = percentRgb(fields[2], fields[3], fields[4]);
            } else if (fields.size() != 1) {
                return failed("a colour of " + std::to_string(fields.size()) + " fields");
            }
        } else if (c == '$') {
            // The band stays the same, so the next colour can be laid over the columns already
            // drawn.
            x = 0;
            ++p;
        } else if (c == '-') {
            x = 0;
            band += 6;
            ++p;
        } else if (c == '!' || (c >= '?' && c <= '~')) {
            int repeat = 1;
            if (c == '!') {
                ++p;
                // After number, p stands on the sixel to repeat: "!3~" paints three columns.
                repeat = number(s, p);
            }
            if (p >= s.size() || s[p] < '?' || s[p] > '~') return failed("a repeat of no sixel");
            const int bits = s[p++] - '?';
            if (!colours.count(colour)) return failed("a colour used before it is defined");
            for (int k = 0; k < repeat; ++k, ++x)
                for (int b = 0; b < 6; ++b) {
                    // Bit 0 is the band's top row: 'A' - '?' is 2, which paints the second row
                    // alone. A clear bit leaves the pixel as an earlier colour left it.
                    if (!(bits & (1 << b))) continue;
                    const int y = band + b;
                    // Without raster attributes the size is still 0 x 0, so any painted pixel ends
                    // up here instead of indexing an empty buffer.
                    if (x >= image.Width || y >= image.Height) {
                        image.Problem = "a pixel past the raster attributes";
                        continue;
                    }
                    image.Pixels[static_cast<size_t>(y * image.Width + x)] = colours[colour];
                }
        } else {
            return failed(std::string("a byte not of sixels: ") + c);
        }
    }
    return failed("no ST");
}

DecodedImage decodeKitty(std::string_view s) {
    DecodedImage image;
    std::string payload;
    bool first = true;
    for (size_t p = s.find("\x1b_G"); p != std::string_view::npos; p = s.find("\x1b_G", p)) {
        const size_t end = s.find("\x1b\\", p);
        if (end == std::string_view::npos) return failed("a command without ST");
        const std::string_view command = s.substr(p + 3, end - p - 3);
        p = end + 2;
        const size_t semi = command.find(';');
        const std::string_view control = command.substr(0, semi);
        std::map<std::string, std::string> keys;
        for (size_t at = 0; at <= control.size();) {
            // With no comma left, min turns npos into the end of the text, and the step past it
            // ends the loop.
            const size_t comma = std::min(control.find(',', at), control.size());
            const std::string_view pair = control.substr(at, comma - at);
            const size_t eq = pair.find('=');
            if (eq != std::string_view::npos)
                keys[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
            at = comma + 1;
        }
        // Later chunks are read for their m and payload; format and size come from the first.
        if (first) {
            image.Keys = keys;
            first = false;
        }
        if (semi != std::string_view::npos && !unbase64(command.substr(semi + 1), payload))
            return failed("a payload not in base64");
        // A command without m, or with m=0, is the last chunk.
        if (keys.count("m") == 0 || keys["m"] == "0") break;
    }
    if (first) return failed("no kitty command");
    const int bytes = image.Keys["f"] == "24" ? 3 : image.Keys["f"] == "32" ? 4 : 0;
    if (bytes == 0) return failed("a format neither 24 nor 32");
    image.Width = std::stoi(image.Keys["s"]);
    image.Height = std::stoi(image.Keys["v"]);
    // The exact size ensures that the loop below finds a whole pixel at each step: 2 x 1 pixels
    // with f=32 need 8 bytes. The fourth byte of such a pixel, its alpha, is skipped.
    if (payload.size() != static_cast<size_t>(image.Width * image.Height * bytes))
        return failed("a payload of " + std::to_string(payload.size()) + " bytes");
    for (size_t i = 0; i < payload.size(); i += static_cast<size_t>(bytes))
        image.Pixels.push_back(static_cast<uint32_t>(static_cast<uint8_t>(payload[i])) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(payload[i + 1])) << 8 |
                               static_cast<uint8_t>(payload[i + 2]));
    image.Ok = true;
    return image;
}

}  // namespace harness
