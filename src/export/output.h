// Where the export modes write: standard output (or, in tests, a string)
// through one buffer, every write checked. A closed pipe and a failed write
// are told apart, since the first ends the run quietly and the second is an
// error to report.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace exporting {

enum class OutputState { Good, Closed, Failed };

struct Output {
    int Fd = 1;
    std::string* Capture = nullptr;  // when set, bytes go here instead of Fd
    char Buffer[1 << 16];
    size_t Used = 0;
    OutputState State = OutputState::Good;
    int Error = 0;  // errno of the failed write
};

// Sends the buffer on; false once the output has closed or failed.
bool flush(Output& out);

// The slow path of put, across flushes.
void putLong(Output& out, const char* bytes, size_t n);

inline void put(Output& out, const char* bytes, size_t n) {
    if (n <= sizeof out.Buffer - out.Used) {
        std::memcpy(out.Buffer + out.Used, bytes, n);
        out.Used += n;
        return;
    }
    putLong(out, bytes, n);
}
inline void put(Output& out, std::string_view s) { put(out, s.data(), s.size()); }
inline void put(Output& out, char c) {
    if (out.Used == sizeof out.Buffer) flush(out);
    out.Buffer[out.Used++] = c;
}
void putNumber(Output& out, unsigned long long value);
// The decimal digits of value written at o (at most 20); returns their end.
char* putDigits(char* o, unsigned long long value);

// Room for n more bytes at the end of the buffer, flushing first when there
// is not; n is at most the buffer's size. Inline: every card asks for room
// a few times.
inline char* reserve(Output& out, size_t n) {
    if (sizeof out.Buffer - out.Used < n) flush(out);
    return out.Buffer + out.Used;
}

// The numbers of a deck's cards, which a walk writes one up from the last:
// the last one's digits, up to 8 of them, kept as the bytes of a word and
// moved on by one there (a byte stored and the word read after it would
// wait for each other).
struct CardNumbers {
    unsigned long long Last = 0;
    size_t Length = 1;  // 0 when the last had more than 8 digits
    uint64_t Digits = '0';
};
// number's digits at o, which has room for 24 bytes; returns their end.
inline char* putCardNumber(char* o, CardNumbers& kept, unsigned long long number) {
    const bool next = number == kept.Last + 1;
    kept.Last = number;
    if (std::endian::native == std::endian::little && next && kept.Length > 0) {
        uint64_t w = kept.Digits;
        for (size_t k = kept.Length; k-- > 0;) {
            const unsigned shift = 8 * static_cast<unsigned>(k);
            if (((w >> shift) & 0xFF) != '9') {
                w += uint64_t{1} << shift;
                kept.Digits = w;
                std::memcpy(o, &w, 8);
                return o + kept.Length;
            }
            w -= uint64_t{'9' - '0'} << shift;
        }
    }
    char* const end = putDigits(o, number);
    const auto length = static_cast<size_t>(end - o);
    kept.Length = length <= 8 ? length : 0;
    if (kept.Length > 0) {
        char digits[8] = {};
        std::memcpy(digits, o, length);
        std::memcpy(&kept.Digits, digits, 8);
    }
    return end;
}
inline void putCardNumber(Output& out, CardNumbers& kept, unsigned long long number) {
    char* const begin = reserve(out, 24);
    out.Used += static_cast<size_t>(putCardNumber(begin, kept, number) - begin);
}

}  // namespace exporting
