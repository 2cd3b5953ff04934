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

// One index line of a DKO deck, as UTF-8.
struct UnicodeLine {
    uint8_t Length;
    char Text[UnicodeLineBytes];
};

struct Deck {
    // The name looked for: as given, ".CRD" added when it has no extension.
    char FileSpec[FileSpecSize];
    platform::CardFile* Stream;  // null when no file is open
    BYTE Type;                   // FormMGC or FormRRG: how the cards' data are laid out
    CARDNUM Size;                // the cards, as the header counts them
    UINT HeaderSize;
    CardHeaderType CH;
    UINT IndexSize;  // an entry's bytes
    CardIndexType* CI;  // the index (platform::allocate), or null
    // The cards' offsets in increasing order, for the cards' data ends:
    // made from the held index the first time a card needs its data end
    // (std::malloc), or read without holding the index (readOffsets);
    // freed with the index. Null until then.
    DWORD* SortedOffsets;
    // The index was in file order already: SortedOffsets[i] is entry i's
    // offset, so a walk in index order reads them there, not in the index.
    bool OffsetsInIndexOrder;
    // Where in SortedOffsets the last data end was found: a walk through
    // the cards in file order asks next for the one after it. Only a hint,
    // checked before it is used.
    size_t NextHint;

    // A DKO deck, Windows NT's Unicode Cardfile: its index lines and texts
    // are UTF-16LE in the file, and the library gives them as UTF-8 (see
    // text/utf16.h for what a unit that is no character becomes). Its
    // lines are in Lines, beside CI, whose szIndexText are left empty;
    // indexLine gives either. A card's text (readCard) is UTF-8 too, its
    // picture's placeholder or damage line before it as on any card, while
    // CardLayoutType's TextOffset and TextLength still count the file's
    // bytes. Everything else (offsets, pictures, damage) is as in the form
    // Type names. An MGC or RRG deck leaves all three false and null, and
    // nothing of theirs is decoded.
    //
    // The header and entries are read as Cardfile for NT writes them (the
    // RRG layout, 93-byte entries, lengths counted in characters); only
    // when that does not hold together (an entry's offset inside the index
    // or past the file, or an index longer than the file) and the other
    // reading does (the MGC layout, 52-byte entries of 20 characters,
    // lengths counted in bytes) is that one taken. See readHeader.
    bool Unicode;
    bool CountsCharacters;  // a text's length word counts 2-byte characters, not bytes
    UnicodeLine* Lines;     // a DKO deck's index lines (platform::allocate), or null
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

// The header read: whether its signature is "MGC", "RRG" or "DKO", and
// whether a read came back shorter than the file's size allows (bytes not
// read are taken as zeros). A DKO deck's layout is chosen here, from its
// entries' offsets and the file's size.
struct HeaderRead {
    bool CardFile;
    bool ReadFailed;
};
HeaderRead readHeader(Deck* d);
// A DKO deck's bytes hold together in a layout, Cardfile for NT's (ntLayout)
// or the other: its index lies within them, every entry's offset lies after
// the index and before their end, and a deck of no cards has nothing after
// its header. The NT layout is taken unless only the other holds.
bool unicodeLayoutHolds(const ByteSource& file, bool ntLayout);
// The header's 9 bytes decoded into d: its three views, the form, the card
// count, the header's and an entry's size. False when the signature is
// none of "MGC", "RRG" and "DKO"; a DKO deck is taken in the RRG layout.
bool decodeDeckHeader(Deck* d, const unsigned char* bytes);

enum class IndexRead {
    Read,
    NoMemory,    // no index is held
    ReadFailed,  // held, the entries the file did not give as zeros
};
// The whole index; entry bytes the file does not supply are zeros, so a
// short file gives empty lines and offset 0, never old memory.
IndexRead readIndex(Deck* d);
// The cards' offsets alone, sorted for cardDataEnd, read a piece of the
// index at a time for a walk that reads the index's entries itself
// (deck.CI stays null); entry bytes the file does not supply count as
// offset 0, as readIndex gives them. Not for a DKO deck, whose index is
// held to decode its lines.
IndexRead readOffsets(Deck* d);
// One index entry from its 52 bytes in the file.
CardIndexType decodeIndexEntry(const unsigned char* p);
// A DKO deck's entry from its bytes in the file, in the deck's layout: the
// record with an empty line, and the line as UTF-8.
CardIndexType decodeUnicodeEntry(const Deck* d, const unsigned char* p, UnicodeLine* line);
// Gives back the index and what was made from it.
void releaseIndex(Deck* d);
// The index given back and the file closed; the count becomes 0.
void close(Deck* d);

// ==== what a deck holds ====================================================

// "MGC", "RRG" or "DKO".
const char* formName(const Deck* d);
CARDNUM count(const Deck* d);
// Entry i's index line: up to its 40 bytes, never past them; a DKO deck's
// as UTF-8.
std::string_view indexLine(const Deck* d, CARDNUM i);
int indexLineLength(const CardIndexType* e);

// ==== one card =============================================================

// A card's kind.
constexpr BYTE CardText = 0;
constexpr BYTE CardPicture = 1;
constexpr BYTE CardDamaged = 2;  // its data cannot be read as they stand: CardDamage says why

// Why a card is damaged.
enum class CardDamage : uint8_t {
    None,
    IntoIndex,      // its offset lies inside the header or the index
    PastEnd,        // its offset lies at or past the end of the file
    ObjectUnsized,  // its picture's object could not be walked to its end within the card's data,
                    // so where its text lies is not known
    TextPastData,   // its text's length runs into the next card's data, and is not the 0xFF form:
                    // what lies before that card is its text
    TextPastEnd,    // the same past the end of the file: what the file holds is its text
};

// Where one card's parts lie, as its bytes say.
typedef struct tagCardLayout {
    BYTE Type;          // CardText, CardPicture or CardDamaged
    CardDamage Damage;  // a damaged card's reason; None on other cards
    // A picture card's picture; a damaged card's too when it has one:
    // Object Unknown for ObjectUnsized, the picture walked for a picture
    // card's TextPastData or TextPastEnd. Object None on other cards.
    PictureInfoType Picture;
    // The card's text: where its bytes lie, and how many of them the file
    // holds. For TextPastData and TextPastEnd, the bytes from the text's start
    // to the data end; 0 bytes for the other kinds of damage: its text is not known.
    uint64_t TextOffset;
    uint32_t TextLength;
    // A text card's length as its word stores it, where the file holds the
    // word whole and it is positive; else 0.
    uint32_t StoredLength;
} CardLayoutType;

// Where the card at offset CO keeps its picture and its text; nothing is
// allocated. text, when given: a text card's text where the read window
// holds it whole, valid until the next read of the file; else null.
CardLayoutType cardLayout(Deck* d, DWORD CO, const unsigned char** text = nullptr);
// The common card of a deck's walk told without its layout: true, with its
// text and the text's length, when the card at CO is a text card whose text
// the read window holds whole as its two words are looked at (valid until
// the next read of the file). False for any other card; cardLayout then
// says what it is.
bool heldTextCard(Deck* d, DWORD CO, const unsigned char** text, uint32_t* length);
// The card's data end: the next larger offset of any card, or the file's
// size as the current operation found it, whichever comes first.
uint64_t cardDataEnd(Deck* d, DWORD CO);

// The line a card's text starts with when it is not a text card.
extern const char GraphicPlaceholder[];  // "<Cannot display because of Graphic.>"
extern const char DamagePlaceholder[];   // "<Cannot display because of damage.>"

// A card's text as Cardfile shows it and a search sees it: a text card's
// own text; a picture card's placeholder line, a line break and its text;
// a damaged card's line, and a line break and what can be shown of its text
// when it has some (TextPastData, TextPastEnd). Text is NUL-ended and comes from
// platform::allocate; a DKO deck's is UTF-8.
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
// A text card's text from its two words: textCardText, inline, in
// deck/textcard.h.

// The held index's offsets in index order, 4 bytes apart rather than an
// entry's 52, when the index is in file order (made now when no card has
// needed them yet); null otherwise.
const DWORD* offsetsInIndexOrder(Deck* d);

}  // namespace deck
