// Opening card files, loading their index and reading their cards: both
// signatures, decks written byte by byte from the file layout, malformed
// files, the error boxes, the entry steps, and the sample deck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "deckwriter.h"
#include "harness.h"
#include "platform/platform.h"

using con::headless::rowText;
using fixture::Card;
using fixture::Format;
using harness::Box;
using harness::le16;
using harness::le32;
using harness::readFile;
using harness::textCard;
using harness::writeFile;

namespace {

// Entries with every byte set, so that a field read from the wrong place shows.
const std::string Reserved("\x11\x22\x33\x44\x55\x66", 6);
// Set to a value no other byte of a test entry header has, so a flag read one byte off cannot
// match by chance.
constexpr char Flag = '\x77';

// One index entry of 52 bytes: 6 reserved, 4 of offset, the flag, 40 for the line and one closing
// byte. A test passes a closing byte other than NUL to show that the reader does not depend on a
// terminator there.
std::string entry(unsigned long offset, const std::string& line, char closing = '\0') {
    return harness::entry(offset, line, Reserved, Flag, closing);
}

// The text the card view and the search get for a card the writer made: a
// picture's placeholder line, then its text on the next row.
std::string shown(const Card& card) {
    // The line break belongs to the text, not to the placeholder: a picture without text gives the
    // placeholder alone, and one with "beside it" gives the placeholder, CR LF, then "beside it".
    if (!card.Picture) return card.Text;
    return std::string(GraphicPlaceholder) + (card.Text.empty() ? "" : "\r\n" + card.Text);
}

// ==== the fixture ==========================================================

class Reader : public ::testing::Test {
protected:
    // Each test runs inside its own temporary directory, so the relative names it writes and opens
    // stay there. The script has no keys and answers message boxes, so a box never leaves a test
    // waiting.
    void SetUp() override {
        harness::resetProgram();
        ASSERT_NE(getcwd(Saved, sizeof Saved), nullptr);
        ASSERT_EQ(chdir(Temp.Dir.c_str()), 0);
        harness::startScript({}, harness::MessageBoxes::Answer);
        Deck = harness::emptyDeck();
    }
    // The deck is released before the files are closed, and a pending allocation failure is
    // switched off so that it cannot reach the next test. The old directory is restored while Temp
    // still exists, since members are destroyed after TearDown.
    void TearDown() override {
        releaseRun(&Deck);
        platform::closeAllFiles();
        platform::failAllocation(0);
        ASSERT_EQ(chdir(Saved), 0);
    }

    // Goes through openDeck as the program does, boxes included, and returns its status: 0 for an
    // opened deck, 1 for a refused one. The index is not loaded yet.
    int open(const std::string& name) {
        std::snprintf(Deck.FileSpec, sizeof Deck.FileSpec, "%s", name.c_str());
        return openDeck(&Deck);
    }
    // Returns void because ASSERT macros leave with a plain return. A failed check therefore ends
    // this helper but not the test that called it.
    void openAndLoad(const std::string& name) {
        ASSERT_TRUE(harness::openAndLoad(Deck, name)) << name;
        ASSERT_NE(Deck.CI, nullptr);
    }

    // A copy of what was read, so that a test can keep it after the card's own buffer has been
    // released.
    struct Read {
        int Type;
        std::string Text;
    };
    // One card as getCardInfo gives it; its text must be textLen bytes and a NUL.
    Read card(DWORD offset) {
        // The buffer in entryText belongs to the caller and is released below, after its bytes are
        // copied. The string is built from pointer and length because card text may itself contain
        // a NUL.
        CardInfoType C;
        int type = getCardInfo(&Deck, offset, &C);
        EXPECT_EQ(type, C.Type);
        EXPECT_GE(C.Data.T.textLen, 0);
        EXPECT_EQ(C.Data.T.entryText[C.Data.T.textLen], '\0');
        Read r{type, std::string(C.Data.T.entryText, static_cast<size_t>(C.Data.T.textLen))};
        platform::release(C.Data.T.entryText);
        return r;
    }
    // The length comes from indexLineLength because a line of 40 characters fills szIndexText and
    // leaves no terminator inside it.
    static std::string line(const CardIndexType& e) {
        return std::string(e.szIndexText, static_cast<size_t>(indexLineLength(&e)));
    }

