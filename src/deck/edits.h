// An open deck's cards as an editor changes them, in memory only: the file
// is written by deck/deckwrite.h when the deck is saved, and nothing here
// writes anything. The model keeps the whole file as it was read, so an
// unedited card is its own bytes wherever it goes, whatever its picture,
// known or not.
//
//   deck::Edits e;
//   if (deck::loadEdits(&d, &e) == deck::LoadStatus::Loaded) {   // d open, its index read
//       std::string line;
//       deck::encodeText(&e, "Birthdays", &line);
//       deck::EditResult r = deck::renameCard(&e, 3, line);      // r.Card: where it went
//       ...
//       deck::saveDeck(&e);                                       // deck/decksave.h
//   }
//
// Lines and texts are in the deck's own form: the bytes of its code page in
// an MGC or RRG deck, UTF-16LE in a DKO deck. encodeText and decodeText
// turn UTF-8 into that form and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deck/deck.h"

namespace deck {

// ==== the deck as it was opened ==============================================

// The file a model was made from, as it was then: what tells whether it has
// changed since.
struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t Size = 0;
    int64_t ModifiedSeconds = 0;
    int64_t ModifiedNanoseconds = 0;
    uint32_t Mode = 0;  // its permission bits
    uint64_t Hash = 0;  // contentHash of its bytes
};

// FNV-1a, 64 bits: enough to tell a file changed from one that is not.
uint64_t contentHash(const uint8_t* bytes, size_t n, uint64_t hash = 0xCBF29CE484222325u);

// How the deck is laid out, as it is written again.
enum class DeckForm : uint8_t {
    MGC,
    RRG,
    DKO,       // Cardfile for NT's: the RRG layout, 93-byte entries, lengths in characters
    DKOShort,  // the other reading: the MGC layout, 52-byte entries of 20 characters, lengths in bytes
};

// One card of the deck as opened: where its parts lie in Edits::Bytes.
struct OriginalCard {
    BYTE Type = CardText;  // as cardLayout found it
    CardDamage Damage = CardDamage::None;
    DWORD Offset = 0;  // its entry's offset
    // Its data, [Offset, DataEnd): up to the next card's or the end of the
    // file. Empty for a damaged card whose offset lies in the index or past
    // the end of the file.
    uint64_t DataEnd = 0;
    uint64_t TextOffset = 0;  // its text, as the reader takes it; none on a damaged card
    uint32_t TextLength = 0;
    uint64_t PictureEnd = 0;  // a picture card's: where its text's length word lies
    uint32_t ObjectId = 0;    // an RRG or DKO picture card's object's ID
};

// ==== the model ===============================================================

// One card of the model, in index order: an original card, changed or not,
// or one added.
struct EditCard {
    CARDNUM Origin = -1;       // its number in the deck as opened; -1 for a card added
    bool Renamed = false;      // Line is its index line, not its entry's
    bool TextEdited = false;   // Text is its text; otherwise its data are the original's bytes
    bool PictureKept = false;  // with TextEdited: a picture card keeping its picture's bytes
    uint32_t ObjectId = 0;     // a copy of a picture card: its object's new ID; 0 keeps the one it has
    std::string Line;          // in the deck's form, when Renamed
    std::string Text;          // in the deck's form, when TextEdited
};

struct Edits {
    DeckForm Form = DeckForm::MGC;
    UINT HeaderSize = 0;
    UINT IndexSize = 0;
    // The whole file as it was read: the header, the index and every card's
    // data come from here when the deck is written.
    std::vector<uint8_t> Bytes;
    std::vector<OriginalCard> Originals;
    std::vector<EditCard> Cards;
    // What lies between the index and the first card's data: [index end,
    // PreambleEnd). Kept as it is, after the index, when the deck is written.
    uint64_t PreambleEnd = 0;
    uint32_t LastObjectId = 0;     // RRG and DKO: the header's last object ID
    uint32_t HighestObjectId = 0;  // the highest object ID the header or any card holds
    FileIdentity Identity;
    std::string Path;  // the file's path, links followed: where saveDeck writes
    // The deck as opened has damaged cards: it is saved under another name
    // only (saveDeckAs), so that the damaged file stays as it was.
    bool Damaged = false;
    bool Changed = false;  // changed since it was opened
    // Saved: the file it was made from has been replaced. Open the deck
    // again to go on editing.
    bool Spent = false;
};

