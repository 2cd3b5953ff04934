// BI_RLE8 and BI_RLE4 streams: their commands read one at a time, the
// pass that finds where each row begins, and a row drawn from there. Both
// go through the same command reader, so they agree on every stream.
#include "deck/rle.h"

#include <algorithm>
#include <cstring>

namespace deck::rle {

namespace {

// ==== commands ===============================================================

struct Command {
    enum class Kind : uint8_t { Run, Absolute, EndOfLine, EndOfBitmap, Delta, Cut, Unreadable };
    Kind What = Kind::Cut;
    uint8_t Count = 0;      // Run, Absolute: pixels
    uint8_t Value = 0;      // Run: the index, or RLE4's two
    uint8_t Dx = 0, Dy = 0;  // Delta
    uint64_t Next = 0;       // the command after this one
};

// An absolute run's bytes, and those it takes with its padding.
uint64_t absoluteBytes(Form form, uint8_t count) { return form == Form::Rle8 ? count : (count + 1u) / 2; }
uint64_t paddedBytes(uint64_t bytes) { return (bytes + 1) & ~uint64_t{1}; }

Command commandAt(SourceWindow& stream, Form form, uint64_t at) {
    Command c;
    const uint64_t left = at < stream.length() ? stream.length() - at : 0;
    if (left < 2) return c;
    const uint8_t* b = stream.hold(at, 2);
    if (!b) {
        c.What = Command::Kind::Unreadable;
        return c;
    }
    c.Next = at + 2;
    if (b[0] != 0) {
        c.What = Command::Kind::Run;
        c.Count = b[0];
        c.Value = b[1];
        return c;
    }
    switch (b[1]) {
    case 0: c.What = Command::Kind::EndOfLine; return c;
    case 1: c.What = Command::Kind::EndOfBitmap; return c;
    case 2: {
        if (left < 4) return Command{};
        const uint8_t* d = stream.hold(at + 2, 2);
        if (!d) {
            c.What = Command::Kind::Unreadable;
            return c;
        }
        c.What = Command::Kind::Delta;
        c.Dx = d[0];
        c.Dy = d[1];
        c.Next = at + 4;
        return c;
    }
    default: {
        const uint64_t bytes = absoluteBytes(form, b[1]);
        if (left - 2 < bytes) return Command{};
        c.What = Command::Kind::Absolute;
        c.Count = b[1];
        c.Next = at + 2 + paddedBytes(bytes);
        return c;
    }
    }
}

// x moved on by n pixels, never past the row's right edge.
uint32_t advance(uint32_t x, uint32_t n, uint32_t width) { return n >= width - x ? width : x + n; }

// ==== pixels =================================================================

void put(Form form, uint8_t* out, uint32_t x, uint8_t index) {
    if (form == Form::Rle8)
        out[x] = index;
    else
        out[x / 2] = static_cast<uint8_t>(out[x / 2] | (x % 2 ? index & 0x0F : index << 4));
}

void drawRun(Form form, uint8_t* out, uint32_t x, uint32_t width, const Command& c) {
    const uint32_t end = advance(x, c.Count, width);
    for (uint32_t i = 0; x + i < end; ++i) {
        const auto index =
            static_cast<uint8_t>(form == Form::Rle8 ? c.Value : i % 2 ? c.Value & 0x0F : c.Value >> 4);
        put(form, out, x + i, index);
    }
}

void drawAbsolute(Form form, uint8_t* out, uint32_t x, uint32_t width, uint8_t count, const uint8_t* in) {
    const uint32_t end = advance(x, count, width);
    for (uint32_t i = 0; x + i < end; ++i) {
        const auto index =
            static_cast<uint8_t>(form == Form::Rle8 ? in[i] : i % 2 ? in[i / 2] & 0x0F : in[i / 2] >> 4);
        put(form, out, x + i, index);
    }
}

}  // namespace

// ==== the pass through the stream ============================================

bool indexRows(SourceWindow& stream, Form form, uint32_t width, uint32_t height, std::vector<RowStart>& rows) {
    rows.assign(height, RowStart{});
    if (height == 0) return true;
    const uint32_t length = static_cast<uint32_t>(std::min(stream.length(), MaxStreamBytes));
    uint32_t row = 0, x = 0;
    uint64_t at = 0;
    rows[0] = RowStart{0, length, 0};
    for (;;) {
        const Command c = commandAt(stream, form, at);
        uint32_t on = 1;  // rows on to the next one drawn
        switch (c.What) {
        case Command::Kind::Unreadable: return false;
        case Command::Kind::Cut: rows[row].End = static_cast<uint32_t>(std::min<uint64_t>(at, length)); return true;
        case Command::Kind::EndOfBitmap: rows[row].End = static_cast<uint32_t>(c.Next); return true;
        case Command::Kind::Run:
        case Command::Kind::Absolute:
            x = advance(x, c.Count, width);
            at = c.Next;
            continue;
        case Command::Kind::Delta:
            x = advance(x, c.Dx, width);
            if (c.Dy == 0) {
                at = c.Next;
                continue;
            }
            on = c.Dy;
            break;
        case Command::Kind::EndOfLine: x = 0; break;
        }
        rows[row].End = static_cast<uint32_t>(std::min<uint64_t>(c.Next, length));
        if (on >= height - row) return true;
        row += on;
        at = c.Next;
        rows[row] = RowStart{static_cast<uint32_t>(std::min<uint64_t>(at, length)), length, x};
    }
}

// ==== one row ================================================================

bool drawRow(SourceWindow& stream, Form form, uint32_t width, const RowStart& row, uint8_t* out) {
    std::memset(out, 0, form == Form::Rle8 ? width : (size_t{width} + 1) / 2);
    if (row.Start == NoCommands) return true;
    // The row's commands held at once where they fit a stretch, with the
    // rows before them in the stream, which are read next.
    if (row.End > row.Start) {
        const size_t span = std::min<size_t>(row.End - row.Start, SourceWindow::StretchBytes);
        if (!stream.hold(row.Start, span, SourceWindow::Towards::Backward)) return false;
    }
    uint32_t x = row.X;
    uint64_t at = row.Start;
    for (;;) {
        const Command c = commandAt(stream, form, at);
        switch (c.What) {
        case Command::Kind::Unreadable: return false;
        case Command::Kind::Run: drawRun(form, out, x, width, c); break;
        case Command::Kind::Absolute: {
            const uint8_t* in = stream.hold(at + 2, static_cast<size_t>(absoluteBytes(form, c.Count)));
            if (!in) return false;
            drawAbsolute(form, out, x, width, c.Count, in);
            break;
        }
        case Command::Kind::Delta:
            if (c.Dy != 0) return true;
            x = advance(x, c.Dx, width);
            at = c.Next;
            continue;
        default: return true;
        }
        x = advance(x, c.Count, width);
        at = c.Next;
    }
}

}  // namespace deck::rle