    // Declared in the fixture so that the directory outlives TearDown, which still has to change
    // out of it.
    harness::TempDir Temp;
    char Saved[4096];
    DeckType Deck;
    // A reference to the harness's own list, so clearing it here between rows is what makes the
    // next count of boxes start from zero.
    std::vector<Box>& Boxes = harness::answeredBoxes();
};

// ==== names and the "File Error" box =======================================

TEST_F(Reader, NamesWithoutAnExtensionGetCrd) {
    // The extension is looked for after the last separator only, and both slashes count as one. So
    // "DIR.X\CARDS" still gets ".CRD", while "CARDS." and ".." already have a dot and stay as they
    // are.
    struct Row {
        const char *Name, *Opened;
    } rows[] = {
        {"CARDS", "CARDS.CRD"},
        {"CARDS.TXT", "CARDS.TXT"},
        {"CARDS.", "CARDS."},
        {"..\\CARDS.OLD", "..\\CARDS.OLD"},
        {"..\\CARDS", "..\\CARDS.CRD"},
        {"DIR.X\\CARDS", "DIR.X\\CARDS.CRD"},
        {"DIR.X/CARDS", "DIR.X/CARDS.CRD"},
        {"", ".CRD"},
        {"..", ".."},
        {"%S%N", "%S%N.CRD"},  // a name is never a format
    };
    // None of these names can be opened as a deck here, so each row ends in the error box, and
    // both FileSpec and the message show which name was tried.
    for (const auto& row : rows) {
        Boxes.clear();
        EXPECT_EQ(open(row.Name), 1) << row.Name;
        EXPECT_STREQ(Deck.FileSpec, row.Opened);
        EXPECT_EQ(Deck.Stream, nullptr);
        ASSERT_EQ(Boxes.size(), 1u) << row.Name;
        EXPECT_EQ(Boxes[0], (Box{"File Error", std::string("Cannot open ") + row.Opened +
                                                   " for reading.  (Check Path and Name.)"}));
    }
}

TEST_F(Reader, NamesThatDoNotFitAreRefusedNotCut) {
    // With ".CRD" added, 251 characters become 255, the longest name accepted; 252 would become
    // 256. The second file exists under its bare name, so falling back to the name without an
    // extension would wrongly succeed.
    std::string fits(251, 'B'), tooLong(252, 'B');
    writeFile(fits + ".CRD", fixture::deckBytes({{"One", "1"}}));
    writeFile(tooLong, fixture::deckBytes({{"One", "1"}}));  // there, but never meant

    EXPECT_EQ(open(fits), 0);
    EXPECT_EQ(std::string(Deck.FileSpec), fits + ".CRD");
    EXPECT_TRUE(Boxes.empty());

    // The refused name stays in FileSpec as given, without a partly added extension.
    EXPECT_EQ(open(tooLong), 1);
    EXPECT_EQ(std::string(Deck.FileSpec), tooLong);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Title, "File Error");
    EXPECT_EQ(Deck.Stream, nullptr);
}

TEST_F(Reader, ACutCommandLineNameIsRefusedOnce) {
    writeFile("home.crd", fixture::deckBytes({{"One", "1"}}));
    Deck = harness::emptyDeck("home.crd");
    // The file itself exists and could be opened, so the refusal below can come only from this
    // mark. Opening clears it, which is why the second openDeck on the same name succeeds.
    Deck.NameTooLong = 1;
    EXPECT_EQ(openDeck(&Deck), 1);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Title, "File Error");
    EXPECT_EQ(Deck.NameTooLong, 0);
    EXPECT_EQ(openDeck(&Deck), 0);
}

// ==== signatures ===========================================================

