// The metafile player: the header read, the picture's size worked out, then
// each record played onto an RGB picture in memory. Shapes become polygons
// in device pixels, filled a scan line at a time (a pixel is inside when its
// centre is) and stroked as one-pixel lines or, for wide pens, as a union of
// quadrilaterals and discs. Bitmaps are decoded by the bitmap decoders of
// image.cpp, from the record's bytes in the file, and stretched to the
// nearest pixel.
#include "deck/metafile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "deck/littleendian.h"

namespace deck {

namespace {

// ==== limits =================================================================

// Pixels written, edges crossed and bitmap pixels read before drawing stops:
// many times what any picture of the time needs, and a bound on the time a
// hostile one takes.
constexpr uint64_t WorkLimit = uint64_t{1} << 26;
// A record's parameters are read up to this many bytes (a polygon of 262,143
// points); a bitmap's bits are read from the file by its decoder instead.
constexpr uint64_t MaxParamBytes = uint64_t{1} << 20;
constexpr size_t MaxSavedDcs = 256;
// Device coordinates are kept this far from the picture at most, so that
// the arithmetic on them stays exact.
constexpr double FarOut = double{1 << 24};
constexpr double Pi = 3.14159265358979323846;

constexpr int16_t MmText = 1, MmIsotropic = 7, MmAnisotropic = 8;

// A unit of each fixed mapping mode in 0.01 mm (MM_TEXT's pixel at 96 an
// inch); 0 for the two that a window scales.
double unitHimetric(int16_t mode) {
    switch (mode) {
    case 1: return 2540.0 / 96;    // MM_TEXT
    case 2: return 10;             // MM_LOMETRIC
    case 3: return 1;              // MM_HIMETRIC
    case 4: return 25.4;           // MM_LOENGLISH
    case 5: return 2.54;           // MM_HIENGLISH
    case 6: return 2540.0 / 1440;  // MM_TWIPS
    default: return 0;
    }
}

// The records played, by their function number.
enum class Rec : uint16_t {
    Eof = 0x0000,
    SaveDc = 0x001E,
    CreatePalette = 0x00F7,
    CreateBrush = 0x00F8,
    SetBkMode = 0x0102,
    SetMapMode = 0x0103,
    SetRop2 = 0x0104,
    SetPolyFillMode = 0x0106,
    RestoreDc = 0x0127,
    SelectObject = 0x012D,
    SetTextAlign = 0x012E,
    DibCreatePatternBrush = 0x0142,
    DeleteObject = 0x01F0,
    CreatePatternBrush = 0x01F9,
    SetBkColor = 0x0201,
    SetTextColor = 0x0209,
    SetWindowOrg = 0x020B,
    SetWindowExt = 0x020C,
    OffsetWindowOrg = 0x020F,
    LineTo = 0x0213,
    MoveTo = 0x0214,
    CreatePenIndirect = 0x02FA,
    CreateFontIndirect = 0x02FB,
    CreateBrushIndirect = 0x02FC,
    CreateBitmapIndirect = 0x02FD,
    Polygon = 0x0324,
    Polyline = 0x0325,
    ScaleWindowExt = 0x0410,
    IntersectClipRect = 0x0416,
    Ellipse = 0x0418,
    Rectangle = 0x041B,
    SetPixel = 0x041F,
    TextOut = 0x0521,
    PolyPolygon = 0x0538,
    RoundRect = 0x061C,
    PatBlt = 0x061D,
    CreateBitmap = 0x06FE,
    CreateRegion = 0x06FF,
    Arc = 0x0817,
    Pie = 0x081A,
    Chord = 0x0830,
    BitBlt = 0x0922,
    DibBitBlt = 0x0940,
    ExtTextOut = 0x0A32,
    StretchBlt = 0x0B23,
    DibStretchBlt = 0x0B41,
    StretchDib = 0x0F43,
};

// The parameter words before a blit's bitmap; the rest of the record is it.
uint32_t bitmapAt(Rec r) {
    switch (r) {
    case Rec::BitBlt:
    case Rec::DibBitBlt: return 8;
    case Rec::StretchBlt:
    case Rec::DibStretchBlt: return 10;
    case Rec::StretchDib: return 11;
    case Rec::DibCreatePatternBrush: return 2;
    default: return 0;
    }
}

// ==== what a device context holds ============================================

struct Pt {
    double X = 0, Y = 0;
};

struct Pen {
    uint16_t Style = 0;  // PS_SOLID 0, DASH 1, DOT 2, DASHDOT 3, DASHDOTDOT 4, NULL 5, INSIDEFRAME 6
    int32_t Width = 0;   // logical units; 0 is a pixel
    Rgb Colour{};
};

constexpr uint16_t BsSolid = 0, BsNull = 1, BsHatched = 2;
constexpr uint16_t PsNull = 5;

struct Brush {
    uint16_t Style = BsSolid;
    Rgb Colour{0xFF, 0xFF, 0xFF};
    uint16_t Hatch = 0;
    int32_t Pattern = -1;  // a DIB pattern: its index in the player's patterns
};

struct Font {
    int16_t Height = 0, Width = 0;  // logical units; 0 for the default
};

using Cells = std::array<Rgb, 64>;  // a pattern brush's 8 x 8 pixels, by rows

enum class SlotKind : uint8_t { Free, Pen, Brush, Font, Other };

struct Slot {
    SlotKind Kind = SlotKind::Free;
    Pen P;
    Brush B;
    Font F;
};

struct Dc {
    int16_t MapMode = MmAnisotropic;
    double OrgX = 0, OrgY = 0, ExtX = 1, ExtY = 1;  // the window
    Pen P;
    Brush B;
    Font F;
    Rgb Text{}, Back{0xFF, 0xFF, 0xFF};
    uint16_t BkMode = 2;    // TRANSPARENT 1, OPAQUE 2
    uint16_t FillMode = 1;  // ALTERNATE 1, WINDING 2
    uint16_t Rop2 = 13;     // R2_COPYPEN
    uint16_t Align = 0;     // TA_TOP | TA_LEFT | TA_NOUPDATECP
    double CurX = 0, CurY = 0;                       // the current position, logical
    int32_t ClipX0 = 0, ClipY0 = 0, ClipX1 = 0, ClipY1 = 0;  // device pixels [x0, x1) x [y0, y1)
};

// ==== pixels =================================================================

// What fills a span: a colour, a hatch or an 8 x 8 pattern, through a
// binary raster operation.
struct Paint {
    enum class Kind : uint8_t { Colour, Hatch, Pattern } How = Kind::Colour;
    Rgb Colour{};
    Rgb Back{};           // a hatch's gaps, where Opaque
    bool Opaque = false;  // else a hatch's gaps are left as they are
    uint16_t Hatch = 0;
    const Cells* Tiles = nullptr;
    uint16_t Rop2 = 13;
};

// A hatch's lines in its 8 x 8 cell (HS_HORIZONTAL ... HS_DIAGCROSS).
bool onHatch(uint16_t hatch, int32_t x, int32_t y) {
    const int32_t u = x & 7, v = y & 7;
    switch (hatch) {
    case 0: return v == 0;
    case 1: return u == 0;
    case 2: return u == v;
    case 3: return u + v == 7;
    case 4: return u == 0 || v == 0;
    default: return u == v || u + v == 7;
    }
}

// ROP2 codes 1-16: code - 1 is the truth table of pen and destination.
uint8_t mix2(uint16_t rop2, uint8_t p, uint8_t d) {
    const unsigned t = (rop2 - 1u) & 15u, np = ~unsigned{p} & 0xFFu, nd = ~unsigned{d} & 0xFFu;
    unsigned r = 0;
    if (t & 1u) r |= np & nd;
    if (t & 2u) r |= np & d;
    if (t & 4u) r |= p & nd;
    if (t & 8u) r |= p & d;
    return static_cast<uint8_t>(r);
}

// A ternary raster operation's code (the third byte of its number) is the
// truth table of pattern, source and destination.
uint8_t mix3(uint8_t code, uint8_t p, uint8_t s, uint8_t d) {
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (((unsigned{code} >> i) & 1u) == 0) continue;
        r |= ((i & 4u) ? p : ~unsigned{p}) & ((i & 2u) ? s : ~unsigned{s}) & ((i & 1u) ? d : ~unsigned{d});
    }
    return static_cast<uint8_t>(r & 0xFFu);
}

// A device coordinate kept within FarOut, and a number.
double tame(double v) { return std::isnan(v) ? 0 : std::clamp(v, -FarOut, FarOut); }

int32_t pixelOf(double v) { return static_cast<int32_t>(std::floor(tame(v))); }

// The first pixel whose centre lies at or past v.
int32_t firstCentre(double v) { return static_cast<int32_t>(std::ceil(tame(v) - 0.5)); }

// ==== the player =============================================================

struct Player {
    SourceWindow Records;
    const ByteSource* Source = nullptr;
    uint8_t* Px = nullptr;
    int32_t W = 0, H = 0;
    double PxPerHimX = 0, PxPerHimY = 0;  // the picture's pixels per 0.01 mm
    double Sx = 1, Sy = 1;                // device pixels per logical unit
    Dc D;
    std::vector<Dc> Saved;
    std::vector<Slot> Slots;
    size_t FirstFree = 0;  // no slot below it is free
    std::vector<Cells> Patterns;
    std::vector<uint8_t> Par;
    uint64_t Work = 0;
    uint64_t DashAt = 0;  // how far along its dashes a pen's line has gone
    ImageStatus Failure = ImageStatus::Ok;

