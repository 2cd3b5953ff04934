// Where the deck library reads a stretch of bytes from: the deck's file,
// through its read window, or a block in memory (tests, fuzz targets). The
// card layouts walk a card's data through one; a picture's rows are read
// through one, a bounded stretch at a time, by a SourceWindow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/files.h"

namespace deck {

// Bytes [Start, Start + Length) of a deck's file; when File is null, of a
// block in memory whose first byte, Memory[0], stands for the one at Start.
// Offsets given to readSource count from Start. Nothing at or past Start +
// Length is ever read.
struct ByteSource {
    platform::CardFile* File = nullptr;
    const uint8_t* Memory = nullptr;
    uint64_t Start = 0;
    uint64_t Length = 0;
};

// Bytes in memory, the first standing for the one at offset start.
inline ByteSource inMemory(std::span<const uint8_t> bytes, uint64_t start = 0) {
    return ByteSource{nullptr, bytes.data(), start, bytes.size()};
}

// Bytes [start, start + length) of an open file.
inline ByteSource inFile(platform::CardFile* file, uint64_t start, uint64_t length) {
    return ByteSource{file, nullptr, start, length};
}

// The part of a source from offset on (counted from its Start), at most
// length bytes of it.
ByteSource partOf(const ByteSource& source, uint64_t offset, uint64_t length = UINT64_MAX);

// Reads up to n bytes at offset (from Start); never past Length. Fewer than
// asked for when the source ends first, or when the file does.
size_t readSource(const ByteSource& source, uint64_t offset, void* buffer, size_t n);

// ==== a window onto a source =================================================

// A stretch of a source held in memory, so that rows of a picture are read
// a stretch at a time rather than each on its own: about StretchBytes, or
// more where one row needs more.
class SourceWindow {
public:
    static constexpr size_t StretchBytes = size_t{256} << 10;

    // Which way the reads that follow go: Forward loads a stretch from the
    // bytes asked for on, Backward one that ends where they end, so that a
    // walk back through the rows reads each stretch once.
    enum class Towards { Forward, Backward };

    void attach(const ByteSource& source);
    const ByteSource& source() const { return Source; }
    uint64_t length() const { return Source.Length; }

    // Bytes [at, at + n), valid until the next call; null when they do not
    // lie within the source or the file does not give them all.
    const uint8_t* hold(uint64_t at, size_t n, Towards towards = Towards::Forward);

    // The bytes the window holds memory for.
    size_t heldBytes() const { return Buffer.capacity(); }

private:
    ByteSource Source;
    std::vector<uint8_t> Buffer;
    uint64_t First = 0;  // the offset of Buffer[0] in the source
    size_t Count = 0;    // bytes of Buffer that hold the source
};

}  // namespace deck
