// Fitting a picture to the screen and scaling its rows: a box filter over a
// bounded number of samples, one output row at a time as the rows come.
#include "viewer/scaling.h"

#include <algorithm>
#include <new>

namespace {

int64_t ceilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The source pixels under output pixel d of an axis of out pixels over a
// source of in: [First, First + Span), and the samples taken of them.
struct Under {
    uint32_t First, Span, Samples;
    uint32_t sample(uint32_t k) const { return First + static_cast<uint32_t>(uint64_t{k} * Span / Samples); }
};

Under under(int64_t d, int64_t out, uint32_t in) {
    const auto first = static_cast<uint32_t>(d * in / out);
    auto end = static_cast<uint32_t>((d + 1) * in / out);
    if (end <= first) end = first + 1;  // scaled up: one source pixel for several
    const uint32_t span = end - first;
    return Under{first, span, std::min(span, SampleSide)};
}

struct Sum {
    uint32_t R = 0, G = 0, B = 0, Count = 0;
};

}  // namespace

// ==== fitting ================================================================

ViewFitType fitToArea(uint32_t width, uint32_t height, int cols, int rows, con::graphics::CellSize cell,
                      int rowMultiple) {
    ViewFitType fit;
    if (width == 0 || height == 0 || cols <= 0 || rows <= 0 || cell.Width <= 0 || cell.Height <= 0)
        return fit;
    const int64_t w = width, h = height, cw = cell.Width, ch = cell.Height;
    const int64_t multiple = rowMultiple > 1 ? rowMultiple : 1;
    // The pixels a terminal draws of n rows of cells.
    auto drawn = [&](int64_t n) { return n * ch / multiple * multiple; };
    const int64_t areaW = cols * cw, areaH = drawn(rows);
    if (areaH <= 0) return fit;  // no band of the multiple fits

    int64_t dw, dh;
    const int64_t factor = std::min(areaW / w, areaH / h);
    if (factor >= 1) {
        dw = w * factor;
        dh = h * factor;
    } else if (w * areaH > h * areaW) {  // wider than the area: its width decides
        dw = areaW;
        dh = std::max<int64_t>(1, h * areaW / w);
    } else {
        dh = areaH;
        dw = std::max<int64_t>(1, w * areaH / h);
    }
    int64_t used = ceilDiv(dh, ch);
    while (drawn(used) < dh) ++used;  // within rows: dh is at most drawn(rows)
    fit.Cols = static_cast<int>(ceilDiv(dw, cw));
    fit.Rows = static_cast<int>(used);
    PlacementType& p = fit.Place;
    p.CanvasWidth = static_cast<int>(fit.Cols * cw);
    p.CanvasHeight = static_cast<int>(drawn(used));  // what the terminal draws: never scaled again
    p.Width = dw;
    p.Height = dh;
    p.Left = (p.CanvasWidth - dw) / 2;
    p.Top = (drawn(used) - dh) / 2;
    p.Background = 0x000000;
    return fit;
}

CardFitType fitOnCard(const PictureInfoType& picture, uint32_t width, uint32_t height, int cols, int rows,
                      uint32_t background) {
    constexpr int64_t CellW = 8, CellH = 16;  // a canvas pixel of symbols: 1:2, as the cells are
    CardFitType fit;
    const int64_t charW = picture.CharWidth > 0 ? picture.CharWidth : MgcCharWidth;
    const int64_t charH = picture.CharHeight > 0 ? picture.CharHeight : MgcCharHeight;
    const int64_t left = picture.Left, top = picture.Top;
    int64_t right = picture.Right, bottom = picture.Bottom;
    if (right <= left || bottom <= top) {
        right = left + width;
        bottom = top + height;
    }
    const int64_t c0 = std::max<int64_t>(0, floorDiv(left, charW));
    const int64_t c1 = std::min<int64_t>(cols, ceilDiv(right, charW));
    const int64_t r0 = std::max<int64_t>(0, floorDiv(top, charH));
    const int64_t r1 = std::min<int64_t>(rows, ceilDiv(bottom, charH));
    if (c0 >= c1 || r0 >= r1 || width == 0 || height == 0) return fit;
    fit.Col = static_cast<int>(c0);
    fit.Row = static_cast<int>(r0);
    fit.Cols = static_cast<int>(c1 - c0);
    fit.Rows = static_cast<int>(r1 - r0);
    PlacementType& p = fit.Place;
    p.CanvasWidth = static_cast<int>(fit.Cols * CellW);
    p.CanvasHeight = static_cast<int>(fit.Rows * CellH);
    p.Left = floorDiv((left - c0 * charW) * CellW, charW);
    p.Top = floorDiv((top - r0 * charH) * CellH, charH);
    p.Width = std::max<int64_t>(1, (right - left) * CellW / charW);
    p.Height = std::max<int64_t>(1, (bottom - top) * CellH / charH);
    p.Background = background;
    return fit;
}