    bool spent() const { return Work > WorkLimit || Failure != ImageStatus::Ok; }

    // ---- parameters ---------------------------------------------------------

    size_t words() const { return Par.size() / 2; }
    uint16_t u16(size_t i) const { return i < words() ? le16(Par.data() + 2 * i) : 0; }
    int16_t s16(size_t i) const { return static_cast<int16_t>(u16(i)); }
    uint32_t u32(size_t i) const { return uint32_t{u16(i)} | uint32_t{u16(i + 1)} << 16; }
    Rgb colour(size_t i) const {
        return i + 1 < words() ? Rgb{Par[2 * i], Par[2 * i + 1], Par[2 * i + 2]} : Rgb{};
    }

    // ---- mapping ------------------------------------------------------------

    void remap() {
        const double unit = unitHimetric(D.MapMode);
        if (unit > 0) {
            Sx = unit * PxPerHimX;
            Sy = D.MapMode == MmText ? unit * PxPerHimY : -unit * PxPerHimY;
            return;
        }
        const double ex = D.ExtX == 0 ? 1 : D.ExtX, ey = D.ExtY == 0 ? 1 : D.ExtY;
        Sx = tame(W / ex);
        Sy = tame(H / ey);
        // Isotropic: the viewport shrunk along one axis to keep the window's shape.
        if (D.MapMode == MmIsotropic) {
            const double s = std::min(std::fabs(Sx), std::fabs(Sy));
            Sx = std::copysign(s, ex);
            Sy = std::copysign(s, ey);
        }
    }

    Pt dev(double x, double y) const { return Pt{tame((x - D.OrgX) * Sx), tame((y - D.OrgY) * Sy)}; }
    Pt devAt(size_t xWord, size_t yWord) const { return dev(s16(xWord), s16(yWord)); }

    // ---- spans --------------------------------------------------------------

    void put(int32_t x, int32_t y, Rgb c, uint16_t rop2) {
        uint8_t* p = Px + (size_t(uint32_t(y)) * uint32_t(W) + uint32_t(x)) * 3;
        if (rop2 == 13) {
            p[0] = c.R, p[1] = c.G, p[2] = c.B;
            return;
        }
        p[0] = mix2(rop2, c.R, p[0]);
        p[1] = mix2(rop2, c.G, p[1]);
        p[2] = mix2(rop2, c.B, p[2]);
    }

    bool paintAt(const Paint& paint, int32_t x, int32_t y, Rgb& c) const {
        switch (paint.How) {
        case Paint::Kind::Colour: c = paint.Colour; return true;
        case Paint::Kind::Hatch:
            if (onHatch(paint.Hatch, x, y)) {
                c = paint.Colour;
                return true;
            }
            c = paint.Back;
            return paint.Opaque;
        case Paint::Kind::Pattern: c = (*paint.Tiles)[size_t((y & 7) * 8 + (x & 7))]; return true;
        }
        return false;
    }

    void span(int32_t y, int32_t x0, int32_t x1, const Paint& paint) {
        if (y < D.ClipY0 || y >= D.ClipY1) return;
        x0 = std::max(x0, D.ClipX0);
        x1 = std::min(x1, D.ClipX1);
        if (x0 >= x1) return;
        Work += uint64_t(x1 - x0);
        Rgb c;
        for (int32_t x = x0; x < x1; ++x)
            if (paintAt(paint, x, y, c)) put(x, y, c, paint.Rop2);
    }

    void plot(int32_t x, int32_t y, Rgb c, uint16_t rop2) {
        if (x < D.ClipX0 || x >= D.ClipX1 || y < D.ClipY0 || y >= D.ClipY1) return;
        ++Work;
        put(x, y, c, rop2);
    }

    // The pixels [x0, x1) x [y0, y1), device.
    void fillBox(double x0, double y0, double x1, double y1, const Paint& paint) {
        const int32_t top = firstCentre(std::min(y0, y1)), bottom = firstCentre(std::max(y0, y1));
        const int32_t left = firstCentre(std::min(x0, x1)), right = firstCentre(std::max(x0, x1));
        for (int32_t y = std::max(top, D.ClipY0); y < std::min(bottom, D.ClipY1) && !spent(); ++y)
            span(y, left, right, paint);
    }

    // ---- paints of the device context ---------------------------------------

