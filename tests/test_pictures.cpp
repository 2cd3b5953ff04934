// Cards that carry pictures, and damaged cards: the layouts of both forms as
// tables of cards laid out byte by byte, what getCardInfo gives for them in
// whole decks, and the card view and the content search on them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "harness.h"
#include "picturebytes.h"
#include "deck/pictures.h"
#include "platform/platform.h"

using namespace harness::keynames;
using harness::key;
using harness::le16;
using harness::le32;
using harness::textCard;
using harness::writeFile;
using namespace harness::picturecards;

namespace {

using harness::PrintTo;

// ==== the presentations ===================================================

const std::string DibPresentation = presentation("DIB", standard(3, 2, Dib));
// Five by four, a size no other presentation has, so a mix-up of the two shows in Width and
// Height. These constants must stay above LayoutRows: objects at namespace scope are built in the
// order they stand in the file, and the rows copy the bytes when they are built.
const std::string BitmapPresentation = presentation("BITMAP", standard(5, 4, Bitmap));
// METAFILEPICT: MM_ANISOTROPIC, its extent, a handle's place, then the metafile.
const std::string MetafilePresentation = presentation(
    "METAFILEPICT", standard(2540, 0x100000000UL - 1270, le16(8) + le16(2540) + le16(1270) + le16(0) + Wmf));

// ==== the layouts ==========================================================

struct Layout {
    const char* Name;
    // Chooses the reader: rrgObject when true, mgcPicture when false.
    bool Rrg;
    // One card's bytes alone, without header or index. They hold zero bytes, so they are built
    // from pieces of known length and never measured as a C string.
    std::string Data;
    // Unknown means that the object could not be followed to its end. The rows then expect no
    // picture, no size, no class name and no offset of the text length.
    ObjectKind Object;
    PictureKind Kind;
    // Kept even when the picture cannot be drawn, as long as its object was followed: the 40 by 8
    // bitmap has Kind None and still gives its size.
    uint32_t Width, Height;
    // Left empty when there is nothing to point at, and then both DataOffset and DataLength must
    // be 0.
    std::string Drawn;  // the bytes DataOffset and DataLength name
    const char* ClassName;
};

class Layouts : public ::testing::TestWithParam<Layout> {};

// Reads one card from memory, compares what was found, then cuts the bytes named by DataOffset and
// DataLength out of the card again. That catches an offset that is wrong by a few bytes, which
// comparing kinds and sizes would not.
TEST_P(Layouts, GiveThePictureAndWhereItsTextLengthIs) {
    const Layout& row = GetParam();
    const auto* bytes = reinterpret_cast<const uint8_t*>(row.Data.data());
    // Not 0, so that an offset counted from the card's start instead of the file's fails. The
    // checks below take it off again before they index into row.Data.
    const uint64_t at = 1000;  // where the card lies in its file
    const deck::ByteSource card = deck::inMemory({bytes, row.Data.size()}, at);
    const PictureInfoType p = row.Rrg ? rrgObject(card) : mgcPicture(card);
    EXPECT_EQ(p.Object, row.Object);
    EXPECT_EQ(p.Kind, row.Kind);
    EXPECT_EQ(p.Width, row.Width);
    EXPECT_EQ(p.Height, row.Height);
    EXPECT_STREQ(p.ClassName, row.ClassName);
    // The text length lies behind the object, so without the object's end there is no place to
    // give, and 0 says so.
    if (row.Object == ObjectKind::Unknown) {
        EXPECT_EQ(p.TextLenOffset, 0u);
    }
    if (row.Drawn.empty()) {
        EXPECT_EQ(p.DataOffset, 0u);
        EXPECT_EQ(p.DataLength, 0u);
    }
    // Nothing more can be compared: an unknown object has no text offset, and without drawn bytes
    // there is nothing to cut out.
    if (row.Object == ObjectKind::Unknown || row.Drawn.empty()) return;
    // Comes before the subtractions, which are unsigned: an offset below 1000 would wrap round to
    // a huge number instead of going negative.
    ASSERT_GE(p.DataOffset, at);
    // Keeps the cut inside the card. Without it substr would throw for a start past the end, and
    // quietly shorten a length that is too long.
    ASSERT_LE(p.DataOffset - at + p.DataLength, row.Data.size());
    EXPECT_EQ(row.Data.substr(p.DataOffset - at, p.DataLength), row.Drawn);
    // The text length follows the picture and its fields: the card's last
    // bytes are that word and the text "Words".
    EXPECT_EQ(p.TextLenOffset - at, row.Data.size() - 7);
}

// House is 16 bytes, two for each of 8 rows, so 16 by 8 fits, while a width of 40 needs at least
// five bytes a row and leaves Kind None. A length of 500 runs past the card and makes the object
// Unknown. The width stored as 0x100000000 - 2540 is -2540 in 32 bits and must come back as 2540.
// The later rows damage one part each: a name, a length, the closing NUL, or the kind behind the
// object.
const Layout LayoutRows[] = {
    {"MGC bitmap", false, mgcCard(16, 8, House, "Words"), ObjectKind::MgcBitmap, PictureKind::MonoBitmap, 16,
     8, House, ""},
    {"MGC bitmap whose rows do not fit its length", false, mgcCard(40, 8, House, "Words"),
     ObjectKind::MgcBitmap, PictureKind::None, 40, 8, House, ""},
    {"MGC bitmap longer than the card", false, le16(500) + le16(16) + le16(8) + le16(0) + le16(0) + House,
     ObjectKind::Unknown, PictureKind::None, 0, 0, "", ""},
    {"RRG embedded, DIB shown", true, rrgCard(embedded(Bmp, DibPresentation), 0, "Words"),
     ObjectKind::Embedded, PictureKind::Dib, 3, 2, Dib, "PBrush"},
    {"RRG embedded, BITMAP shown", true, rrgCard(embedded(Bmp, BitmapPresentation), 0, "Words"),
     ObjectKind::Embedded, PictureKind::Bitmap16, 5, 4, Bitmap, "PBrush"},
    {"RRG embedded with no presentation", true, rrgCard(embedded(Bmp, OleVersion + le32(0)), 0, "Words"),
     ObjectKind::Embedded, PictureKind::None, 0, 0, "", "PBrush"},
    {"RRG linked, metafile shown", true,
     rrgCard(linkedTo("C:\\DRAW\\SHED.DRW", MetafilePresentation), 1, "Words"), ObjectKind::Linked,
     PictureKind::Metafile, 2540, 1270, Wmf, "MSDraw"},
    {"RRG linked, metafile whose width is stored below 0", true,
     rrgCard(linkedTo("C:\\DRAW\\SHED.DRW",
                      presentation("METAFILEPICT", standard(0x100000000UL - 2540, 1270,
                                                            le16(8) + le16(2540) + le16(1270) + le16(0) + Wmf))),
             1, "Words"),
     ObjectKind::Linked, PictureKind::Metafile, 2540, 1270, Wmf, "MSDraw"},
    {"RRG static DIB", true, rrgCard(staticPicture("DIB", standard(3, 2, Dib)), 2, "Words"),
     ObjectKind::Static, PictureKind::Dib, 3, 2, Dib, "DIB"},
    {"RRG static in a standard clipboard format", true,
     rrgCard(staticPicture("Text", le32(1) + le32(3) + "abc"), 2, "Words"), ObjectKind::Static,
     PictureKind::Clipboard, 0, 0, "abc", "Text"},
    {"RRG object of an unknown format", true, rrgCard(OleVersion + le32(7) + oleName("PBrush"), 0, "Words"),
     ObjectKind::Unknown, PictureKind::None, 0, 0, "", ""},
    // A registered format: number 0, then its name, then the data.
    {"RRG static in a registered clipboard format", true,
     rrgCard(staticPicture("Mine", le32(0) + oleName("Private") + le32(3) + "abc"), 2, "Words"),
     ObjectKind::Static, PictureKind::Clipboard, 0, 0, "abc", "Mine"},
    {"RRG embedded, shown in a registered clipboard format", true,
     rrgCard(embedded(Bmp, presentation("PBrush", le32(0) + oleName("Native") + le32(2) + "xy")), 0, "Words"),
     ObjectKind::Embedded, PictureKind::Clipboard, 0, 0, "xy", "PBrush"},
    {"RRG registered clipboard format whose name is not text", true,
     rrgCard(staticPicture("Mine", le32(0) + oleName("Pri\x01ate") + le32(3) + "abc"), 2, "Words"),
     ObjectKind::Unknown, PictureKind::None, 0, 0, "", ""},
    {"RRG registered clipboard format whose name runs past the card", true,
     rrgCard(staticPicture("Mine", le32(0) + le32(5000) + "Private"), 2, "Words"), ObjectKind::Unknown,
     PictureKind::None, 0, 0, "", ""},
    {"RRG registered clipboard format with no name", true,
     rrgCard(staticPicture("Mine", le32(0) + le32(0) + le32(3) + "abc"), 2, "Words"), ObjectKind::Unknown,
     PictureKind::None, 0, 0, "", ""},
    {"RRG object whose kind after it disagrees", true,
     rrgCard(staticPicture("DIB", standard(3, 2, Dib)), 0, "Words"), ObjectKind::Unknown, PictureKind::None,
     0, 0, "", ""},
    {"RRG native data longer than the card", true,
     rrgCard(OleVersion + le32(2) + oleName("PBrush") + oleName("") + oleName("") + le32(0x7FFFFFFF) + Bmp, 0,
             "Words"),
     ObjectKind::Unknown, PictureKind::None, 0, 0, "", ""},
    {"RRG class name without its NUL", true,
     rrgCard(OleVersion + le32(3) + le32(3) + "DIB" + Dib, 2, "Words"), ObjectKind::Unknown,
     PictureKind::None, 0, 0, "", ""},
    {"RRG cut inside its object", true, rrgCard(embedded(Bmp, DibPresentation), 0, "Words").substr(0, 60),
     ObjectKind::Unknown, PictureKind::None, 0, 0, "", ""},
};

// Registered as Table/Layouts, so the plain TEST(Layouts, ...) that follows is a suite of its own
// and takes no row.
INSTANTIATE_TEST_SUITE_P(Table, Layouts, ::testing::ValuesIn(LayoutRows), harness::CaseName{});

// Covers the fields the table has no columns for: the native data, the link, the rectangle, the
// character cell and the metafile's mapping mode and extents.
TEST(Layouts, KeepWhereTheOtherPartsLie) {
    const std::string data = rrgCard(embedded(Bmp, DibPresentation), 0, "Words");
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    // The card lies at 0 here, so the offsets found can index the string directly.
    PictureInfoType p = rrgObject(deck::inMemory({bytes, data.size()}, 0));
    ASSERT_EQ(p.Object, ObjectKind::Embedded);
    // The object carries two pictures, and this must be the owner's own data, Bmp, not the DIB
    // that is shown.
    EXPECT_EQ(data.substr(p.NativeOffset, p.NativeLength), Bmp);
    EXPECT_EQ(p.Left, 10);
    EXPECT_EQ(p.Top, 20);
    EXPECT_EQ(p.Right, 60);
    EXPECT_EQ(p.Bottom, 50);
    EXPECT_EQ(p.CharWidth, 8);  // the character cell the rectangle was laid out with
    EXPECT_EQ(p.CharHeight, 16);

    // Named and kept alive, since the reader gets only a pointer to its bytes and the offsets are
    // used on it afterwards.
    const std::string link = rrgCard(linkedTo("C:\\DRAW\\SHED.DRW", MetafilePresentation), 1, "Words");
    p = rrgObject(deck::inMemory({reinterpret_cast<const uint8_t*>(link.data()), link.size()}, 0));
    ASSERT_EQ(p.Object, ObjectKind::Linked);
    // Equal only if the length is 16, the path without a closing NUL: a NUL counted in would make
    // the cut string one longer than the literal.
    EXPECT_EQ(link.substr(p.LinkOffset, p.LinkLength), "C:\\DRAW\\SHED.DRW");
    EXPECT_EQ(p.MappingMode, 8);
    // These two come from the small header in front of the metafile. The presentation's own height
    // is stored as -1270, while the extent is stored and expected as 1270.
    EXPECT_EQ(p.XExt, 2540);
    EXPECT_EQ(p.YExt, 1270);
}

// ==== whole decks ==========================================================

struct Read {
    const char* Name;
    std::string Deck;
    // Index of the card to read within Deck, counted from 0. The other cards are there to end its
    // data.
    int Card;
    BYTE Type;
    // For a picture or a damaged card this starts with the line that stands for it, followed by a
    // line break and the text only where some text was found.
    std::string Text;  // entryText, all textLen bytes of it
    CardDamage Damage = CardDamage::None;
    // Compared only for text and damaged cards. A row of type CardPicture leaves it at None, and
    // the test then asks just that the object is not None.
    ObjectKind Object = ObjectKind::None;  // a damaged card's picture
};

const std::string Graphic = "<Cannot display because of Graphic.>";
const std::string Damage = "<Cannot display because of damage.>";
// Stands between the line and the text, and only when there is text: a picture without words gives
// Graphic alone, with no empty line behind it.
const std::string Below = "\r\n";

// Builds whole decks whose index can be made wrong: the last argument of pictureDeck replaces card
// offsets. With a header of 5 bytes and 52 for each index entry, the one card of a deck starts at
// 57. Being 14 bytes long, it ends the file at 71, so 57 is read, 71 is PastEnd and 2 is
// IntoIndex. With two cards the index reaches to 109, so 68 lies within it.
std::vector<Read> readRows() {
    const std::string mgc = mgcCard(16, 8, House, "Shed plan\r\nDoor to the south");
    const std::string ownText = textCard("Just words");
    // A text that claims too much is cut to the bytes there are: 30 claimed and "Words" present
    // gives five letters, with TextPastData before another card and TextPastEnd at the file's end.
    // 0xFF05 before "Hello" counts as 5 because five bytes end the card exactly; 0xFF04 would stop
    // one short, so it is damage. The last rows give std::string a length, as a literal would
    // otherwise end at its first NUL. Their three bytes read as a length of 5 with no text, their
    // two as an empty text.
    std::vector<Read> rows = {
        {"an MGC picture with its text", pictureDeck(false, {mgc, ownText}), 0, CardPicture,
         Graphic + Below + "Shed plan\r\nDoor to the south"},
        {"an MGC picture without text", pictureDeck(false, {mgcCard(16, 8, House, "")}), 0, CardPicture,
         Graphic},
        {"RRG embedded with its text",
         pictureDeck(true, {rrgCard(embedded(Bmp, BitmapPresentation), 0, "Paint"), ownText}), 0, CardPicture,
         Graphic + Below + "Paint"},
        {"RRG linked with its text",
         pictureDeck(true, {rrgCard(linkedTo("SHED.DRW", MetafilePresentation), 1, "Link")}), 0, CardPicture,
         Graphic + Below + "Link"},
        {"RRG static with its text",
         pictureDeck(true, {rrgCard(staticPicture("DIB", standard(3, 2, Dib)), 2, "Still")}), 0, CardPicture,
         Graphic + Below + "Still"},
        // An object that cannot be walked to its end: its text cannot be found.
        {"RRG object of an unknown kind: the damage line alone",
         pictureDeck(true, {rrgCard(OleVersion + le32(9) + oleName("X"), 0, "Hidden")}), 0, CardDamaged, Damage,
         CardDamage::ObjectUnsized, ObjectKind::Unknown},
        {"an MGC card read as RRG (its picture's form unknown)", pictureDeck(true, {mgc}), 0, CardDamaged, Damage,
         CardDamage::ObjectUnsized, ObjectKind::Unknown},
        // The data end is the next card's offset: a bitmap that runs into the
        // next card is not the card's.
        {"a bitmap running into the next card",
         pictureDeck(false, {le16(40) + le16(16) + le16(8) + le16(0) + le16(0) + House,
                             textCard("Next one's words")}),
         0, CardDamaged, Damage, CardDamage::ObjectUnsized, ObjectKind::Unknown},
        // A text longer than the card's data: what lies within the data.
        {"a picture's text running into the next card",
         pictureDeck(false, {mgcCard(16, 8, House, "Words").substr(0, 26) + le16(30) + "Words", ownText}), 0,
         CardDamaged, Damage + Below + "Words", CardDamage::TextPastData, ObjectKind::MgcBitmap},
        {"a picture's text running past the file",
         pictureDeck(false, {mgcCard(16, 8, House, "").substr(0, 26) + le16(30) + "Wo"}), 0, CardDamaged,
         Damage + Below + "Wo", CardDamage::TextPastEnd, ObjectKind::MgcBitmap},
        {"a picture's text whose length alone ends past the card",
         pictureDeck(false, {mgcCard(16, 8, House, "").substr(0, 26) + le16(30), ownText}), 0, CardDamaged,
         Damage, CardDamage::TextPastData, ObjectKind::MgcBitmap},
        {"a text running into the next card", pictureDeck(false, {le16(0) + le16(9) + "Hello", ownText}), 0,
         CardDamaged, Damage + Below + "Hello", CardDamage::TextPastData},
        // The 0xFF high byte: the low byte taken only when it alone ends the card's data.
        {"0xFF length whose low byte ends the card",
         pictureDeck(false, {le16(0) + le16(0xFF05) + "Hello", ownText}), 0, CardText, "Hello"},
        {"0xFF length whose low byte ends the file",
         pictureDeck(false, {ownText, le16(0) + le16(0xFF05) + "Hello"}), 1, CardText, "Hello"},
        {"0xFF length whose low byte falls short",
         pictureDeck(false, {le16(0) + le16(0xFF04) + "Hello", ownText}), 0, CardDamaged, Damage + Below + "Hello",
         CardDamage::TextPastData},
        {"0xFF length on a picture's text",
         pictureDeck(false, {mgcCard(16, 8, House, "").substr(0, 26) + le16(0xFF05) + "Hello"}), 0,
         CardPicture, Graphic + Below + "Hello"},
        {"a negative length that is no 0xFF case", pictureDeck(false, {le16(0) + le16(0x8005) + "Hello"}), 0,
         CardDamaged, Damage + Below + "Hello", CardDamage::TextPastEnd},
        // Damaged cards.
        {"an offset into the header", pictureDeck(false, {ownText}, {2}), 0, CardDamaged, Damage,
         CardDamage::IntoIndex},
        {"an offset into the index", pictureDeck(false, {ownText, ownText}, {5 + 52 + 11}), 0, CardDamaged,
         Damage, CardDamage::IntoIndex},
        {"an offset just past the index", pictureDeck(false, {ownText}, {5 + 52}), 0, CardText, "Just words"},
        {"an offset at the end of the file", pictureDeck(false, {ownText}, {5 + 52 + 14}), 0, CardDamaged,
         Damage, CardDamage::PastEnd},
        {"an offset far past the end", pictureDeck(false, {ownText}, {0x7FFFFFFF}), 0, CardDamaged, Damage,
         CardDamage::PastEnd},
        {"a text cut short by the end of the file", pictureDeck(false, {le16(0) + le16(20) + "Cut sh"}), 0,
         CardDamaged, Damage + Below + "Cut sh", CardDamage::TextPastEnd},
        // The file's end within the card's two words: the bytes not there read as zeros.
        {"a card cut short within its length word", pictureDeck(false, {std::string("\0\0\5", 3)}), 0,
         CardDamaged, Damage, CardDamage::TextPastEnd},
        {"a card cut short after its first word", pictureDeck(false, {std::string("\0\0", 2)}), 0, CardText, ""},
    };
    return rows;
}

class Decks : public ::testing::TestWithParam<Read> {
protected:
    void SetUp() override { harness::resetProgram(); }
    // Runs also when an ASSERT has ended the test early, perhaps before the deck was loaded. D
    // starts out as emptyDeck for that reason: it must hold something defined by then.
    void TearDown() override { releaseRun(&D); }
    harness::TempDir tmp;
    DeckType D = harness::emptyDeck();
};

// Writes the row's bytes to a real file and goes through loading, so the card's offset comes from
// the deck's index and its end from the next card or the file.
TEST_P(Decks, GiveTheCardsText) {
    const Read& row = GetParam();
    const std::string path = tmp.path("cards.crd");
    writeFile(path, row.Deck);
    ASSERT_TRUE(harness::openAndLoad(D, path));
    platform::FileOperation operation;
    CardInfoType C;
    // The type is given twice, as the result and in the record, and the two must agree.
    EXPECT_EQ(getCardInfo(&D, D.CI[row.Card].cardOffset, &C), row.Type);
    EXPECT_EQ(C.Type, row.Type);
    EXPECT_EQ(C.Damage, row.Damage);
    // Built with textLen and not up to the first NUL, so a NUL or stray bytes within the text
    // would show up as a difference.
    EXPECT_EQ(std::string(C.Data.T.entryText, static_cast<size_t>(C.Data.T.textLen)), row.Text);
    // The buffer holds one byte more than textLen says, and that byte is a NUL, so the text can
    // also be used as a C string.
    EXPECT_EQ(C.Data.T.entryText[C.Data.T.textLen], '\0');
    if (row.Type == CardPicture)
        EXPECT_NE(C.Picture.Object, ObjectKind::None);
    else
        EXPECT_EQ(C.Picture.Object, row.Object);
    // What is shown below the line is the text, never picture bytes; a
    // card never shows an empty text without saying why.
    if (C.Picture.Object == ObjectKind::Unknown) {
        // Without the object's end any text would be a guess, so only the damage line may appear.
        EXPECT_EQ(row.Text, Damage);
    }
    if (row.Type != CardText) {
        // Just a plain text card may be empty. Of the rows above, the one cut after its first word
        // is such a card.
        EXPECT_NE(C.Data.T.textLen, 0);
    }
    // The text belongs to the caller once getCardInfo has returned. The checks since that call are
    // EXPECTs, which go on after a failure, so this line is still reached.
    platform::release(C.Data.T.entryText);
}

INSTANTIATE_TEST_SUITE_P(Table, Decks, ::testing::ValuesIn(readRows()), harness::CaseName{});

// ==== the card view and the content search =================================

class PictureView : public ::testing::Test {
protected:
    void SetUp() override {
        path = tmp.path("view.crd");
        // Three cards: a picture, a plain text and one whose offset is replaced by 3, which lies
        // in the header and makes the card damaged. The -1 entries leave the first two where they
        // were written.
        writeFile(path, pictureDeck(false,
                                    {mgcCard(16, 8, House, "Shed plan\r\nDoor to the south"),
                                     textCard("Plain card"), textCard("Lost")},
                                    {-1, -1, 3}));
    }
    harness::TempDir tmp;
    std::string path;
};

// With pictures off a picture card shows its placeholder line, then its
// text, exactly as before; drawn, the picture takes the line's place and the
// text starts on the first row. Either way the content search sees the
// line, so GRAPHIC finds the card, and the text.
struct ViewRow {
    const char* Name;
    con::graphics::Mode Graphics;
    // Ends with an empty row, to show that nothing follows the text. With pictures off there is
    // one row more, the placeholder line.
    std::vector<std::string> Rows;  // the front card's first text rows
};
// GoogleTest finds this through the namespace of ViewRow and prints the row's name on a failure
// instead of its raw bytes.
void PrintTo(const ViewRow& row, std::ostream* out) { *out << row.Name; }

// Takes WithParamInterface and not TestWithParam, which would bring in testing::Test a second time
// beside the one PictureView already has.
class PictureViewModes : public PictureView, public ::testing::WithParamInterface<ViewRow> {};

// Puts one long list of keys and checks together first and runs it afterwards in a single session.
// The checks are steps themselves because the screen and the front card have to be looked at
// between the keys.
TEST_P(PictureViewModes, ShowTheTextAndTheSearchFindsTheLineAndTheText) {
    using harness::textRow;
    using harness::then;
    const ViewRow& row = GetParam();
    // Gives the keys for one search: open it from the menu, empty the field, type the text, start,
    // and close with ESC. The thirty DELs keep a text left from an earlier search from joining the
    // new one; a longer leftover would need more.
    auto find = [](const std::string& text) {
        std::vector<harness::Step> s = {key(ALT_S), key('f')};
        for (int i = 0; i < 30; ++i) s.push_back(key(DEL));
        for (int k : harness::typed(text)) s.push_back(key(k));
        s.push_back(key(ENTER));
        s.push_back(key(ESC));
        return s;
    };
    std::vector<harness::Step> steps = {then([&] {
        EXPECT_EQ(harness::frontIndex(), "Card 0");
        for (size_t r = 0; r < row.Rows.size(); ++r)
            EXPECT_EQ(textRow(static_cast<int>(r)), row.Rows[r]) << r;
    })};
    // Takes its list by value, so both a finished list and one written in braces can be passed.
    auto add = [&](std::vector<harness::Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    // Each search has to bring up another card than the one in front: from card 0 to 2, then 0, 1
    // and 0 again. A search that found nothing would leave the old card there and fail the next
    // check, so keep this property when changing the order.
    add(find("DAMAGE"));
    add({then([] {
        EXPECT_EQ(harness::frontIndex(), "Card 2");
        EXPECT_EQ(textRow(0), Damage);
        EXPECT_EQ(textRow(1), "");
    })});
    add(find("SOUTH"));
    add({then([] { EXPECT_EQ(harness::frontIndex(), "Card 0"); })});
    add(find("PLAIN"));
    add({then([] { EXPECT_EQ(harness::frontIndex(), "Card 1"); })});
    // This word stands only in the placeholder line, so it must be found even in the mode that
    // draws the picture and does not show the line.
    add(find("GRAPHIC"));
    add({then([] { EXPECT_EQ(harness::frontIndex(), "Card 0"); }), key(ALT_X)});
    harness::RunOptions options;
    options.Graphics = row.Graphics;
    harness::RunResult run = harness::runSession({path}, steps, options);
    EXPECT_TRUE(run.Returned);
    // Shows that every step was taken. A session that ended early would leave checks that never
    // ran, and those cannot fail by themselves.
    EXPECT_EQ(run.StepsLeft, 0u);
    // No message box came up on the way, so none of the searches was answered with one.
    EXPECT_TRUE(run.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PictureViewModes,
    ::testing::Values(
        ViewRow{"Off", con::graphics::Mode::Off, {Graphic, "Shed plan", "Door to the south", ""}},
        ViewRow{"Symbols", con::graphics::Mode::Symbols, {"Shed plan", "Door to the south", ""}}),
    [](const ::testing::TestParamInfo<ViewRow>& info) { return std::string(info.param.Name); });

// ==== the picture samples ==================================================

struct Sample {
    const char* File;
    // A function and not a finished list, so the cards are built when the test asks for them.
    std::vector<fixture::Card> (*Cards)();
    fixture::Format Form;
};

// Lets GoogleTest print the sample's file name when a test fails.
std::ostream& operator<<(std::ostream& out, const Sample& sample) { return out << sample.File; }

class PictureSamples : public ::testing::TestWithParam<Sample> {
protected:
    void SetUp() override { harness::resetProgram(); }
    void TearDown() override { releaseRun(&D); }
    DeckType D = harness::emptyDeck();
};

// Checks the stored sample in two steps: its bytes must be what the deck writer makes of the same
// cards now, and then each card must read back as the writer's list describes it.
TEST_P(PictureSamples, AreTheWritersAndShowEveryCardsText) {
    const Sample& sample = GetParam();
    const std::string path = std::string(STACKLEAF_SAMPLES_DIR "/") + sample.File;
    const auto cards = sample.Cards();
    // Written as EXPECT_TRUE on a comparison, so a difference prints the short hint below and not
    // two whole binary decks.
    EXPECT_TRUE(harness::readFile(path) == fixture::deckBytes(cards, sample.Form))
        << "regenerate " << sample.File << " with mksample";
    ASSERT_TRUE(harness::openAndLoad(D, path));
    // Must hold before the loop, which uses one index for both the list and D.CI.
    ASSERT_EQ(D.Size, static_cast<CARDNUM>(cards.size()));
    platform::FileOperation operation;
    for (size_t i = 0; i < cards.size(); ++i) {
        CardInfoType C;
        getCardInfo(&D, D.CI[i].cardOffset, &C);
        const std::string text(C.Data.T.entryText, static_cast<size_t>(C.Data.T.textLen));
        const fixture::Card& card = cards[i];
        // Damage is asked first, since a damaged card shows its line alone even when the list
        // gives it a text.
        if (card.Damaged)
            EXPECT_EQ(text, Damage) << i;
        else if (card.Picture)
            EXPECT_EQ(text, Graphic + Below + card.Text) << i;
        else
            EXPECT_EQ(text, card.Text) << i;
        if (card.Picture) {
            // The RRG sample holds each kind of object.
            const ObjectKind object = sample.Form == fixture::Format::MGC     ? ObjectKind::MgcBitmap
                                      : card.Object == fixture::Ole::Embedded ? ObjectKind::Embedded
                                      : card.Object == fixture::Ole::Linked   ? ObjectKind::Linked
                                                                              : ObjectKind::Static;
            EXPECT_EQ(C.Picture.Object, object) << i;
            EXPECT_NE(C.Picture.Kind, PictureKind::None) << i;
            // Each its drawing's size; a metafile's is in 0.01 mm.
            const bool metafile = C.Picture.Kind == PictureKind::Metafile;
            // The sketch is a list of rows, so its first row's length is the width and the number
            // of rows the height. It is looked at only when the picture is no metafile, whose size
            // is not counted in dots.
            EXPECT_EQ(C.Picture.Width, metafile ? 3175u : card.Sketch.at(0).size()) << i;
            EXPECT_EQ(C.Picture.Height, metafile ? 2117u : card.Sketch.size()) << i;
        }
        // Once for each card, as every getCardInfo call gives a text of its own to release.
        platform::release(C.Data.T.entryText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, PictureSamples,
    ::testing::Values(Sample{"pictures.crd", fixture::picturesDeck, fixture::Format::MGC},
                      Sample{"rrgpictures.crd", fixture::picturesDeckRrg, fixture::Format::RRG}),
    [](const ::testing::TestParamInfo<Sample>& row) {
        // The format serves as the test's name, because a file name has a dot and GoogleTest takes
        // only letters, digits and underscores. Names must differ within a suite, so a second
        // sample of the same format would need another rule here.
        return std::string(row.param.Form == fixture::Format::MGC ? "Mgc" : "Rrg");
    });

}  // namespace
