// A text card's text found from its two words, inline: a deck's walk and a
// content search ask it of every card, and a call each would cost them more
// than the work.
#pragma once

#include <cstddef>
#include <cstdint>

#include "deck/deck.h"
#include "deck/littleendian.h"

namespace deck {

// nextOffset where the walk's hint does not answer: the offsets sorted the
// first time (or looked through one by one without memory for them), then a
// binary search.
uint64_t searchNextOffset(Deck* d, DWORD CO, size_t count);

// The first card offset above CO, or UINT64_MAX when there is none. A walk
// in file order asks next for the card at the offset it was last given:
// the one after that is the answer, unless others share it; anything else
// is a binary search.
inline uint64_t nextOffset(Deck* d, DWORD CO) {
    const size_t count = d->Size > 0 ? static_cast<size_t>(d->Size) : 0;
    const DWORD* sorted = d->SortedOffsets;
    const size_t last = d->NextHint;
    if (sorted && last < count && sorted[last] == CO) {
        const size_t next = last + 1;
        if (next == count) return UINT64_MAX;
        if (sorted[next] > CO) {
            d->NextHint = next;
            return sorted[next];
        }
    }
    return searchNextOffset(d, CO, count);
}

// The bytes a text's length word counts as one.
inline uint64_t lengthUnit(const Deck* d) { return d->CountsCharacters ? 2 : 1; }

// Some writers stored a text's length with 0xFF as its high byte and the
// true length in its low byte: taken so only when the stored length runs
// past the card's data and the low byte alone ends exactly at its end.
inline bool shortLength(UINT stored, uint64_t textAt, uint64_t dataEnd, uint64_t unit) {
    return (stored >> 8) == 0xFF && textAt + stored * unit > dataEnd &&
           textAt + (stored & 0xFFu) * unit == dataEnd;
}

// Where a text card's text lies and how many of its bytes the file holds,
// from the card's two words (head) in a file of size bytes; false when the
// card at CO, which is in the file, is not a text card but a picture, or
// is damaged because its text runs past its data (cardLayout says which).
// A card cut short within its two words reads the bytes missing as zeros.
[[gnu::always_inline]] inline bool textCardText(Deck* d, DWORD CO, const unsigned char* head, uint64_t size,
                                                uint64_t* textAt, uint32_t* textLength) {
    if (le16(head) != 0) return false;
    const UINT stored = le16(head + 2);
    const uint64_t at = uint64_t{CO} + 4;
    const uint64_t unit = lengthUnit(d);
    uint64_t length = stored * unit;
    if (length > 0) {
        const uint64_t next = nextOffset(d, CO);
        const uint64_t dataEnd = next < size ? next : size;
        if (at + length > dataEnd) {
            if (!shortLength(stored, at, dataEnd, unit)) return false;
            length = (stored & 0xFFu) * unit;
        } else if (static_cast<int16_t>(stored) < 0) {
            length = 0;
        }
    }
    *textAt = at;
    *textLength = static_cast<uint32_t>(length);
    return true;
}

}  // namespace deck
