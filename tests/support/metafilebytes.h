// Windows metafiles byte by byte, for the tests of the metafile player: each
// record as [MS-WMF] lays it out (its size in words, its function, then its
// parameters, the last argument of the call first), and a whole metafile of
// records behind its 18-byte header. Written from the format alone, sharing
// nothing with the player.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "filebytes.h"

namespace harness::wmf {

inline std::string w16(int v) { return le16(static_cast<unsigned>(v) & 0xFFFFu); }

// A record of these words, then these bytes (padded to a whole word).
inline std::string record(unsigned function, std::initializer_list<int> words, std::string bytes = "") {
    std::string body;
    for (int v : words) body += w16(v);
    if (bytes.size() % 2) bytes += '\0';
    body += bytes;
    return le32(static_cast<unsigned long>(3 + body.size() / 2)) + le16(function) + body;
}

// The header (a metafile in memory, version 3.0, room for objects objects)
// and the records, then the end record.
inline std::string metafile(const std::vector<std::string>& records, unsigned objects = 16) {
    std::string body;
    unsigned long largest = 3;
    for (const std::string& r : records) {
        body += r;
        largest = std::max<unsigned long>(largest, static_cast<unsigned long>(r.size() / 2));
    }
    body += record(0x0000, {});
    return le16(1) + le16(9) + le16(0x0300) + le32(static_cast<unsigned long>((18 + body.size()) / 2)) +
           le16(objects) + le32(largest) + le16(0) + body;
}

struct Colour {
    int R = 0, G = 0, B = 0;
};
inline const Colour Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255};

// A COLORREF as its two words: red and green, blue and 0.
inline int lowWord(Colour c) { return c.R | c.G << 8; }
inline int highWord(Colour c) { return c.B; }

// ---- the device context ------------------------------------------------------

inline std::string setMapMode(int mode) { return record(0x0103, {mode}); }
inline std::string setWindowOrg(int x, int y) { return record(0x020B, {y, x}); }
inline std::string setWindowExt(int x, int y) { return record(0x020C, {y, x}); }
inline std::string setViewportOrg(int x, int y) { return record(0x020D, {y, x}); }
inline std::string setViewportExt(int x, int y) { return record(0x020E, {y, x}); }
inline std::string setBkMode(int mode) { return record(0x0102, {mode}); }
inline std::string setBkColor(Colour c) { return record(0x0201, {lowWord(c), highWord(c)}); }
inline std::string setTextColor(Colour c) { return record(0x0209, {lowWord(c), highWord(c)}); }
inline std::string setRop2(int mode) { return record(0x0104, {mode}); }
inline std::string setPolyFillMode(int mode) { return record(0x0106, {mode}); }
inline std::string setTextAlign(int mode) { return record(0x012E, {mode}); }
inline std::string saveDc() { return record(0x001E, {}); }
inline std::string restoreDc(int n) { return record(0x0127, {n}); }
inline std::string intersectClipRect(int l, int t, int r, int b) { return record(0x0416, {b, r, t, l}); }

// ---- objects -----------------------------------------------------------------

// PS_SOLID 0, PS_DASH 1, PS_NULL 5.
inline std::string createPen(int style, int width, Colour c) {
    return record(0x02FA, {style, width, 0, lowWord(c), highWord(c)});
}
// BS_SOLID 0, BS_NULL 1, BS_HATCHED 2 (HS_HORIZONTAL 0 ...).
inline std::string createBrush(int style, Colour c, int hatch = 0) {
    return record(0x02FC, {style, lowWord(c), highWord(c), hatch});
}
// A LOGFONT of this height and width, the rest 0, face "Arial".
inline std::string createFont(int height, int width = 0) {
    return record(0x02FB, {height, width, 0, 0, 400, 0, 0, 0, 0}, std::string("Arial") + '\0');
}
inline std::string selectObject(int i) { return record(0x012D, {i}); }
inline std::string deleteObject(int i) { return record(0x01F0, {i}); }

// ---- drawing -----------------------------------------------------------------

inline std::string moveTo(int x, int y) { return record(0x0214, {y, x}); }
inline std::string lineTo(int x, int y) { return record(0x0213, {y, x}); }
inline std::string rectangle(int l, int t, int r, int b) { return record(0x041B, {b, r, t, l}); }
inline std::string ellipse(int l, int t, int r, int b) { return record(0x0418, {b, r, t, l}); }
inline std::string roundRect(int l, int t, int r, int b, int w, int h) { return record(0x061C, {h, w, b, r, t, l}); }
inline std::string pie(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return record(0x081A, {ye, xe, ys, xs, b, r, t, l});
}
inline std::string chord(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return record(0x0830, {ye, xe, ys, xs, b, r, t, l});
}
inline std::string arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return record(0x0817, {ye, xe, ys, xs, b, r, t, l});
}
inline std::string setPixel(int x, int y, Colour c) { return record(0x041F, {lowWord(c), highWord(c), y, x}); }