// ==== scaling ================================================================

namespace {

deck::ImageStatus scaleRows(deck::Image& image, const PlacementType& place, std::vector<uint8_t>& rgba) {
    const auto canvasW = static_cast<size_t>(place.CanvasWidth),
               canvasH = static_cast<size_t>(place.CanvasHeight);
    rgba.assign(canvasW * canvasH * 4, 0xFF);
    for (size_t i = 0; i < canvasW * canvasH; ++i) {
        rgba[4 * i] = static_cast<uint8_t>(place.Background >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(place.Background >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(place.Background);
    }
    if (image.Width == 0 || image.Height == 0 || place.Width <= 0 || place.Height <= 0)
        return deck::ImageStatus::Ok;
    // The canvas's pixels the picture covers.
    const int64_t x0 = std::max<int64_t>(0, place.Left),
                  x1 = std::min<int64_t>(place.CanvasWidth, place.Left + place.Width);
    const int64_t y0 = std::max<int64_t>(0, place.Top),
                  y1 = std::min<int64_t>(place.CanvasHeight, place.Top + place.Height);
    if (x0 >= x1 || y0 >= y1) return deck::ImageStatus::Ok;

    const auto columns = static_cast<size_t>(x1 - x0);
    std::vector<Under> across(columns);
    for (size_t i = 0; i < columns; ++i)
        across[i] = under(x0 + static_cast<int64_t>(i) - place.Left, place.Width, image.Width);

    // Where the samples of a row are many beside its width, the row is
    // turned whole, once, rather than each sample looked up alone.
    uint64_t samplesARow = 0;
    for (const Under& u : across) samplesARow += u.Samples;
    const bool wholeRows = samplesARow * 4 >= image.Width;
    std::vector<uint8_t> turned(wholeRows ? size_t{image.Width} * 4 : 0);
    auto colour = [&](const uint8_t* row, uint32_t x) {
        if (!wholeRows) return deck::pixelAt(image, row, x);
        const uint8_t* p = turned.data() + size_t{x} * 4;
        return deck::Rgb{p[0], p[1], p[2]};
    };

    // Each column's samples, worked out once: SampleSide places a column.
    std::vector<uint32_t> sampleAt(columns * SampleSide);
    for (size_t i = 0; i < columns; ++i)
        for (uint32_t j = 0; j < across[i].Samples; ++j) sampleAt[i * SampleSide + j] = across[i].sample(j);

    std::vector<Sum> rowSum(columns), outSum(columns);
    uint32_t read = 0;    // rows taken from the image so far
    int64_t summed = -1;  // the source row rowSum holds
    const uint8_t* row = nullptr;
    for (int64_t y = y0; y < y1; ++y) {
        const Under down = under(y - place.Top, place.Height, image.Height);
        std::fill(outSum.begin(), outSum.end(), Sum{});
        for (uint32_t k = 0; k < down.Samples; ++k) {
            const uint32_t source = down.sample(k);
            if (int64_t{source} != summed) {
                while (read <= source) {
                    if (const deck::ImageStatus s = deck::nextRow(image, &row); s != deck::ImageStatus::Ok)
                        return s;
                    ++read;
                }
                if (wholeRows) deck::rowToRgba(image, row, turned.data());
                for (size_t i = 0; i < columns; ++i) {
                    Sum sum;
                    for (uint32_t j = 0; j < across[i].Samples; ++j) {
                        const deck::Rgb c = colour(row, sampleAt[i * SampleSide + j]);
                        sum.R += c.R;
                        sum.G += c.G;
                        sum.B += c.B;
                    }
                    sum.Count = across[i].Samples;
                    rowSum[i] = sum;
                }
                summed = source;
            }
            for (size_t i = 0; i < columns; ++i) {
                outSum[i].R += rowSum[i].R;
                outSum[i].G += rowSum[i].G;
                outSum[i].B += rowSum[i].B;
                outSum[i].Count += rowSum[i].Count;
            }
        }
        uint8_t* out = rgba.data() + (static_cast<size_t>(y) * canvasW + static_cast<size_t>(x0)) * 4;
        for (size_t i = 0; i < columns; ++i, out += 4) {
            const Sum& s = outSum[i];
            out[0] = static_cast<uint8_t>((s.R + s.Count / 2) / s.Count);
            out[1] = static_cast<uint8_t>((s.G + s.Count / 2) / s.Count);
            out[2] = static_cast<uint8_t>((s.B + s.Count / 2) / s.Count);
        }
    }
    return deck::ImageStatus::Ok;
}

}  // namespace

deck::ImageStatus scaleImage(deck::Image& image, const PlacementType& place, std::vector<uint8_t>& rgba) {
    try {
        return scaleRows(image, place, rgba);
    } catch (const std::bad_alloc&) {
        rgba.clear();
        return deck::ImageStatus::TooLarge;
    }
}
