// The deck library: card files read, and nothing drawn. A deck is opened by
// name, its header and index read, then each card is looked at where the
// index says it lies: its kind, its text, its picture. Every failure comes
// back as a value; nothing here ends the run or shows a message.
//
//   deck::Deck d{};
//   deck::setName(&d, "CARDS");                  // ".CRD" added: CARDS.CRD
//   if (deck::openFile(&d) == deck::Opened::Yes && deck::readHeader(&d).CardFile &&
//       deck::readIndex(&d) != deck::IndexRead::NoMemory) {
//       for (CARDNUM i = 0; i < deck::count(&d); ++i) {
//           std::string_view line = deck::indexLine(&d, i);
//           deck::CardRead card = deck::readCard(&d, i);   // its text, as Cardfile shows it
//           ...
//           deck::releaseCard(&card);
//       }
//   }
//   deck::close(&d);
//
// A card's picture as pixels is in deck/image.h; where a picture's parts lie
// in the file, in deck/pictures.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "deck/cardfile.h"
#include "deck/pictures.h"
#include "platform/files.h"

namespace deck {

// ==== a deck ===============================================================

struct Deck {
    // The name looked for: as given, ".CRD" added when it has no extension.
    char FileSpec[FileSpecSize];
    platform::CardFile* Stream;  // null when no file is open
    BYTE Type;                   // FormMGC or FormRRG
    CARDNUM Size;                // the cards, as the header counts them
    UINT HeaderSize;
    CardHeaderType CH;
    UINT IndexSize;  // an entry's bytes
    CardIndexType* CI;  // the index (platform::allocate), or null
    // The cards' offsets in increasing order (std::malloc), made the first
    // time a card needs its data end; freed with the index. Null until then.
    DWORD* SortedOffsets;
};

// ==== opening ==============================================================

// A name has an extension when its last component holds a "." (one that
// ends in "." counts too).
bool hasExtension(const char* name);
// name into d->FileSpec, ".CRD" added when it has no extension; false, with
// d->FileSpec cut, when it does not fit.
bool setName(Deck* d, const char* name);
// The same for the name already in d->FileSpec.
bool completeName(Deck* d);

enum class Opened { Yes, CannotOpen, Interrupted };
// Opens the file d->FileSpec names, the way DOS would find it; error, when
// given, says why it could not be (see platform::openCardFile).
Opened openFile(Deck* d, int* error = nullptr);

// The header read: whether its signature is "MGC" or "RRG", and whether a
// read came back shorter than the file's size allows (bytes not read are
// taken as zeros).
struct HeaderRead {
    bool CardFile;
    bool ReadFailed;
};
HeaderRead readHeader(Deck* d);
// The header's 9 bytes decoded into d: its three views, the form, the card
// count and the header's size. False when the signature is neither "MGC"
// nor "RRG".
bool decodeDeckHeader(Deck* d, const unsigned char* bytes);

enum class IndexRead {
    Read,
    NoMemory,    // no index is held
    ReadFailed,  // held, the entries the file did not give as zeros
};
// The whole index; entry bytes the file does not supply are zeros, so a
// short file gives empty lines and offset 0, never old memory.
IndexRead readIndex(Deck* d);
// One index entry from its 52 bytes in the file.
CardIndexType decodeIndexEntry(const unsigned char* p);
// Gives back the index and what was made from it.
void releaseIndex(Deck* d);
// The index given back and the file closed; the count becomes 0.
void close(Deck* d);

// ==== what a deck holds ====================================================

// "MGC" or "RRG".
const char* formName(const Deck* d);
CARDNUM count(const Deck* d);
// Entry i's index line: up to its 40 bytes, never past them.
std::string_view indexLine(const Deck* d, CARDNUM i);
int indexLineLength(const CardIndexType* e);

// ==== one card =============================================================

// A card's kind.
constexpr BYTE CardText = 0;
constexpr BYTE CardPicture = 1;
constexpr BYTE CardDamaged = 2;  // its offset lies in the header, the index, or past the file

// Why a card is damaged.
enum class CardDamage : uint8_t {
    None,
    IntoIndex,  // its offset lies inside the header or the index
    PastEnd,    // its offset lies at or past the end of the file
};

// Where one card's parts lie, as its bytes say.
typedef struct tagCardLayout {
    BYTE Type;                // CardText, CardPicture or CardDamaged
    CardDamage Damage;        // a damaged card's reason; None on other cards
    PictureInfoType Picture;  // a picture card's picture; Object None on other cards
    // The card's text: where its bytes lie, and how many of them the file
    // holds. 0 bytes for a damaged card, and for a picture whose size is
    // not certain (Object Unknown): its text is not known.
    uint64_t TextOffset;
    uint32_t TextLength;
    // A text card's length as its word stores it, where the file holds the
    // word whole and it is positive; else 0.
    uint32_t StoredLength;
} CardLayoutType;

// Where the card at offset CO keeps its picture and its text; nothing is allocated.
CardLayoutType cardLayout(Deck* d, DWORD CO);
// The card's data end: the next larger offset of any card, or the file's
// size as the current operation found it, whichever comes first.
uint64_t cardDataEnd(Deck* d, DWORD CO);

// The line a card's text starts with when it is not a text card.
extern const char GraphicPlaceholder[];  // "<Cannot display because of Graphic.>"
extern const char DamagePlaceholder[];   // "<Cannot display because of damage.>"

// A card's text as Cardfile shows it and a search sees it: a text card's
// own text; a picture card's placeholder line, a line break and its text;
// a damaged card's line. Text is NUL-ended and comes from platform::allocate.
struct CardRead {
    BYTE Type;                // CardText, CardPicture or CardDamaged
    CardDamage Damage;        // a damaged card's reason
    PictureInfoType Picture;  // Object Unknown when the file no longer holds the picture's text
    char* Text;               // null when there was no memory for it
    size_t Length;
};
CardRead readCardAt(Deck* d, DWORD CO);
CardRead readCard(Deck* d, CARDNUM i);
void releaseCard(CardRead* card);

// ==== a scan over many cards ===============================================

// The card's two words; where the file ends within them they read as zeros.
// Returns how many of the 4 bytes the file holds.
size_t cardHead(Deck* d, DWORD CO, unsigned char head[4]);
// A card's data can begin at CO: after the index and before the end of a
// file of size bytes; otherwise the card is damaged.
bool cardInFile(const Deck* d, DWORD CO, uint64_t size);
// Where a text card's text lies and how many of its bytes the file holds,
// from the card's two words (head) in a file of size bytes; false when the
// card at CO, which is in the file, is not a text card but a picture. A card
// cut short within its two words reads them as zeros: an empty text card.
bool textCardText(Deck* d, DWORD CO, const unsigned char* head, uint64_t size, uint64_t* textAt,
                  uint32_t* textLength);

}  // namespace deck