TEST_F(Reader, BothSignaturesOpenLoadAndRead) {
    // One text with a line break, one empty text and one picture with text, so each way of
    // building the shown text is read under both signatures.
    const std::vector<Card> cards = {
        {"Apples", "Red\r\nand green"}, {"Pears", ""}, {"Sketch", "beside it", true}};
    // The header is the 3 signature bytes and a 2-byte count for MGC, 5 in all; RRG has 4 more
    // bytes between them, which makes 9.
    struct Row {
        Format Form;
        BYTE Type;
        UINT HeaderSize;
    } rows[] = {{Format::MGC, FormMGC, 5}, {Format::RRG, FormRRG, 9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.Type));
        fixture::writeDeck("fruit.crd", cards, row.Form);
        // Starts away from 0 so that the reset by a successful open can be seen.
        Deck.CurrentCard = 2;
        // Finds "fruit.crd" although the name differs in case and has no extension.
        ASSERT_EQ(open("FRUIT"), 0);
        EXPECT_NE(Deck.Stream, nullptr);
        // Opening reads the header only; CI stays null until loadDeckIndex fills it.
        EXPECT_EQ(Deck.CI, nullptr);
        EXPECT_EQ(Deck.Type, row.Type);
        EXPECT_EQ(Deck.Size, 3);
        EXPECT_EQ(Deck.HeaderSize, row.HeaderSize);
        EXPECT_EQ(Deck.IndexSize, 52);
        EXPECT_EQ(Deck.CurrentCard, 0);
        EXPECT_EQ(loadDeckIndex(&Deck), 0);
        ASSERT_NE(Deck.CI, nullptr);
        for (size_t i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(line(Deck.CI[i]), cards[i].Index);
            Read r = card(Deck.CI[i].cardOffset);
            EXPECT_EQ(r.Type, cards[i].Picture ? 1 : 0);
            EXPECT_EQ(r.Text, shown(cards[i]));
        }
        EXPECT_TRUE(Boxes.empty());
        // Gives back the stream and the index before the next row writes the same file again in
        // the other format.
        releaseRun(&Deck);
    }
}

// The signature must match in case and stand at the very first byte. A file too short to hold one
// is refused in the same way as a wrong one.
TEST_F(Reader, AnythingButTheTwoSignaturesIsRefused) {
    struct Row {
        const char* Name;
        std::string Bytes;
        const char* Named;
    } rows[] = {
        {"lower.crd", std::string("mgc\0\0", 5), "lower.crd"},
        {"lowrrg.crd", std::string("rrg\0\0\0\0\0\0", 9), "lowrrg.crd"},
        {"mixed.crd", std::string("MgC\0\0", 5), "MIXED.CRD"},
        {"short.crd", "MG", "short.crd"},
        {"empty.crd", "", "empty.crd"},
        {"other.crd", std::string("XYZ\x01\x00", 5), "other.crd"},
        {"shifted.crd", std::string(" MGC\0\0", 6), "shifted"},
    };
    for (const auto& row : rows) {
        writeFile(row.Name, row.Bytes);
        Boxes.clear();
        // A refused open sets Size to 0 but leaves CurrentCard alone; 4 is there to tell "left
        // alone" from "reset to 0".
        Deck.CurrentCard = 4;
        EXPECT_EQ(open(row.Named), 1) << row.Name;
        EXPECT_EQ(Deck.Stream, nullptr);
        EXPECT_EQ(Deck.CI, nullptr);
        EXPECT_EQ(Deck.Size, 0);
        EXPECT_EQ(Deck.CurrentCard, 4);
        ASSERT_EQ(Boxes.size(), 1u) << row.Name;
        EXPECT_EQ(Boxes[0], (Box{"File Structure Error",
                                 std::string(Deck.FileSpec) + " may not be a valid cardfile."}));
    }
    // The result 0 means that nothing was left to close: each refused file had already been closed
    // by the open that refused it.
    EXPECT_EQ(platform::closeAllFiles(), 0);
}

