// Where the export modes write: standard output (or, in tests, a string)
// through one buffer, every write checked. A closed pipe and a failed write
// are told apart, since the first ends the run quietly and the second is an
// error to report.
#pragma once

#include <cstddef>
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
// the last one's digits kept and moved on by one, not worked out again.
struct CardNumbers {
    unsigned long long Last = 0;
    size_t Length = 1;
    char Digits[24] = {'0'};
};
// number's digits at o, which has room for 24 bytes; returns their end.
inline char* putCardNumber(char* o, CardNumbers& kept, unsigned long long number) {
    bool moved = false;
    if (number == kept.Last + 1) {
        for (size_t k = kept.Length; k-- > 0 && !moved;) {
            moved = kept.Digits[k] != '9';
            kept.Digits[k] = moved ? static_cast<char>(kept.Digits[k] + 1) : '0';
        }
    }
    if (!moved) kept.Length = static_cast<size_t>(putDigits(kept.Digits, number) - kept.Digits);
    kept.Last = number;
    std::memcpy(o, kept.Digits, 8);
    if (kept.Length > 8) std::memcpy(o + 8, kept.Digits + 8, kept.Length - 8);
    return o + kept.Length;
}
inline void putCardNumber(Output& out, CardNumbers& kept, unsigned long long number) {
    char* const begin = reserve(out, sizeof kept.Digits);
    out.Used += static_cast<size_t>(putCardNumber(begin, kept, number) - begin);
}

}  // namespace exporting
