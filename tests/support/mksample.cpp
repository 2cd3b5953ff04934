// Writes a sample deck: mksample PATH for samples/sample.crd (MGC),
// mksample --rrg PATH for samples/rrgdeck.crd (RRG).
#include <cstdio>
#include <cstring>
#include <exception>

#include "deckwriter.h"

int main(int argc, char** argv) {
    bool rrg = argc == 3 && std::strcmp(argv[1], "--rrg") == 0;
    if (argc != 2 && !rrg) {
        std::fputs("usage: mksample [--rrg] PATH\n", stderr);
        return 2;
    }
    try {
        if (rrg)
            fixture::writeDeck(argv[2], fixture::sampleDeckRrg(), fixture::Format::RRG);
        else
            fixture::writeDeck(argv[1], fixture::sampleDeck());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mksample: %s\n", e.what());
        return 1;
    }
    return 0;
}
