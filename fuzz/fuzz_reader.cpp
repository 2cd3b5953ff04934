// Any bytes as a card file: open it, load its index, read every card, run the
// finders and draw the card view, on the headless screen with a key script of
// Enters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void writeDeck(const uint8_t* data, size_t size) {
    int fd = open(deckPath(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void setRegions() {
    TitleBarLeft = 1, TitleBarTop = 1, TitleBarRight = 80, TitleBarBot = 1;
    MainMenuLeft = 1, MainMenuTop = 2, MainMenuRight = 80, MainMenuBot = 2;
    InfoBarLeft = 1, InfoBarTop = 3, InfoBarRight = 80, InfoBarBot = 3;
    CardAreaLeft = 1, CardAreaTop = 4, CardAreaRight = 80, CardAreaBot = 25;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::setExitHandler(throwExit);
    writeDeck(data, size);
    con::headless::start(std::vector<int>(16, con::KEY_ENTER));
    setRegions();
    MenuStackPos = -1;

    DeckType Deck{};
    std::snprintf(Deck.FileSpec, sizeof Deck.FileSpec, "%s", deckPath());
    try {
        if (openDeck(&Deck) == 0) {
            loadDeckIndex(&Deck);
            platform::beginFileOperation(Deck.Stream);
            for (CARDNUM i = 0; i < Deck.Size; ++i) {
                CardInfoType C;
                getCardInfo(&Deck, Deck.CI[i].cardOffset, &C);
                platform::release(C.Data.T.entryText);
                if (indexLineLength(&Deck.CI[i]) > IndexTextSize) std::abort();
            }
            // A search text from the input's last bytes, so the finders also match.
            char findText[4] = {};
            size_t take = size < 3 ? size : 3;
            std::memcpy(findText, data + size - take, take);
            for (int mode = 0; mode <= 1; ++mode) {
                CARDNUM start = -1;
                findIndexText(&Deck, &start, findText, mode);
            }
            CARDNUM start = -1;
            findCardText(&Deck, &start, findText, 0);
            if (Deck.Size > 0) {
                Deck.CurrentCard = Deck.Size - 1;
                drawSpecialBars(&Deck);
            }
        }
    } catch (const RunEnded&) {
    } catch (const con::headless::ScriptEnd&) {
    }
    releaseRun(&Deck);
    platform::closeAllFiles();
    return 0;
}
