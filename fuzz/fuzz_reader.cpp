// Any bytes as a card file: open it, load its index, read every card, run the
// finders and draw the card view, on the headless screen with a key script of
// Enters. Every entry and every card must be what the file's bytes say (the
// zeros of a file that ends early included; a picture's text only from the
// card's data after the picture, never from its bytes); then the file is changed under
// the open deck (cut, or its bytes changed from some point on) and every card
// read again must be what the file holds now, never what it held before.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "console/headless.h"
#include "littleendian.h"
#include "platform/platform.h"
#include "stackleaf.h"
#include "wholefile.h"

namespace {

struct RunEnded {
    int Status;
};

[[noreturn]] void throwExit(int status) { throw RunEnded{status}; }

void check(bool ok, const char* why) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_reader: %s\n", why);
        std::abort();
    }
}

// One file for the whole session, rewritten for every input.
char DeckPath[] = "/tmp/stackleaf-fuzz-XXXXXX.crd";

void removeDeck() { unlink(DeckPath); }

const char* deckPath() {
    static const bool made = [] {
        int fd = mkstemps(DeckPath, 4);
        if (fd < 0) {
            std::perror("mkstemps");
            std::abort();
        }
        close(fd);
        std::atexit(removeDeck);
        return true;
    }();
    (void)made;
    return DeckPath;
}

void writeDeck(const std::string& bytes) { writeWholeFile(deckPath(), bytes); }

// ==== what the bytes say ===================================================

// A byte of the file; past its end, 0.
unsigned byteAt(const std::string& file, uint64_t at) {
    return at < file.size() ? static_cast<unsigned char>(file[static_cast<size_t>(at)]) : 0u;
}

unsigned word(const std::string& file, uint64_t at) { return byteAt(file, at) | byteAt(file, at + 1) << 8; }

// Index entry n: the offset and the 40 bytes of the line. index is the
// file from the first entry on, with zeros for the entries it does not hold.
void checkEntry(const std::string& index, const DeckType& D, CARDNUM n) {
    const CardIndexType& e = D.CI[n];
    const size_t at = size_t{52} * static_cast<size_t>(n);
    const auto* p = reinterpret_cast<const unsigned char*>(index.data()) + at + 6;
    const DWORD offset = le32(p);
    check(e.cardOffset == offset, "an index entry's offset is not the file's");
    check(std::memcmp(e.szIndexText, index.data() + at + 11, IndexTextSize) == 0,
          "an index line is not the file's");
    check(indexLineLength(&e) <= IndexTextSize, "an index line runs past its entry");
}

// Where the card at this offset ends: the next larger offset of any card,
// or the file's end.
// sorted: every card's offset, in increasing order.
uint64_t dataEnd(const std::vector<DWORD>& sorted, const std::string& file, DWORD offset) {
    auto next = std::upper_bound(sorted.begin(), sorted.end(), offset);
    return next != sorted.end() && *next < file.size() ? *next : file.size();
}

// [at, at + n) and [from, from + length) share no byte.
bool apart(uint64_t at, uint64_t n, uint64_t from, uint64_t length) {
    return n == 0 || length == 0 || at + n <= from || from + length <= at;
}

// The card at this offset: a damaged card's line, a picture's placeholder
// (with the text after the picture, from within the card's data and never
// from the picture's bytes), or the text bytes the file holds.
void checkCard(DeckType& D, const std::vector<DWORD>& sorted, const std::string& file, DWORD offset) {
    CardInfoType C;
    int type = getCardInfo(&D, offset, &C);
    check(type == C.Type, "getCardInfo's result is not the card's type");
    const char* text = C.Data.T.entryText;
    check(text != nullptr, "a card without its text");
    check(C.Data.T.textLen >= 0, "a negative text length");
    size_t len = static_cast<size_t>(C.Data.T.textLen);
    check(text[len] == '\0', "a text without its NUL at textLen");
    const uint64_t indexEnd = uint64_t{D.HeaderSize} + 52 * uint64_t(D.Size);
    const uint64_t end = dataEnd(sorted, file, offset);
    const PictureInfoType& p = C.Picture;
    if (offset < indexEnd || offset >= file.size()) {
        check(type == CardDamaged, "a card outside the data not named damaged");
        check(std::strcmp(text, DamagePlaceholder) == 0, "a damaged card without its line");
    } else if (word(file, offset) != 0) {
        check(type == CardPicture, "a picture card read as text");
        const size_t placeholder = std::strlen(GraphicPlaceholder);
        check(len >= placeholder && std::memcmp(text, GraphicPlaceholder, placeholder) == 0,
              "a picture card without the placeholder");
        check(p.Object != ObjectKind::None, "a picture card without its picture");
        if (p.Object == ObjectKind::Unknown)
            check(len == placeholder, "text shown for a picture of no certain size");
        if (len > placeholder) {
            check(len > placeholder + 2 && text[placeholder] == '\r' && text[placeholder + 1] == '\n',
                  "a picture's text not on its own row");
            const uint64_t at = p.TextLenOffset + 2;
            const uint64_t n = len - placeholder - 2;
            check(p.TextLenOffset >= offset && at + n <= end, "a picture's text outside the card's data");
            check(std::memcmp(text + placeholder + 2, file.data() + at, n) == 0,
                  "a picture's text is not the file's bytes");
            check(apart(at, n, p.DataOffset, p.DataLength) && apart(at, n, p.NativeOffset, p.NativeLength) &&
                      apart(at, n, p.LinkOffset, p.LinkLength),
                  "text taken from picture bytes");
        }
        if (p.Object != ObjectKind::Unknown) {
            auto within = [&](uint64_t at, uint64_t n) { return n == 0 || (at >= offset && at + n <= end); };
            check(within(p.DataOffset, p.DataLength) && within(p.NativeOffset, p.NativeLength) &&
                      within(p.LinkOffset, p.LinkLength) && within(p.TextLenOffset, 2),
                  "a picture's parts outside the card's data");
        }
    } else {
        check(type == CardText, "a text card read as a picture");
        const unsigned stored = word(file, uint64_t{offset} + 2);
        uint64_t start = uint64_t{offset} + 4;
        size_t available = start < file.size() ? file.size() - static_cast<size_t>(start) : 0;
        size_t expected = static_cast<int16_t>(stored) <= 0 ? 0 : stored;
        // The length whose high byte is 0xFF and whose low byte alone ends the card's data.
        if ((stored >> 8) == 0xFF && start + stored > end && start + (stored & 0xFF) == end)
            expected = stored & 0xFF;
        if (expected > available) expected = available;
        check(len == expected, "a text is not as long as the file allows");
        check(std::memcmp(text, file.data() + (expected ? start : 0), expected) == 0,
              "a text is not the file's bytes");
    }
    platform::release(C.Data.T.entryText);
}

