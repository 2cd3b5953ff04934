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

// A deck's form, as a deck's Type holds it.
constexpr BYTE FormMGC = 0;
constexpr BYTE FormRRG = 1;
