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
// The same PNG file into bytes, for a page to hold; false with the reason
// when it cannot be made, or would be longer than limit ("too large to show").
bool imagePngBytes(deck::Image& image, size_t limit, std::string& bytes, std::string& why);

}  // namespace exporting
