// Opening a deck without the screen, and walking its cards.
#include "export/deckwalk.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace exporting {

namespace {

// A read that came back shorter than the file's size allows: the read failed.
bool readFailed(const deck::Deck& D, uint64_t offset, size_t want, size_t got) {
    const uint64_t size = platform::fileSize(D.Stream);
    // An offset at or past the end expects nothing, which also keeps the unsigned subtraction from
    // wrapping. In a file of 1000 bytes, 52 wanted at offset 990 can give only 10: getting 10
    // passes, getting 9 is a failed read.
    const uint64_t there = offset >= size ? 0 : size - offset;
    return got < (there < want ? there : want);
}

}  // namespace

// ==== opening and closing ====================================================

bool openExportDeck(const char* name, ExportDeck& deck, DeckProblem& problem, bool withIndex) {
    deck = ExportDeck{};
    // Only the pointer is kept, so the caller's string has to outlive the record.
    deck.Name = name;
    deck::Deck& D = deck.Deck;
    auto fail = [&](DeckFault fault, const std::string& more = "") {
        problem.Fault = fault;
        problem.Message = deckFaultReason(fault).Message + more;
        closeExportDeck(deck);
        return false;
    };
    // As the viewer takes a name: letters in upper case.
    if (!deck::setName(&D, name)) return fail(DeckFault::NameTooLong);
    platform::strupr(D.FileSpec);
    int error = 0;
    const deck::Opened opened = deck::openFile(&D, &error);
    if (opened == deck::Opened::Interrupted) return fail(DeckFault::Interrupted);
    if (opened != deck::Opened::Yes) {
        if (error == ENOENT) return fail(DeckFault::NotFound);
        if (error == platform::NotRegularFile) return fail(DeckFault::NotRegularFile);
        return fail(DeckFault::CannotOpen, std::string(" (") + std::strerror(error) + ")");
    }
    deck.File = platform::cardFilePath(D.Stream);
    const deck::HeaderRead header = deck::readHeader(&D);
    // Tested before CardFile, so that a header that could not be read is told as a failed read and
    // not as a file of the wrong kind.
    if (header.ReadFailed) return fail(DeckFault::ReadFailed);
    if (!header.CardFile) return fail(DeckFault::NotCardFile);
    deck.Form = deck::formName(&D);
    deck.Count = D.Size;
    if (!withIndex && !D.Unicode) return true;  // a DKO deck's lines are decoded with its index
    switch (D.Unicode ? deck::readIndex(&D) : deck::readOffsets(&D)) {
    case deck::IndexRead::Read: return true;
    case deck::IndexRead::NoMemory: return fail(DeckFault::NoMemory);
    case deck::IndexRead::ReadFailed: break;
    }
    return fail(DeckFault::ReadFailed);
}

void closeExportDeck(ExportDeck& deck) {
    // The close comes first, since the assignment wipes the state it works on. Name, File, Form
    // and Count lie outside the inner record and stay, so a failed open can still be reported with
    // them.
    deck::close(&deck.Deck);
    deck.Deck = deck::Deck{};
}

const char* deckForm(const ExportDeck& deck) { return deck::formName(&deck.Deck); }

// ==== cards ==================================================================

ExportCard exportCard(ExportDeck& deck, size_t i, const CardIndexType* e) {
    deck::Deck& D = deck.Deck;
    // Filled by cardLayout and read by the last initializer below. A braced list is evaluated left
    // to right, so the layout has to stay ahead of the pointer in the record.
    const unsigned char* held = nullptr;
    // Built in place: the layout is most of the record.
    return ExportCard{static_cast<CARDNUM>(i + 1), e,
                      D.Lines ? deck::indexLine(&D, static_cast<CARDNUM>(i)) : entryLine(e),
                      deck::cardLayout(&D, e->cardOffset, &held), reinterpret_cast<const char*>(held)};
}

const unsigned char* walkPiece(ExportDeck& deck, size_t first, size_t count,
                               unsigned char (&raw)[WalkPieceBytes]) {
    deck::Deck& D = deck.Deck;
    const size_t want = count * size_t{IndexEntrySize};
    // Entries follow the header without gaps: with 52 bytes each, entry 1024 starts 53248 bytes
    // after it.
    const uint64_t offset = D.HeaderSize + uint64_t{first} * IndexEntrySize;
    const size_t got = platform::readBeside(D.Stream, offset, raw, want);
    if (readFailed(D, offset, want, got)) return nullptr;
    // A file that ends inside its index is no failed read. The walk still visits all count
    // entries, so the tail is cleared or they would be made of leftover bytes.
    std::memset(raw + got, 0, want - got);
    return raw;
}