// The cards read one by one: all of a small deck, the two ends of a large
// one (the finders still visit every card).
bool readOne(const DeckType& D, CARDNUM i) { return i < 256 || i >= D.Size - 16; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::setExitHandler(throwExit);
    const std::string file(reinterpret_cast<const char*>(data), size);
    writeDeck(file);
    con::headless::start(std::vector<int>(16, con::KEY_ENTER));
    setRegions();
    MenuStackPos = -1;

    DeckType Deck{};
    std::snprintf(Deck.FileSpec, sizeof Deck.FileSpec, "%s", deckPath());
    try {
        if (openDeck(&Deck) == 0) {
            check(size >= 3 && (file.compare(0, 3, "MGC") == 0 || file.compare(0, 3, "RRG") == 0),
                  "a file without a signature opened");
            CARDNUM count = static_cast<CARDNUM>(word(file, Deck.Type == 0 ? 3 : 7));
            check(Deck.Size == count, "the card count is not the file's");
            loadDeckIndex(&Deck);
            std::string index = file.substr(Deck.HeaderSize < size ? Deck.HeaderSize : size);
            index.resize(size_t{52} * static_cast<size_t>(Deck.Size) + 52, '\0');
            std::vector<DWORD> sorted;
            for (CARDNUM i = 0; i < Deck.Size; ++i) sorted.push_back(DWORD{Deck.CI[i].cardOffset});
            std::sort(sorted.begin(), sorted.end());
            {
                platform::FileOperation operation;
                for (CARDNUM i = 0; i < Deck.Size; ++i) {
                    checkEntry(index, Deck, i);
                    if (readOne(Deck, i)) checkCard(Deck, sorted, file, Deck.CI[i].cardOffset);
                }
            }
            // A search text from the input's last bytes, so the finders also match.
            char findText[4] = {};
            size_t take = size < 3 ? size : 3;
            std::memcpy(findText, data + size - take, take);
            for (int mode = 0; mode <= 1; ++mode) {
                CARDNUM start = -1;
                int found = findIndexText(&Deck, &start, findText, mode);
                check(found >= -1 && found < Deck.Size && found == start, "an index search gave no card");
            }
            CARDNUM start = -1;
            int found = findCardText(&Deck, &start, findText, 0);
            check(found >= -1 && found < Deck.Size && found == start, "a content search gave no card");
            if (Deck.Size > 0) {
                Deck.CurrentCard = Deck.Size - 1;
                drawSpecialBars(&Deck);
            }

            // The file changes under the open deck: from a point the input's
            // middle byte picks, cut off, or its bytes changed.
            unsigned pick = size > 0 ? data[size / 2] : 0;
            size_t from = size * (pick >> 1) / 127;
            std::string changed = file;
            if (pick & 1)
                changed.resize(from);
            else
                for (size_t i = from; i < changed.size(); ++i) changed[i] = static_cast<char>(~changed[i]);
            writeDeck(changed);
            {
                platform::FileOperation operation;
                for (CARDNUM i = 0; i < Deck.Size; ++i)
                    if (readOne(Deck, i)) checkCard(Deck, sorted, changed, Deck.CI[i].cardOffset);
            }
            if (Deck.Size > 0) drawSpecialBars(&Deck);
        }
    } catch (const RunEnded&) {
    } catch (const con::headless::ScriptEnd&) {}
    releaseRun(&Deck);
    check(platform::closeAllFiles() == 0, "a file was left open");
    return 0;
}
