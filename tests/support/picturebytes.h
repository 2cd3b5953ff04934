// Picture cards byte by byte, for the tests of the layouts and of the
// picture files: the pictures themselves, OLE 1.0 objects as [MS-OLEDS] lays
// them out, the two kinds of picture card, and a deck of such cards.
#pragma once

#include <string>
#include <vector>

#include "filebytes.h"

namespace harness::picturecards {

// An OLE 1.0 string: its length with the NUL, the bytes, the NUL.
inline std::string oleName(const std::string& s) {
    return le32(static_cast<unsigned long>(s.size() + 1)) + s + '\0';
}

inline const std::string OleVersion = le32(0x0501);

// 16 x 8, two bytes a row.
inline const std::string House =
    std::string("\x01\x80\x07\xE0\x1F\xF8\x7F\xFE\x20\x04\x23\xC4\x22\x44\x3E\x7C", 16);
// A 3 x 2 DIB of one bit a pixel, top row first: its info header, two
// colours (black and white), two rows of 4 bytes.
inline const std::string Dib = le32(40) + le32(3) + le32(0xFFFFFFFE) + le16(1) + le16(1) + le32(0) + le32(8) +
                               le32(0) + le32(0) + le32(2) + le32(0) + le32(0) + le32(0xFFFFFF) +
                               std::string("\xA0\0\0\0\x40\0\0\0", 8);
// A 5 x 4 BITMAP: type, width, height, bytes a row, planes, bits a pixel, bits.
inline const std::string Bitmap = le16(0) + le16(5) + le16(4) + le16(2) + "\x01\x01" + std::string(8, '\x55');
// A metafile of its header and end record alone.
inline const std::string Wmf =
    le16(1) + le16(9) + le16(0x0300) + le32(12) + le16(0) + le32(3) + le16(0) + le32(3) + le16(0);
// Paintbrush's native data: a .bmp file of the DIB.
inline const std::string Bmp =
    "BM" + le32(static_cast<unsigned long>(14 + Dib.size())) + le32(0) + le32(14 + 48) + Dib;

// Presentation bodies after their class name: width, height, size, data.
inline std::string standard(unsigned long w, unsigned long h, const std::string& data) {
    return le32(w) + le32(h) + le32(static_cast<unsigned long>(data.size())) + data;
}
inline std::string presentation(const std::string& cls, const std::string& body) {
    return OleVersion + le32(5) + oleName(cls) + body;
}
inline std::string embedded(const std::string& native, const std::string& shown) {
    return OleVersion + le32(2) + oleName("PBrush") + oleName("") + oleName("") +
           le32(static_cast<unsigned long>(native.size())) + native + shown;
}
inline std::string linkedTo(const std::string& file, const std::string& shown) {
    return OleVersion + le32(1) + oleName("MSDraw") + oleName(file) + oleName("") + oleName("") + le32(0) +
           le32(1) + shown;
}
inline std::string staticPicture(const std::string& cls, const std::string& body) {
    return OleVersion + le32(3) + oleName(cls) + body;
}

// Where an RRG object sits on its card: the character cell it was laid
// out with, and its rectangle in the card's pixels.
struct RrgPlace {
    unsigned CharWidth = 8, CharHeight = 16;
    int Left = 10, Top = 20, Right = 60, Bottom = 50;
};

// An RRG picture card's data: the object flag, its ID, the object; the
// character size, the rectangle and the object's kind; then the text.
inline std::string rrgCard(const std::string& object, unsigned kind, const std::string& text = "",
                           const RrgPlace& at = {}) {
    auto word = [](int v) { return le16(static_cast<unsigned>(v) & 0xFFFF); };
    return le16(1) + le32(7) + object + le16(at.CharWidth) + le16(at.CharHeight) + word(at.Left) +
           word(at.Top) + word(at.Right) + word(at.Bottom) + le16(kind) +
           le16(static_cast<unsigned>(text.size())) + text;
}

// An MGC picture card: the bitmap's length, width, height, position (12, 4
// unless given), the bitmap, then the text.
inline std::string mgcCard(unsigned width, unsigned height, const std::string& bits, const std::string& text,
                           unsigned x = 12, unsigned y = 4) {
    return le16(static_cast<unsigned>(bits.size())) + le16(width) + le16(height) + le16(x) + le16(y) + bits +
           le16(static_cast<unsigned>(text.size())) + text;
}

// A deck of these cards' data, laid out one after another after the index,
// card n's line "Card n"; an offset given in offsets replaces the one worked
// out for that card.
inline std::string pictureDeck(bool rrg, const std::vector<std::string>& cards,
                               const std::vector<long>& offsets = {}) {
    const auto count = static_cast<unsigned>(cards.size());
    std::string out = rrg ? "RRG" + le16(0) + le16(0) + le16(count) : "MGC" + le16(count);
    size_t at = out.size() + 52 * cards.size();
    std::string data;
    for (size_t i = 0; i < cards.size(); ++i) {
        const long given = i < offsets.size() ? offsets[i] : -1;
        out +=
            harness::entry(given >= 0 ? static_cast<unsigned long>(given) : at, "Card " + std::to_string(i));
        at += cards[i].size();
        data += cards[i];
    }
    return out + data;
}

}  // namespace harness::picturecards