const CardIndexType* pieceEntry(const unsigned char* entries, size_t k, CardIndexType& own) {
    const unsigned char* p = entries + k * size_t{IndexEntrySize};
    // On a little-endian machine the entry's bytes already are the record.
    if constexpr (std::endian::native == std::endian::little) {
        // This points into the piece itself and leaves own untouched, so the entry lasts only
        // until the next piece is read into the same buffer.
        return reinterpret_cast<const CardIndexType*>(p);
    } else {
        own = deck::decodeIndexEntry(p);
        return &own;
    }
}

const Reason* otherCardDamage(const ExportCard& card) {
    // Damage noted in the layout wins; the bitmap test below only catches a card whose layout
    // reports none.
    if (const Reason* reason = damageReason(card.Layout.Damage)) return reason;
    const PictureInfoType& p = card.Layout.Picture;
    if (card.Layout.Type == deck::CardPicture && p.Object == ObjectKind::MgcBitmap && p.Kind == PictureKind::None)
        return damageReason(CardFault::BitmapShort);
    return nullptr;
}

size_t unicodeChunk(ExportDeck& deck, uint64_t offset, uint64_t left, text::utf16::Decoder& decoder,
                    bool& heldCr, char* out, size_t* read) {
    unsigned char units[TextChunkSize];
    const size_t want = left < TextChunkSize ? static_cast<size_t>(left) : TextChunkSize;
    const size_t got = platform::readAt(deck.Deck.Stream, offset, units, want);
    // True at the text's end or on a short read. With 20000 bytes left, the first stretch takes
    // 16384 and is not the last; the second takes the remaining 3616 and is.
    const bool last = got < want || got == left;
    size_t n = 0;
    // The held CR takes the one byte that UnicodeChunkRoom adds to the decoder's largest output.
    if (heldCr) {
        out[n++] = '\r';
        heldCr = false;
    }
    n += text::utf16::decode(decoder, units, got, out + n, last);
    // A last stretch never holds its CR back, as no later call would put it out. A CR that is the
    // whole output is passed on too, so a stretch is not emptied by this.
    if (!last && n > 1 && out[n - 1] == '\r') {
        heldCr = true;
        --n;
    }
    *read = got;
    return n;
}

size_t readTextChunk(ExportDeck& deck, uint64_t offset, size_t n, char* buffer) {
    return platform::readAt(deck.Deck.Stream, offset, buffer, n);
}

size_t viewTextChunk(ExportDeck& deck, uint64_t offset, size_t n, const char** bytes) {
    const unsigned char* held = nullptr;
    size_t got = 0;
    // Null, not a count of 0, is what sends forEachTextChunk to readTextChunk instead.
    if (!platform::viewAt(deck.Deck.Stream, offset, n, &held, &got)) {
        *bytes = nullptr;
        return 0;
    }
    *bytes = reinterpret_cast<const char*>(held);
    return got;
}

const unsigned char* indexPiece(ExportDeck& deck, size_t first, size_t count,
                                unsigned char (&raw)[IndexPieceBytes]) {
    deck::Deck& D = deck.Deck;
    const size_t want = count * size_t{IndexEntrySize};
    const uint64_t offset = D.HeaderSize + uint64_t{first} * IndexEntrySize;
    const unsigned char* held = nullptr;
    size_t got = 0;
    if (platform::viewAt(D.Stream, offset, want, &held, &got)) {
        // A whole piece is used where it lies. A partial one is copied, because its missing tail
        // has to be zeroed and the window's bytes are read-only here.
        if (got == want) return held;
        if (got > 0) std::memcpy(raw, held, got);
    } else {
        got = platform::readAt(D.Stream, offset, raw, want);
    }
    // Both routes meet here, so a short view is judged by the file's size just as a short read is.
    if (readFailed(D, offset, want, got)) return nullptr;
    std::memset(raw + got, 0, want - got);
    return raw;
}

}  // namespace exporting
