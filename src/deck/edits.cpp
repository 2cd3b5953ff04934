// The edit model: the deck's file read whole, its cards as the reader finds
// them, and the changes made to them, kept in index order.
#include "deck/edits.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>

#include "deck/littleendian.h"
#include "platform/files.h"
#include "text/casefold.h"
#include "text/codepage.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace deck {

// Holds a deck as one unchanging image of its file plus a list of cards in index order, each card
// either pointing back through Origin to its entry in that image or made up of fields of its own.
// loadEdits has to succeed first, since it fills the bytes, the sizes and the originals on which
// the rest relies. The accessors answer from a card's edited fields where its flags say so, and
// otherwise from the image. The editing calls refuse a spent model or a bad argument before
// touching anything, then change the card list and mark the model changed. Renaming, adding and
// restoring can move a card, so callers go on with the index returned.
uint64_t contentHash(const uint8_t* bytes, size_t n, uint64_t hash) {
    // This is the FNV-1a step, wrapping modulo 2^64. The running value comes in as a parameter, so
    // a buffer hashed in pieces, each call given the last result, hashes as it would whole.
    for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
    return hash;
}

namespace {

// ==== the deck's form ==========================================================

bool isUnicode(const Edits* e) { return e->Form == DeckForm::DKO || e->Form == DeckForm::DKOShort; }

// A text's length word counts characters of two bytes.
bool countsCharacters(const Edits* e) { return e->Form == DeckForm::DKO; }

// Picture cards carry OLE objects with IDs.
bool hasObjectIds(const Edits* e) { return e->Form == DeckForm::RRG || e->Form == DeckForm::DKO; }

// The characters an entry's line field holds: 40 bytes, or 40 or 20 UTF-16 units.
size_t lineFieldChars(const Edits* e) {
    if (!isUnicode(e)) return IndexTextSize;
    return e->Form == DeckForm::DKOShort ? UnicodeShortIndexChars : UnicodeIndexChars;
}

// The Unicode flag is tested first, because the type alone does not settle the form: FormRRG means
// DKO in a Unicode deck and RRG in any other.
DeckForm formOf(const Deck* d) {
    if (d->Unicode) return d->Type == FormRRG ? DeckForm::DKO : DeckForm::DKOShort;
    return d->Type == FormMGC ? DeckForm::MGC : DeckForm::RRG;
}

// Origin is the entry's place in the file as loaded, not the card's place now, so it still finds
// the right entry after cards have moved. It must not be negative.
const uint8_t* entryBytes(const Edits* e, CARDNUM origin) {
    return e->Bytes.data() + e->HeaderSize + static_cast<size_t>(origin) * e->IndexSize;
}

// An entry's line: up to the first NUL byte, or NUL unit.
std::string_view entryLine(const Edits* e, CARDNUM origin) {
    const char* field = reinterpret_cast<const char*>(entryBytes(e, origin)) + 11;
    const size_t chars = lineFieldChars(e);
    // A field filled to its end has no NUL, so the search is bounded by the field's size.
    if (!isUnicode(e)) return {field, strnlen(field, chars)};
    // The search goes by whole units, as one zero byte is ordinary: the letter A is stored as 41
    // 00. The length returned is in bytes, two for each unit.
    size_t units = 0;
    while (units < chars && (field[2 * units] != 0 || field[2 * units + 1] != 0)) ++units;
    return {field, 2 * units};
}

// The sign is tested before the cast, which would turn -1 into a huge index.
bool validCard(const Edits* e, CARDNUM i) { return i >= 0 && static_cast<size_t>(i) < e->Cards.size(); }

// Null for a card with no entry in the file. The pointer stays good through edits, which change
// Cards and never Originals.
const OriginalCard* originalOf(const Edits* e, const EditCard& card) {
    return card.Origin >= 0 ? &e->Originals[static_cast<size_t>(card.Origin)] : nullptr;
}

// ==== comparing lines ============================================================

// The characters of a line in the deck's form, one at a time.
struct LineReader {
    const Edits* E;
    std::string_view Line;
    size_t At = 0;