    Paint brushPaint() const {
        Paint p;
        p.Rop2 = D.Rop2;
        p.Colour = D.B.Colour;
        if (D.B.Style == BsHatched) {
            p.How = Paint::Kind::Hatch;
            p.Hatch = D.B.Hatch;
            p.Back = D.Back;
            p.Opaque = D.BkMode == 2;
        } else if (D.B.Pattern >= 0 && size_t(D.B.Pattern) < Patterns.size()) {
            p.How = Paint::Kind::Pattern;
            p.Tiles = &Patterns[size_t(D.B.Pattern)];
        }
        return p;
    }
    bool brushShows() const { return D.B.Style != BsNull; }
    bool penShows() const { return D.P.Style != PsNull; }
    Paint penPaint() const {
        Paint p;
        p.Colour = D.P.Colour;
        p.Rop2 = D.Rop2;
        return p;
    }
    double penWidth() const { return std::fabs(D.P.Width * Sx); }

    // ---- polygons -----------------------------------------------------------

    // Polygons ends[i - 1] .. ends[i] of pts filled together, by the
    // alternate or the winding rule.
    void fillPolygons(const std::vector<Pt>& pts, const std::vector<size_t>& ends, bool winding,
                      const Paint& paint) {
        struct Edge {
            double X0, Y0, X1, Y1;
            int Dir;
        };
        std::vector<Edge> edges;
        double top = FarOut, bottom = -FarOut;
        size_t begin = 0;
        for (size_t end : ends) {
            for (size_t i = begin; i < end; ++i) {
                const Pt& a = pts[i];
                const Pt& b = pts[i + 1 < end ? i + 1 : begin];
                top = std::min(top, a.Y);
                bottom = std::max(bottom, a.Y);
                if (a.Y == b.Y) continue;
                if (a.Y < b.Y)
                    edges.push_back({a.X, a.Y, b.X, b.Y, 1});
                else
                    edges.push_back({b.X, b.Y, a.X, a.Y, -1});
            }
            begin = end;
        }
        if (edges.empty()) return;
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.Y0 < b.Y0; });
        struct Crossing {
            double X;
            int Dir;
        };
        std::vector<Crossing> crossings;
        const int32_t y0 = std::max(firstCentre(top), D.ClipY0), y1 = std::min(firstCentre(bottom), D.ClipY1);
        for (int32_t y = y0; y < y1 && !spent(); ++y) {
            const double yc = y + 0.5;
            crossings.clear();
            for (const Edge& e : edges) {
                if (e.Y0 > yc) break;
                ++Work;
                if (yc >= e.Y1) continue;
                crossings.push_back({e.X0 + (yc - e.Y0) * (e.X1 - e.X0) / (e.Y1 - e.Y0), e.Dir});
            }
            std::sort(crossings.begin(), crossings.end(),
                      [](const Crossing& a, const Crossing& b) { return a.X < b.X; });
            int count = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                count += winding ? crossings[i].Dir : 1;
                const bool inside = winding ? count != 0 : (count & 1) != 0;
                if (inside) span(y, firstCentre(crossings[i].X), firstCentre(crossings[i + 1].X), paint);
            }
        }
    }

    void fillPolygon(const std::vector<Pt>& pts, const Paint& paint) {
        fillPolygons(pts, {pts.size()}, D.FillMode == 2, paint);
    }

    // ---- lines --------------------------------------------------------------

    // The on and off runs of a styled pen, in pixels, as Windows 3.x drew them.
    static const std::vector<uint32_t>& dashes(uint16_t style) {
        static const std::vector<uint32_t> none, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
            dashDotDot{9, 3, 3, 3, 3, 3};
        switch (style) {
        case 1: return dash;
        case 2: return dot;
        case 3: return dashDot;
        case 4: return dashDotDot;
        default: return none;
        }
    }

    bool dashOn(const std::vector<uint32_t>& runs, uint64_t at) const {
        uint32_t period = 0;
        for (uint32_t r : runs) period += r;
        uint64_t phase = at % period;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (phase < runs[i]) return i % 2 == 0;
            phase -= runs[i];
        }
        return true;
    }

    // A one-pixel line from a up to b, b's own pixel left out, as GDI draws.
    void thinLine(Pt a, Pt b) {
        const int64_t x0 = pixelOf(a.X + 0.5), y0 = pixelOf(a.Y + 0.5);
        const int64_t dx = pixelOf(b.X + 0.5) - x0, dy = pixelOf(b.Y + 0.5) - y0;
        const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
        if (n == 0) return;
        // Only the steps near the clip box are walked.
        double t0 = 0, t1 = 1;
        auto clipTo = [&](double p, double q) {
            if (p == 0) return q >= 0;
            const double t = q / p;
            if (p < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            return t0 <= t1;
        };
        const double fx = double(x0), fy = double(y0), fdx = double(dx), fdy = double(dy);
        if (!clipTo(-fdx, fx - (D.ClipX0 - 1)) || !clipTo(fdx, (D.ClipX1 + 1) - fx) ||
            !clipTo(-fdy, fy - (D.ClipY0 - 1)) || !clipTo(fdy, (D.ClipY1 + 1) - fy)) {
            DashAt += uint64_t(n);
            return;
        }
        const int64_t first = std::max<int64_t>(0, int64_t(std::floor(t0 * double(n))) - 1);
        const int64_t last = std::min<int64_t>(n, int64_t(std::ceil(t1 * double(n))) + 1);
        const std::vector<uint32_t>& runs = dashes(D.P.Style);
        auto step = [n](int64_t d, int64_t i) {
            const int64_t num = 2 * d * i + n, den = 2 * n;
            return num >= 0 ? num / den : -((-num + den - 1) / den);
        };
        for (int64_t i = first; i < last && !spent(); ++i) {
            const auto x = static_cast<int32_t>(x0 + step(dx, i)), y = static_cast<int32_t>(y0 + step(dy, i));
            if (runs.empty() || dashOn(runs, DashAt + uint64_t(i)))
                plot(x, y, D.P.Colour, D.Rop2);
            else if (D.BkMode == 2)
                plot(x, y, D.Back, D.Rop2);
        }
        DashAt += uint64_t(n);
    }

    static void discPoints(Pt c, double r, std::vector<Pt>& out) {
        const int n = std::clamp(static_cast<int>(r * 2), 8, 64);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * Pi * i / n;
            out.push_back({c.X + r * std::cos(a), c.Y + r * std::sin(a)});
        }
    }

    // A wide pen's line: a quadrilateral for each segment, a disc at each
    // point, filled as one shape so that no pixel is painted twice.
    void wideLine(const std::vector<Pt>& pts, double width) {
        width = std::min(width, double(2 * (W + H)));
        const double r = width / 2;
        std::vector<Pt> shape;
        std::vector<size_t> ends;
        auto close = [&](size_t from) {
            // Every polygon turned the same way, so the winding rule unites them.
            double area = 0;
            for (size_t i = from; i < shape.size(); ++i) {
                const Pt& a = shape[i];
                const Pt& b = shape[i + 1 < shape.size() ? i + 1 : from];
                area += a.X * b.Y - b.X * a.Y;
            }
            if (area < 0) std::reverse(shape.begin() + std::ptrdiff_t(from), shape.end());
            ends.push_back(shape.size());
        };
        for (size_t i = 0; i < pts.size(); ++i) {
            const size_t from = shape.size();
            discPoints(pts[i], r, shape);
            close(from);
            if (i + 1 == pts.size()) break;
            const Pt a = pts[i], b = pts[i + 1];
            const double len = std::hypot(b.X - a.X, b.Y - a.Y);
            if (len == 0) continue;
            const double nx = -(b.Y - a.Y) / len * r, ny = (b.X - a.X) / len * r;
            const size_t quad = shape.size();
            shape.insert(shape.end(), {{a.X + nx, a.Y + ny}, {b.X + nx, b.Y + ny}, {b.X - nx, b.Y - ny},
                                       {a.X - nx, a.Y - ny}});
            close(quad);
            if (Work > WorkLimit) break;
        }
        fillPolygons(shape, ends, true, penPaint());
    }

    // A path of device points with the current pen, closed back to its first.
    void stroke(std::vector<Pt> pts, bool closed) {
        if (!penShows() || pts.empty()) return;
        if (closed) pts.push_back(pts.front());
        const double width = penWidth();
        if (D.P.Width != 0 && width >= 1.5) {
            wideLine(pts, width);
            return;
        }
        DashAt = 0;
        for (size_t i = 0; i + 1 < pts.size() && !spent(); ++i) thinLine(pts[i], pts[i + 1]);
    }

    // ---- shapes -------------------------------------------------------------

    // The points of an ellipse in the box, from angle a0 to a1 (radians,
    // counterclockwise as the picture is seen).
    static void arcPoints(double l, double t, double r, double b, double a0, double a1, std::vector<Pt>& out) {
        const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
        const int n = std::clamp(static_cast<int>(std::fabs(a1 - a0) * std::max(rx, ry) / 2), 4, 720);
        for (int i = 0; i <= n; ++i) {
            const double a = a0 + (a1 - a0) * i / n;
            out.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
        }
    }

    // A box from a record's left, top, right, bottom words, in device
    // pixels: [l, r) x [t, b).
    void box(size_t lWord, size_t tWord, size_t rWord, size_t bWord, double& l, double& t, double& r,
             double& b) const {
        const Pt a = devAt(lWord, tWord), c = devAt(rWord, bWord);
        l = std::round(std::min(a.X, c.X)), r = std::round(std::max(a.X, c.X));
        t = std::round(std::min(a.Y, c.Y)), b = std::round(std::max(a.Y, c.Y));
    }

    // A closed shape: filled with the brush, framed with the pen.
    void shape(const std::vector<Pt>& pts) {
        if (brushShows()) fillPolygon(pts, brushPaint());
        stroke(pts, true);
    }

    void rectangle() {
        if (words() < 4) return;
        double l, t, r, b;
        box(3, 2, 1, 0, l, t, r, b);
        if (brushShows()) fillBox(l, t, r, b, brushPaint());
        if (r - l >= 1 && b - t >= 1) stroke({{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}}, true);
    }

    void roundRect() {
        if (words() < 6) return;
        double l, t, r, b;
        box(5, 4, 3, 2, l, t, r, b);
        const double ew = std::min(std::fabs(s16(1) * Sx), r - l), eh = std::min(std::fabs(s16(0) * Sy), b - t);
        std::vector<Pt> pts;
        arcPoints(r - ew, t, r, t + eh, 0, Pi / 2, pts);
        arcPoints(l, t, l + ew, t + eh, Pi / 2, Pi, pts);
        arcPoints(l, b - eh, l + ew, b, Pi, 3 * Pi / 2, pts);
        arcPoints(r - ew, b - eh, r, b, 3 * Pi / 2, 2 * Pi, pts);
        shape(pts);
    }

    void ellipse() {
        if (words() < 4) return;
        double l, t, r, b;
        box(3, 2, 1, 0, l, t, r, b);
        std::vector<Pt> pts;
        arcPoints(l, t, r, b, 0, 2 * Pi, pts);
        pts.pop_back();
        shape(pts);
    }

    // Arc, Pie and Chord: the ellipse of the box from the ray through the
    // start point to the ray through the end point.
    void arc(Rec kind) {
        if (words() < 8) return;
        double l, t, r, b;
        box(7, 6, 5, 4, l, t, r, b);
        const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::max((r - l) / 2, 1e-9),
                     ry = std::max((b - t) / 2, 1e-9);
        const Pt s = devAt(3, 2), e = devAt(1, 0);
        double a0 = std::atan2(-(s.Y - cy) / ry, (s.X - cx) / rx);
        double a1 = std::atan2(-(e.Y - cy) / ry, (e.X - cx) / rx);
        if (a1 <= a0) a1 += 2 * Pi;
        std::vector<Pt> pts;
        arcPoints(l, t, r, b, a0, a1, pts);
        if (kind == Rec::Arc) {
            stroke(pts, false);
            return;
        }
        if (kind == Rec::Pie) pts.push_back({cx, cy});
        shape(pts);
    }

    // The points of a Polygon or Polyline record, from word at.
    void points(size_t at, size_t count, std::vector<Pt>& out) const {
        count = std::min(count, (words() - std::min(words(), at)) / 2);
        for (size_t i = 0; i < count; ++i) out.push_back(devAt(at + 2 * i, at + 2 * i + 1));
    }

    void polyPolygon() {
        const size_t n = u16(0);
        if (words() < 1 + n) return;
        std::vector<Pt> pts;
        std::vector<size_t> ends;
        size_t at = 1 + n;
        for (size_t i = 0; i < n; ++i) {
            const size_t before = pts.size();
            points(at, u16(1 + i), pts);
            at += 2 * size_t{u16(1 + i)};
            if (pts.size() > before) ends.push_back(pts.size());
        }
        if (brushShows() && !ends.empty()) fillPolygons(pts, ends, D.FillMode == 2, brushPaint());
        size_t begin = 0;
        for (size_t end : ends) {
            stroke(std::vector<Pt>(pts.begin() + std::ptrdiff_t(begin), pts.begin() + std::ptrdiff_t(end)), true);
            begin = end;
        }
    }

    // ---- text ---------------------------------------------------------------

    // Each character a bar in its cell: the picture's words are seen to be
    // there, at their size and in their colour, without a font.
    void text(Pt at, const uint8_t* chars, size_t count, const std::vector<double>& advances) {
        // The default font: the system font's 16 pixels, at the picture's scale.
        double height = D.F.Height != 0 ? std::fabs(D.F.Height * Sy) : 16 * PxPerHimY * 2540 / 96;
        height = std::min(height, double(4 * H));
        const double cell = D.F.Width != 0 ? std::fabs(D.F.Width * Sx) : height / 2;
        double total = 0;
        for (size_t i = 0; i < count; ++i) total += i < advances.size() ? advances[i] : cell;
        const bool update = (D.Align & 1) != 0;
        if (update) at = dev(D.CurX, D.CurY);
        double left = at.X;
        if ((D.Align & 6) == 6) left -= total / 2;
        else if (D.Align & 2) left -= total;
        const double ascent = height * 0.8;
        double top = at.Y;
        if ((D.Align & 24) == 24) top -= ascent;
        else if (D.Align & 8) top -= height;
        Paint ink;
        ink.Colour = D.Text;
        if (D.BkMode == 2) {
            Paint back;
            back.Colour = D.Back;
            fillBox(left, top, left + total, top + height, back);
        }
        double x = left;
        for (size_t i = 0; i < count && !spent(); ++i) {
            const double advance = i < advances.size() ? advances[i] : cell;
            if (chars[i] > ' ') {
                const double x0 = x + std::fabs(advance) * 0.1, x1 = x + std::fabs(advance) * 0.85;
                fillBox(x0, top + height * 0.3, std::max(x1, x0 + 1), top + ascent, ink);
            }
            x += advance;
        }
        if (update && Sx != 0) D.CurX += total / Sx;
    }

    void textOut() {
        const size_t count = u16(0);
        const size_t after = 1 + (count + 1) / 2;
        if (words() < after + 2) return;
        text(devAt(after + 1, after), Par.data() + 2, count, {});
    }

    void extTextOut() {
        if (words() < 4) return;
        const size_t count = u16(2);
        const uint16_t options = u16(3);
        const bool boxed = (options & 6) != 0;  // ETO_OPAQUE, ETO_CLIPPED
        const size_t first = boxed ? 8 : 4;
        if (words() < first + (count + 1) / 2) return;
        const int32_t clip[4] = {D.ClipX0, D.ClipY0, D.ClipX1, D.ClipY1};
        if (boxed) {
            double l, t, r, b;
            box(4, 5, 6, 7, l, t, r, b);
            if (options & 2) {
                Paint back;
                back.Colour = D.Back;
                fillBox(l, t, r, b, back);
            }
            if (options & 4) {
                D.ClipX0 = std::max(D.ClipX0, int32_t(l)), D.ClipY0 = std::max(D.ClipY0, int32_t(t));
                D.ClipX1 = std::min(D.ClipX1, int32_t(r)), D.ClipY1 = std::min(D.ClipY1, int32_t(b));
            }
        }
        std::vector<double> advances;
        const size_t dx = first + (count + 1) / 2;
        if (words() >= dx + count)
            for (size_t i = 0; i < count; ++i) advances.push_back(s16(dx + i) * Sx);
        text(devAt(1, 0), Par.data() + 2 * first, count, advances);
        D.ClipX0 = clip[0], D.ClipY0 = clip[1], D.ClipX1 = clip[2], D.ClipY1 = clip[3];
    }

    // ---- bitmaps ------------------------------------------------------------

    Rgb patternAt(int32_t x, int32_t y) const {
        Rgb c{};
        if (brushShows()) paintAt(brushPaint(), x, y, c);
        return c;
    }

    // A raster operation over the box without a source: PatBlt, and blits
    // whose record carries no bitmap.
    void patBlt(uint32_t rop, Pt a, Pt b) {
        const auto code = static_cast<uint8_t>(rop >> 16);
        const int32_t x0 = std::max(firstCentre(std::min(a.X, b.X)), D.ClipX0);
        const int32_t x1 = std::min(firstCentre(std::max(a.X, b.X)), D.ClipX1);
        const int32_t y0 = std::max(firstCentre(std::min(a.Y, b.Y)), D.ClipY0);
        const int32_t y1 = std::min(firstCentre(std::max(a.Y, b.Y)), D.ClipY1);
        for (int32_t y = y0; y < y1 && !spent(); ++y) {
            Work += uint64_t(std::max(0, x1 - x0));
            for (int32_t x = x0; x < x1; ++x) {
                uint8_t* d = Px + (size_t(uint32_t(y)) * uint32_t(W) + uint32_t(x)) * 3;
                const Rgb p = patternAt(x, y);
                d[0] = mix3(code, p.R, d[0], d[0]);
                d[1] = mix3(code, p.G, d[1], d[1]);
                d[2] = mix3(code, p.B, d[2], d[2]);
            }
        }
    }

    // Where each device pixel from first to last (a column or a row) takes
    // its source pixel: the destination d0..d1 stretched over s0..s1, the
    // source's pixels [0, limit); -1 where none.
    static std::vector<int64_t> sourceMap(int32_t first, int32_t last, double d0, double d1, double s0, double s1,
                                          uint32_t limit) {
        std::vector<int64_t> map;
        const double lo = std::min(d0, d1), hi = std::max(d0, d1), sLo = std::min(s0, s1), sHi = std::max(s0, s1);
        for (int32_t p = first; p < last; ++p) {
            const double c = p + 0.5;
            int64_t s = -1;
            if (c >= lo && c < hi) {
                const double v = s0 + (c - d0) * (s1 - s0) / (d1 - d0);
                if (v >= sLo && v < sHi && v >= 0 && v < limit) s = int64_t(std::floor(v));
            }
            map.push_back(s);
        }
        return map;
    }

    struct Blit {
        double X = 0, Y = 0, Width = 0, Height = 0;        // the destination, logical
        double SrcX = 0, SrcY = 0, SrcW = 0, SrcH = 0;     // the source, its pixels
        uint32_t Rop = 0;
        bool FromBottom = false;  // StretchDIB: the source's y counts up from its last row
    };

    // A bitmap stretched onto the destination through the raster operation.
    void blit(const ByteSource& bits, bool dib, const Blit& b) {
        Image src;
        const ImageStatus s = dib ? openDib(bits, src) : openBitmap16(bits, src);
        if (s == ImageStatus::Unreadable) Failure = s;
        if (s != ImageStatus::Ok) return;
        // A monochrome device bitmap takes the text and background colours.
        if (src.Form == PixelForm::Mono) src.Palette[0] = D.Text, src.Palette[1] = D.Back;
        double sy0 = b.SrcY, sy1 = b.SrcY + b.SrcH;
        if (b.FromBottom && src.Reader.BottomUp) sy0 = src.Height - b.SrcY - b.SrcH, sy1 = src.Height - b.SrcY;
        const Pt a = dev(b.X, b.Y), c = dev(b.X + b.Width, b.Y + b.Height);
        if (a.X == c.X || a.Y == c.Y) return;
        const int32_t x0 = std::max(firstCentre(std::min(a.X, c.X)), D.ClipX0);
        const int32_t x1 = std::min(firstCentre(std::max(a.X, c.X)), D.ClipX1);
        const int32_t y0 = std::max(firstCentre(std::min(a.Y, c.Y)), D.ClipY0);
        const int32_t y1 = std::min(firstCentre(std::max(a.Y, c.Y)), D.ClipY1);
        if (x0 >= x1 || y0 >= y1) return;
        const std::vector<int64_t> cols = sourceMap(x0, x1, a.X, c.X, b.SrcX, b.SrcX + b.SrcW, src.Width);
        const std::vector<int64_t> rows = sourceMap(y0, y1, a.Y, c.Y, sy0, sy1, src.Height);
        // The destination rows by the source row they take, so that the
        // source is read once, top row first.
        std::vector<std::pair<int64_t, int32_t>> order;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] >= 0) order.push_back({rows[i], y0 + int32_t(i)});
        std::sort(order.begin(), order.end());
        const auto code = static_cast<uint8_t>(b.Rop >> 16);
        std::vector<uint8_t> rgb(size_t{src.Width} * 3);
        size_t next = 0;
        for (int64_t r = 0; next < order.size() && !spent(); ++r) {
            const uint8_t* row = nullptr;
            const ImageStatus got = nextRow(src, &row);
            if (got != ImageStatus::Ok) {
                if (got == ImageStatus::Unreadable) Failure = got;
                return;
            }
            Work += src.Width;
            if (order[next].first != r) continue;
            rowToRgb(src, row, rgb.data());
            for (; next < order.size() && order[next].first == r; ++next) {
                const int32_t y = order[next].second;
                Work += cols.size();
                for (size_t i = 0; i < cols.size(); ++i) {
                    if (cols[i] < 0) continue;
                    const int32_t x = x0 + int32_t(i);
                    const uint8_t* sp = rgb.data() + size_t(cols[i]) * 3;
                    uint8_t* d = Px + (size_t(uint32_t(y)) * uint32_t(W) + uint32_t(x)) * 3;
                    if (code == 0xCC) {
                        std::memcpy(d, sp, 3);
                        continue;
                    }
                    const Rgb p = patternAt(x, y);
                    d[0] = mix3(code, p.R, sp[0], d[0]);
                    d[1] = mix3(code, p.G, sp[1], d[1]);
                    d[2] = mix3(code, p.B, sp[2], d[2]);
                }
            }
        }
    }

    // The blit records: the bitmap's bytes, and where each field lies.
    void blitRecord(Rec kind, uint64_t bitmapStart, uint64_t bitmapLength) {
        const bool stretch = kind == Rec::StretchBlt || kind == Rec::DibStretchBlt || kind == Rec::StretchDib;
        const uint32_t fixed = bitmapAt(kind);
        const uint32_t rop = u32(0);
        if (words() < fixed) return;
        Blit b;
        b.Rop = rop;
        if (bitmapLength == 0 && kind != Rec::StretchDib) {
            // No bitmap: a reserved word among the fields, then a PatBlt.
            if (words() < fixed + 1) return;
            const size_t w = stretch ? 7 : 5;
            patBlt(rop, devAt(w + 3, w + 2), dev(s16(w + 3) + s16(w + 1), s16(w + 2) + s16(w)));
            return;
        }
        const size_t base = kind == Rec::StretchDib ? 3 : 2;
        if (stretch) {
            b.SrcH = s16(base), b.SrcW = s16(base + 1), b.SrcY = s16(base + 2), b.SrcX = s16(base + 3);
            b.Height = s16(base + 4), b.Width = s16(base + 5), b.Y = s16(base + 6), b.X = s16(base + 7);
        } else {
            b.SrcY = s16(2), b.SrcX = s16(3), b.Height = s16(4), b.Width = s16(5), b.Y = s16(6), b.X = s16(7);
            b.SrcW = b.Width, b.SrcH = b.Height;
        }
        b.FromBottom = kind == Rec::StretchDib;
        blit(partOf(*Source, bitmapStart, bitmapLength), kind != Rec::StretchBlt && kind != Rec::BitBlt, b);
    }

    // A DIB brush: its top left 8 x 8 pixels, repeated where it is smaller.
    void patternBrush(uint64_t bitmapStart, uint64_t bitmapLength, Brush& brush) {
        brush.Style = 3;
        brush.Colour = Rgb{0x80, 0x80, 0x80};
        Image src;
        const ImageStatus s = openDib(partOf(*Source, bitmapStart, bitmapLength), src);
        if (s == ImageStatus::Unreadable) Failure = s;
        if (s != ImageStatus::Ok) return;
        Cells tiles{};
        std::vector<uint8_t> rgb(size_t{src.Width} * 3);
        const uint32_t rows = std::min<uint32_t>(src.Height, 8), cols = std::min<uint32_t>(src.Width, 8);
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* row = nullptr;
            if (nextRow(src, &row) != ImageStatus::Ok) return;
            rowToRgb(src, row, rgb.data());
            for (uint32_t x = 0; x < cols; ++x) tiles[y * 8 + x] = Rgb{rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]};
        }
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) tiles[y * 8 + x] = tiles[(y % rows) * 8 + x % cols];
        Patterns.push_back(tiles);
        brush.Pattern = int32_t(Patterns.size() - 1);
    }

    // ---- objects ------------------------------------------------------------

    // A new object takes the lowest free slot, as GDI gives them out; with
    // none free it is lost, and so is what selects it.
    Slot* newSlot(SlotKind kind) {
        for (; FirstFree < Slots.size(); ++FirstFree) {
            ++Work;
            Slot& s = Slots[FirstFree];
            if (s.Kind != SlotKind::Free) continue;
            s = Slot{};
            s.Kind = kind;
            return &s;
        }
        return nullptr;
    }

    void select(uint16_t index) {
        if (index >= Slots.size()) return;
        const Slot& s = Slots[index];
        switch (s.Kind) {
        case SlotKind::Pen: D.P = s.P; break;
        case SlotKind::Brush: D.B = s.B; break;
        case SlotKind::Font: D.F = s.F; break;
        default: break;
        }
    }

    // ---- a record -----------------------------------------------------------

    void play(Rec kind, uint64_t bitmapStart, uint64_t bitmapLength) {
        switch (kind) {
        case Rec::SaveDc:
            if (Saved.size() < MaxSavedDcs) Saved.push_back(D);
            break;
        case Rec::RestoreDc: {
            // Below 0, counted back from the last saved; above, the one saved so many times.
            const int16_t n = s16(0);
            size_t keep = Saved.size();
            if (n < 0 && size_t(-int32_t{n}) <= Saved.size()) keep = Saved.size() - size_t(-int32_t{n});
            else if (n > 0 && size_t(n) <= Saved.size()) keep = size_t(n) - 1;
            else break;
            D = Saved[keep];
            Saved.resize(keep);
            remap();
            break;
        }
        case Rec::SetBkMode: D.BkMode = u16(0); break;
        case Rec::SetMapMode:
            if (u16(0) >= 1 && u16(0) <= 8) D.MapMode = s16(0);
            remap();
            break;
        case Rec::SetRop2:
            if (u16(0) >= 1 && u16(0) <= 16) D.Rop2 = u16(0);
            break;
        case Rec::SetPolyFillMode: D.FillMode = u16(0); break;
        case Rec::SetTextAlign: D.Align = u16(0); break;
        case Rec::SetBkColor: D.Back = colour(0); break;
        case Rec::SetTextColor: D.Text = colour(0); break;
        case Rec::SetWindowOrg:
            if (words() < 2) break;
            D.OrgX = s16(1), D.OrgY = s16(0);
            break;
        case Rec::SetWindowExt:
            // Fixed modes keep their own extent.
            if (words() < 2 || unitHimetric(D.MapMode) > 0 || s16(0) == 0 || s16(1) == 0) break;
            D.ExtX = s16(1), D.ExtY = s16(0);
            remap();
            break;
        case Rec::OffsetWindowOrg:
            if (words() < 2) break;
            D.OrgX += s16(1), D.OrgY += s16(0);
            break;
        case Rec::ScaleWindowExt:
            if (words() < 4 || s16(2) == 0 || s16(0) == 0 || unitHimetric(D.MapMode) > 0) break;
            if (s16(3) == 0 || s16(1) == 0) break;
            D.ExtX = std::clamp(D.ExtX * s16(3) / s16(2), -FarOut, FarOut);
            D.ExtY = std::clamp(D.ExtY * s16(1) / s16(0), -FarOut, FarOut);
            remap();
            break;
        case Rec::IntersectClipRect: {
            if (words() < 4) break;
            double l, t, r, b;
            box(3, 2, 1, 0, l, t, r, b);
            D.ClipX0 = std::max(D.ClipX0, pixelOf(l)), D.ClipY0 = std::max(D.ClipY0, pixelOf(t));
            D.ClipX1 = std::min(D.ClipX1, pixelOf(r)), D.ClipY1 = std::min(D.ClipY1, pixelOf(b));
            break;
        }
        case Rec::MoveTo:
            if (words() < 2) break;
            D.CurX = s16(1), D.CurY = s16(0);
            break;
        case Rec::LineTo:
            if (words() < 2) break;
            stroke({dev(D.CurX, D.CurY), devAt(1, 0)}, false);
            D.CurX = s16(1), D.CurY = s16(0);
            break;
        case Rec::Polyline:
        case Rec::Polygon: {
            std::vector<Pt> pts;
            points(1, u16(0), pts);
            if (kind == Rec::Polygon)
                shape(pts);
            else
                stroke(pts, false);
            break;
        }
        case Rec::PolyPolygon: polyPolygon(); break;
        case Rec::Rectangle: rectangle(); break;
        case Rec::RoundRect: roundRect(); break;
        case Rec::Ellipse: ellipse(); break;
        case Rec::Arc:
        case Rec::Pie:
        case Rec::Chord: arc(kind); break;
        case Rec::SetPixel:
            if (words() < 4) break;
            {
                const Pt p = devAt(3, 2);
                plot(pixelOf(p.X + 0.5), pixelOf(p.Y + 0.5), colour(0), 13);
            }
            break;
        case Rec::TextOut: textOut(); break;
        case Rec::ExtTextOut: extTextOut(); break;
        case Rec::PatBlt:
            if (words() < 6) break;
            patBlt(u32(0), devAt(5, 4), dev(s16(5) + s16(3), s16(4) + s16(2)));
            break;
        case Rec::BitBlt:
        case Rec::DibBitBlt:
        case Rec::StretchBlt:
        case Rec::DibStretchBlt:
        case Rec::StretchDib: blitRecord(kind, bitmapStart, bitmapLength); break;
        case Rec::CreatePenIndirect:
            if (Slot* s = newSlot(SlotKind::Pen)) {
                s->P.Style = u16(0) & 0x0F;
                s->P.Width = s16(1);
                s->P.Colour = colour(3);
            }
            break;
        case Rec::CreateBrushIndirect:
            if (Slot* s = newSlot(SlotKind::Brush)) {
                s->B.Style = u16(0);
                s->B.Colour = colour(1);
                s->B.Hatch = u16(3);
                // A pattern brush made without its bitmap shows as grey.
                if (s->B.Style > BsHatched) s->B.Colour = Rgb{0x80, 0x80, 0x80}, s->B.Style = BsSolid;
            }
            break;
        case Rec::DibCreatePatternBrush:
            if (Slot* s = newSlot(SlotKind::Brush)) patternBrush(bitmapStart, bitmapLength, s->B);
            break;
        case Rec::CreatePatternBrush:
            if (Slot* s = newSlot(SlotKind::Brush)) s->B.Colour = Rgb{0x80, 0x80, 0x80};
            break;
        case Rec::CreateFontIndirect:
            if (Slot* s = newSlot(SlotKind::Font)) {
                s->F.Height = s16(0);
                s->F.Width = s16(1);
            }
            break;
        case Rec::CreatePalette:
        case Rec::CreateBrush:
        case Rec::CreateBitmap:
        case Rec::CreateBitmapIndirect:
        case Rec::CreateRegion: newSlot(SlotKind::Other); break;
        case Rec::SelectObject: select(u16(0)); break;
        case Rec::DeleteObject:
            if (u16(0) < Slots.size()) {
                Slots[u16(0)] = Slot{};
                FirstFree = std::min<size_t>(FirstFree, u16(0));
            }
            break;
        default: break;
        }
    }
};

