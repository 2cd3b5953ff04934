// Any bytes made a deck a fuzz target can run through a whole export in
// good time. Entries past the end of the file are all alike (zeros: damaged
// cards), and 65,535 of them make a run of seconds: a count beyond what the
// file holds is cut to PastTheEnd entries more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t PastTheEnd = 256;

// A count at countAt past what the file holds after a header of that size.
inline void cutCount(std::string& deck, size_t countAt, size_t header) {
    if (deck.size() < countAt + 2) return;
    const size_t count = static_cast<unsigned char>(deck[countAt]) |
                         static_cast<size_t>(static_cast<unsigned char>(deck[countAt + 1])) << 8;
    const size_t held = deck.size() > header ? (deck.size() - header) / 52 : 0;
    if (count > held + PastTheEnd) {
        deck[countAt] = static_cast<char>((held + PastTheEnd) & 0xFF);
        deck[countAt + 1] = static_cast<char>((held + PastTheEnd) >> 8);
    }
}

// A DKO deck's count is at 7 in one reading and at 3 in the other; each is
// a byte no count of the other reading is.
inline std::string deckBytes(const uint8_t* data, size_t size) {
    std::string deck(reinterpret_cast<const char*>(data), size);
    const bool mgc = deck.starts_with("MGC"), rrg = deck.starts_with("RRG"), dko = deck.starts_with("DKO");
    if (mgc || dko) cutCount(deck, 3, 5);
    if (rrg || dko) cutCount(deck, 7, 9);
    return deck;
}
