// A deck written whole from its edit model (deck/edits.h), in the form it
// was read in: the header, one entry a card, what lay between the index and
// the first card's data, then each card's data in index order, one after
// the other.
//
// - The header is the file's own with its count set; an RRG or DKO deck's
//   last object ID (the 32 bits from byte 3, which the RRG view reads as
//   numPCards and blank1) stays, raised only to the ID of a picture copied.
// - An entry is the file's own (its reserved bytes, flag and closing byte)
//   with its offset set; a card renamed has its line field written afresh,
//   a card added an entry of zeros but for its offset and line.
// - An unedited card's data are its bytes in the file, from its offset to
//   its data end (deck.h's cardDataEnd), copied byte for byte, picture and
//   all, whatever its layout. A card of fewer than 4 bytes, which the reader
//   fills out with zeros at the end of the file, gets those zeros when
//   another card follows it, so that it reads the same.
// - A card given a text is written afresh: the word 0, the length, the text;
//   a picture card keeps its picture's bytes, then the new length and text.
// - A damaged card whose offset lay in the index or past the end of the file
//   has no data: its entry keeps its offset while that still lies there,
//   else points at the first entry, or past the end (0xFFFFFFFF).
//
// - A DKO deck's bytes must be read in its layout again: a deck with damage
//   whose entries, in their new order, would hold together in the other
//   layout (and not in its own) is not written.
//
// So a deck that Cardfile wrote (its cards' data in index order, each where
// the one before ends) comes out byte for byte as it went in, and any other
// card for card: the same entries, each card's data the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "deck/edits.h"

namespace deck {

// Where the deck written puts each card, worked out before a byte is written.
struct DeckLayout {
    std::vector<DWORD> Offsets;   // each card's entry offset, in index order
    std::vector<uint64_t> Bytes;  // each card's data bytes; 0 for a damaged card without data
    uint64_t PreambleBytes = 0;   // what lay between the index and the first card's data
    uint64_t Size = 0;            // the whole file's
    uint32_t LastObjectId = 0;    // the header's, in an RRG or DKO deck
};

// 0, or EFBIG when the file would pass what 32-bit offsets reach, EOVERFLOW
// for more cards than a deck holds, ENOMEM.
int layoutDeck(const Edits* e, DeckLayout* layout);

// The whole deck into out: 0, or an errno as layoutDeck gives it; EILSEQ
// for a DKO deck that would be read in the other layout.
int deckBytes(const Edits* e, std::string* out);
// The whole deck written to fd, through platform::writeAll: 0, or the errno
// of what failed.
int writeDeck(const Edits* e, int fd);

}  // namespace deck