enum class LoadStatus {
    Loaded,
    NotOpen,     // the deck has no open file or no index
    NoMemory,    // no room for the file's bytes or the cards
    ReadFailed,  // the file did not give all its bytes
    IndexCut,    // the file is shorter than its header and index
    Changed,     // the file is no longer what the deck's index was read from: open it again
};
// A model of the open deck d, whose index has been read, with no changes:
// its file read whole, every card's layout found as the reader finds it.
// Any earlier contents of e are replaced.
LoadStatus loadEdits(Deck* d, Edits* e);

// ==== what the model holds ====================================================

CARDNUM editCount(const Edits* e);
// Card i's index line and text, in the deck's form. An original card's come
// from the file's bytes: up to the first NUL (a NUL unit in a DKO deck); a
// damaged card's text is empty.
std::string_view cardLine(const Edits* e, CARDNUM i);
std::string_view cardText(const Edits* e, CARDNUM i);
// What card i is now: CardText, CardPicture or CardDamaged (an original
// damaged card, not given a text), and a damaged card's reason.
BYTE cardType(const Edits* e, CARDNUM i);
CardDamage cardDamage(const Edits* e, CARDNUM i);
// Card i is not the original card as it was read: renamed, given a text, or added.
bool cardEdited(const Edits* e, CARDNUM i);

// The longest index line: 39 characters, 19 in a DKOShort deck.
size_t maxLineChars(const Edits* e);
// The longest text: 32,767 of what its length counts (bytes, or a DKO
// deck's characters).
constexpr size_t MaxTextUnits = 32767;
// The most cards a deck holds.
constexpr CARDNUM MaxCards = 65535;

// ==== characters ==============================================================

// Whether c can be written in the deck: a character the code page has a
// byte for (an MGC or RRG deck), or any character but a surrogate (a DKO
// deck). U+0000, which would end a line, and the C1 controls (U+0080 to
// U+009F), which no card shows, cannot.
bool canWrite(const Edits* e, char32_t c);
// UTF-8 into the deck's form. False at the first character that cannot be
// written (or bytes that are no UTF-8), whose offset goes to *failedAt; out
// then holds what came before it.
bool encodeText(const Edits* e, std::string_view utf8, std::string* out, size_t* failedAt = nullptr);
// The deck's form as UTF-8, as the deck library gives lines and texts.
std::string decodeText(const Edits* e, std::string_view text);

// ==== changes ================================================================

enum class EditStatus {
    Done,
    NoCard,   // no card of that number
    TooLong,  // a line or text past its limit
    NotText,  // a line holding a NUL, or UTF-16 of an odd length
    Full,     // the deck already holds MaxCards
    NoMemory,
    Spent,  // the model has been saved: open the deck again
};
// Card: where the card changed now is, for the caller to keep it in front;
// after deleteCard, the card that took its place (the one before when it was
// the last; -1 when none is left). -1 when not Done.
struct EditResult {
    EditStatus Status;
    CARDNUM Card;
};

// The cards stay in the order of their index lines, letter case aside, as
// Cardfile kept them: a card renamed or added goes before the first card
// whose line sorts after its own, unless it still sorts between the cards
// on either side of it. Lines are compared a character at a time, each
// case-folded (text/casefold.h), by its Unicode value.
EditResult renameCard(Edits* e, CARDNUM i, std::string_view line);
// A picture card keeps its picture, only its text replaced; a damaged card
// becomes a text card.
EditResult setCardText(Edits* e, CARDNUM i, std::string_view text);
EditResult addCard(Edits* e, std::string_view line, std::string_view text);
// A copy of card i, just after it. The copy of an RRG or DKO picture gets
// an object ID of its own, past the highest.
EditResult duplicateCard(Edits* e, CARDNUM i);
EditResult deleteCard(Edits* e, CARDNUM i);
// Card i's line and text back to the original's; it goes back to its
// place. A card added has nothing to go back to and stays as it is.
EditResult restoreCard(Edits* e, CARDNUM i);

// Line and text checked as renameCard and setCardText check them.
EditStatus checkLine(const Edits* e, std::string_view line);
EditStatus checkText(const Edits* e, std::string_view text);
// Where card i goes among the others when it may have left its order, as
// renameCard places it; the cards are moved, and its new number returned.
CARDNUM placeCard(Edits* e, CARDNUM i);

}  // namespace deck