    // At can pass the end by one when a line has an odd last byte, hence >= and not ==.
    bool done() const { return At >= Line.size(); }
    char32_t next() {
        if (!isUnicode(E)) return text::codepage::decode(static_cast<uint8_t>(Line[At++]));
        auto unitAt = [this](size_t at) -> char32_t {
            // Half a unit at the end reads as the replacement character, so the byte past the line
            // is never touched.
            if (at + 1 >= Line.size()) return 0xFFFD;
            return static_cast<char32_t>(static_cast<uint8_t>(Line[at]) | static_cast<uint8_t>(Line[at + 1])
                                                                              << 8);
        };
        const char32_t u = unitAt(At);
        At += 2;
        // A high surrogate joins the next unit only if that is a low one. Otherwise At stays on
        // that unit, which the next call reads by itself.
        if (u >= 0xD800 && u <= 0xDBFF && At < Line.size()) {
            const char32_t low = unitAt(At);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                At += 2;
                // For the bytes 3D D8 00 DE the units are D83D and DE00, giving 10000 + F400 + 200
                // = 1F600, all in hex.
                return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        return u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u;
    }
};

// Lines are ordered by case-folded code points, so 0 means equal but for case, not the same bytes.
// Where one line begins the other, the shorter comes first: "AB" sorts before "abc".
int compareLines(const Edits* e, std::string_view a, std::string_view b) {
    LineReader x{e, a}, y{e, b};
    while (!x.done() && !y.done()) {
        const char32_t p = text::foldCase(x.next()), q = text::foldCase(y.next());
        if (p != q) return p < q ? -1 : 1;
    }
    return x.done() ? (y.done() ? 0 : -1) : 1;
}

EditResult done(CARDNUM card) { return {EditStatus::Done, card}; }
EditResult refused(EditStatus why) { return {why, -1}; }

// ==== loading ====================================================================

bool sameModified(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The deck's index as d holds it is the one in the bytes read.
bool sameIndex(const Deck* d, const Edits* e) {
    // A 5-byte header has its count at byte 3. The longer one has the last object ID there and its
    // count at byte 7.
    const size_t countAt = e->HeaderSize == 5 ? 3 : 7;
    if (le16(e->Bytes.data() + countAt) != static_cast<UINT>(d->Size)) return false;
    for (CARDNUM i = 0; i < d->Size; ++i) {
        const uint8_t* entry = entryBytes(e, i);
        if (le32(entry + 6) != d->CI[i].cardOffset) return false;
        if (!d->Unicode) {
            if (std::memcmp(entry + 11, d->CI[i].szIndexText, IndexTextSize) != 0) return false;
        } else {
            char line[UnicodeLineBytes];
            // The deck holds its Unicode lines already decoded, so the entry's field is decoded
            // before the two are compared.
            const size_t n = text::utf16::decodeField(entry + 11, lineFieldChars(e), line);
            if (n != d->Lines[i].Length || std::memcmp(line, d->Lines[i].Text, n) != 0) return false;
        }
    }
    return true;
}

// Each card's layout, as the reader finds it in the file as it is now.
void readLayouts(Deck* d, Edits* e) {
    const uint64_t size = e->Bytes.size();
    // Starting from the file's size, this comes down to the lowest offset of a card that lies in
    // the file, whatever order the entries are in. With no such card, everything after the index
    // counts as preamble.
    e->PreambleEnd = size;
    for (CARDNUM i = 0; i < d->Size; ++i) {
        OriginalCard& card = e->Originals[static_cast<size_t>(i)];
        card.Offset = d->CI[i].cardOffset;
        const CardLayoutType L = cardLayout(d, card.Offset);
        card.Type = L.Type;
        card.Damage = L.Damage;
        const bool inFile = cardInFile(d, card.Offset, size);
        // A card outside the file gets an end equal to its offset, so it has no data bytes and
        // deckwrite.cpp writes only its entry.
        card.DataEnd = inFile ? cardDataEnd(d, card.Offset) : card.Offset;
        if (inFile && card.Offset < e->PreambleEnd) e->PreambleEnd = card.Offset;
        if (L.Type != CardDamaged) {
            card.TextOffset = L.TextOffset;
            card.TextLength = L.TextLength;
        }
        if (L.Type == CardPicture) {
            // The picture's part ends where the text's length word begins, so a new length and
            // text can follow the kept bytes directly.
            card.PictureEnd = L.Picture.TextLenOffset;
            if (hasObjectIds(e)) card.ObjectId = le32(e->Bytes.data() + card.Offset + 2);
        }
        if (L.Type == CardDamaged) e->Damaged = true;
        // The highest ID starts from the header's and takes in the pictures' own, so the next one
        // handed out is above them all.
        if (card.ObjectId > e->HighestObjectId) e->HighestObjectId = card.ObjectId;
    }
}

// Symbolic links are resolved here. If that fails, the path is kept as it was given.
std::string realPath(const char* path) {
    char* real = realpath(path, nullptr);
    if (!real) return path;
    std::string kept = real;
    std::free(real);
    return kept;
}

// The file's state is taken before the first read and again after the last, since readLayouts goes
// back to the file through d. Bytes, index and layouts are accepted only if both states match.
LoadStatus load(Deck* d, Edits* e) {
    const int fd = platform::cardFileDescriptor(d->Stream);
    platform::FileOperation operation;
    struct stat before;
    if (fstat(fd, &before) != 0) return LoadStatus::ReadFailed;
    const uint64_t size = platform::fileSize(d->Stream);
    if (before.st_size < 0 || static_cast<uint64_t>(before.st_size) != size) return LoadStatus::Changed;
    if (size > SIZE_MAX) return LoadStatus::NoMemory;

    e->Bytes.resize(static_cast<size_t>(size));
    if (platform::readAt(d->Stream, 0, e->Bytes.data(), e->Bytes.size()) != e->Bytes.size())
        return LoadStatus::ReadFailed;

    e->Form = formOf(d);
    e->HeaderSize = d->HeaderSize;
    e->IndexSize = d->IndexSize;
    const auto count = static_cast<size_t>(d->Size > 0 ? d->Size : 0);
    // This check comes before anything is read out of the header or the entries, which are then
    // known to lie within Bytes. A file ending exactly at the end of its index passes.
    if (uint64_t{e->HeaderSize} + uint64_t{e->IndexSize} * count > size) return LoadStatus::IndexCut;
    if (!sameIndex(d, e)) return LoadStatus::Changed;
    if (hasObjectIds(e)) e->LastObjectId = le32(e->Bytes.data() + 3);
    e->HighestObjectId = e->LastObjectId;

    e->Originals.resize(count);
    readLayouts(d, e);
    e->Cards.resize(count);
    // Each card starts as its own original, with no edit flags set.
    for (size_t i = 0; i < count; ++i) e->Cards[i].Origin = static_cast<CARDNUM>(i);

    struct stat after;
    if (fstat(fd, &after) != 0 || !sameModified(before, after)) return LoadStatus::Changed;
    e->Identity.Device = before.st_dev;
    e->Identity.Inode = before.st_ino;
    e->Identity.Size = size;
    e->Identity.ModifiedSeconds = before.st_mtim.tv_sec;
    e->Identity.ModifiedNanoseconds = before.st_mtim.tv_nsec;
    e->Identity.Mode = before.st_mode & 07777;
    e->Identity.Hash = contentHash(e->Bytes.data(), e->Bytes.size());
    e->Path = realPath(platform::cardFilePath(d->Stream));
    return LoadStatus::Loaded;
}

}  // namespace

LoadStatus loadEdits(Deck* d, Edits* e) {
    *e = Edits{};
    if (!d->Stream || !d->CI) return LoadStatus::NotOpen;
    try {
        const LoadStatus status = load(d, e);
        // A failed load leaves an empty model, never one filled in part.
        if (status != LoadStatus::Loaded) *e = Edits{};
        return status;
    } catch (const std::bad_alloc&) {
        *e = Edits{};
        return LoadStatus::NoMemory;
    }
}

// ==== what the model holds =========================================================

CARDNUM editCount(const Edits* e) { return static_cast<CARDNUM>(e->Cards.size()); }

// The view points into the file's bytes or into the card's own string, so an edit may invalidate
// it: copy it before changing the model. The index must be valid. An added card is always marked
// renamed, so its missing origin is never used to find an entry.
std::string_view cardLine(const Edits* e, CARDNUM i) {
    const EditCard& card = e->Cards[static_cast<size_t>(i)];
    return card.Renamed ? std::string_view{card.Line} : entryLine(e, card.Origin);
}

std::string_view cardText(const Edits* e, CARDNUM i) {
    const EditCard& card = e->Cards[static_cast<size_t>(i)];
    // The text comes back in the deck's own encoding, not in UTF-8.
    if (card.TextEdited) return card.Text;
    const OriginalCard* original = originalOf(e, card);
    // A card cut short within its two words has its empty text past the end.
    if (!original || original->Type == CardDamaged || original->TextLength == 0) return {};
    return {reinterpret_cast<const char*>(e->Bytes.data()) + original->TextOffset, original->TextLength};
}

BYTE cardType(const Edits* e, CARDNUM i) {
    const EditCard& card = e->Cards[static_cast<size_t>(i)];
    const OriginalCard* original = originalOf(e, card);
    // A new text without a kept picture makes any card a text card, so a damaged card is no longer
    // damaged once it is given one.
    if (!original || (card.TextEdited && !card.PictureKept)) return CardText;
    return original->Type;
}

CardDamage cardDamage(const Edits* e, CARDNUM i) {
    const EditCard& card = e->Cards[static_cast<size_t>(i)];
    const OriginalCard* original = originalOf(e, card);
    // original cannot be null where it is used, since only an original's own type can be
    // CardDamaged.
    return cardType(e, i) == CardDamaged ? original->Damage : CardDamage::None;
}

bool cardEdited(const Edits* e, CARDNUM i) {
    const EditCard& card = e->Cards[static_cast<size_t>(i)];
    // An untouched copy of an unedited card counts as unedited too, although making it marked the
    // model changed.
    return card.Origin < 0 || card.Renamed || card.TextEdited;
}

size_t maxLineChars(const Edits* e) {
    // One unit of the short field is left for the closing NUL, so 20 units hold 19. The other
    // forms all take 39.
    return e->Form == DeckForm::DKOShort ? UnicodeShortIndexChars - 1 : 39;
}

// ==== characters ===================================================================

bool canWrite(const Edits* e, char32_t c) {
    if (c == 0 || (c >= 0x80 && c <= 0x9F)) return false;
    if (isUnicode(e)) return text::isScalarValue(c);
    uint8_t byte;
    return text::codepage::encode(c, &byte);
}

// On failure out holds what was converted before the bad character, and failedAt its byte offset
// in the UTF-8: for "ab" followed by a NUL, 2. failedAt may be null.
bool encodeText(const Edits* e, std::string_view utf8, std::string* out, size_t* failedAt) {
    out->clear();
    for (size_t at = 0; at < utf8.size();) {
        const text::Utf8Char c = text::fromUtf8(utf8.data() + at, utf8.size() - at);
        if (!c.Valid || !canWrite(e, c.Char)) {
            if (failedAt) *failedAt = at;
            return false;
        }
        if (isUnicode(e)) {
            unsigned char units[4];
            const size_t n = text::utf16::encode(c.Char, units);
            out->append(reinterpret_cast<const char*>(units), n);
        } else {
            uint8_t byte = 0;
            text::codepage::encode(c.Char, &byte);
            out->push_back(static_cast<char>(byte));
        }
        at += c.Length;
    }
    return true;
}

std::string decodeText(const Edits* e, std::string_view textBytes) {
    std::string out;
    if (!isUnicode(e)) {
        text::codepage::appendUtf8(out, textBytes.data(), textBytes.size());
        return out;
    }
    // The string is made as large as the result could be, then cut to the length decoded.
    out.resize(text::utf16::maxUtf8(textBytes.size()));
    text::utf16::Decoder decoder;
    const size_t n = text::utf16::decode(decoder, reinterpret_cast<const unsigned char*>(textBytes.data()),
                                         textBytes.size(), out.data(), true);
    out.resize(n);
    return out;
}

// ==== changes ======================================================================

EditStatus checkLine(const Edits* e, std::string_view line) {
    const size_t unit = isUnicode(e) ? 2 : 1;
    if (line.size() % unit != 0) return EditStatus::NotText;
    // The limit is in units, not characters, so a surrogate pair counts as two.
    if (line.size() / unit > maxLineChars(e)) return EditStatus::TooLong;
    // line[at + 1] is within the line because odd sizes were refused above. A unit with a single
    // zero byte passes; only a whole zero unit would end the field early.
    for (size_t at = 0; at < line.size(); at += unit)
        if (line[at] == 0 && (unit == 1 || line[at + 1] == 0)) return EditStatus::NotText;
    return EditStatus::Done;
}

EditStatus checkText(const Edits* e, std::string_view textBytes) {
    if (isUnicode(e) && textBytes.size() % 2 != 0) return EditStatus::NotText;
    // A DKO text of 100 units counts as 100, while the same text in a DKOShort deck counts as 200,
    // because its length word counts bytes.
    const size_t units = countsCharacters(e) ? textBytes.size() / 2 : textBytes.size();
    return units > MaxTextUnits ? EditStatus::TooLong : EditStatus::Done;
}

// The card stays put if it fits between its neighbours, so a deck that was not sorted is not
// rearranged around it. Otherwise it alone moves, to just before the first card that sorts after
// it, and so behind its equals. With A, C, E and the first renamed D, C and E are left, D goes in
// at 1, and 1 is returned.
CARDNUM placeCard(Edits* e, CARDNUM i) {
    const auto at = static_cast<size_t>(i);
    const size_t n = e->Cards.size();
    // This must be a copy: the card is moved away below, and a view of its line would not outlive
    // that.
    const std::string line{cardLine(e, i)};
    const bool afterPrevious = at == 0 || compareLines(e, cardLine(e, i - 1), line) <= 0;
    const bool beforeNext = at + 1 == n || compareLines(e, line, cardLine(e, i + 1)) <= 0;
    if (afterPrevious && beforeNext) return i;

    EditCard moving = std::move(e->Cards[at]);
    e->Cards.erase(e->Cards.begin() + static_cast<std::ptrdiff_t>(at));
    size_t to = 0;
    while (to < e->Cards.size() && compareLines(e, cardLine(e, static_cast<CARDNUM>(to)), line) <= 0) ++to;
    e->Cards.insert(e->Cards.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
    return static_cast<CARDNUM>(to);
}

EditResult renameCard(Edits* e, CARDNUM i, std::string_view line) {
    if (e->Spent) return refused(EditStatus::Spent);
    if (!validCard(e, i)) return refused(EditStatus::NoCard);
    if (const EditStatus why = checkLine(e, line); why != EditStatus::Done) return refused(why);
    try {
        EditCard& card = e->Cards[static_cast<size_t>(i)];
        card.Line = line;
        card.Renamed = true;
        e->Changed = true;
        return done(placeCard(e, i));
    } catch (const std::bad_alloc&) {
        return refused(EditStatus::NoMemory);
    }
}

EditResult setCardText(Edits* e, CARDNUM i, std::string_view textBytes) {
    if (e->Spent) return refused(EditStatus::Spent);
    if (!validCard(e, i)) return refused(EditStatus::NoCard);
    if (const EditStatus why = checkText(e, textBytes); why != EditStatus::Done) return refused(why);
    try {
        EditCard& card = e->Cards[static_cast<size_t>(i)];
        const OriginalCard* original = originalOf(e, card);
        // The text is stored before the flag is set, so if memory runs out here an unedited card
        // goes on showing its original text.
        card.Text = textBytes;
        card.TextEdited = true;
        // This is worked out from the original each time, so a picture survives any number of new
        // texts.
        card.PictureKept = original && original->Type == CardPicture;
        e->Changed = true;
        return done(i);
    } catch (const std::bad_alloc&) {
        return refused(EditStatus::NoMemory);
    }
}

EditResult addCard(Edits* e, std::string_view line, std::string_view textBytes) {
    if (e->Spent) return refused(EditStatus::Spent);
    if (e->Cards.size() >= static_cast<size_t>(MaxCards)) return refused(EditStatus::Full);
    if (const EditStatus why = checkLine(e, line); why != EditStatus::Done) return refused(why);
    if (const EditStatus why = checkText(e, textBytes); why != EditStatus::Done) return refused(why);
    try {
        EditCard card;
        // With both flags set, line and text are taken from the card itself and no original is
        // needed.
        card.Renamed = true;
        card.Line = line;
        card.TextEdited = true;
        card.Text = textBytes;
        e->Cards.push_back(std::move(card));
        e->Changed = true;
        // The card is added last and then sorted in, so the index returned need not be the last
        // one.
        return done(placeCard(e, static_cast<CARDNUM>(e->Cards.size() - 1)));
    } catch (const std::bad_alloc&) {
        return refused(EditStatus::NoMemory);
    }
}

EditResult duplicateCard(Edits* e, CARDNUM i) {
    if (e->Spent) return refused(EditStatus::Spent);
    if (!validCard(e, i)) return refused(EditStatus::NoCard);
    if (e->Cards.size() >= static_cast<size_t>(MaxCards)) return refused(EditStatus::Full);
    try {
        // The copy shares the original's bytes through Origin and takes any edits along.
        EditCard copy = e->Cards[static_cast<size_t>(i)];
        // A copied picture gets an ID of its own: with 7 in the header and 9 the highest in a
        // picture, the copy gets 10, and the header written is raised to match. The test against
        // UINT32_MAX keeps the counter from wrapping to 0, which the writer takes to mean no new
        // ID.
        if (hasObjectIds(e) && cardType(e, i) == CardPicture && e->HighestObjectId < UINT32_MAX)
            copy.ObjectId = ++e->HighestObjectId;
        // The copy has the same line as its source, so right behind it is already in order.
        e->Cards.insert(e->Cards.begin() + i + 1, std::move(copy));
        e->Changed = true;
        return done(i + 1);
    } catch (const std::bad_alloc&) {
        return refused(EditStatus::NoMemory);
    }
}

EditResult deleteCard(Edits* e, CARDNUM i) {
    if (e->Spent) return refused(EditStatus::Spent);
    if (!validCard(e, i)) return refused(EditStatus::NoCard);
    // Only the list entry goes. Originals keeps its size, so the other cards' origins still hold.
    e->Cards.erase(e->Cards.begin() + i);
    e->Changed = true;
    const auto left = static_cast<CARDNUM>(e->Cards.size());
    // The index returned is that of the card now in this place, or of the last one if the end was
    // deleted: 1 after deleting card 2 of 0 to 2. An emptied deck gives Done with -1.
    return done(i < left ? i : left - 1);
}

EditResult restoreCard(Edits* e, CARDNUM i) {
    if (e->Spent) return refused(EditStatus::Spent);
    if (!validCard(e, i)) return refused(EditStatus::NoCard);
    EditCard& card = e->Cards[static_cast<size_t>(i)];
    // An added card has no original to go back to, so it is left as it is and reported done.
    if (card.Origin < 0) return done(i);
    // The flags are cleared before placing, because placeCard sorts by cardLine, which must give
    // the entry's own line again. ObjectId is left alone, so a restored copy of a picture keeps
    // its own ID.
    card.Renamed = false;
    card.TextEdited = false;
    card.PictureKept = false;
    card.Line.clear();
    card.Text.clear();
    e->Changed = true;
    try {
        // The card goes where its line sorts now, which in an unsorted deck may not be where it
        // was first read.
        return done(placeCard(e, i));
    } catch (const std::bad_alloc&) {
        return refused(EditStatus::NoMemory);
    }
}

}  // namespace deck
