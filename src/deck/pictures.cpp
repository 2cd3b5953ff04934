// The layouts of card pictures. An MGC card stores its bitmap's length first,
// so its size is plain. An RRG card stores an OLE 1.0 object whose size is
// written nowhere: it is the sum of its own fields' lengths, walked one by
// one as [MS-OLEDS] 2.2 lays them out, each of which must stay within the
// card's data. Large parts (native data, bitmaps) are stepped over, not read.
#include "deck/pictures.h"

#include <cstring>
#include <string_view>

#include "deck/littleendian.h"

namespace {

// ==== reading fields within the card's data ================================

// Reads little-endian fields in order, At being the file's offset; the
// first that does not fit within the card's data makes every later read
// fail too.
struct Cursor {
    const deck::ByteSource& Card;
    uint64_t At;
    uint64_t End;
    bool Ok = true;

    explicit Cursor(const deck::ByteSource& card)
        : Card(card), At(card.Start), End(card.Start + card.Length) {}

    bool has(uint64_t n) const { return Ok && At <= End && n <= End - At; }
    void skip(uint64_t n) {
        if (has(n))
            At += n;
        else
            Ok = false;
    }
    // n bytes at the cursor, which moves past them.
    bool read(void* out, size_t n) {
        if (!has(n)) {
            Ok = false;
            return false;
        }
        if (deck::readSource(Card, At - Card.Start, out, n) != n) Ok = false;
        At += n;
        return Ok;
    }
    uint16_t u16() {
        uint8_t b[2] = {};
        if (!read(b, 2)) return 0;
        return le16(b);
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | static_cast<uint32_t>(u16()) << 16;
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
};

// A LengthPrefixedAnsiString: a 32-bit length that counts its NUL, then the
// string. Its place is kept, and its first bytes, enough for a class name.
struct Text {
    uint64_t At = 0;
    uint32_t Length = 0;  // without the NUL
    bool Ok = false;      // it lies within the card and ends in its NUL
    char Head[40] = {};   // the first bytes, NUL-ended; all of it when Length < 40

    std::string_view head() const { return {Head, Length < sizeof Head ? Length : sizeof Head - 1}; }
};

Text lengthPrefixed(Cursor& c) {
    Text t;
    const uint32_t n = c.u32();
    t.At = c.At;
    if (!c.has(n)) {
        c.Ok = false;
        return t;
    }
    if (n == 0) {
        t.Ok = true;
        return t;
    }
    t.Length = n - 1;
    const size_t head = t.Length < sizeof t.Head - 1 ? t.Length : sizeof t.Head - 1;
    c.read(t.Head, head);
    c.skip(t.Length - head);
    char nul = 1;
    c.read(&nul, 1);
    t.Ok = c.Ok && nul == '\0';
    return t;
}

// A class name is a short run of printable ASCII: anything else means the
// walk has lost its way.
bool plainName(const Text& t) {
    if (!t.Ok || t.Length == 0 || t.Length >= sizeof t.Head) return false;
    for (char ch : t.head())
        if (ch < 0x20 || ch > 0x7E) return false;
    return true;
}

void keepClassName(PictureInfoType& p, const Text& name) {
    const std::string_view s = name.head();
    std::memcpy(p.ClassName, s.data(), s.size());
    p.ClassName[s.size()] = '\0';
}

// ==== presentations ========================================================

// A bitmap's pixels from its own header: a DIB's core header (16-bit
// fields) or info header (signed 32-bit ones; a height below 0 stores the
// rows top first). False when the header does not hold together.
bool dibSize(const deck::ByteSource& card, uint64_t at, uint32_t size, PictureInfoType& p) {
    const deck::ByteSource bytes = deck::partOf(card, at - card.Start, size);
    Cursor c{bytes};
    const uint32_t headerSize = c.u32();
    if (headerSize == 12) {
        const uint16_t w = c.u16(), h = c.u16();
        if (!c.Ok) return false;
        p.Width = w;
        p.Height = h;
        return true;
    }
    if (headerSize < 40 || headerSize > size) return false;
    const int64_t w = c.i32(), h = c.i32();
    if (!c.Ok) return false;
    p.Width = static_cast<uint32_t>(w < 0 ? -w : w);
    p.Height = static_cast<uint32_t>(h < 0 ? -h : h);
    return true;
}

// A BITMAP: type, width, height, bytes a row, planes, bits a pixel.
bool bitmap16Size(const deck::ByteSource& card, uint64_t at, uint32_t size, PictureInfoType& p) {
    if (size < 10) return false;
    Cursor c{card};
    c.At = at;
    c.skip(2);
    const uint16_t w = c.u16(), h = c.u16();
    if (!c.Ok) return false;
    p.Width = w;
    p.Height = h;
    return true;
}

// A registered clipboard format's name ("Native", "Rich Text Format"...):
// printable ASCII that ends in its NUL, the first bytes looked at.
bool formatName(const Text& t) {
    if (!t.Ok || t.Length == 0) return false;
    for (char ch : t.head())
        if (ch < 0x20 || ch > 0x7E) return false;
    return true;
}

// The body of a presentation, after its class name: one of the three
// standard forms with its width, height and data, or data in another
// clipboard format: a standard one by its number, or a registered one,
// whose number 0 is followed by its name as a length-prefixed string (as
// Microsoft's Cardfile notes, Q99340, step over it).
bool presentationBody(Cursor& c, std::string_view className, PictureInfoType& p) {
    constexpr uint32_t CfDib = 8;
    const bool metafile = className == "METAFILEPICT";
    const bool dib = className == "DIB";
    const bool bitmap = className == "BITMAP";
    const bool standard = metafile || dib || bitmap;
    uint32_t width = 0, height = 0;
    if (standard) {
        width = c.u32();
        height = c.u32();
    } else {
        p.ClipboardFormat = c.u32();
        if (!c.Ok) return false;
        if (p.ClipboardFormat == 0 && !formatName(lengthPrefixed(c))) return false;
    }
    const uint32_t size = c.u32();
    const uint64_t at = c.At;
    c.skip(size);
    if (!c.Ok) return false;
    p.DataOffset = at;
    p.DataLength = size;

    if (metafile) {
        // The size counts the METAFILEPICT's four words before the metafile.
        if (size < 8) return false;
        Cursor pict{c.Card};
        pict.At = at;
        p.MappingMode = pict.i16();
        p.XExt = pict.i16();
        p.YExt = pict.i16();
        if (!pict.Ok) return false;
        p.Kind = PictureKind::Metafile;
        p.DataOffset += 8;
        p.DataLength -= 8;
        const int64_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);  // often below 0
        p.Width = static_cast<uint32_t>(w < 0 ? -w : w);
        p.Height = static_cast<uint32_t>(h < 0 ? -h : h);
    } else if (dib || (!standard && p.ClipboardFormat == CfDib)) {
        p.Kind = dibSize(c.Card, at, size, p) ? PictureKind::Dib : PictureKind::None;
    } else if (bitmap) {
        if (bitmap16Size(c.Card, at, size, p)) p.Kind = PictureKind::Bitmap16;
    } else {
        p.Kind = PictureKind::Clipboard;
    }
    return true;
}

// A linked or embedded object's presentation: none at all (FormatID 0), or
// FormatID 5 with its class name and body.
bool presentation(Cursor& c, PictureInfoType& p) {
    c.skip(4);  // OLEVersion, of no meaning
    const uint32_t formatId = c.u32();
    if (!c.Ok) return false;
    if (formatId == 0) return true;
    if (formatId != 5) return false;
    const Text name = lengthPrefixed(c);
    if (!plainName(name)) return false;
    return presentationBody(c, name.head(), p);
}

// A linked or embedded object after its class name: the rest of its
// ObjectHeader, the link's names or the native data, then its presentation.
bool linkedOrEmbedded(Cursor& c, bool linked, PictureInfoType& p) {
    const Text topic = lengthPrefixed(c);
    const Text item = lengthPrefixed(c);
    if (!topic.Ok || !item.Ok) return false;
    if (!linked) {
        p.Object = ObjectKind::Embedded;
        const uint32_t size = c.u32();
        p.NativeOffset = c.At;
        p.NativeLength = size;
        c.skip(size);
    } else {
        p.Object = ObjectKind::Linked;
        if (topic.Length > 0) {
            p.LinkOffset = topic.At;
            p.LinkLength = topic.Length;
        }
        const Text network = lengthPrefixed(c);
        if (!network.Ok) return false;
        c.skip(4);  // reserved
        c.skip(4);  // the link's update option
    }
    return c.Ok && presentation(c, p);
}

}  // namespace

