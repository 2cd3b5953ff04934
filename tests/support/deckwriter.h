// The project's own card file writer, for test fixtures, the sample deck and
// the benchmarks. It writes from the file format alone and shares no code
// with the reader, so the two cannot share one misreading.
#pragma once

#include <string>
#include <vector>

namespace fixture {

// What carries an RRG card's picture: an OLE 1.0 object. An embedded
// Paintbrush picture (its .bmp as native data, a BITMAP presentation), a
// static picture (a DIB), or a link to a drawing elsewhere (a metafile
// presentation). An MGC card's picture is always its own bitmap.
enum class Ole { Embedded, Static, Linked };

// A picture as drawn in Paintbrush: rows of one length, top row first, '#'
// a dark pixel and any other character white.
using Drawing = std::vector<std::string>;

struct Card {
    std::string Index;           // up to 40 bytes; longer is cut
    std::string Text;            // exact bytes, CR LF line ends where wanted
    bool Picture = false;        // a card that carries a picture
    Ole Object = Ole::Embedded;  // the picture's object, in the RRG form
    bool Damaged = false;        // its entry points into the index, and it has no data
    // The picture's bitmap (an MGC card's, an embedded or static object's);
    // empty: the writer's own, a white house on black, 16 x 8.
    Drawing Sketch = {};
    // Where the picture sits on the card, in the card's pixels (a character
    // cell 8 x 16).
    unsigned X = 12, Y = 4;
};

// DKO: Windows NT's Cardfile, the RRG layout with 93-byte index entries and
// its lines and texts in UTF-16LE, lengths counted in characters. A DKO
// card's Index and Text are given in UTF-8 and written as UTF-16; its
// Index holds up to 40 UTF-16 units.
enum class Format { MGC, RRG, DKO };

// The bytes of a whole card file holding these cards in this order.
std::string deckBytes(const std::vector<Card>& cards, Format format = Format::MGC);
// Writes deckBytes to a file; throws std::runtime_error when it cannot.
void writeDeck(const std::string& path, const std::vector<Card>& cards, Format format = Format::MGC);

// The cards of the sample deck in samples/.
std::vector<Card> sampleDeck();
// The cards of the second sample deck, samples/rrgdeck.crd, written in
// the RRG form.
std::vector<Card> sampleDeckRrg();
// The picture samples: samples/pictures.crd (MGC: pictures with their text,
// a text card and a damaged card) and samples/rrgpictures.crd (RRG: an
// embedded, a static and a linked object, each with its text).
std::vector<Card> picturesDeck();
std::vector<Card> picturesDeckRrg();
// The cards of the third sample deck, samples/cp1252.crd: RRG, its texts in
// code page 1252 with the letters of Western Europe.
std::vector<Card> sampleDeck1252();
// The cards of the Unicode sample deck, samples/ntdeck.crd, written in the
// DKO form: Latin letters with accents, Greek, Cyrillic, and a picture card
// with an OLE object.
std::vector<Card> sampleDeckNt();

}  // namespace fixture