// Without a screen (the export modes): opening and reading the index draw
// nothing and show no box, whatever the outcome.
TEST_F(Reader, OpeningAndReadingTheIndexDrawNothing) {
    // Uses openDeckFile and readDeckIndex, which report by return value, in place of openDeck and
    // loadDeckIndex, which put up boxes.
    writeFile("good.crd", fixture::deckBytes({{"One", "1"}, {"Two", "2"}}));
    writeFile("bad.crd", std::string("XYZ\0\0", 5));
    struct Row {
        const char* Name;
        DeckOpenResult Result;
    } rows[] = {
        {"GOOD", DeckOpenResult::Opened},
        {"missing.crd", DeckOpenResult::CannotOpen},
        {"bad.crd", DeckOpenResult::NotACardFile},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        con::resetScreen();
        // A snapshot of the whole screen, compared after the calls, catches a single changed cell
        // anywhere.
        const std::string before = harness::cellBytes();
        std::snprintf(Deck.FileSpec, sizeof Deck.FileSpec, "%s", row.Name);
        EXPECT_EQ(openDeckFile(&Deck), row.Result);
        // A stream is kept for the Opened result alone; both failures must leave it null.
        EXPECT_EQ(Deck.Stream != nullptr, row.Result == DeckOpenResult::Opened);
        if (Deck.Stream) {
            EXPECT_TRUE(readDeckIndex(&Deck));
            ASSERT_NE(Deck.CI, nullptr);
            EXPECT_EQ(line(Deck.CI[1]), "Two");
        }
        EXPECT_EQ(harness::cellBytes(), before);
        EXPECT_TRUE(Boxes.empty());
        releaseRun(&Deck);
    }

    // No memory for the index: no index and no box, the run goes on.
    std::snprintf(Deck.FileSpec, sizeof Deck.FileSpec, "GOOD");
    ASSERT_EQ(openDeckFile(&Deck), DeckOpenResult::Opened);
    // Makes the next allocation fail. It is set after the open, so the failure falls on the index
    // and not on opening the file.
    platform::failAllocation(1);
    EXPECT_FALSE(readDeckIndex(&Deck));
    EXPECT_EQ(Deck.CI, nullptr);
    EXPECT_TRUE(Boxes.empty());
}

// ==== decks written byte by byte ===========================================

TEST_F(Reader, AnEmptyMgcDeckHasAnEmptyIndexThatIsThere) {
    // The count word is 0 and the file ends after the header. The check inside openAndLoad that CI
    // is not null is what shows that an empty index is still allocated.
    writeFile("none.crd", std::string("MGC\0\0", 5));
    openAndLoad("none.crd");
    EXPECT_EQ(Deck.Size, 0);
    EXPECT_EQ(Deck.HeaderSize, 5);
}

// Bytes 3 to 6 hold FF FF AB CD, so a count taken from the MGC position would not be 2. The first
// entry's offset is 9 + 2 * 52 = 113, the first byte after the index, where the text card starts.
TEST_F(Reader, RrgTakesItsCountFromBytes7And8AndEntriesAreLittleEndian) {
    std::string bytes = std::string("RRG\xFF\xFF\xAB\xCD\x02\x00", 9) + entry(9 + 2 * 52, "Milk") +
                        entry(0x12345678, "Far away") + textCard("Hello");
    writeFile("shop.crd", bytes);
    openAndLoad("shop.crd");
    EXPECT_EQ(Deck.Size, 2);
    EXPECT_EQ(static_cast<unsigned>(Deck.CI[0].cardOffset), 113u);
    // The reserved bytes begin 11 22, which read as a little-endian word give 0x2211.
    EXPECT_EQ(static_cast<unsigned>(Deck.CI[0].reserved[0]), 0x2211);
    EXPECT_EQ(static_cast<unsigned>(Deck.CI[0].flag), 0x77);
    EXPECT_EQ(line(Deck.CI[0]), "Milk");
    EXPECT_EQ(static_cast<unsigned>(Deck.CI[1].cardOffset), 0x12345678u);
    EXPECT_EQ(line(Deck.CI[1]), "Far away");

    // The offset is handed over as stored in the index; no check on load has rejected the second
    // one, so getCardInfo has to cope with it.
    Read near = card(Deck.CI[0].cardOffset);
    EXPECT_EQ(near.Type, 0);
    EXPECT_EQ(near.Text, "Hello");
    // Far past the end of the file: a damaged card.
    Read far = card(Deck.CI[1].cardOffset);
    EXPECT_EQ(far.Type, CardDamaged);
    EXPECT_EQ(far.Text, DamagePlaceholder);
}

