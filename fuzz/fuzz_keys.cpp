// The key decoder on any bytes: fed whole, fed in random cuts and fed a byte
// at a time it must give the same keys (the Esc wait runs out only at the
// end, where all agree on it), hold no more than one sequence, and end empty
// after the wait.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/keys.h"

namespace {

using con::keys::Decoder;
using con::keys::Result;

void check(bool ok) {
    if (!ok) std::abort();
}

void drain(Decoder& decoder, bool waitElapsed, std::vector<int>& keys) {
    con::KeyEvent key{};
    Result result;
    while ((result = con::keys::nextKey(decoder, waitElapsed, key)) == Result::Key)
        keys.push_back(key.Extended ? 0x100 | key.Code : key.Code);
    check(!waitElapsed || result == Result::Empty);
    // what stays behind is one partial sequence, perhaps after a Meta ESC
    check(con::keys::held(decoder) <= con::keys::MaxSequence + 1);
}

// Feeds data in pieces of random lengths up to longest (seed 0: as much as
// fits each time).
std::vector<int> decode(const uint8_t* data, size_t size, uint32_t seed, size_t longest) {
    Decoder decoder;
    std::vector<int> keys;
    uint32_t state = seed | 1;
    size_t done = 0;
    while (done < size) {
        size_t piece = size - done;
        if (seed != 0) {
            state ^= state << 13;  // xorshift: cheap, and the same for a seed every run
            state ^= state >> 17;
            state ^= state << 5;
            piece = 1 + state % longest;
            if (piece > size - done) piece = size - done;
        }
        while (piece > 0) {
            size_t taken = con::keys::feed(decoder, data + done, piece);
            check(taken > 0);
            done += taken;
            piece -= taken;
            drain(decoder, false, keys);
        }
    }
    drain(decoder, true, keys);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t seed = static_cast<uint32_t>(data[0] | data[1] << 8) + 1;
    data += 2;
    size -= 2;
    const std::vector<int> whole = decode(data, size, 0, 1);
    check(whole == decode(data, size, seed, 17));
    check(whole == decode(data, size, seed, 1));
    return 0;
}
