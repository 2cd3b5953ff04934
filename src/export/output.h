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

}  // namespace exporting