TEST_F(Reader, EntriesTheFileDoesNotSupplyAreZeros) {
    // Three cards announced; one whole entry, the next cut inside its line.
    std::string bytes =
        std::string("MGC\x03\x00", 5) + entry(200, "Full") + entry(300, "Half line").substr(0, 15);
    // The second entry is cut to 15 bytes: 11 before the line, then "Half". Its offset is whole
    // and its line ends early because the rest of the entry is zero.
    writeFile("cut.crd", bytes);
    openAndLoad("cut.crd");
    ASSERT_EQ(Deck.Size, 3);
    EXPECT_EQ(line(Deck.CI[0]), "Full");
    EXPECT_EQ(static_cast<unsigned>(Deck.CI[1].cardOffset), 300u);
    EXPECT_EQ(line(Deck.CI[1]), "Half");
    const CardIndexType& missing = Deck.CI[2];
    const CardIndexType zero{};
    // Comparing the whole entry, not only its line, shows that no field holds leftover memory.
    EXPECT_EQ(std::memcmp(&missing, &zero, sizeof zero), 0);

    // The high byte of the count counts: 256 cards, none of them in the file.
    writeFile("many.crd", std::string("MGC\x00\x01", 5));
    // Releases the first deck's stream and index before Deck is filled again.
    releaseRun(&Deck);
    openAndLoad("many.crd");
    ASSERT_EQ(Deck.Size, 256);
    // The count bytes 00 01 make 0x0100, so 255 is the last valid position in the index.
    EXPECT_EQ(std::memcmp(&Deck.CI[255], &zero, sizeof zero), 0);
}

// The byte after the 40 characters is 'Z', not NUL, so a search for a terminator would run on into
// the next entry. Both entries point to offset 5 + 104 = 109, the one card after the index.
TEST_F(Reader, AFullIndexLineStopsAtItsEntry) {
    std::string full(40, 'X');
    std::string bytes =
        std::string("MGC\x02\x00", 5) + entry(5 + 104, full, 'Z') + entry(5 + 104, "YYYY") + textCard("Body");
    writeFile("full.crd", bytes);
    openAndLoad("full.crd");
    EXPECT_EQ(indexLineLength(&Deck.CI[0]), 40);
    EXPECT_EQ(static_cast<char>(Deck.CI[0].nullByte), 'Z');
    EXPECT_EQ(line(Deck.CI[0]), full);
    // The front card's line fills its row, and the frame follows.
    EXPECT_EQ(rowText(12, 21, 61), full + "\xB3");
}

TEST_F(Reader, PicturesWithNoTextToShowGiveTheirLineAlone) {
    // A picture that cannot be walked to its end is damage: where its text
    // lies is not known.
    struct Row {
        // A first word other than 0 announces a picture of that many data bytes, after 8 bytes of
        // its own header. In the first row the zero word that starts the text card then lies where
        // the text length is read, so "side" is not shown.
        const char* What;
        std::string Data;
        BYTE Type;
        const char* Line;
    } rows[] = {
        {"picture whose text is empty",
         le16(16) + std::string(8, '\x01') + std::string(16, '\xAA') + textCard("side"), CardPicture,
         GraphicPlaceholder},
        {"first word alone at the end", le16(1), CardDamaged, DamagePlaceholder},
        {"first word 0xFFFF", le16(0xFFFF) + le16(0), CardDamaged, DamagePlaceholder},
    };
    for (const auto& row : rows) {
        writeFile("pic.crd", std::string("MGC\0\0", 5) + row.Data);
        ASSERT_EQ(open("pic.crd"), 0);
        // Called directly and not through card(), because Damage is checked too. Offset 5 is the
        // first byte after the header, and a card can be read there although the deck counts none.
        CardInfoType C;
        EXPECT_EQ(getCardInfo(&Deck, 5, &C), row.Type) << row.What;
        EXPECT_EQ(C.Type, row.Type);
        EXPECT_EQ(C.Damage, row.Type == CardDamaged ? CardDamage::ObjectUnsized : CardDamage::None);
        EXPECT_STREQ(C.Data.T.entryText, row.Line);
        EXPECT_EQ(C.Data.T.textLen, static_cast<int32_t>(std::strlen(row.Line)));
        platform::release(C.Data.T.entryText);
        releaseRun(&Deck);
    }
}

