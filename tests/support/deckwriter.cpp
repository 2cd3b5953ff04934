// Writes card files straight from the file layout: a header ("MGC" with its
// count at byte 3, or "RRG" and "DKO" with theirs at byte 7), one index
// entry a card (52 bytes, or 93 in a DKO deck), then each card's data.
// Nothing here is shared with the reader.
#include "deckwriter.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "sketches.h"

namespace fixture {

namespace {

constexpr size_t EntryBytes = 52;
constexpr size_t IndexTextBytes = 40;
// A DKO entry: 6 reserved bytes, the offset, the flag, 81 bytes that hold up
// to 40 UTF-16 units, a NUL byte.
constexpr size_t UnicodeEntryBytes = 93;
constexpr size_t UnicodeTextBytes = 81;

void put8(std::string& out, unsigned value) { out += static_cast<char>(value & 0xFF); }

void put16(std::string& out, unsigned value) {
    put8(out, value);
    put8(out, value >> 8);
}

void put32(std::string& out, unsigned long value) {
    put16(out, static_cast<unsigned>(value & 0xFFFF));
    put16(out, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

// ==== pictures ===============================================================

// The writer's own picture, for a card that names none: a white house on
// black, 16 x 8.
const Drawing& ownPicture() {
    // clang-format off
    static const Drawing House = {
        "#######  #######",
        "#####      #####",
        "###          ###",
        "#              #",
        "## ########## ##",
        "## ###    ### ##",
        "## ### ## ### ##",
        "##     ##     ##",
    };
    // clang-format on
    return House;
}

const Drawing& drawingOf(const Card& card) {
    const Drawing& d = card.Sketch.empty() ? ownPicture() : card.Sketch;
    for (const std::string& row : d)
        if (row.empty() || row.size() != d[0].size()) throw std::invalid_argument("a drawing's rows differ");
    return d;
}

unsigned widthOf(const Drawing& d) { return static_cast<unsigned>(d[0].size()); }
unsigned heightOf(const Drawing& d) { return static_cast<unsigned>(d.size()); }

// One row at one bit a pixel, the most significant bit leftmost, a set bit
// white, padded with zeros to a multiple of align bytes.
std::string monoRow(const std::string& row, size_t align) {
    std::string bytes((row.size() + 8 * align - 1) / (8 * align) * align, '\0');
    for (size_t x = 0; x < row.size(); ++x)
        if (row[x] != '#') bytes[x / 8] = static_cast<char>(bytes[x / 8] | 0x80 >> (x % 8));
    return bytes;
}

// A picture card starts with its bitmap: length (never 0, which would mean
// "no picture"), width, height and position, the bitmap rows (each padded to
// 16 bits), then the card's text as on any card.
void putPicture(std::string& out, const Drawing& d, unsigned x, unsigned y) {
    std::string rows;
    for (const std::string& row : d) rows += monoRow(row, 2);
    put16(out, static_cast<unsigned>(rows.size()));
    put16(out, widthOf(d));
    put16(out, heightOf(d));
    put16(out, x);  // where the picture sits on the card
    put16(out, y);
    out += rows;
}

// ==== RRG objects ==========================================================

// An OLE 1.0 string: its length with the NUL, then the bytes and the NUL.
void putName(std::string& out, const std::string& name) {
    put32(out, name.size() + 1);
    out += name;
    put8(out, 0);
}

// The drawing as a DIB: a BITMAPINFOHEADER, a two-colour table (black,
// white), rows bottom up, each padded to 32 bits.
std::string dibOf(const Drawing& d) {
    std::string rows;
    for (size_t y = d.size(); y-- > 0;) rows += monoRow(d[y], 4);
    std::string dib;
    put32(dib, 40);
    put32(dib, widthOf(d));
    put32(dib, heightOf(d));
    put16(dib, 1);  // planes
    put16(dib, 1);  // bits a pixel
    put32(dib, 0);  // no compression
    put32(dib, rows.size());
    put32(dib, 2835);  // 72 dots an inch
    put32(dib, 2835);
    put32(dib, 2);
    put32(dib, 0);
    put32(dib, 0x000000);
    put32(dib, 0xFFFFFF);
    return dib + rows;
}

// A .bmp file of that DIB: Paintbrush's native data.
std::string bmpOf(const Drawing& d) {
    const std::string dib = dibOf(d);
    std::string bmp = "BM";
    put32(bmp, 14 + dib.size());
    put32(bmp, 0);
    put32(bmp, 14 + 40 + 8);
    return bmp + dib;
}

// The drawing as a device's monochrome BITMAP: type, width, height, bytes a
// row, planes, bits a pixel, then the rows top down, each padded to 16 bits.
std::string bitmapOf(const Drawing& d) {
    std::string rows;
    for (const std::string& row : d) rows += monoRow(row, 2);
    std::string bitmap;
    put16(bitmap, 0);
    put16(bitmap, widthOf(d));
    put16(bitmap, heightOf(d));
    put16(bitmap, static_cast<unsigned>(rows.size() / d.size()));
    put8(bitmap, 1);
    put8(bitmap, 1);
    return bitmap + rows;
}

// The linked drawing, a Windows metafile of 1200 x 800 units: three fence
// panels between four pointed posts, each panel its boards behind two rails,
// on the ground line.
std::string fenceMetafile() {
    constexpr unsigned SetWindowOrg = 0x020B, SetWindowExt = 0x020C, MoveTo = 0x0214, LineTo = 0x0213,
                       Rectangle = 0x041B, Polygon = 0x0324, End = 0;
    std::string records;
    size_t largest = 0;
    // A record: its size in words, its function, its words (y before x).
    auto record = [&](unsigned function, std::initializer_list<unsigned> words) {
        largest = std::max(largest, 3 + words.size());
        put32(records, 3 + words.size());
        put16(records, function);
        for (unsigned w : words) put16(records, w);
    };
    record(SetWindowOrg, {0, 0});
    record(SetWindowExt, {800, 1200});
    record(MoveTo, {760, 0});
    record(LineTo, {760, 1200});
    for (unsigned post = 0; post < 4; ++post) {
        const unsigned left = 60 + 340 * post, right = left + 60, next = left + 340;
        // the post: a count, then x and y of each point
        record(Polygon, {5, left, 760, left, 160, left + 30, 110, right, 160, right, 760});
        if (post == 3) break;
        for (unsigned x = right + 56; x < next; x += 56) {
            record(MoveTo, {200, x});
            record(LineTo, {720, x});
        }
        for (unsigned top : {240u, 560u})
            record(Rectangle, {top + 50, next, top, right});  // bottom, right, top, left
    }
    record(End, {});
    std::string wmf;
    put16(wmf, 1);  // in memory
    put16(wmf, 9);  // header words
    put16(wmf, 0x0300);
    put32(wmf, (18 + records.size()) / 2);
    put16(wmf, 0);  // objects
    put32(wmf, largest);
    put16(wmf, 0);
    return wmf + records;
}

// A presentation's body after its class name: width, height, the data.
void putStandard(std::string& out, unsigned long width, unsigned long height, const std::string& data) {
    put32(out, width);
    put32(out, height);
    put32(out, data.size());
    out += data;
}

void putObject(std::string& out, const Card& card, const Drawing& d) {
    constexpr unsigned long OleVersion = 0x0501;
    put32(out, OleVersion);
    switch (card.Object) {
    case Ole::Embedded: {
        put32(out, 2);
        putName(out, "PBrush");
        putName(out, "");
        putName(out, "");
        const std::string bmp = bmpOf(d);
        put32(out, bmp.size());
        out += bmp;
        put32(out, OleVersion);
        put32(out, 5);
        putName(out, "BITMAP");
        putStandard(out, widthOf(d), heightOf(d), bitmapOf(d));
        break;
    }
    case Ole::Static:
        put32(out, 3);
        putName(out, "DIB");
        putStandard(out, widthOf(d), heightOf(d), dibOf(d));
        break;
    case Ole::Linked: {
        put32(out, 1);
        putName(out, "MSDraw");
        putName(out, "C:\\DRAWINGS\\FENCE.DRW");
        putName(out, "");
        putName(out, "");  // no network name
        put32(out, 0);     // reserved
        put32(out, 1);     // update the link automatically
        put32(out, OleVersion);
        put32(out, 5);
        putName(out, "METAFILEPICT");
        std::string pict;
        put16(pict, 8);  // MM_ANISOTROPIC
        put16(pict, 3175);
        put16(pict, 2117);
        put16(pict, 0);
        putStandard(out, 3175, 0x100000000UL - 2117, pict + fenceMetafile());
        break;
    }
    }
}

// An RRG picture card: the object flag, its ID, the object, the character
// size it was laid out with, its rectangle and its kind again.
void putRrgPicture(std::string& out, const Card& card, unsigned long id) {
    const Drawing& d = drawingOf(card);
    put16(out, 1);
    put32(out, id);
    putObject(out, card, d);
    put16(out, 8);  // character width and height
    put16(out, 16);
    put16(out, card.X);
    put16(out, card.Y);
    put16(out, card.X + widthOf(d));
    put16(out, card.Y + heightOf(d));
    put16(out, card.Object == Ole::Embedded ? 0 : card.Object == Ole::Linked ? 1 : 2);
}

// ==== UTF-16 ================================================================

// UTF-8 as UTF-16LE units, two bytes each.
std::string utf16(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > utf8.size()) throw std::invalid_argument("a character cut short");
        unsigned long c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += length;
        if (c >= 0x10000) {
            put16(out, static_cast<unsigned>(0xD800 + ((c - 0x10000) >> 10)));
            put16(out, static_cast<unsigned>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            put16(out, static_cast<unsigned>(c));
        }
    }
    return out;
}

std::string cardData(const Card& card, Format format, unsigned long id) {
    const std::string text = format == Format::DKO ? utf16(card.Text) : card.Text;
    const size_t unit = format == Format::DKO ? 2 : 1;
    if (text.size() / unit > 32767) throw std::length_error("a card text holds at most 32767 characters");
    std::string out;
    if (!card.Picture)
        put16(out, 0);
    else if (format == Format::MGC)
        putPicture(out, drawingOf(card), card.X, card.Y);
    else
        putRrgPicture(out, card, id);
    put16(out, static_cast<unsigned>(text.size() / unit));
    out += text;
    return out;
}

// An entry's line: up to 40 bytes, or in a DKO deck up to 40 UTF-16 units,
// padded with zeros.
std::string entryLine(const Card& card, Format format) {
    if (format != Format::DKO) {
        std::string line = card.Index.substr(0, IndexTextBytes);
        line.resize(IndexTextBytes, '\0');
        return line;
    }
    std::string line = utf16(card.Index).substr(0, 2 * IndexTextBytes);
    line.resize(UnicodeTextBytes, '\0');
    return line;
}

}  // namespace

std::string deckBytes(const std::vector<Card>& cards, Format format) {
    if (cards.size() > 0xFFFF) throw std::length_error("a card file holds at most 65535 cards");
    unsigned count = static_cast<unsigned>(cards.size());

    std::string out;
    if (format == Format::MGC) {
        out += "MGC";
        put16(out, count);
    } else {
        // The last object's ID: the objects are numbered from 1.
        unsigned long pictures = 0;
        for (const Card& card : cards) pictures += card.Picture && !card.Damaged ? 1 : 0;
        out += format == Format::DKO ? "DKO" : "RRG";
        put32(out, pictures);
        put16(out, count);
    }

    std::string data;
    const size_t headerSize = out.size();
    const size_t entryBytes = format == Format::DKO ? UnicodeEntryBytes : EntryBytes;
    unsigned long long offset = out.size() + entryBytes * cards.size();
    unsigned long objects = 0;
    for (const Card& card : cards) {
        if (offset > 0xFFFFFFFFULL) throw std::length_error("card data beyond 4 GB");
        std::string entry;
        for (int i = 0; i < 3; ++i) put16(entry, 0);
        // A damaged card's offset lands on the first index entry.
        put32(entry, card.Damaged ? headerSize : static_cast<unsigned long>(offset));
        put8(entry, 0);
        entry += entryLine(card, format);
        put8(entry, 0);
        out += entry;

        if (card.Damaged) continue;
        if (card.Picture) ++objects;
        std::string bytes = cardData(card, format, objects);
        offset += bytes.size();
        data += bytes;
    }
    out += data;
    return out;
}

void writeDeck(const std::string& path, const std::vector<Card>& cards, Format format) {
    std::string bytes = deckBytes(cards, format);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot create " + path);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
}

// ==== the sample deck ======================================================

// Its lines are broken by hand to fit the card's 40 columns, and every card
// fits the card's 11 rows but the second, the first a newcomer pages to: it
// goes on below the card, so its last row shows the mark and Down scrolls it.
std::vector<Card> sampleDeck() {
    return {
        {"Allotment plot 27",
         "Plot 27, Fenwick Lane allotments.\r\n"
         "Rent due each March: 38.50.\r\n"
         "Water trough by the gate; the key\r\n"
         "hangs on the hook in the shed.",
         false},
        {"Bread: overnight white loaf",
         "500 g strong white flour\r\n"
         "350 ml cold water\r\n"
         "10 g salt\r\n"
         "1 g dried yeast (a good pinch)\r\n"
         "\r\n"
         "Evening: stir it all together in the\r\n"
         "big bowl until no dry flour is left.\r\n"
         "Cover with a plate and leave it on the\r\n"
         "worktop overnight, about 12 hours.\r\n"
         "\r\n"
         "Morning: tip it out onto a floured\r\n"
         "board and fold the edges into the\r\n"
         "middle four or five times. Roll it\r\n"
         "over, seam down, into the floured\r\n"
         "basket for an hour while the oven\r\n"
         "heats to 240 C, the iron pot inside.\r\n"
         "\r\n"
         "Bake 30 minutes with the lid on, then\r\n"
         "15 minutes with it off, until the\r\n"
         "crust is deep brown and the loaf\r\n"
         "sounds hollow underneath. Cool it on\r\n"
         "the rack before cutting, however hard\r\n"
         "that is.",
         false},
        {"Chimney sweep",
         "Tom Ashby\r\n"
         "07700 900412\r\n"
         "Book in September, before the\r\n"
         "first fire.",
         false},
        {"Dentist: Dr. Okafor",
         "Harbour Road Dental Practice\r\n"
         "12 Harbour Road\r\n"
         "Check-ups every six months;\r\n"
         "the next one is in May.",
         false},
        {"Emergency numbers",
         "Gas leak line: 0800 111 999\r\n"
         "Water board: 0345 600 1122\r\n"
         "Power cut: 105",
         false},
        {"Garden shed lock", "Code 4-7-1-9. Oil it every October.", false},
        {"Insurance: home and contents",
         "Policy HC-5521-908, renews 1 August.\r\n"
         "Claims line: on the back of the blue\r\n"
         "folder in the bureau, second drawer.",
         false},
        {.Index = "Kitchen layout",
         .Text = "Measured before the refit.",
         .Picture = true,
         .Sketch = sketches::kitchen(),
         .X = 24,
         .Y = 48},
        {"Lemon drizzle cake",
         "175 g butter, 175 g sugar, 3 eggs,\r\n"
         "175 g self-raising flour and the\r\n"
         "zest of 2 lemons.\r\n"
         "Bake 45 min at 180 C in the loaf tin.\r\n"
         "Drizzle: juice of the lemons with\r\n"
         "100 g sugar, over the warm cake.",
         false},
        {"Neighbours at no. 14",
         "Marco and Giulia Pellegrini\r\n"
         "Spare key for us in their hall drawer;\r\n"
         "theirs is on our hook.",
         false},
        {"Plumber: Kowalski and Sons, night or day", "01632 960 233\r\nAsk for Piotr.", false},
        {"Recycling days",
         "Blue bin: Tuesdays, every week.\r\n"
         "Green bin: every other Friday.\r\n"
         "Glass to the bank by the library.",
         false},
        {"Tomato soup",
         "Roast 1 kg tomatoes with an onion\r\n"
         "and garlic, 40 min at 200 C.\r\n"
         "Blend with 500 ml stock and season;\r\n"
         "a spoon of sugar if it is sharp.",
         false},
        {"Vet: Meadowbank clinic",
         "Meadowbank Animal Clinic\r\n"
         "3 Mill Street\r\n"
         "Biscuit's boosters due each April.",
         false},
        {"Wi-Fi",
         "Network: Leafhouse\r\n"
         "The password is on the card under\r\n"
         "the router.",
         false},
    };
}

// ==== letters as Windows stored them =======================================

namespace {

// The characters of code page 1252 past ASCII that the samples use besides
// Latin-1's own (U+00A0 to U+00FF, which are their own bytes there).
struct Windows1252Extra {
    char32_t Char;
    unsigned char Byte;
};
constexpr Windows1252Extra Extras[] = {
    {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x2026, 0x85}, {0x0153, 0x9C},
};

// UTF-8 written here, in the cards' bytes of code page 1252.
std::string windows1252(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t c = lead;
        size_t length = 1;
        if (lead >= 0xE0) {
            c = (lead & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            length = 3;
        } else if (lead >= 0xC0) {
            c = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            length = 2;
        }
        if (i + length > utf8.size()) throw std::invalid_argument("a character cut short");
        i += length;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        bool found = false;
        for (const Windows1252Extra& extra : Extras)
            if (extra.Char == c) {
                out += static_cast<char>(extra.Byte);
                found = true;
            }
        if (!found) throw std::invalid_argument("a character code page 1252 does not hold");
    }
    return out;
}

}  // namespace

// ==== the second sample deck ===============================================

// Written in the RRG form. Its lines are broken by hand to fit the card's 40
// columns, and two cards hold letters past ASCII, in code page 1252 as
// Windows stored them.
std::vector<Card> sampleDeckRrg() {
    std::vector<Card> cards = {
        {"Bicycle: chain and gears",
         "Chain 1/2 x 3/32, 116 links.\r\n"
         "Oil every 200 miles; wipe off the rest.\r\n"
         "Gears: 3 x 8. Cable stretch shows as a\r\n"
         "click in 4th: a quarter turn on the\r\n"
         "barrel adjuster, no more.",
         false},
        {.Index = "Bird hide walk (map)",
         .Text = "Drawn after the walk in April.",
         .Picture = true,
         .Sketch = sketches::hideWalk(),
         .X = 24,
         .Y = 32},
        {"Birthdays to remember",
         "Aunt Rosa ........... 14 June\r\n"
         "Sam ................. 2 September\r\n"
         "Grandad Will ........ 30 November\r\n"
         "Post cards a week ahead.",
         false},
        {"Boiler service",
         "Ferris Heating, 01632 960 871.\r\n"
         "Last service: 9 October.\r\n"
         "Pressure 1.2 bar cold; top up with the\r\n"
         "silver key under the boiler.",
         false},
        {"Book club: spring list",
         "March: The Old Lighthouse\r\n"
         "April: A Year of Small Gardens\r\n"
         "May: The Long Way Round\r\n"
         "\r\n"
         "Meets first Wednesday, 7.30,\r\n"
         "at Helen's.",
         false},
        {"Choir: Thursday rehearsals",
         "St. Anne's hall, 7 to 9.\r\n"
         "Bring the blue folder and a pencil.\r\n"
         "Concert 12 December: black and white.",
         false},
        {"Library: renewals",
         "Card number 2200 4417 93.\r\n"
         "Three weeks a loan; renew twice.\r\n"
         "Closed Wednesday afternoons.",
         false},
        {"Piano tuner: Mrs. Hallam",
         "01632 960 554, evenings.\r\n"
         "Twice a year: spring and autumn.\r\n"
         "Leave the lid open and the room warm.",
         false},
        {"Pâtisserie Dupré, Market Street",
         "Order the birthday cake a week ahead.\r\n"
         "Crème brûlée on Saturdays only.\r\n"
         "Closed Mondays.",
         false},
        {"Seed sowing calendar",
         "February: broad beans, under glass.\r\n"
         "March: tomatoes on the windowsill.\r\n"
         "April: carrots, beetroot, lettuce.\r\n"
         "May: runner beans after the frosts.\r\n"
         "June: more lettuce, every 3 weeks.\r\n"
         "August: spring cabbage.\r\n"
         "September: garlic and onion sets.",
         false},
        {"Swimming: leisure centre",
         "Lanes: weekdays 7 to 9 a.m.\r\n"
         "Family swim: Saturday 2 to 4.\r\n"
         "Lockers take a £1 coin.",
         false},
        {"Tides at Saltmarsh Bay: walk at low tide",
         "Cross to the island only from two hours\r\n"
         "before low water to two hours after.\r\n"
         "Tide tables at the harbour office.",
         false},
    };
    for (Card& card : cards) {
        card.Index = windows1252(card.Index);
        card.Text = windows1252(card.Text);
    }
    return cards;
}

// ==== the picture samples ==================================================

std::vector<Card> picturesDeck() {
    return {
        {.Index = "Allotment: bed plan",
         .Text = "Beds from the gate down:\r\n"
                 "herbs, beans, potatoes, soft fruit.\r\n"
                 "Compost bins behind the shed.",
         .Picture = true,
         .Sketch = sketches::bedPlan(),
         .X = 24,
         .Y = 64},
        {.Index = "Kitchen layout",
         .Text = "Measured before the refit.\r\n"
                 "Window wall 3.20 m, door wall 2.75 m.",
         .Picture = true,
         .Sketch = sketches::kitchen(),
         .X = 24,
         .Y = 48},
        {.Index = "Meter readings", .Text = "", .Damaged = true},
        {"Shed key", "On the hook inside the back door.", false},
        {.Index = "Walk to the old mill (map)",
         .Text = "Two miles along the river path;\r\n"
                 "stiles at the second and third fields.",
         .Picture = true,
         .Sketch = sketches::millWalk(),
         .X = 24,
         .Y = 48},
    };
}

std::vector<Card> picturesDeckRrg() {
    return {
        {.Index = "Bird box: front view",
         .Text = "Hole 32 mm for blue tits.\r\n"
                 "Face it north-east, out of the sun.",
         .Picture = true,
         .Object = Ole::Static,
         .Sketch = sketches::birdBox(),
         .X = 24,
         .Y = 48},
        {.Index = "Fence panels (drawing)",
         .Text = "Linked to the drawing on the home PC.\r\n"
                 "Six panels, 1.83 m each.",
         .Picture = true,
         .Object = Ole::Linked,
         .X = 24,
         .Y = 48},
        {.Index = "Garden shed",
         .Text = "Painted in May: two coats, sage green.\r\n"
                 "Roof felt checked every autumn.",
         .Picture = true,
         .Object = Ole::Embedded,
         .Sketch = sketches::shed(),
         .X = 24,
         .Y = 48},
        {"Paint colours", "Shed: sage green.\r\nFence: dark oak.", false},
    };
}

// ==== the third sample deck ================================================

// Written as Windows Cardfile wrote it in Western Europe: the RRG form, its
// texts in code page 1252.
std::vector<Card> sampleDeck1252() {
    std::vector<Card> cards = {
        {"Apfelstrudel nach Großmutters Art",
         "Teig: 250 g Mehl, 1 Ei, 2 EL Öl, Salz,\r\n"
         "125 ml lauwarmes Wasser; 30 Min. ruhen.\r\n"
         "Füllung: 1 kg säuerliche Äpfel, 80 g\r\n"
         "Zucker, Zimt, Rosinen, Semmelbrösel in\r\n"
         "Butter geröstet.\r\n"
         "Bei 190 °C etwa 40 Min. backen.",
         false},
        {"Bouillabaisse à la marseillaise",
         "Rascasse, grondin, congre : 1,5 kg.\r\n"
         "Fenouil, tomates, ail, safran, zeste\r\n"
         "d’orange. Bouillir à gros bouillons\r\n"
         "15 min – c’est le secret.\r\n"
         "Servir avec rouille et pain grillé.",
         false},
        {"Café Hügel – Öffnungszeiten",
         "Mo–Fr 7.30–18.00, Sa 8.00–14.00.\r\n"
         "Sonntags Frühstücksbüfett ab 9 Uhr,\r\n"
         "bitte vorher reservieren.",
         false},
        {"Crème brûlée",
         "½ l crème fraîche, 6 jaunes d’œufs,\r\n"
         "100 g de sucre, une gousse de vanille.\r\n"
         "Cuire 1 h à 100 °C au bain-marie ;\r\n"
         "caraméliser au chalumeau juste avant\r\n"
         "de servir.",
         false},
        {"Fährverbindung Kiel–Göteborg",
         "Abfahrt täglich 18.45, Ankunft 9.15.\r\n"
         "Kabinen frühzeitig buchen; Fahrräder\r\n"
         "kosten einen Aufpreis.\r\n"
         "Check-in schließt 60 Min. vor Abfahrt.",
         false},
        {"Gazpacho andaluz",
         "1 kg de tomates maduras, 1 pepino,\r\n"
         "1 pimiento, ½ cebolla, 1 diente de ajo,\r\n"
         "pan del día anterior, aceite de oliva,\r\n"
         "vinagre de Jerez y sal.\r\n"
         "¡Servir muy frío!",
         false},
        {"Smørrebrød til frokost",
         "Rugbrød med smør, rødspættefilet og\r\n"
         "remoulade; æg og rejer; leverpostej\r\n"
         "med rødbeder. Øl eller snaps til.\r\n"
         "Spises med kniv og gaffel – altid.",
         false},
        {"Wörterbuch für die Reise",
         "Où est la gare ? – Wo ist der Bahnhof?\r\n"
         "¿Dónde está la estación? – dito.\r\n"
         "« Merci beaucoup » – „Vielen Dank“.\r\n"
         "Smörgåsbord: ein üppiges Büfett.",
         false},
    };
    for (Card& card : cards) {
        card.Index = windows1252(card.Index);
        card.Text = windows1252(card.Text);
    }
    return cards;
}

// ==== the Unicode sample deck ==============================================

// Written as Cardfile for Windows NT wrote it: the DKO form, its lines and
// texts in UTF-16, in three scripts.
std::vector<Card> sampleDeckNt() {
    return {
        {"Athènes – Ἀθῆναι, notes de voyage",
         "Αθήνα: η Ακρόπολη ανοίγει στις 8.\r\n"
         "Εισιτήριο 20 €, μειωμένο 10 €.\r\n"
         "Le musée de l’Acropole ferme à 20 h ;\r\n"
         "réserver le dîner à Pláka.",
         false},
        {"Borscht — борщ по-киевски",
         "Свёкла, капуста, морковь, лук,\r\n"
         "картофель, томатная паста.\r\n"
         "Варить 2 часа на медленном огне.\r\n"
         "Подавать со сметаной и чесноком.",
         false},
        {"Café de Flore, Saint-Germain",
         "Ouvert tous les jours, 7 h 30 – 1 h 30.\r\n"
         "Crème brûlée, œufs brouillés, chocolat\r\n"
         "chaud « à l’ancienne ».",
         false},
        {.Index = "Map of the old town (Пловдив)",
         .Text = "Drawn on the plane;\r\nthe hill is Небет тепе.",
         .Picture = true,
         .Object = Ole::Static,
         .Sketch = sketches::oldTown(),
         .X = 24,
         .Y = 48},
        {"Žluťoučký kůň — Łódź, Kraków",
         "Příliš žluťoučký kůň úpěl ďábelské ódy.\r\n"
         "Zażółć gęślą jaźń.\r\n"
         "Árvíztűrő tükörfúrógép.",
         false},
        {"Ελληνικά: ΣΟΦΙΑ και σοφία",
         "Σίσυφος, Ὀδυσσεύς, Ἀχιλλεύς.\r\n"
         "Η τελική σίγμα: ς, η μικρή: σ,\r\n"
         "η κεφαλαία: Σ.",
         false},
        {"ЖЖ: Жуковский, Жизнь и журнал",
         "Ёлка, ёж, Жук и жаба.\r\n"
         "Щи да каша — пища наша.\r\n"
         "Україна: Київ, Львів; ґанок, їжак.",
         false},
    };
}

}  // namespace fixture