// ==== what a metafile without a window covers ================================

// The logical points its drawing records reach.
struct Reach {
    bool Any = false;
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    void add(double x, double y) {
        if (!Any) X0 = X1 = x, Y0 = Y1 = y;
        Any = true;
        X0 = std::min(X0, x), X1 = std::max(X1, x), Y0 = std::min(Y0, y), Y1 = std::max(Y1, y);
    }
};

// The points of one record, its parameters in p.Par. Blits reach their
// destination; the forms without a bitmap are left out, as rare.
void reachOf(const Player& p, Rec kind, Reach& reach) {
    auto boxAt = [&](size_t b) {
        if (p.words() < b + 4) return;
        reach.add(p.s16(b + 3), p.s16(b + 2));
        reach.add(p.s16(b + 1), p.s16(b));
    };
    auto destination = [&](size_t h) {
        if (p.words() < h + 4) return;
        const double x = p.s16(h + 3), y = p.s16(h + 2);
        reach.add(x, y);
        reach.add(x + p.s16(h + 1), y + p.s16(h));
    };
    switch (kind) {
    case Rec::Rectangle:
    case Rec::Ellipse: boxAt(0); break;
    case Rec::RoundRect: boxAt(2); break;
    case Rec::Arc:
    case Rec::Pie:
    case Rec::Chord: boxAt(4); break;
    case Rec::MoveTo:
    case Rec::LineTo:
    case Rec::ExtTextOut:
        if (p.words() >= 2) reach.add(p.s16(1), p.s16(0));
        break;
    case Rec::TextOut: {
        const size_t after = 1 + (size_t{p.u16(0)} + 1) / 2;
        if (p.words() >= after + 2) reach.add(p.s16(after + 1), p.s16(after));
        break;
    }
    case Rec::Polygon:
    case Rec::Polyline:
    case Rec::PolyPolygon: {
        // PolyPolygon's counts stand before its points, which run to its end.
        const size_t first = kind == Rec::PolyPolygon ? 1 + size_t{p.u16(0)} : 1;
        for (size_t i = first; i + 1 < p.words(); i += 2) reach.add(p.s16(i), p.s16(i + 1));
        break;
    }
    case Rec::PatBlt: destination(2); break;
    case Rec::BitBlt:
    case Rec::DibBitBlt: destination(4); break;
    case Rec::StretchBlt:
    case Rec::DibStretchBlt: destination(6); break;
    case Rec::StretchDib: destination(7); break;
    default: break;
    }
}