TEST_F(Reader, MalformedTextCardsStayWithinWhatTheFileHolds) {
    // A length past the end of the file is damage, and what the file holds
    // is shown after the damage line.
    const std::string damaged = std::string(DamagePlaceholder) + "\r\n";
    // A text card is a zero word, a length word and the text. The length is signed: 0xFFFF is -1,
    // 0x8000 is -32768, and 0x7FFF, or 32767, is the largest. When a bad length leaves nothing to
    // show, the damage line stands alone without a line break; a cut first word gives an empty
    // text card.
    struct Row {
        const char* What;
        std::string Data;
        DWORD Offset;
        std::string Text;
        int Type = CardText;
    } rows[] = {
        {"ordinary", textCard("abc"), 5, "abc"},
        {"empty", textCard(""), 5, ""},
        {"negative length", le16(0) + le16(0xFFFF) + "abc", 5, damaged + "abc", CardDamaged},
        {"most negative length", le16(0) + le16(0x8000) + "abc", 5, damaged + "abc", CardDamaged},
        {"shorter than its length", le16(0) + le16(10) + "abc", 5, damaged + "abc", CardDamaged},
        {"length word cut off", std::string("\0\0\x05", 3), 5, DamagePlaceholder, CardDamaged},
        {"first word cut off", std::string("\0", 1), 5, ""},
        {"NUL inside", textCard(std::string("a\0b", 3)), 5, std::string("a\0b", 3)},
        {"longest length", le16(0) + le16(0x7FFF) + "xy", 5, damaged + "xy", CardDamaged},
    };
    for (const auto& row : rows) {
        writeFile("bad.crd", std::string("MGC\0\0", 5) + row.Data);
        ASSERT_EQ(open("bad.crd"), 0);
        Read r = card(row.Offset);
        EXPECT_EQ(r.Type, row.Type) << row.What;
        EXPECT_EQ(r.Text, row.Text) << row.What;
        releaseRun(&Deck);
    }
}

// Both versions hold one card with the same index line, so the offset taken before the rewrite is
// still right after it. The new text differs in its first letter and is 15 bytes long instead of
// 5, so old bytes or an old length would both show.
TEST_F(Reader, ACardChangedUnderTheViewerIsReadAfresh) {
    fixture::writeDeck("live.crd", {{"Note", "Hello"}});
    openAndLoad("live.crd");
    DWORD at = Deck.CI[0].cardOffset;
    EXPECT_EQ(card(at).Text, "Hello");
    fixture::writeDeck("live.crd", {{"Note", "Jello, and more"}});
    // Stays in scope until the test ends, so the second read happens during this operation.
    platform::FileOperation operation;
    EXPECT_EQ(card(at).Text, "Jello, and more");
}

// ==== one file after another ===============================================

TEST_F(Reader, AFailedOpenAfterAGoodOneLeavesNoFileAndNoIndex) {
    fixture::writeDeck("good.crd", {{"A", "1"}, {"B", "2"}, {"C", "3"}});
    writeFile("bad.crd", "NOT A DECK");
    // The last row leaves the good deck's stream open, so openDeck itself has to close it; in the
    // others the caller has done so.
    struct Row {
        const char* Next;
        const char* Title;
        bool CallerCloses;
    } rows[] = {
        {"missing.crd", "File Error", true},
        {"bad.crd", "File Structure Error", true},
        {"missing.crd", "File Error", false},
    };
    for (const auto& row : rows) {
        openAndLoad("good.crd");
        Deck.CurrentCard = 2;
        if (row.CallerCloses) {  // as the File menu's Open does
            platform::closeCardFile(Deck.Stream);
            // Cleared after closing, so that openDeck does not meet a pointer to a closed file.
            Deck.Stream = nullptr;
        }
        Boxes.clear();
        EXPECT_EQ(open(row.Next), 1) << row.Next;
        EXPECT_EQ(Deck.Stream, nullptr);
        EXPECT_EQ(Deck.CI, nullptr);
        EXPECT_EQ(Deck.Size, 0);
        // The position is kept after the failure although the deck now has no cards; only a
        // successful open resets it.
        EXPECT_EQ(Deck.CurrentCard, 2);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Title, row.Title);
        // Shows that neither the old deck's file nor the refused one is still open.
        EXPECT_EQ(platform::closeAllFiles(), 0);
    }
}

// ==== running out of memory ================================================

