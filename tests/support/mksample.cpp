// Writes a sample deck: mksample PATH for samples/sample.crd (MGC),
// mksample --rrg PATH for samples/rrgdeck.crd (RRG), mksample --pictures
// PATH for samples/pictures.crd, mksample --rrg-pictures PATH for
// samples/rrgpictures.crd, mksample --cp1252 PATH for samples/cp1252.crd
// (RRG, code page 1252) and mksample --nt PATH for samples/ntdeck.crd (DKO,
// Unicode).
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "deckwriter.h"

namespace {

struct Sample {
    const char* Option;  // null for the first sample deck
    std::vector<fixture::Card> (*Cards)();
    fixture::Format Form;
};

const Sample Samples[] = {
    {nullptr, fixture::sampleDeck, fixture::Format::MGC},
    {"--rrg", fixture::sampleDeckRrg, fixture::Format::RRG},
    {"--pictures", fixture::picturesDeck, fixture::Format::MGC},
    {"--rrg-pictures", fixture::picturesDeckRrg, fixture::Format::RRG},
    {"--cp1252", fixture::sampleDeck1252, fixture::Format::RRG},
    {"--nt", fixture::sampleDeckNt, fixture::Format::DKO},
};

}  // namespace

int main(int argc, char** argv) {
    const Sample* sample = nullptr;
    for (const Sample& s : Samples)
        if (s.Option ? argc == 3 && std::strcmp(argv[1], s.Option) == 0 : argc == 2) sample = &s;
    if (!sample) {
        std::fputs("usage: mksample [--rrg | --pictures | --rrg-pictures | --cp1252 | --nt] PATH\n", stderr);
        return 2;
    }
    try {
        fixture::writeDeck(argv[argc - 1], sample->Cards(), sample->Form);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mksample: %s\n", e.what());
        return 1;
    }
    return 0;
}
