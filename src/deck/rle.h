// The run-length encoded DIBs, BI_RLE8 and BI_RLE4: a stream of two-byte
// commands that draws the rows bottom row first.
//
//   n c        (n > 0) n pixels of index c; in RLE4 c holds two indices,
//              high nibble first, that alternate
//   0 0        end of line: the next row, from its left edge
//   0 1        end of bitmap
//   0 2 dx dy  delta: dx pixels right and dy rows on (up the picture)
//   0 n ...    (n >= 3) absolute: n indices follow, one a byte (RLE8) or
//              two (RLE4, high nibble first), padded to a whole 16-bit word
//
// What a stream that breaks the rules draws, so that any bytes give one
// picture and nothing is read outside the stream:
// - pixels no command draws are index 0;
// - a run or a delta past the row's right edge draws only up to the edge;
//   the row's further commands draw nothing until its end of line;
// - an end of line or a delta on past the top row ends the picture;
// - a command whose bytes the stream does not hold whole (an absolute run's
//   padding aside) ends it too, as does the end of the stream without an
//   end of bitmap; the rows drawn so far stay.
//
// The rows are wanted top row first, the last that the stream draws, so
// one pass through the stream notes where each row's commands begin; each
// row is then drawn from there on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "deck/bytesource.h"

namespace deck::rle {

enum class Form : uint8_t { Rle8, Rle4 };

// Offsets in the stream fit 32 bits: a stream is never longer than this.
constexpr uint64_t MaxStreamBytes = 0xFFFF0000u;

constexpr uint32_t NoCommands = UINT32_MAX;

// Where one stored row's commands lie in the stream, and where across the
// row the first of them draws. Start is NoCommands for a row that no
// command reaches.
struct RowStart {
    uint32_t Start = NoCommands;
    uint32_t End = 0;
    uint32_t X = 0;
};

// One pass through the stream that stream holds (its offsets from the
// stream's start): rows gets an entry for each of height rows, bottom row
// first. False when a read fails.
bool indexRows(SourceWindow& stream, Form form, uint32_t width, uint32_t height, std::vector<RowStart>& rows);

// One row's pixels into out, (width * bits + 7) / 8 bytes of indices packed
// high bits first; false when a read fails. The rows are taken to be read
// from the stream's end back to its start, top row first.
bool drawRow(SourceWindow& stream, Form form, uint32_t width, const RowStart& row, uint8_t* out);

}  // namespace deck::rle