// ==== MGC ==================================================================

PictureInfoType mgcPicture(const deck::ByteSource& card) {
    Cursor c{card};
    const uint16_t length = c.u16();
    const uint16_t width = c.u16(), height = c.u16();
    const int16_t x = c.i16(), y = c.i16();
    const uint64_t bits = c.At;
    c.skip(length);
    const uint64_t textLen = c.At;
    c.skip(2);
    if (!c.Ok || length == 0) return unknownPicture();

    PictureInfoType p{};
    p.Object = ObjectKind::MgcBitmap;
    p.Width = width;
    p.Height = height;
    p.DataOffset = bits;
    p.DataLength = length;
    // Rows of whole 16-bit words; a length too short for them leaves the
    // bytes in place but nothing to draw.
    const uint64_t rowBytes = (uint64_t{width} + 15) / 16 * 2;
    p.Kind =
        width > 0 && height > 0 && rowBytes * height <= length ? PictureKind::MonoBitmap : PictureKind::None;
    p.Left = x;
    p.Top = y;
    p.Right = x + width;
    p.Bottom = y + height;
    p.TextLenOffset = textLen;
    return p;
}

// ==== RRG ==================================================================

PictureInfoType rrgObject(const deck::ByteSource& card) {
    const PictureInfoType unknown = unknownPicture();
    PictureInfoType p{};
    Cursor c{card};
    const uint16_t flag = c.u16();
    c.skip(4);  // the object's ID
    c.skip(4);  // OLEVersion
    const uint32_t formatId = c.u32();
    if (!c.Ok || flag == 0) return unknown;

    // FormatID 1 and 2 begin with an ObjectHeader's three names, 3 (a static
    // picture) with its presentation's class name alone; the kind of object
    // is said again after it, which checks the walk.
    const Text className = lengthPrefixed(c);
    if (!plainName(className)) return unknown;
    keepClassName(p, className);
    uint16_t objectType = 0;
    if (formatId == 1 || formatId == 2) {
        const bool linked = formatId == 1;
        if (linked) objectType = 1;
        if (!linkedOrEmbedded(c, linked, p)) return unknown;
    } else if (formatId == 3) {
        p.Object = ObjectKind::Static;
        objectType = 2;
        if (!presentationBody(c, className.head(), p)) return unknown;
    } else {
        return unknown;
    }

    // Character width and height, the object's rectangle, its kind again.
    p.CharWidth = c.u16();
    p.CharHeight = c.u16();
    p.Left = c.i16();
    p.Top = c.i16();
    p.Right = c.i16();
    p.Bottom = c.i16();
    const uint16_t storedType = c.u16();
    const uint64_t textLen = c.At;
    c.skip(2);
    if (!c.Ok || storedType != objectType) return unknown;
    p.TextLenOffset = textLen;
    return p;
}
