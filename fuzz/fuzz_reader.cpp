// Any bytes as a card file: open it, load its index, read every card, run the
// finders and draw the card view, on the headless screen with a key script of
// Enters. Every entry and every card must be what the file's bytes say (the
// zeros of a file that ends early included); then the file is changed under
// the open deck (cut, or its bytes changed from some point on) and every card
// read again must be what the file holds now, never what it held before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "console/headless.h"
#include "platform/platform.h"
#include "stackleaf.h"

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

void writeDeck(const std::string& bytes) {
    int fd = open(deckPath(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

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
    const DWORD offset = DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24;
    check(e.cardOffset == offset, "an index entry's offset is not the file's");
    check(std::memcmp(e.szIndexText, index.data() + at + 11, IndexTextSize) == 0,
          "an index line is not the file's");
    check(indexLineLength(&e) <= IndexTextSize, "an index line runs past its entry");
}

// The card at this offset: a picture's placeholder, or the text bytes the
// file holds (as many as its length asks for and the file has).
void checkCard(DeckType& D, const std::string& file, DWORD offset) {
    CardInfoType C;
    int type = getCardInfo(&D, offset, &C);
    check(type == C.Type, "getCardInfo's result is not the card's type");
    const char* text = C.Data.T.entryText;
    check(text != nullptr, "a card without its text");
    check(C.Data.T.textLen >= 0, "a negative text length");
    size_t len = static_cast<size_t>(C.Data.T.textLen);
    check(text[len] == '\0', "a text without its NUL at textLen");
    if (word(file, offset) != 0) {
        check(type == 1, "a picture card read as text");
        check(std::strcmp(text, GraphicPlaceholder) == 0 && len == 36,
              "a picture card without the placeholder");
    } else {
        check(type == 0, "a text card read as a picture");
        int16_t wanted = static_cast<int16_t>(word(file, uint64_t{offset} + 2));
        uint64_t start = uint64_t{offset} + 4;
        size_t available = start < file.size() ? file.size() - static_cast<size_t>(start) : 0;
        size_t expected = wanted <= 0 ? 0 : static_cast<size_t>(wanted);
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
            platform::beginFileOperation(Deck.Stream);
            std::string index = file.substr(Deck.HeaderSize < size ? Deck.HeaderSize : size);
            index.resize(size_t{52} * static_cast<size_t>(Deck.Size) + 52, '\0');
            for (CARDNUM i = 0; i < Deck.Size; ++i) {
                checkEntry(index, Deck, i);
                if (readOne(Deck, i)) checkCard(Deck, file, Deck.CI[i].cardOffset);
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
            platform::beginFileOperation(Deck.Stream);
            for (CARDNUM i = 0; i < Deck.Size; ++i)
                if (readOne(Deck, i)) checkCard(Deck, changed, Deck.CI[i].cardOffset);
            if (Deck.Size > 0) drawSpecialBars(&Deck);
        }
    } catch (const RunEnded&) {
    } catch (const con::headless::ScriptEnd&) {}
    releaseRun(&Deck);
    check(platform::closeAllFiles() == 0, "a file was left open");
    return 0;
}