TEST_F(Reader, RunningOutOfMemoryShowsItsBoxAndEndsTheRun) {
    // The text card is entry 0 and the picture entry 1, the positions the steps below rely on.
    fixture::writeDeck("mem.crd", {{"Text", "words"}, {"Picture", "", true}});
    struct Row {
        const char* What;
        // Each step makes one call whose first allocation is the one to fail, and each takes the
        // deck as openAndLoad left it.
        std::function<void(DeckType*)> Step;
        const char* Message;
    } rows[] = {
        {"index", [](DeckType* D) { loadDeckIndex(D); }, "Out of memory loading the card deck."},
        {"text",
         [](DeckType* D) {
             CardInfoType C;
             getCardInfo(D, D->CI[0].cardOffset, &C);
         },
         "Out of memory loading card contents."},
        {"picture",
         [](DeckType* D) {
             CardInfoType C;
             getCardInfo(D, D->CI[1].cardOffset, &C);
         },
         "Out of memory loading the card deck."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        openAndLoad("mem.crd");
        // openAndLoad has already built the index, so it is dropped here to let the step build it
        // again. The names are compared as strings because What is only a pointer.
        if (std::string(row.What) == "index") {
            platform::release(Deck.CI);
            Deck.CI = nullptr;
        }
        Boxes.clear();
        platform::failAllocation(1);
        // Remains -1 if the step returns normally, so a step that does not end the run fails the
        // check for status 1.
        int status = -1;
        // Under the harness the end of the program arrives as an exception, which lets the test go
        // on and look at the box.
        try {
            row.Step(&Deck);
        } catch (const harness::ProgramExit& e) {
            status = e.Status;
        }
        // Switched off before the checks and before the next row's load, which needs its
        // allocations to succeed.
        platform::failAllocation(0);
        EXPECT_EQ(status, 1);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0], (Box{"Insuficient Memory", row.Message}));
        releaseRun(&Deck);
    }
}

// ==== the entry steps ======================================================

// Runs the program on these arguments, message boxes answered, until it
// waits for a key outside a box.
harness::RunResult runUntilIdle(const std::vector<std::string>& args, const std::vector<int>& keys = {}) {
    // The keys are fed one by one. With none, the run stops at its first wait outside a box, which
    // the result reports as ScriptEnded.
    return harness::runSession(args, harness::steps(keys), {harness::MessageBoxes::Answer});
}

using Entry = Reader;

// The capitals must be made in a copy: the title shows CARDS.CRD while the arguments compare equal
// to what was passed. The second argument has a byte above 0x7F, so a change to any argument, not
// only the one opened, would be seen.
TEST_F(Entry, TheFirstArgumentIsOpenedInCapitalsAndArgvIsLeftAsTyped) {
    fixture::writeDeck("cards.crd", {{"One", "1"}, {"Two", "2"}});
    auto run = runUntilIdle({"cards", "extra-\xE4z_9"});
    ASSERT_TRUE(run.ScriptEnded);
    // ps and the window title read argv: it keeps what was typed.
    EXPECT_EQ(run.Args, (std::vector<std::string>{"stackleaf", "cards", "extra-\xE4z_9"}));
    EXPECT_TRUE(run.Boxes.empty());
    EXPECT_NE(rowText(1).find("SLF - (CARDS.CRD)"), std::string::npos) << con::headless::dump();
    EXPECT_EQ(rowText(3, 60, 68), "Cards - 2");
    // Unwound through the key wait, the run still gave its file back.
    EXPECT_EQ(platform::closeAllFiles(), 0);
}

TEST_F(Entry, TheRunEndsWithStatus0AndNoFileOpen) {
    fixture::writeDeck("cards.crd", {{"One", "1"}});
    // With a key that leaves the program the run returns by itself, so Returned is checked here
    // and not ScriptEnded.
    auto run = runUntilIdle({"cards.crd"}, {harness::keynames::ALT_X});
    EXPECT_TRUE(run.Returned);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(platform::closeAllFiles(), 0);
}

