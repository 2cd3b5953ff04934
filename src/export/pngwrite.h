// PNG files through libpng, and the bitmaps of card pictures decoded into
// its rows: monochrome bitmaps and device-independent bitmaps. The bitmaps'
// bytes come from a source (the deck's file, or memory in tests), read a
// bounded stretch of rows at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace exporting {

// Bytes [Start, Start + Length) of a deck, or of a block in memory when File
// is null (Memory then holds them from Start on).
struct ByteSource {
    platform::CardFile* File = nullptr;
    const uint8_t* Memory = nullptr;
    uint64_t Start = 0;
    uint64_t Length = 0;
};

// Reads up to n bytes at offset (from Start); never past Length.
size_t readSource(const ByteSource& source, uint64_t offset, void* buffer, size_t n);

// A monochrome bitmap: one bit a pixel, rows of RowBytes bytes (a whole
// number of 16-bit words), top row first, the most significant bit leftmost,
// a set bit white.
struct MonoBitmap {
    uint32_t Width = 0, Height = 0;
    uint32_t RowBytes = 0;
};

// The layout of a packed device-independent bitmap (its header, colours and
// bits), as far as writeDibPng can write it exactly.
struct DibLayout {
    uint32_t Width = 0, Height = 0;
    bool TopDown = false;
    uint16_t BitCount = 0;
    uint32_t Colours = 0;  // entries in the colour table
    uint32_t ColourOffset = 0, ColourEntryBytes = 4;
    uint32_t BitsOffset = 0;
    uint32_t RowBytes = 0;
    uint32_t Masks[3] = {};  // red, green, blue for 16 and 32 bits a pixel
};

// False when the bitmap is of a form not written exactly (compressed, a bit
// count other than 1, 4, 8, 16, 24 or 32, a size past what the bytes hold).
bool readDibLayout(const ByteSource& source, DibLayout& layout);
bool monoFits(const MonoBitmap& bitmap, uint64_t length);

// Each writes a whole PNG file into fd; false with the reason when the bytes
// cannot be read or the file cannot be written.
bool writeMonoPng(int fd, const ByteSource& source, const MonoBitmap& bitmap, std::string& why);
bool writeDibPng(int fd, const ByteSource& source, const DibLayout& layout, std::string& why);

}  // namespace exporting
