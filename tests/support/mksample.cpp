// Writes the sample deck: mksample PATH
#include <cstdio>
#include <exception>

#include "deckwriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: mksample PATH\n", stderr);
        return 2;
    }
    try {
        fixture::writeDeck(argv[1], fixture::sampleDeck());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mksample: %s\n", e.what());
        return 1;
    }
    return 0;
}
