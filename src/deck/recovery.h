// Changes not yet saved, kept beside the deck so that a crash loses none
// of them: for CARDS.CRD the file .CARDS.CRD.unsaved in the same folder,
// written after each change, removed once the deck is saved or the changes
// are given up. It is written whole under a temporary name and renamed into
// place, so that a crash while it is written leaves the one before. Nothing
// writes it, or the deck, from a signal handler.
//
// Read back, it makes a model just loaded from the deck what it was: the
// cards in the same order, each the same original card or a card added,
// with the same lines and texts. It is refused when the deck is not the one
// it was made from (its size or its bytes differ), and ignored when it is
// cut short or otherwise not whole.
//
// The format, numbers little-endian:
//   "SLFEDITS"       8 bytes
//   version          16 bits: 1
//   form             8 bits, DeckForm; then a byte 0
//   the deck as it was opened: size 64 bits, time of change 64 bits of
//   seconds and 32 of nanoseconds, contentHash 64 bits
//   cards            32 bits
//   each card:       origin 32 bits (0xFFFFFFFF: a card added), flags 8 bits
//                    (1 renamed, 2 text given), object ID 32 bits (0: its own);
//                    when renamed the line: 16-bit length and its bytes;
//                    when given a text the text: 32-bit length and its bytes
//   check            64 bits: contentHash of every byte before it
#pragma once

#include <string>
#include <string_view>

#include "deck/edits.h"

namespace deck {

// The recovery file's path for a deck's path.
std::string recoveryPath(const std::string& deckPath);

// The recovery file's bytes for the model's changes; false without memory.
bool recoveryBytes(const Edits* e, std::string* out);

// Writes the recovery file beside e->Path: 0, or the errno of what failed
// (the file before, if any, is left as it was). EINVAL for a model spent.
int writeRecovery(const Edits* e);
// Removes the recovery file beside deckPath: 0 when there is none left.
int removeRecovery(const std::string& deckPath);

enum class RecoveryStatus {
    Applied,  // the model now holds the changes
    None,     // there is no recovery file
    Torn,     // not whole, or not of this format: ignored, the model left as it was
    Stale,    // made from another state of the deck: refused, the model left as it was
    NoMemory,
    Failed,  // it could not be read: Error says why
};
struct RecoveryRead {
    RecoveryStatus Status;
    int Error;
};
// The recovery file beside e->Path, read and applied to e.
RecoveryRead readRecovery(Edits* e);
// A recovery file's bytes applied to e, a model of the deck as opened.
RecoveryStatus applyRecovery(Edits* e, std::string_view bytes);

}  // namespace deck
