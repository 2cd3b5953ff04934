// The deck library on its own, as a program without a screen uses it: a
// deck opened by name, its index lines and card texts, and every failure
// given back as a value while the run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "deck/deck.h"
#include "filebytes.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/syscalls.h"

using harness::entry;
using harness::le16;
using harness::textCard;
using harness::writeFile;

namespace {

// An MGC deck: a text card, a picture card (the bitmap's length, a 16x1
// bitmap, then its text), and a card whose offset lies past the file's end.
std::string smallDeck() {
    const std::string text = textCard("Hello\r\nworld");
    const std::string picture = le16(2) + le16(16) + le16(1) + le16(0) + le16(0) +
                                std::string("\xF0\x0F", 2) + le16(3) + "pic";
    const size_t first = 5 + 3 * 52;
    return "MGC" + le16(3) + entry(first, "Alpha") + entry(first + text.size(), "Beta") +
           entry(100000, "Gamma") + text + picture;
}

struct Opened {
    deck::Deck D{};
    ~Opened() { deck::close(&D); }
};

class DeckLibrary : public ::testing::Test {
protected:
    void TearDown() override {
        platform::failAllocation(0);
        platform::failReads(platform::ReadFault::None);
        platform::closeAllFiles();
    }
    harness::TempDir Dir;
};

TEST_F(DeckLibrary, ADeckReadsByNameLineByLineAndCardByCard) {
    writeFile(Dir.path("SMALL.CRD"), smallDeck());
    Opened deck;
    deck::Deck* d = &deck.D;
    ASSERT_TRUE(deck::setName(d, Dir.path("small").c_str()));
    EXPECT_EQ(std::string(d->FileSpec), Dir.path("small") + ".CRD");
    ASSERT_EQ(deck::openFile(d), deck::Opened::Yes);
    const deck::HeaderRead header = deck::readHeader(d);
    EXPECT_TRUE(header.CardFile);
    EXPECT_FALSE(header.ReadFailed);
    EXPECT_EQ(deck::count(d), 0) << "no index read yet";
    ASSERT_EQ(deck::readIndex(d), deck::IndexRead::Read);
    EXPECT_STREQ(deck::formName(d), "MGC");
    ASSERT_EQ(deck::count(d), 3);
    EXPECT_EQ(deck::indexLine(d, 0), "Alpha");
    EXPECT_EQ(deck::indexLine(d, 2), "Gamma");

    struct Expected {
        BYTE Type;
        deck::CardDamage Damage;
        std::string Text;
    };
    const Expected cards[] = {
        {deck::CardText, deck::CardDamage::None, "Hello\r\nworld"},
        {deck::CardPicture, deck::CardDamage::None, std::string(deck::GraphicPlaceholder) + "\r\npic"},
        {deck::CardDamaged, deck::CardDamage::PastEnd, deck::DamagePlaceholder},
    };
    for (CARDNUM i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        deck::CardRead card = deck::readCard(d, i);
        EXPECT_EQ(card.Type, cards[i].Type);
        EXPECT_EQ(card.Damage, cards[i].Damage);
        ASSERT_NE(card.Text, nullptr);
        EXPECT_EQ(std::string(card.Text, card.Length), cards[i].Text);
        EXPECT_EQ(card.Text[card.Length], '\0');
        deck::releaseCard(&card);
        EXPECT_EQ(card.Text, nullptr);
    }
    deck::CardRead picture = deck::readCard(d, 1);
    EXPECT_EQ(picture.Picture.Object, ObjectKind::MgcBitmap);
    EXPECT_EQ(picture.Picture.Width, 16u);
    deck::releaseCard(&picture);
}

// None of these end the run: each comes back for the caller to tell.
TEST_F(DeckLibrary, FailuresComeBackAsValues) {
    writeFile(Dir.path("SMALL.CRD"), smallDeck());
    writeFile(Dir.path("OTHER.CRD"), "XYZ" + std::string(20, '\0'));

    deck::Deck missing{};
    deck::setName(&missing, Dir.path("nothing").c_str());
    EXPECT_EQ(deck::openFile(&missing), deck::Opened::CannotOpen);
    deck::close(&missing);

    deck::Deck tooLong{};
    EXPECT_FALSE(deck::setName(&tooLong, std::string(FileSpecSize, 'A').c_str()));
    EXPECT_FALSE(deck::setName(&tooLong, std::string(FileSpecSize - 4, 'A').c_str())) << "no room for .CRD";

    Opened other;
    deck::setName(&other.D, Dir.path("other.crd").c_str());
    ASSERT_EQ(deck::openFile(&other.D), deck::Opened::Yes);
    EXPECT_FALSE(deck::readHeader(&other.D).CardFile);

    Opened small;
    deck::setName(&small.D, Dir.path("SMALL").c_str());
    ASSERT_EQ(deck::openFile(&small.D), deck::Opened::Yes);
    platform::failReads(platform::ReadFault::Error);
    EXPECT_TRUE(deck::readHeader(&small.D).ReadFailed);
    platform::failReads(platform::ReadFault::None);
    ASSERT_TRUE(deck::readHeader(&small.D).CardFile);

    platform::failAllocation(1);
    EXPECT_EQ(deck::readIndex(&small.D), deck::IndexRead::NoMemory);
    EXPECT_EQ(deck::count(&small.D), 0);
    platform::failReads(platform::ReadFault::Error);
    EXPECT_EQ(deck::readIndex(&small.D), deck::IndexRead::ReadFailed);
    EXPECT_EQ(deck::count(&small.D), 3) << "the entries not read are zeros";
    EXPECT_EQ(deck::indexLine(&small.D, 0), "");
    platform::failReads(platform::ReadFault::None);
    ASSERT_EQ(deck::readIndex(&small.D), deck::IndexRead::Read);

    platform::failAllocation(1);
    deck::CardRead card = deck::readCard(&small.D, 0);
    EXPECT_EQ(card.Text, nullptr);
    EXPECT_EQ(card.Type, deck::CardText);
    deck::releaseCard(&card);
}

// A walk that reads the index itself keeps only the offsets: each card's
// layout and data end are the ones the held index gives, however the data
// lie. One deck has its data out of index order, two entries sharing a
// card (asked for after the card before it, so the walk's hint falls on
// the first of the two) and a text that runs into the next card's data,
// and an entry points inside a card, and its last card stores its length
// in the 0xFF form; the other ends inside an entry's offset, which reads as
// the bytes there and zeros. The walk's shortcut for a text card
// (heldTextCard) takes exactly the text cards, with their texts.
TEST_F(DeckLibrary, TheOffsetsAloneGiveTheLayoutsTheIndexGives) {
    const std::string z = textCard("z"), a = textCard("first"), b = le16(0) + le16(9) + "run",
                      c = textCard("third card"), d = le16(0) + le16(0xFF02) + "ok";
    const size_t data = 5 + 7 * 52, atA = data + z.size(), atB = atA + a.size(), atC = atB + b.size(),
                 atD = atC + c.size();
    const std::string shuffled = "MGC" + le16(7) + entry(atC, "C") + entry(data, "Z") + entry(atA, "A") +
                                 entry(atA, "A again") + entry(atB, "B") + entry(atC + 3, "inside C") +
                                 entry(atD, "D") + z + a + b + c + d;
    const std::string cut = "MGC" + le16(3) + entry(200, "one") + entry(0x01020304, "two").substr(0, 8);
    for (const std::string& bytes : {shuffled, cut}) {
        SCOPED_TRACE(bytes.size());
        writeFile(Dir.path("OFFSETS.CRD"), bytes);
        Opened held, offsets;
        for (Opened* o : {&held, &offsets}) {
            deck::setName(&o->D, Dir.path("OFFSETS").c_str());
            ASSERT_EQ(deck::openFile(&o->D), deck::Opened::Yes);
            ASSERT_TRUE(deck::readHeader(&o->D).CardFile);
        }
        ASSERT_EQ(deck::readIndex(&held.D), deck::IndexRead::Read);
        ASSERT_EQ(deck::readOffsets(&offsets.D), deck::IndexRead::Read);
        EXPECT_EQ(offsets.D.CI, nullptr);
        const auto count = static_cast<size_t>(held.D.Size);
        std::vector<DWORD> want;
        for (size_t i = 0; i < count; ++i) {
            const DWORD offset = held.D.CI[i].cardOffset;  // a copy: the entry is packed
            want.push_back(offset);
        }
        std::sort(want.begin(), want.end());
        ASSERT_NE(offsets.D.SortedOffsets, nullptr);
        EXPECT_EQ(std::vector<DWORD>(offsets.D.SortedOffsets, offsets.D.SortedOffsets + count), want);
        // In index order, then backwards, so the walk's hint is wrong as often as right.
        std::vector<size_t> order;
        for (size_t i = 0; i < count; ++i) order.push_back(i);
        for (size_t i = count; i-- > 0;) order.push_back(i);
        for (size_t i : order) {
            SCOPED_TRACE(i);
            const DWORD at = held.D.CI[i].cardOffset;
            const auto next = std::upper_bound(want.begin(), want.end(), at);
            const uint64_t end = next == want.end() ? bytes.size() : std::min<uint64_t>(*next, bytes.size());
            EXPECT_EQ(deck::cardDataEnd(&offsets.D, at), end);
            EXPECT_EQ(deck::cardDataEnd(&held.D, at), end);
            const deck::CardLayoutType w = deck::cardLayout(&held.D, at), g = deck::cardLayout(&offsets.D, at);
            EXPECT_EQ(g.Type, w.Type);
            EXPECT_EQ(g.Damage, w.Damage);
            EXPECT_EQ(g.TextOffset, w.TextOffset);
            EXPECT_EQ(g.TextLength, w.TextLength);
            for (Opened* o : {&held, &offsets}) {
                const unsigned char* text = nullptr;
                uint32_t length = 0;
                const bool quick = deck::heldTextCard(&o->D, at, &text, &length);
                EXPECT_EQ(quick, w.Type == deck::CardText);
                if (quick) {
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), length),
                              bytes.substr(w.TextOffset, w.TextLength));
                }
            }
        }
    }
    // What the decks hold, as the comparisons above take it.
    writeFile(Dir.path("OFFSETS.CRD"), shuffled);
    Opened shown;
    deck::setName(&shown.D, Dir.path("OFFSETS").c_str());
    ASSERT_EQ(deck::openFile(&shown.D), deck::Opened::Yes);
    ASSERT_TRUE(deck::readHeader(&shown.D).CardFile);
    ASSERT_EQ(deck::readOffsets(&shown.D), deck::IndexRead::Read);
    EXPECT_EQ(deck::cardLayout(&shown.D, static_cast<DWORD>(atA)).TextLength, 5u);
    EXPECT_EQ(deck::cardLayout(&shown.D, static_cast<DWORD>(atB)).Damage, deck::CardDamage::TextPastData);
    EXPECT_EQ(deck::cardLayout(&shown.D, static_cast<DWORD>(atD)).TextLength, 2u);
    platform::failAllocation(1);
    EXPECT_EQ(deck::readOffsets(&shown.D), deck::IndexRead::NoMemory);
    EXPECT_EQ(shown.D.SortedOffsets, nullptr);
}

}  // namespace