TEST_F(Entry, AnOverlongNameIsRefusedWithoutOverflowing) {
    // A file named with 255 capital A's exists, so a program that cut the 300 characters and
    // opened the rest would find a deck and show no box.
    fixture::writeDeck(std::string(255, 'A'), {{"One", "1"}});  // the cut name, there
    auto run = runUntilIdle({std::string(300, 'a')});
    ASSERT_TRUE(run.ScriptEnded);
    ASSERT_EQ(run.Boxes.size(), 1u);
    EXPECT_EQ(run.Boxes[0].Title, "File Error");
    // rfind with position 0 matches only at the start, so this checks how the message begins
    // without fixing how much of the long name it shows.
    EXPECT_EQ(run.Boxes[0].Message.rfind("Cannot open AAAA", 0), 0u);
    EXPECT_EQ(rowText(3, 60, 68), "Cards - 0");
    EXPECT_EQ(platform::closeAllFiles(), 0);
}

// ==== the sample deck ======================================================

TEST(SampleDeck, TheCommittedFileIsTheWritersSample) {
    std::string committed = readFile(STACKLEAF_SAMPLES_DIR "/sample.crd");
    // Compared inside EXPECT_TRUE so that a mismatch prints the hint below and not two binary
    // files.
    EXPECT_TRUE(committed == fixture::deckBytes(fixture::sampleDeck()))
        << "regenerate samples/sample.crd with mksample";
}

TEST(SampleDeck, HasWhatTheViewerShows) {
    auto cards = fixture::sampleDeck();
    EXPECT_GE(cards.size(), 12u);
    // The order ignores case, as stricmp compares. Equal neighbours are allowed, since the test is
    // for "less than".
    EXPECT_TRUE(std::is_sorted(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
        return platform::stricmp(a.Index.c_str(), b.Index.c_str()) < 0;
    }));
    auto some = [&](auto pred) { return std::any_of(cards.begin(), cards.end(), pred); };
    // 40 is the full width of an index line, the case where no terminator fits inside it.
    EXPECT_TRUE(some([](const Card& c) { return c.Index.size() == 40; }));
    EXPECT_TRUE(some([](const Card& c) { return c.Picture; }));
    // The view shows 11 rows of 40 columns, 440 characters, so a longer text cannot fit in one
    // view.
    EXPECT_TRUE(some([](const Card& c) { return c.Text.size() > 440; }));
    EXPECT_TRUE(some([](const Card& c) { return c.Text.size() < 60; }));
    for (const Card& c : cards) {
        EXPECT_LE(c.Index.size(), 40u) << c.Index;
        for (size_t i = 0; i < c.Text.size(); ++i)
            if (c.Text[i] == '\n') {
                // A line feed as the very first character fails too, having no carriage return
                // before it.
                EXPECT_TRUE(i > 0 && c.Text[i - 1] == '\r') << c.Index;
            }
        // Broken by hand: a line of 40 would wrap and leave an empty row.
        size_t lines = 1;
        // Steps over the 2 bytes of each line break. For "a\r\nb" the first line ends at 1, the
        // next starts at 3 and ends at 4, the size, where the break leaves lines at 2. The "<="
        // lets an empty text, or the empty line after a final break, count as a line.
        for (size_t start = 0, end; start <= c.Text.size(); start = end + 2, ++lines) {
            end = c.Text.find("\r\n", start);
            if (end == std::string::npos) end = c.Text.size();
            EXPECT_LT(end - start, 40u) << c.Index << ": " << c.Text.substr(start, end - start);
            if (end == c.Text.size()) break;
        }
        // Every card fits but the second, the first one paged to: it shows
        // the mark that more follows.
        const bool second = &c == &cards[1];
        // Checks both directions: the second card must need more than 11 rows and no other card
        // may.
        EXPECT_EQ(lines > 11, second) << c.Index << ": " << lines << " lines";
    }
}

TEST_F(Reader, TheSampleDeckReadsBackCardForCard) {
    // The samples directory has to be an absolute path, because SetUp has already moved to the
    // temporary directory.
    openAndLoad(STACKLEAF_SAMPLES_DIR "/sample.crd");
    auto cards = fixture::sampleDeck();
    ASSERT_EQ(Deck.Size, static_cast<CARDNUM>(cards.size()));
    for (size_t i = 0; i < cards.size(); ++i) {
        // Reads through the index and offsets in the file, so it tests the reader against the
        // sample's contents, where the comparison of bytes above tests only the writer.
        EXPECT_EQ(line(Deck.CI[i]), cards[i].Index);
        Read r = card(Deck.CI[i].cardOffset);
        EXPECT_EQ(r.Text, shown(cards[i])) << i;
    }
}

}  // namespace