using Points = std::vector<std::pair<int, int>>;
inline std::string poly(unsigned function, const Points& pts) {
    std::string body = w16(static_cast<int>(pts.size()));
    for (auto [x, y] : pts) body += w16(x) + w16(y);
    return record(function, {}, body);
}
inline std::string polygon(const Points& pts) { return poly(0x0324, pts); }
inline std::string polyline(const Points& pts) { return poly(0x0325, pts); }
inline std::string polyPolygon(const std::vector<Points>& polys) {
    std::string body = w16(static_cast<int>(polys.size()));
    for (const Points& p : polys) body += w16(static_cast<int>(p.size()));
    for (const Points& p : polys)
        for (auto [x, y] : p) body += w16(x) + w16(y);
    return record(0x0538, {}, body);
}

inline std::string textOut(int x, int y, const std::string& s) {
    std::string body = w16(static_cast<int>(s.size())) + s;
    if (s.size() % 2) body += '\0';
    return record(0x0521, {}, body + w16(y) + w16(x));
}
// ETO_OPAQUE 2 with its rectangle.
inline std::string extTextOutOpaque(int x, int y, const std::string& s, int l, int t, int r, int b) {
    std::string body = w16(y) + w16(x) + w16(static_cast<int>(s.size())) + w16(2) + w16(l) + w16(t) + w16(r) + w16(b) + s;
    return record(0x0A32, {}, body);
}

// ---- raster operations -------------------------------------------------------

constexpr unsigned long SrcCopy = 0x00CC0020, PatCopy = 0x00F00021, DstInvert = 0x00550009,
                        Blackness = 0x00000042;

inline int ropLow(unsigned long rop) { return static_cast<int>(rop & 0xFFFF); }
inline int ropHigh(unsigned long rop) { return static_cast<int>(rop >> 16); }

inline std::string patBlt(int x, int y, int w, int h, unsigned long rop) {
    return record(0x061D, {ropLow(rop), ropHigh(rop), h, w, y, x});
}

// A BITMAP of one plane: its 10-byte header, then its rows.
inline std::string bitmap16(int width, int height, int widthBytes, int bits, const std::string& rows) {
    return w16(0) + w16(width) + w16(height) + w16(widthBytes) + '\x01' + static_cast<char>(bits) + rows;
}
inline std::string stretchBlt(int x, int y, int w, int h, int srcW, int srcH, const std::string& bitmap,
                              unsigned long rop = SrcCopy) {
    return record(0x0B23, {ropLow(rop), ropHigh(rop), srcH, srcW, 0, 0, h, w, y, x}, bitmap);
}
inline std::string bitBlt(int x, int y, int w, int h, const std::string& bitmap, unsigned long rop = SrcCopy) {
    return record(0x0922, {ropLow(rop), ropHigh(rop), 0, 0, h, w, y, x}, bitmap);
}

// A bottom-up DIB of 24 bits a pixel; rows given top first, each pixel as
// its colour.
inline std::string dib24(const std::vector<std::vector<Colour>>& rows) {
    const auto height = static_cast<unsigned long>(rows.size());
    const auto width = static_cast<unsigned long>(rows.empty() ? 0 : rows[0].size());
    const unsigned long stride = (width * 3 + 3) / 4 * 4;
    std::string bits;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        std::string line;
        for (const Colour& c : *row) line += {static_cast<char>(c.B), static_cast<char>(c.G), static_cast<char>(c.R)};
        line.resize(stride, '\0');
        bits += line;
    }
    return le32(40) + le32(width) + le32(height) + le16(1) + le16(24) + le32(0) +
           le32(static_cast<unsigned long>(bits.size())) + le32(0) + le32(0) + le32(0) + le32(0) + bits;
}
// The source's y counts from its bottom row up.
inline std::string stretchDib(int x, int y, int w, int h, int srcW, int srcH, const std::string& dib,
                              unsigned long rop = SrcCopy, int srcY = 0) {
    return record(0x0F43, {ropLow(rop), ropHigh(rop), 0, srcH, srcW, srcY, 0, h, w, y, x}, dib);
}
inline std::string dibStretchBlt(int x, int y, int w, int h, int srcW, int srcH, const std::string& dib,
                                 unsigned long rop = SrcCopy) {
    return record(0x0B41, {ropLow(rop), ropHigh(rop), srcH, srcW, 0, 0, h, w, y, x}, dib);
}

}  // namespace harness::wmf
