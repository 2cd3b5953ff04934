// The program's entry steps, and opening a card file and loading its index.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "viewer/editing.h"
#include "viewer/stackleaf.h"

namespace {

// Whatever way the run ends, the deck's index and file are given back.
struct RunGuard {
    DeckType* D;
    explicit RunGuard(DeckType* deck) : D(deck) {}
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    ~RunGuard() {
        releaseRun(D);
        platform::closeAllFiles();
    }
};

}  // namespace

// ==== entry ================================================================

int stackleafMain(int argc, const char* const* argv) {
    DeckType Deck{};
    if (argc >= 2 && argv[1]) {
        size_t len = std::strlen(argv[1]);
        if (len >= static_cast<size_t>(FileSpecSize)) {
            // Kept cut only to be named in the error box; it is never opened.
            len = FileSpecSize - 1;
            Deck.NameTooLong = 1;
        }
        std::memcpy(Deck.FileSpec, argv[1], len);
        Deck.FileSpec[len] = '\0';
        // The name in capitals, as DOS had it; argv itself stays as typed,
        // for ps and the window title.
        platform::strupr(Deck.FileSpec);
    }

    RunGuard guard(&Deck);
    userInterface(&Deck);
    return 0;
}

// The menus are userInterface's own and are given back there, before its
// menu table goes out of scope; here only the deck remains.
void releaseRun(DeckType* D) {
    dropEdits(D);
    deck::close(D);
}

// ==== opening a card file ==================================================

namespace {

// The name as the deck is looked for: ".CRD" added when it has no extension.
// False when the name cannot be used (cut on the command line, or no room).
bool completeDeckName(DeckType* D) {
    const bool usable = D->NameTooLong == 0;
    D->NameTooLong = 0;
    return deck::completeName(D) && usable;
}

// The header's signature and counts; false when the signature is neither
// "MGC" nor "RRG".
bool readDeckHeader(DeckType* D) {
    platform::FileOperation operation;
    return deck::readHeader(D).CardFile;
}

}  // namespace

DeckOpenResult openDeckFile(DeckType* D) {
    // Callers give the deck back first; this only guards against a leak.
    releaseRun(D);

    if (!completeDeckName(D)) return DeckOpenResult::CannotOpen;
    const deck::Opened opened = deck::openFile(D);
    if (opened != deck::Opened::Yes)
        return opened == deck::Opened::Interrupted ? DeckOpenResult::Interrupted : DeckOpenResult::CannotOpen;

    if (!readDeckHeader(D)) {
        releaseRun(D);
        return DeckOpenResult::NotACardFile;
    }
    D->CurrentCard = 0;
    D->TextView = CardTextView{};
    return DeckOpenResult::Opened;
}

int openDeck(DeckType* D) {
    char message[FileSpecSize + 64];
    DeckOpenResult result = openDeckFile(D);
    if (result == DeckOpenResult::CannotOpen) {
        std::snprintf(message, sizeof message, "Cannot open %s for reading.  (Check Path and Name.)",
                      D->FileSpec);
        errorScreen("File Error", message, 0);
    } else if (result == DeckOpenResult::Interrupted) {
        // Not the path's fault: the same name may well open another time.
        std::snprintf(message, sizeof message, "Cannot open %s for reading.  (Interrupted too often.)",
                      D->FileSpec);
        errorScreen("File Error", message, 0);
    } else if (result == DeckOpenResult::NotACardFile) {
        std::snprintf(message, sizeof message, "%s may not be a valid cardfile.", D->FileSpec);
        errorScreen("File Structure Error", message, 0);
    }
    drawSpecialBars(D);
    return result == DeckOpenResult::Opened ? 0 : 1;
}

// ==== loading the index ====================================================

bool readDeckIndex(DeckType* D) {
    platform::FileOperation operation;
    return deck::readIndex(D) != deck::IndexRead::NoMemory;
}

int loadDeckIndex(DeckType* D) {
    if (!readDeckIndex(D)) exitOutOfMemory("Insuficient Memory", "Out of memory loading the card deck.");
    drawSpecialBars(D);
    return 0;
}
