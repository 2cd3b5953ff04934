// A card file's records, byte for byte as the file lays them out, and the
// integer types and sizes they are written in.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t UINT;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int BOOL;
// Card numbers and counts: a file holds up to 65,535 cards, and -1 stands for
// "none" or "before the first card", so 16 bits would not do.
typedef int32_t CARDNUM;

constexpr int FileSpecSize = 256;
constexpr int IndexEntrySize = 52;
constexpr int IndexTextSize = 40;

// The first 9 bytes of a card file, in its three views. The counts are
// decoded little-endian into the RRG view; the MGC view's count shares its
// place with numPCards.
#pragma pack(push, 1)
struct ANYCardHeaderType {
    char signature[3];
};
struct RRGCardHeaderType {
    char signature[3];
    UINT numPCards;
    UINT blank1;
    UINT numTCards;
};
struct MGCCardHeaderType {
    char signature[3];
    UINT numCards;
};
typedef union tagCardHeader {
    ANYCardHeaderType ANY;
    RRGCardHeaderType RRG;
    MGCCardHeaderType MGC;
} CardHeaderType;
#pragma pack(pop)
static_assert(sizeof(CardHeaderType) == 9, "the header is 9 bytes");

// One index entry, byte for byte as in the file.
#pragma pack(push, 1)
typedef struct tagCardIndex {
    UINT reserved[3];
    DWORD cardOffset;
    BYTE flag;
    char szIndexText[IndexTextSize];
    char nullByte;
} CardIndexType;
#pragma pack(pop)
static_assert(sizeof(CardIndexType) == IndexEntrySize, "an index entry is 52 bytes");
static_assert(offsetof(CardIndexType, cardOffset) == 6);
static_assert(offsetof(CardIndexType, flag) == 10);
static_assert(offsetof(CardIndexType, szIndexText) == 11);
static_assert(offsetof(CardIndexType, nullByte) == 51);

// A deck's form, as a deck's Type holds it: how its cards' data are laid
// out. A DKO deck's cards are laid out in one of the two (deck.h).
constexpr BYTE FormMGC = 0;
constexpr BYTE FormRRG = 1;

// A DKO deck (Windows NT's Cardfile, its text UTF-16LE) as Cardfile for NT
// writes it: the RRG header ("DKO", the last object's ID, the count), then
// entries of 93 bytes: 6 reserved, the card's offset, the flag, up to 40
// characters in the 81 bytes from byte 11, and a last NUL byte.
constexpr int UnicodeEntrySize = 93;
constexpr int UnicodeIndexChars = 40;
// The other reading of a DKO deck: the MGC header ("DKO", the count), the
// 52-byte entry, up to 20 characters in its 40 bytes of text.
constexpr int UnicodeShortIndexChars = 20;
// An index line of up to 40 UTF-16 units as UTF-8: at most 3 bytes a unit.
constexpr int UnicodeLineBytes = 3 * UnicodeIndexChars;
