// The project's own card file writer, for test fixtures, the sample deck and
// the benchmarks. It writes from the file format alone and shares no code
// with the reader, so the two cannot share one misreading.
#pragma once

#include <string>
#include <vector>

namespace fixture {

struct Card {
    std::string Index;     // up to 40 bytes; longer is cut
    std::string Text;      // exact bytes, CR LF line ends where wanted
    bool Picture = false;  // a card that carries a picture
};

enum class Format { MGC, RRG };

// The bytes of a whole card file holding these cards in this order.
std::string deckBytes(const std::vector<Card>& cards, Format format = Format::MGC);
// Writes deckBytes to a file; throws std::runtime_error when it cannot.
void writeDeck(const std::string& path, const std::vector<Card>& cards, Format format = Format::MGC);

// The cards of the sample deck in samples/.
std::vector<Card> sampleDeck();
// The cards of the second sample deck, samples/rrgdeck.crd, written in
// the RRG form.
std::vector<Card> sampleDeckRrg();

}  // namespace fixture
