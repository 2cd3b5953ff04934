// A card's picture on the screen: on the front card where its writer placed
// it, in symbols where its text writes nothing; and the full-screen
// picture view that F2 opens over the main screen.
#pragma once

#include <vector>

#include "console/graphics.h"
#include "deck/image.h"
#include "viewer/scaling.h"
#include "viewer/stackleaf.h"

// The front card's picture in symbols, made when pictures are drawn at all
// and it decodes, and its place on the card. Symbols in every mode: the
// menus and boxes open over the card all the time, and cells go under them
// and come back with the rest.
struct CardPictureType {
    bool Shown = false;
    CardFitType Fit;
    std::vector<con::graphics::SymbolCell> Cells;  // Fit.Cols x Fit.Rows, rows first
};
// Makes card C's picture (read by getCardInfo from D's file). False, with
// nothing to draw, for --graphics=off, a card without a picture, and a
// picture that does not decode in full or lies off the card: the card then
// shows its placeholder line as before.
bool makeCardPicture(DeckType* D, const CardInfoType& C, CardPictureType& picture);
// Puts it into the card's window, over the cells of its text area the text
// did not write (written): the text covers it from each line's first
// character to its last, blanks between its words too, as Cardfile's text
// went over the picture. The picture is part of the card: with the text
// scrolled up by top rows, it goes up with it.
void drawCardPicture(const CardPictureType& picture, int top, const CardTextCellsType& written);
// Where the card's own text starts in entryText when its picture is drawn:
// past the placeholder line and its line break.
size_t textAfterPlaceholder(const CardInfoType& C);

// F2: the current card's picture over the whole screen under the title
// bar, with a status line, until a key or a click; a text card or a
// damaged card gives a message box instead. Opened through modalScreen, so
// the screen comes back as it was, open menus too.
int showPicture(DeckType* D, AllMenusType* AM);
