// The export modes' standard output: one buffer, written with write(2) in a
// loop that retries interrupted and short writes (platform/writes.h).
#include "export/output.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <unistd.h>

#include "platform/writes.h"

namespace exporting {

// The state leaves Good at most once and nothing here sets it back, so after the first failed
// write every later call drops its bytes and returns false. Used goes to 0 on every path, failed
// ones too, which is what lets reserve and the one-character put carry on writing into the buffer
// without checking the result. Capture takes the bytes in place of Fd and cannot fail this way.
bool flush(Output& out) {
    if (out.State != OutputState::Good) {
        out.Used = 0;
        return false;
    }
    if (out.Capture) {
        out.Capture->append(out.Buffer, out.Used);
        out.Used = 0;
        return true;
    }
    const int error = platform::writeAll(out.Fd, out.Buffer, out.Used);
    if (error != 0) {
        out.Error = error;
        out.State = error == EPIPE ? OutputState::Closed : OutputState::Failed;
    }
    out.Used = 0;
    return out.State == OutputState::Good;
}

void putLong(Output& out, const char* bytes, size_t n) {
    while (n > 0) {
        // Flushes only when the buffer is completely full, so long input is cut to fit: with 10
        // bytes free and 100 to put, 10 are copied, the buffer is flushed and the other 90 start
        // the next one. A failed flush drops the rest of the input.
        if (out.Used == sizeof out.Buffer && !flush(out)) return;
        size_t room = sizeof out.Buffer - out.Used;
        size_t take = n < room ? n : room;
        std::memcpy(out.Buffer + out.Used, bytes, take);
        out.Used += take;
        bytes += take;
        n -= take;
    }
}

namespace {

// "00" to "99": two digits a division.
struct DigitPairs {
    char Pair[200];
    constexpr DigitPairs() : Pair{} {
        for (int i = 0; i < 100; ++i) {
            Pair[2 * i] = static_cast<char>('0' + i / 10);
            Pair[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs Digits;

}  // namespace

char* putDigits(char* o, unsigned long long value) {
    size_t count = 1;
    if (value < 100000) {
        // A card's number, mostly: counted without dividing.
        count += size_t{value >= 10} + size_t{value >= 100} + size_t{value >= 1000} + size_t{value >= 10000};
    } else {
        for (unsigned long long rest = value; rest >= 10; rest /= 10) ++count;
    }
    char* const end = o + count;
    char* d = end;
    if (value <= UINT32_MAX) {
        // Dividing 32 bits by ten is the cheaper step.
        auto small = static_cast<uint32_t>(value);
        // Digits are laid down from the right, two at a time: 12345 stores "45", then "23", and
        // leaves 1 for the single-digit branch below.
        while (small >= 100) {
            const uint32_t pair = small % 100;
            small /= 100;
            d -= 2;
            std::memcpy(d, Digits.Pair + 2 * pair, 2);
        }
        if (small >= 10) {
            std::memcpy(d - 2, Digits.Pair + 2 * small, 2);
        } else {
            *--d = static_cast<char>('0' + small);
        }
        return end;
    }
    do {
        *--d = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

void putNumber(Output& out, unsigned long long value) {
    // 24 bytes cover the 20 digits of the largest 64-bit value.
    char* const begin = reserve(out, 24);
    out.Used += static_cast<size_t>(putDigits(begin, value) - begin);
}

}  // namespace exporting
