// The pictures that cards carry, worked out from the card's bytes alone: an
// MGC card's own bitmap, or an RRG card's OLE 1.0 object (linked, embedded or
// static, with its presentation). The functions here draw nothing; they say
// what the picture is, where its bytes lie in the file and where the card's
// text length follows it, or that they cannot be sure.
//
// PictureInfoType is what the rest of the program keeps of a picture (the
// card view, the search and the exports): its kind, its class name, the form
// of its presentation, its size, and where each of its parts lies, as
// absolute file offsets. A field that does not apply is 0; an Object of
// Unknown leaves every field 0. The names and meanings of the fields stay as
// they are.
#pragma once

#include <cstdint>

#include "deck/bytesource.h"

// What carries a card's picture.
enum class ObjectKind : uint8_t {
    None,       // no picture: a text card, or a damaged card
    Unknown,    // a picture whose size could not be worked out for sure within the card's data
    MgcBitmap,  // an MGC card's bitmap
    Embedded,   // an OLE 1.0 embedded object: its server's native data, and a presentation
    Linked,     // an OLE 1.0 linked object: the name of a file elsewhere, and a presentation
    Static,     // an OLE 1.0 static picture: a presentation and nothing else
};

// The form of the bytes that draw the picture (the presentation's form).
enum class PictureKind : uint8_t {
    None,        // nothing to draw: no presentation, or one whose header does not hold together
    MonoBitmap,  // one bit a pixel, rows of whole 16-bit words, top row first, most significant bit
                 // leftmost
    Dib,         // a device-independent bitmap: its header (BITMAPINFOHEADER or BITMAPCOREHEADER),
                 // colour table and bits, without the file header of a .bmp
    Bitmap16,    // a device-dependent bitmap: the 10-byte BITMAP header (type, width, height, bytes
                 // a row, planes, bits a pixel), then its bits
    Metafile,    // a Windows metafile's own bytes, without the placeable header of a .wmf file
    Clipboard,   // presentation data in another clipboard format (ClipboardFormat says which)
};

// What was learnt of one card's picture.
typedef struct tagPictureInfo {
    ObjectKind Object;       // what carries the picture
    PictureKind Kind;        // the form of the bytes at DataOffset
    uint32_t Width, Height;  // bitmaps: pixels, from the bitmap's own header; a metafile: the size its
                             // presentation gives (MM_HIMETRIC, 0.01 mm); 0 when not known
    uint64_t DataOffset;     // the drawing bytes, of the form Kind says
    uint32_t DataLength;
    int16_t MappingMode;       // Metafile: the METAFILEPICT stored before its bytes: the mapping
    int16_t XExt, YExt;        // mode, and the extent in that mode's units
    uint32_t ClipboardFormat;  // Clipboard: the standard format's number, 0 for a registered format
    uint64_t NativeOffset;     // Embedded: the server's native data (a Paintbrush .bmp, a sound...)
    uint32_t NativeLength;
    uint64_t LinkOffset;  // Linked: the linked file's name (the object's topic), its NUL not counted
    uint32_t LinkLength;
    int32_t Left, Top, Right, Bottom;  // where the picture sits on the card, in the card's pixels
    uint16_t CharWidth, CharHeight;    // RRG: the character cell the rectangle was laid out with, in
                                       // the same pixels; 0 for an MGC bitmap, which stores none
    char ClassName[40];      // the object's class as stored ("PBrush", "METAFILEPICT"...), ended by a
                             // NUL; empty for an MGC bitmap
    uint64_t TextLenOffset;  // the card's textLen word, just after the picture and its fields
} PictureInfoType;

// A picture whose size could not be worked out: all that is known is that the card has one.
inline PictureInfoType unknownPicture() {
    PictureInfoType p{};
    p.Object = ObjectKind::Unknown;
    return p;
}

// The picture at the start of a card's data, in the layout of each form:
// card holds the card's data, from its cardOffset (Start) to its data end,
// and the offsets found are the file's. The picture, its trailing fields
// and the textLen word after them must all lie within it, or Object is
// Unknown.
PictureInfoType mgcPicture(const deck::ByteSource& card);
PictureInfoType rrgObject(const deck::ByteSource& card);
