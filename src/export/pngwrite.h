// PNG files through libpng, from a card's picture as the deck library
// decodes it (deck/image.h): a monochrome image as 1-bit grey, an indexed
// one as a palette of its bit depth, the rest as 8-bit RGB. Rows go to
// libpng as the image gives them, one at a time.
#pragma once

#include <string>

#include "deck/image.h"

namespace exporting {

// Writes the image as a whole PNG file into fd, from the row it gives next
// (the first, for an image just opened); false with the reason when its rows
// cannot be read or the file cannot be written.
bool writeImagePng(int fd, deck::Image& image, std::string& why);

}  // namespace exporting
