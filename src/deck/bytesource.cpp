// Reading a byte source, and holding a stretch of it.
#include "deck/bytesource.h"

#include <algorithm>
#include <cstring>

namespace deck {

ByteSource partOf(const ByteSource& source, uint64_t offset, uint64_t length) {
    ByteSource part = source;
    // An offset past the end is held to Length, which leaves the part empty and keeps the
    // subtraction below from wrapping.
    const uint64_t skipped = std::min(offset, source.Length);
    part.Start = source.Start + skipped;
    if (part.Memory) part.Memory += skipped;
    part.Length = std::min(length, source.Length - skipped);
    return part;
}

size_t readSource(const ByteSource& source, uint64_t offset, void* buffer, size_t n) {
    if (offset >= source.Length) return 0;
    if (n > source.Length - offset) n = static_cast<size_t>(source.Length - offset);
    // Memory[0] already stands for the byte at Start, so only the file read adds Start.
    if (!source.File) {
        std::memcpy(buffer, source.Memory + offset, n);
        return n;
    }
    return platform::readAt(source.File, source.Start + offset, buffer, n);
}

void SourceWindow::attach(const ByteSource& source) {
    Source = source;
    // With Count at 0 the next hold reads afresh instead of serving the former source's bytes.
    First = 0;
    Count = 0;
}

const uint8_t* SourceWindow::hold(uint64_t at, size_t n, Towards towards) {
    if (at > Source.Length || n > Source.Length - at) return nullptr;
    if (Count > 0 && at >= First && at + n <= First + Count) return Buffer.data() + (at - First);
    const size_t size = std::max(StretchBytes, n);
    uint64_t first = at;
    // Backward, 1000 bytes at 300000 load from 301000 - 262144 = 38856; nearer the beginning the
    // stretch starts at 0.
    if (towards == Towards::Backward) first = at + n >= size ? at + n - size : 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, Source.Length - first));
    if (Buffer.size() < count) Buffer.resize(count);
    // A file cut short since may still give the bytes asked for.
    Count = 0;
    const size_t got = readSource(Source, first, Buffer.data(), count);
    // A short read will do if it reaches at + n; otherwise Count stays 0 and the next call reads
    // again.
    if (got < at + n - first) return nullptr;
    First = first;
    Count = got;
    return Buffer.data() + (at - First);
}

}  // namespace deck
