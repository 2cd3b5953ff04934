// A card's picture written into a file of its own in the folder named with
// --pictures: every bitmap the deck library decodes (MGC bitmaps, DIBs, RLE
// ones among them, and BITMAPs) as PNG, metafiles as placeable .wmf files,
// any other object's data as its bytes in a .bin file. Files are made in the
// folder only, never over one that exists (export/newfile.h), and their
// bytes are read from the deck through its read window, a bounded stretch at
// a time.
#pragma once

#include <cstdint>
#include <string>

#include "export/deckwalk.h"
#include "export/newfile.h"

namespace exporting {

// What a card's picture is, as the export modes name it.
struct PictureSummary {
    const char* Kind = nullptr;      // null: the card has no picture
    uint32_t Width = 0, Height = 0;  // 0 when not known
    bool Metric = false;             // the size is in 0.01 mm (a metafile), else in pixels
    std::string File;                // the file written for it; empty when none
    CARDNUM SharedWith = 0;          // the card whose data (and file) these are, when not its own
};

PictureSummary summarizePicture(const deck::CardLayoutType& layout);

// The part of a deck's name that its pictures' names begin with: the last
// component of the name without its extension, every byte but ASCII letters,
// digits, "-" and "_" turned into "_", at most 64 bytes; "CARDS" when
// nothing is left.
std::string pictureBaseName(const char* deckName);
// BASE-NNNNN: the card's number from 1, five digits, so names sort in card
// order; a picture's name is BASE-NNNNN.EXT.
std::string cardFileStem(const std::string& base, long number);
std::string pictureFileName(const std::string& base, long number, const char* extension);

// What would be written for the card: "png", "wmf", "bin", or null when
// there is nothing to write.
const char* pictureExtension(ExportDeck& deck, const deck::CardLayoutType& layout);

// Writes the card's picture into a new file of that name in the folder
// (see writeNewFile).
FileWrite writePictureFile(const OutputFolder& folder, const std::string& name, ExportDeck& deck,
                           const deck::CardLayoutType& layout, std::string& why);

// The card's picture as the bytes of a PNG file, for a page to show: true
// when it is a bitmap the deck library decodes and the file could be made;
// false with the reason when it could not (why empty when it is no bitmap).
bool picturePng(ExportDeck& deck, const deck::CardLayoutType& layout, std::string& png, std::string& why);

}  // namespace exporting
