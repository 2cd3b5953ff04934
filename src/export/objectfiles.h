// An embedded object's own data written as the file its server made, into
// the folder named with --objects: a Paintbrush picture ("PBrush") as a .bmp
// file (its file header added where the native data is a bare DIB), a
// Packager object ("Package") as the file it wraps, under that file's own
// name, a Sound Recorder sound ("SoundRec") as a .wav file, and any other
// server's native data as its bytes, CLASS.bin. A linked object has no data
// of its own: only the name of the file it links to.
#pragma once

#include <cstdint>
#include <string>

#include "export/deckwalk.h"
#include "export/newfile.h"

namespace exporting {

// What a card's object is, as the export modes name it.
struct ObjectSummary {
    const char* Kind = nullptr;  // "embedded" or "linked"; null: the card has no such object
    std::string Class;           // its class name as stored ("PBrush", "Package", ...)
    std::string Link;            // a linked object's file, its bytes in the deck's code page
    std::string File;            // the file written for it; empty when none
    CARDNUM SharedWith = 0;      // the card whose data these are, when not its own
};

// The longest link name read: longer ones are cut.
constexpr size_t MaxLinkBytes = 1024;

ObjectSummary summarizeObject(ExportDeck& deck, const deck::CardLayoutType& layout);

// How an object's data go out.
struct ObjectPlan {
    enum class Form : uint8_t { None, Bmp, DibAsBmp, Package, Wav, Bytes };
    Form How = Form::None;
    deck::ByteSource Source;      // the bytes written (DibAsBmp: after the file header)
    unsigned char BmpHeader[14] = {};  // DibAsBmp: the file header made for it
    std::string Name;             // the part of the file's name after BASE-NNNNN
};
ObjectPlan planObject(ExportDeck& deck, const deck::CardLayoutType& layout);

// What a part of a file's name from the deck becomes, so that it names a
// file in the folder and nothing else: every byte but ASCII letters, digits,
// "-", "_" and "." turned into "_", a leading "." too, at most max bytes
// (an extension at the end kept); empty when nothing is left.
std::string safeName(const std::string& name, size_t max);

// Writes the object's file; Failed when the plan has none.
FileWrite writeObjectFile(const OutputFolder& folder, const std::string& name, ExportDeck& deck,
                          const ObjectPlan& plan, std::string& why);

}  // namespace exporting