// ==== records ================================================================

constexpr uint64_t HeaderBytes = 18;
constexpr uint64_t PlaceableBytes = 22;

// Each record from the first on, until the end record, the source's end or
// a record that does not fit; f(function, offset, bytes) says whether to go
// on. Unreadable when the file does not give a record's header.
template <class F>
ImageStatus eachRecord(SourceWindow& window, uint64_t first, F&& f) {
    uint64_t at = first;
    while (at + 6 <= window.length()) {
        const uint8_t* h = window.hold(at, 6);
        if (!h) return ImageStatus::Unreadable;
        const uint64_t bytes = uint64_t{le32(h)} * 2;
        const uint16_t function = le16(h + 4);
        if (bytes < 6 || function == 0 || bytes > window.length() - at) break;
        if (!f(function, at, bytes)) break;
        at += bytes;
    }
    return ImageStatus::Ok;
}

// The first window extent the metafile sets, for a picture that has no
// size of its own; failing one, what its drawing reaches.
ImageStatus windowExtent(Player& p, uint64_t first, double& x, double& y, Reach& reach) {
    bool unreadable = false;
    const ImageStatus s = eachRecord(p.Records, first, [&](uint16_t function, uint64_t at, uint64_t bytes) {
        const auto kind = static_cast<Rec>(function);
        const uint64_t fixed = uint64_t{bitmapAt(kind)} * 2;
        const size_t n = static_cast<size_t>(std::min(bytes - 6, fixed > 0 ? fixed + 2 : MaxParamBytes));
        const uint8_t* params = p.Records.hold(at + 6, n);
        if (n > 0 && !params) {
            unreadable = true;
            return false;
        }
        p.Par.assign(params, params + n);
        if (kind == Rec::SetWindowExt && p.words() >= 2 && p.s16(0) != 0 && p.s16(1) != 0) {
            y = p.s16(0), x = p.s16(1);
            return false;
        }
        reachOf(p, kind, reach);
        return true;
    });
    return unreadable ? ImageStatus::Unreadable : s;
}

