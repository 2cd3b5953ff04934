// UTF-16LE to UTF-8, a unit at a time.
#include "text/utf16.h"

#include "text/utf8.h"

namespace text::utf16 {

namespace {

constexpr char32_t Mark = 0xFFFD;

bool isHigh(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

size_t put(char32_t c, char* out) {
    // toUtf8 would write these as ordinary two-byte characters, so they are replaced before it.
    if (c >= 0x80 && c <= 0x9F) c = Mark;
    const Utf8 u = toUtf8(c);  // a lone surrogate becomes U+FFFD there
    for (uint8_t i = 0; i < u.Length; ++i) out[i] = u.Bytes[i];
    return u.Length;
}

// One unit after what the decoder holds.
size_t unit(Decoder& d, uint16_t u, char* out) {
    size_t n = 0;
    if (d.High != 0) {
        if (isLow(u)) {
            // 0xD83D then 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            const char32_t c = 0x10000 + ((char32_t{d.High} - 0xD800) << 10) + (char32_t{u} - 0xDC00);
            d.High = 0;
            return put(c, out);
        }
        // The held surrogate has no partner: its mark goes out first, then u is taken on its own,
        // so one call can write 6 bytes.
        n = put(Mark, out);
        d.High = 0;
    }
    if (isHigh(u)) {
        d.High = u;
        return n;
    }
    return n + put(u, out + n);
}

}  // namespace

size_t decode(Decoder& d, const unsigned char* bytes, size_t n, char* out, bool last) {
    size_t o = 0, i = 0;
    // The held byte is the low half of a unit that bytes[0] completes; an empty stretch leaves it
    // held.
    if (d.HasByte && n > 0) {
        d.HasByte = false;
        o += unit(d, static_cast<uint16_t>(d.Byte | bytes[0] << 8), out + o);
        i = 1;
    }
    for (; i + 1 < n; i += 2) {
        const auto u = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
        // ASCII may skip unit() only while no high surrogate is held, whose mark must come out
        // first.
        if (u < 0x80 && d.High == 0) {
            out[o++] = static_cast<char>(u);
            continue;
        }
        o += unit(d, u, out + o);
    }
    if (i < n) {
        d.HasByte = true;
        d.Byte = bytes[i];
    }
    if (last) {
        // The surrogate came before the odd byte, so it is marked first.
        if (d.High != 0) o += put(Mark, out + o);
        if (d.HasByte) o += put(Mark, out + o);
        d = Decoder{};
    }
    return o;
}

size_t decodeField(const unsigned char* bytes, size_t maxUnits, char* out) {
    size_t units = 0;
    while (units < maxUnits && (bytes[2 * units] | bytes[2 * units + 1]) != 0) ++units;
    // With last set, a high surrogate ending the field becomes U+FFFD rather than being lost.
    Decoder d;
    return decode(d, bytes, 2 * units, out, true);
}

size_t encode(char32_t c, unsigned char* out) {
    if (!isScalarValue(c)) return 0;
    auto unitAt = [out](size_t at, char32_t u) {
        out[at] = static_cast<unsigned char>(u & 0xFF);
        out[at + 1] = static_cast<unsigned char>(u >> 8);
    };
    if (c < 0x10000) {
        unitAt(0, c);
        return 2;
    }
    // U+1F600 less 0x10000 is 0xF600: top bits 0x3D give 0xD83D, low ten 0x200 give 0xDE00.
    unitAt(0, 0xD800 + ((c - 0x10000) >> 10));
    unitAt(2, 0xDC00 + ((c - 0x10000) & 0x3FF));
    return 4;
}

}  // namespace text::utf16
