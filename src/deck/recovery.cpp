// The recovery file: written from the model's cards, read back onto a model
// of the same deck.
#include "deck/recovery.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "deck/littleendian.h"
#include "platform/files.h"
#include "platform/safewrite.h"
#include "platform/syscalls.h"
#include "platform/writes.h"

namespace deck {

namespace {

// Written without a terminating NUL: both sides count it with sizeof, so it takes eight bytes in
// the file.
constexpr char Magic[8] = {'S', 'L', 'F', 'E', 'D', 'I', 'T', 'S'};
// applyRecovery takes this value and no other, so a file with a different number is reported as
// Torn, not parsed on a guess.
constexpr unsigned Version = 1;
// Stands in the origin field where an original card's index would be. The reader tests for it
// before the range check, which would otherwise refuse it.
constexpr uint32_t AddedCard = 0xFFFFFFFF;
// The flags are separate bits: a card both renamed and given a text stores 3, and an unchanged
// original stores 0.
constexpr uint8_t FlagRenamed = 1;
constexpr uint8_t FlagText = 2;
// The largest recovery file read: every card of a full deck with its
// longest text, and room to spare.
constexpr uint64_t MostBytes = uint64_t{1} << 32;

// ==== writing ===================================================================

void put8(std::string& out, unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); }
// Low byte first: 0x1234 goes out as 34 12. put8 masks its argument, so bits above the sixteenth
// are dropped, not reported.
void put16(std::string& out, unsigned v) {
    put8(out, v);
    put8(out, v >> 8);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(std::string& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v & 0xFFFFFFFF));
    put32(out, static_cast<uint32_t>(v >> 32));
}

// ==== reading ===================================================================

// Fields read in order; the first that does not fit makes every later read
// fail too.
struct Reader {
    // A view, not a copy: the buffer behind it must outlive the reader and whatever take and bytes
    // return.
    std::string_view Bytes;
    size_t At = 0;
    bool Ok = true;

    // Compares with what is left instead of adding n to At, so a huge length from the file cannot
    // wrap round. At never passes the end, so the subtraction cannot either.
    bool has(size_t n) const { return Ok && n <= Bytes.size() - At; }
    // On failure At stays put and Ok is cleared for good. With 10 bytes and At at 8, a u32 finds 2
    // left, returns 0, and a later u8 fails as well, though a byte remains.
    const unsigned char* take(size_t n) {
        if (!has(n)) {
            Ok = false;
            return nullptr;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data() + At);
        At += n;
        return p;
    }
    // A failed read gives 0, which is also a valid value, so callers must look at Ok before
    // relying on what they read.
    unsigned u8() {
        const unsigned char* p = take(1);
        return p ? p[0] : 0;
    }
    unsigned u16() {
        const unsigned char* p = take(2);
        return p ? le16(p) : 0;
    }
    uint32_t u32() {
        const unsigned char* p = take(4);
        return p ? le32(p) : 0;
    }
    uint64_t u64() {
        // Read in a statement of its own because the operands of | have no fixed order, and the
        // low half comes first in the file.
        const uint64_t low = u32();
        return low | uint64_t{u32()} << 32;
    }
    std::string_view bytes(size_t n) {
        const unsigned char* p = take(n);
        return p ? std::string_view{reinterpret_cast<const char*>(p), n} : std::string_view{};
    }
};

// The file at path, whole: 0, or the errno.
int readWhole(const std::string& path, std::string* out) {
    int fd = -1;
    // One attempt plus InterruptedRetries more, repeated only for EINTR; any other error leaves
    // the loop with errno still set for the return below.
    for (int tries = 0; tries <= platform::InterruptedRetries && fd < 0; ++tries) {
        fd = platform::openFile(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno != EINTR) break;
    }
    if (fd < 0) return errno;
    char buffer[16384];
    uint64_t at = 0;
    int interrupted = 0;
    int error = 0;
    for (;;) {
        const ssize_t got = platform::readFile(fd, buffer, sizeof buffer, at);
        // Counts interruptions in a row: each read that brings bytes sets the count back to 0, so
        // a long file is not given up for scattered ones.
        if (got < 0 && errno == EINTR && interrupted++ < platform::InterruptedRetries) continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0) break;
        interrupted = 0;
        at += static_cast<uint64_t>(got);
        // Tested before the append, so out never grows beyond MostBytes.
        if (at > MostBytes) {
            error = EFBIG;
            break;
        }
        out->append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return error;
}

}  // namespace