// The picture's size at 96 an inch, in pixels.
bool naturalSize(const MetafileSize& size, double windowX, double windowY, double& w, double& h) {
    constexpr double PerHimetric = 96.0 / 2540;
    const double unit = unitHimetric(size.MappingMode);
    if (size.Width > 0 && size.Height > 0) {
        w = size.Width * PerHimetric, h = size.Height * PerHimetric;
    } else if (size.XExt > 0 && size.YExt > 0) {
        const double u = unit > 0 ? unit : 1;
        w = size.XExt * u * PerHimetric, h = size.YExt * u * PerHimetric;
    } else if (unit == 0 && windowX != 0 && windowY != 0) {
        w = std::fabs(windowX), h = std::fabs(windowY);
    } else {
        return false;
    }
    return true;
}

}  // namespace

ImageStatus openMetafile(const ByteSource& source, const MetafileSize& size, Image& image) {
    image = Image{};
    Player p;
    p.Source = &source;
    p.Records.attach(source);

    if (source.Length < HeaderBytes) return ImageStatus::NotDecodable;
    // A placeable header before the metafile's own is stepped over.
    uint64_t start = 0;
    const uint8_t* h = p.Records.hold(0, std::min<uint64_t>(source.Length, PlaceableBytes + HeaderBytes));
    if (!h) return ImageStatus::Unreadable;
    if (le32(h) == 0x9AC6CDD7u) start = PlaceableBytes;
    if (source.Length < start + HeaderBytes) return ImageStatus::NotDecodable;
    h += start;
    const uint16_t type = le16(h), words = le16(h + 2), version = le16(h + 4);
    if ((type != 1 && type != 2) || words != 9 || (version != 0x0100 && version != 0x0300))
        return ImageStatus::NotDecodable;
    const uint16_t objects = le16(h + 10);
    const uint64_t first = start + HeaderBytes;

    double windowX = 0, windowY = 0;
    Reach reach;
    try {
        if (const ImageStatus s = windowExtent(p, first, windowX, windowY, reach); s != ImageStatus::Ok) return s;
    } catch (const std::bad_alloc&) {
        return ImageStatus::TooLarge;
    }
    // No window: the one its drawing reaches, as a window of that size.
    const int16_t mode = size.MappingMode >= 1 && size.MappingMode <= 8 ? size.MappingMode : MmAnisotropic;
    const bool reached = windowX == 0 && unitHimetric(mode) == 0 && reach.Any && reach.X1 > reach.X0 &&
                         reach.Y1 > reach.Y0;
    if (reached) windowX = reach.X1 - reach.X0, windowY = reach.Y1 - reach.Y0;
    double w = 0, hgt = 0;
    if (!naturalSize(size, windowX, windowY, w, hgt)) return ImageStatus::NotDecodable;
    const double largest = std::max(w, hgt);
    const double fit = largest > MaxMetafileSide ? MaxMetafileSide / largest : 1.0;
    p.W = static_cast<int32_t>(std::clamp(std::round(w * fit), 1.0, double{MaxMetafileSide}));
    p.H = static_cast<int32_t>(std::clamp(std::round(hgt * fit), 1.0, double{MaxMetafileSide}));
    p.PxPerHimX = p.W / (w * 2540 / 96);
    p.PxPerHimY = p.H / (hgt * 2540 / 96);

    ImageReader& r = image.Reader;
    try {
        r.Pixels.assign(size_t(uint32_t(p.W)) * uint32_t(p.H) * 3, 0xFF);
        p.Slots.resize(objects);
        p.Par.reserve(64);
    } catch (const std::bad_alloc&) {
        return ImageStatus::TooLarge;
    }
    p.Px = r.Pixels.data();

    // The state a picture starts from: the presentation's mapping mode, and
    // a window until it sets its own: what its drawing reaches, or failing
    // that its natural size, a unit a pixel.
    p.D.MapMode = mode;
    p.D.ExtX = w, p.D.ExtY = hgt;
    if (reached) p.D.OrgX = reach.X0, p.D.OrgY = reach.Y0, p.D.ExtX = windowX, p.D.ExtY = windowY;
    p.D.ClipX1 = p.W, p.D.ClipY1 = p.H;
    p.remap();

    ImageStatus played = ImageStatus::Ok;
    try {
        played = eachRecord(p.Records, first, [&](uint16_t function, uint64_t at, uint64_t bytes) {
            const auto kind = static_cast<Rec>(function);
            const uint64_t fixed = uint64_t{bitmapAt(kind)} * 2;
            const uint64_t params = bytes - 6;
            const uint64_t read = fixed > 0 ? std::min(params, fixed + 2) : std::min(params, MaxParamBytes);
            const uint8_t* bytesAt = p.Records.hold(at + 6, static_cast<size_t>(read));
            if (read > 0 && !bytesAt) {
                p.Failure = ImageStatus::Unreadable;
                return false;
            }
            p.Par.assign(bytesAt, bytesAt + read);
            // A blit of this size carries no bitmap, only its fields.
            const bool bare = bytes / 2 == uint64_t{function} / 256 + 3 && kind != Rec::StretchDib;
            const uint64_t bitmapLength = fixed > 0 && params > fixed && !bare ? params - fixed : 0;
            p.play(kind, at + 6 + fixed, bitmapLength);
            return !p.spent();
        });
    } catch (const std::bad_alloc&) {
        return ImageStatus::TooLarge;
    }
    if (played != ImageStatus::Ok) return played;
    if (p.Failure != ImageStatus::Ok) return p.Failure;

    image.Width = uint32_t(p.W);
    image.Height = uint32_t(p.H);
    image.Form = PixelForm::Rgb;
    image.Bits = 24;
    r.How = ImageReader::Method::Held;
    return ImageStatus::Ok;
}

}  // namespace deck