std::string recoveryPath(const std::string& deckPath) { return platform::hiddenBeside(deckPath, ".unsaved"); }

bool recoveryBytes(const Edits* e, std::string* out) {
    try {
        out->clear();
        out->append(Magic, sizeof Magic);
        put16(*out, Version);
        put8(*out, static_cast<unsigned>(e->Form));
        // Filler: the reader steps over this byte without checking its value.
        put8(*out, 0);
        put64(*out, e->Identity.Size);
        put64(*out, static_cast<uint64_t>(e->Identity.ModifiedSeconds));
        put32(*out, static_cast<uint32_t>(e->Identity.ModifiedNanoseconds));
        put64(*out, e->Identity.Hash);
        put32(*out, static_cast<uint32_t>(e->Cards.size()));
        for (const EditCard& card : e->Cards) {
            put32(*out, card.Origin >= 0 ? static_cast<uint32_t>(card.Origin) : AddedCard);
            put8(*out, (card.Renamed ? FlagRenamed : 0u) | (card.TextEdited ? FlagText : 0u));
            put32(*out, card.ObjectId);
            if (card.Renamed) {
                put16(*out, static_cast<unsigned>(card.Line.size()));
                out->append(card.Line);
            }
            if (card.TextEdited) {
                put32(*out, static_cast<uint32_t>(card.Text.size()));
                out->append(card.Text);
            }
        }
        // The hash is computed before put64 appends anything, so it covers exactly the bytes
        // before it. This must stay the last write.
        put64(*out, contentHash(reinterpret_cast<const uint8_t*>(out->data()), out->size()));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int writeRecovery(const Edits* e) {
    if (e->Spent) return EINVAL;
    try {
        std::string bytes;
        // recoveryBytes turns its own lack of memory into false; the catch below serves the path
        // and the rest.
        if (!recoveryBytes(e, &bytes)) return ENOMEM;
        // Only its owner reads it: it holds the cards' texts.
        const platform::Replaced put = platform::replaceFile(
            recoveryPath(e->Path), 0600, true,
            [&bytes](int fd) { return platform::writeAll(fd, bytes.data(), bytes.size()); });
        return put.Error;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int removeRecovery(const std::string& deckPath) {
    try {
        // A file already gone counts as success, so this may be called whether or not one was ever
        // written.
        if (unlink(recoveryPath(deckPath).c_str()) == 0 || errno == ENOENT) return 0;
        return errno;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

RecoveryStatus applyRecovery(Edits* e, std::string_view bytes) {
    constexpr size_t CheckBytes = 8;
    // Keeps the subtraction in the next line from wrapping and guarantees that the body holds at
    // least the eight bytes compared with Magic.
    if (bytes.size() < sizeof Magic + CheckBytes) return RecoveryStatus::Torn;
    const std::string_view body = bytes.substr(0, bytes.size() - CheckBytes);
    const uint64_t check =
        le32(reinterpret_cast<const unsigned char*>(bytes.data() + body.size())) |
        uint64_t{le32(reinterpret_cast<const unsigned char*>(bytes.data() + body.size() + 4))} << 32;
    if (contentHash(reinterpret_cast<const uint8_t*>(body.data()), body.size()) != check)
        return RecoveryStatus::Torn;

    if (std::memcmp(body.data(), Magic, sizeof Magic) != 0) return RecoveryStatus::Torn;
    Reader r{body, sizeof Magic};
    if (r.u16() != Version) return RecoveryStatus::Torn;
    const unsigned form = r.u8();
    r.u8();
    const uint64_t size = r.u64();
    r.u64();  // the time of change, for people: a copy of the same bytes is the same deck
    r.u32();
    const uint64_t hash = r.u64();
    const uint32_t count = r.u32();
    if (!r.Ok) return RecoveryStatus::Torn;
    // Stale is given only once the check, magic, version and header have held, so a damaged file
    // is never taken for one from another deck.
    if (form != static_cast<unsigned>(e->Form) || size != e->Identity.Size || hash != e->Identity.Hash)
        return RecoveryStatus::Stale;
    // Bounds the count before the vector is sized from it.
    if (count > static_cast<uint32_t>(MaxCards)) return RecoveryStatus::Torn;

    try {
        std::vector<EditCard> cards(count);
        uint32_t highest = e->HighestObjectId;
        for (EditCard& card : cards) {
            const uint32_t origin = r.u32();
            const unsigned flags = r.u8();
            card.ObjectId = r.u32();
            // Ok stays false after a failure, so one test covers all three fields. A flag bit
            // other than the two known, such as 4, is refused too.
            if (!r.Ok || (flags & ~unsigned{FlagRenamed | FlagText}) != 0) return RecoveryStatus::Torn;
            if (origin == AddedCard) {
                // An added card has no original to take its line or text from, so it must bring
                // both.
                if (flags != (FlagRenamed | FlagText)) return RecoveryStatus::Torn;
            } else if (origin >= e->Originals.size()) {
                return RecoveryStatus::Torn;
            } else {
                card.Origin = static_cast<CARDNUM>(origin);
            }
            card.Renamed = (flags & FlagRenamed) != 0;
            card.TextEdited = (flags & FlagText) != 0;
            if (card.Renamed) card.Line = r.bytes(r.u16());
            if (card.TextEdited) card.Text = r.bytes(r.u32());
            if (!r.Ok) return RecoveryStatus::Torn;
            if (card.Renamed && checkLine(e, card.Line) != EditStatus::Done) return RecoveryStatus::Torn;
            if (card.TextEdited && checkText(e, card.Text) != EditStatus::Done) return RecoveryStatus::Torn;
            // Origin is tested first so that an added card never indexes Originals.
            const bool picture =
                card.Origin >= 0 && e->Originals[static_cast<size_t>(card.Origin)].Type == CardPicture;
            // Not stored in the file: worked out from the original's type and the text flag.
            card.PictureKept = card.TextEdited && picture;
            // Only a picture's object has an ID to be given.
            const bool ids = e->Form == DeckForm::RRG || e->Form == DeckForm::DKO;
            if (card.ObjectId != 0 && (!ids || !picture)) return RecoveryStatus::Torn;
            if (card.ObjectId > highest) highest = card.ObjectId;
        }
        // Bytes left over after the last card mean the count and the contents disagree.
        if (r.At != body.size()) return RecoveryStatus::Torn;
        // The first writes to the model, made once every card has passed; each earlier return
        // leaves it as it was.
        e->Cards = std::move(cards);
        e->HighestObjectId = highest;
        e->Changed = true;
        return RecoveryStatus::Applied;
    } catch (const std::bad_alloc&) {
        return RecoveryStatus::NoMemory;
    }
}

RecoveryRead readRecovery(Edits* e) {
    try {
        std::string bytes;
        const int error = readWhole(recoveryPath(e->Path), &bytes);
        // No file is the ordinary case, kept apart from a file that exists but cannot be read.
        if (error == ENOENT) return {RecoveryStatus::None, 0};
        if (error != 0) return {RecoveryStatus::Failed, error};
        return {applyRecovery(e, bytes), 0};
    } catch (const std::bad_alloc&) {
        return {RecoveryStatus::NoMemory, 0};
    }
}

}  // namespace deck
