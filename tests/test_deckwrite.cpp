// The deck library's writer and its safe save: a deck opened and saved
// unchanged comes out byte for byte (the samples, fixture decks with
// pictures, objects and the 0xFF length, odd layouts Cardfile wrote), or
// card for card where its data were out of order; every kind of edit read
// back through the deck library and through a reader of the file layout
// written here (rawdeck.h); the order of index lines; the characters a deck
// can hold; a save failed at every system call in turn, a full disk, a
// read-only folder and a file changed since it was opened, each leaving
// the file as it was and no temporary file; Save As; the recovery file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "deck/deck.h"
#include "deck/decksave.h"
#include "deck/deckwrite.h"
#include "deck/edits.h"
#include "deck/recovery.h"
#include "deckwriter.h"
#include "filebytes.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/safewrite.h"
#include "platform/syscalls.h"
#include "rawdeck.h"
#include "text/codepage.h"
#include "text/utf8.h"

using harness::entry;
using harness::le16;
using harness::le32;
using harness::readFile;
using harness::textCard;
using harness::writeFile;
using rawdeck::Layout;

namespace {

// ==== decks and models ===========================================================

struct Model {
    // Value-initialised, so that the destructor's close also runs on a deck that was never opened,
    // as happens with the model named closed in the last test.
    deck::Deck D{};
    deck::Edits E;
    ~Model() { deck::close(&D); }
};

// The deck at path opened through the deck library and its model made.
deck::LoadStatus openModel(const std::string& path, Model& m) {
    // Each step needs the one before it, and the chain stops at the first that fails. An index
    // that could not be read in full does not stop here: of readIndex's results only NoMemory
    // counts as not open, so loadEdits gets to tell a cut index (IndexCut) from the rest.
    if (!deck::setName(&m.D, path.c_str()) || deck::openFile(&m.D) != deck::Opened::Yes ||
        !deck::readHeader(&m.D).CardFile || deck::readIndex(&m.D) == deck::IndexRead::NoMemory)
        return deck::LoadStatus::NotOpen;
    return deck::loadEdits(&m.D, &m.E);
}

// What the deck library shows of a card: its line, kind and text.
struct Shown {
    std::string Line;
    BYTE Type;
    deck::CardDamage Damage;
    std::string Text;
    // Compares line, type, damage and text together, which is what lets a whole vector of cards be
    // compared in one EXPECT_EQ.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. The type is a byte,
// which a stream would print as a character, and the damage is a scoped enum with no conversion of
// its own, so both are turned into int.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.Line << ", type " << int{s.Type} << ", damage " << int(s.Damage) << ", \""
               << s.Text << "\"}";
}

// A text running past its data runs into the next card's or past the end:
// which of the two depends on where the card lies, not on its bytes.
deck::CardDamage sameDamage(deck::CardDamage d) {
    // Folding the two into one value lets a card be compared before and after its data moved, say
    // from the end of the file to the middle. Each other kind of damage passes through as it is
    // and must match exactly.
    return d == deck::CardDamage::TextPastEnd ? deck::CardDamage::TextPastData : d;
}

// The function returns a value, so it can use EXPECT but not ASSERT: a failed step is recorded and
// the reading goes on with whatever the deck then holds.
std::vector<Shown> readThroughLibrary(const std::string& path) {
    deck::Deck d{};
    std::vector<Shown> cards;
    EXPECT_TRUE(deck::setName(&d, path.c_str()));
    EXPECT_EQ(deck::openFile(&d), deck::Opened::Yes) << path;
    EXPECT_TRUE(deck::readHeader(&d).CardFile);
    EXPECT_EQ(deck::readIndex(&d), deck::IndexRead::Read);
    for (CARDNUM i = 0; i < deck::count(&d); ++i) {
        deck::CardRead card = deck::readCard(&d, i);
        // Line and text are copied into the row's own strings before releaseCard and close run.
        // The text is taken by its length, not up to a NUL, so bytes after a NUL are compared too.
        cards.push_back({std::string(deck::indexLine(&d, i)), card.Type, sameDamage(card.Damage),
                         std::string(card.Text, card.Length)});
        deck::releaseCard(&card);
    }
    deck::close(&d);
    return cards;
}

Layout layoutOf(fixture::Format f) {
    switch (f) {
    case fixture::Format::MGC: return Layout::MGC;
    case fixture::Format::RRG: return Layout::RRG;
    case fixture::Format::DKO: return Layout::DKO;
    }
    // Reached only for a value outside the three enumerators; each of those returns from the
    // switch.
    return Layout::MGC;
}

// A card's two words as the reader takes them: zeros past the end of the file.
std::string headAt(const std::string& file, uint64_t at) {
    // The test against the size comes first because substr throws when its start lies past the
    // end. With two bytes left, those two are taken and the resize adds two zeros; with none left,
    // the head is four zeros.
    std::string head = at < file.size() ? file.substr(at, 4) : "";
    head.resize(4, '\0');
    return head;
}

// The written deck holds the original's cards, card for card: each entry
// the same bytes but for its offset, each card's data the same bytes (a
// card shorter than its two words followed by the bytes it was followed
// by), laid out in index order one after the other after what lay between
// the index and the first card.
void expectCardForCard(const std::string& before, const std::string& after, Layout form) {
    // A failed ASSERT in here leaves this function only. The caller goes on, so expectSameCards
    // still compares the two files through the library.
    const rawdeck::Deck a = rawdeck::parse(before, form), b = rawdeck::parse(after, form);
    ASSERT_TRUE(a.Ok);
    ASSERT_TRUE(b.Ok);
    ASSERT_EQ(a.Count, b.Count);
    EXPECT_EQ(before.substr(0, 3), after.substr(0, 3)) << "the form is kept";
    EXPECT_EQ(a.LastObjectId, b.LastObjectId);
    // Widened to 64 bits before the multiplication. For an MGC deck of three cards this is 5 + 3 *
    // 52 = 161.
    const uint64_t indexEnd = a.HeaderSize + uint64_t{a.EntrySize} * a.Count;
    // Starts at the file's end, so for a deck in which no card has data in the file, everything
    // after the index counts as lying before the first card and must be kept.
    uint64_t first = before.size();
    for (const rawdeck::Card& c : a.Cards)
        if (c.InFile) first = std::min(first, c.Start);
    // The subtraction is unsigned, so it relies on a card marked InFile starting no earlier than
    // the index's end; a smaller start would wrap round and take the whole rest of the file.
    const std::string preamble = before.substr(indexEnd, first - indexEnd);
    EXPECT_EQ(after.substr(indexEnd, preamble.size()), preamble);
    // From here on, at is the place where the next card with data must start. It moves to each
    // such card's end in turn, so a gap or an overlap shows as a wrong Start at the card after it.
    uint64_t at = indexEnd + preamble.size();
    for (unsigned i = 0; i < a.Count; ++i) {
        SCOPED_TRACE("card " + std::to_string(i));
        // Bytes 6 to 9 of an entry are the card's offset, in the 52-byte and the 93-byte entry
        // alike. They are zeroed in both copies, so that reserved bytes, flag, line and closing
        // byte must match while the offset may differ.
        std::string was = a.Entries[i].Bytes, is = b.Entries[i].Bytes;
        was.replace(6, 4, 4, '\0');
        is.replace(6, 4, 4, '\0');
        EXPECT_EQ(is, was);
        const rawdeck::Card &x = a.Cards[i], &y = b.Cards[i];
        ASSERT_EQ(y.InFile, x.InFile);
        // A card whose offset lies in the index or past the end has no data to compare and takes
        // no room, so at stays where it is.
        if (!x.InFile) continue;
        EXPECT_EQ(y.Start, at) << "one after the other, in index order";
        if (x.Data.size() >= 4) {
            EXPECT_EQ(y.Data, x.Data);
        } else {
            // A card with fewer than four bytes of its own may come out longer. Its own bytes must
            // come first, and the two words read at its start must be those read before: a card of
            // two zero bytes followed by a picture starting 02 00 must still read 00 00 02 00.
            EXPECT_EQ(y.Data.substr(0, x.Data.size()), x.Data);
            EXPECT_EQ(headAt(after, y.Start), headAt(before, x.Start));
        }
        at = y.End;
    }
    // Nothing may follow the last card's data, so slack after a text out of order has to be part
    // of that card's data or this fails.
    EXPECT_EQ(at, after.size());
}

// Both ways: the file layout, and what the deck library shows.
void expectSameCards(const std::string& beforePath, const std::string& afterPath, Layout form) {
    expectCardForCard(readFile(beforePath), readFile(afterPath), form);
    EXPECT_EQ(readThroughLibrary(afterPath), readThroughLibrary(beforePath));
}

// A deck's entries put in another order, their cards' data where they were.
std::string reorderEntries(std::string deck, size_t header, size_t entrySize, const std::vector<int>& order) {
    // The index is copied out first, because the loop writes over the entries it still has to
    // read. order[i] is the old place of the entry that goes to place i, and it must name each
    // entry once; the offsets travel inside the entries, so the data need not move.
    const std::string index = deck.substr(header, entrySize * order.size());
    for (size_t i = 0; i < order.size(); ++i)
        deck.replace(header + i * entrySize, entrySize,
                     index.substr(static_cast<size_t>(order[i]) * entrySize, entrySize));
    return deck;
}

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    // A directory_iterator leaves out only the dot and dot-dot entries, so hidden names such as
    // the recovery file's are in the set, as a leftover temporary file would be. A set makes the
    // comparison independent of the order the folder lists them in.
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    // stat follows a link, so for a link this is the mode of the file it points to.
    return st.st_mode & 07777;
}

// UTF-8 in the deck's form; the test fails when it cannot be.
std::string inForm(const deck::Edits& e, const std::string& utf8) {
    // On failure the caller still gets the part encoded before the character that did not fit, and
    // the test goes on with the failure recorded.
    std::string out;
    EXPECT_TRUE(deck::encodeText(&e, utf8, &out)) << utf8;
    return out;
}

class DeckWrite : public ::testing::Test {
protected:
    // The faults and the chosen code page outlive a single test, so they are put back here, even
    // after a failed ASSERT. The folder gets its write permission back before Dir is destroyed,
    // since the read-only test leaves it at 0500, in which no file could be removed.
    void TearDown() override {
        platform::clearWriteFaults();
        platform::failReads(platform::ReadFault::None);
        platform::failOpens(platform::ReadFault::None);
        platform::closeAllFiles();
        text::codepage::chooseDefault();
        chmod(Dir.Dir.c_str(), 0700);
    }
    harness::TempDir Dir;
};

// ==== unchanged: byte for byte ===================================================

struct SampleRow {
    const char* File;
    Layout Form;
};

TEST_F(DeckWrite, EverySampleOpenedAndSavedComesOutByteForByte) {
    const SampleRow samples[] = {
        {"sample.crd", Layout::MGC},      {"rrgdeck.crd", Layout::RRG}, {"pictures.crd", Layout::MGC},
        {"rrgpictures.crd", Layout::RRG}, {"cp1252.crd", Layout::RRG},  {"ntdeck.crd", Layout::DKO},
    };
    for (const SampleRow& s : samples) {
        SCOPED_TRACE(s.File);
        // The macro has to be a string literal, because it is joined to the slash next to it when
        // the file is compiled.
        const std::string original = readFile(std::string(STACKLEAF_SAMPLES_DIR "/") + s.File);
        // Catches a sample that came back empty here, where the cause is plain, before the deck
        // built from it fails to open.
        ASSERT_FALSE(original.empty());
        const std::string path = Dir.path(s.File);
        writeFile(path, original);
        Model m;
        ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
        std::string bytes;
        ASSERT_EQ(deck::deckBytes(&m.E, &bytes), 0);
        EXPECT_EQ(bytes, original);
        // A damaged deck is saved under another name only.
        const std::string saved = m.E.Damaged ? Dir.path("COPY.CRD") : path;
        const deck::SaveResult r = m.E.Damaged ? deck::saveDeckAs(&m.E, saved) : deck::saveDeck(&m.E);
        ASSERT_EQ(r.Status, deck::SaveStatus::Saved);
        // Saved does not by itself mean Error is 0: a save whose folder could not be synced after
        // the rename is Saved and carries that error. Here neither may happen.
        EXPECT_EQ(r.Error, 0);
        EXPECT_EQ(readFile(saved), original);
        // Holds in both branches: the deck saved in place was written with the same bytes, and the
        // damaged one was not to be touched.
        EXPECT_EQ(readFile(path), original);
    }
}

struct BytesRow {
    const char* Name;
    std::string Bytes;
};

// Decks in index order, each card's data where the one before ends, with
// the odd things such files hold.
std::vector<BytesRow> inOrderDecks() {
    using fixture::Card;
    using fixture::Ole;
    std::vector<BytesRow> rows;
    const std::vector<Card> pictures = {
        {"Bird box", "Hole 32 mm", true, Ole::Static},
        {"Fence", "Six panels", true, Ole::Linked},
        {"Shed", "Sage green", true, Ole::Embedded},
        {"Words", "Text alone", false},
        {"Zero", "", true, Ole::Static},
    };
    // The same cards in three forms. MGC holds the pictures as bitmaps without IDs, while RRG and
    // DKO hold objects that each carry one.
    rows.push_back({"mgc-pictures", fixture::deckBytes(pictures, fixture::Format::MGC)});
    rows.push_back({"rrg-objects", fixture::deckBytes(pictures, fixture::Format::RRG)});
    rows.push_back({"dko-objects", fixture::deckBytes(pictures, fixture::Format::DKO)});
    // An empty deck is its header alone: 5 bytes for MGC, 9 for the other two, which have the last
    // object ID before the count. The RRG row has an ID of 7 with no card left that could have it,
    // so it has to be kept from the header and not worked out from the cards.
    rows.push_back({"mgc-empty", "MGC" + le16(0)});
    rows.push_back({"rrg-empty", "RRG" + le32(7) + le16(0)});
    rows.push_back({"dko-empty", "DKO" + le32(0) + le16(0)});

    // The 0xFF form of a length: the last card, then one in the middle.
    const size_t two = 5 + 2 * 52;
    // The low byte, 5, is the length of hello and the high byte is 0xFF. A writer that stored the
    // plain length 5 would show the same text and still fail the comparison. B starts at two + 7
    // because the text card abc takes two 2-byte words and 3 letters.
    const std::string last = le16(0) + le16(0xFF05) + "hello";
    rows.push_back({"length-0xff-last",
                    "MGC" + le16(2) + entry(two, "A") + entry(two + 7, "B") + textCard("abc") + last});
    const std::string middle = le16(0) + le16(0xFF03) + "abc";
    rows.push_back({"length-0xff-middle",
                    "MGC" + le16(2) + entry(two, "A") + entry(two + 7, "B") + middle + textCard("end")});

    // Bytes between the index and the first card, and after the last text.
    rows.push_back(
        {"before-first-card", "MGC" + le16(1) + entry(5 + 52 + 7, "A") + "JUNK123" + textCard("text")});
    // The 8 bytes after the 4-byte text belong to no text, and no other card starts after them;
    // they must still come out at the end of the file.
    rows.push_back({"after-last-text", "MGC" + le16(1) + entry(5 + 52, "A") + textCard("text") + "trailing"});
    // A's text ends at two + 7 and B starts at two + 9, so the two bytes xy lie between them and
    // must stay there.
    rows.push_back({"slack-between", "MGC" + le16(2) + entry(two, "A") + entry(two + 9, "B") +
                                         textCard("abc") + "xy" + textCard("d")});
    // Reserved bytes, a flag and a closing byte that are not 0, and bytes after a line's NUL.
    rows.push_back(
        {"entry-bytes", "MGC" + le16(1) +
                            entry(5 + 52, std::string("Line\0rest", 9), "\1\2\3\4\5\6", '\x7F', '\x55') +
                            textCard("t")});
    // Damage: an object that cannot be walked, texts past their data, a
    // card in the index and one past the end.
    const size_t rrgTwo = 9 + 2 * 52;
    // The first word is not 0, so the card holds an object, with ID 1, but the bytes after the ID
    // are no object whose size can be worked out. The block is 2 + 4 + 20 = 26 bytes, and B's
    // offset is what bounds it.
    const std::string unknownObject = le16(1) + le32(1) + "not an object at all";
    rows.push_back({"object-unsized", "RRG" + le32(1) + le16(2) + entry(rrgTwo, "A") +
                                          entry(rrgTwo + unknownObject.size(), "B") + unknownObject +
                                          textCard("b")});
    // A claims 40 bytes and has 2 before B's data at two + 6; B claims 50 and has 3 before the
    // file ends. Both length words must come out as they are, not shortened to what is there.
    rows.push_back({"text-past-data", "MGC" + le16(2) + entry(two, "A") + entry(two + 6, "B") + le16(0) +
                                          le16(40) + "ab" + le16(0) + le16(50) + "cut"});
    // The index of three entries ends at 161, so offset 60 points into it and 99999 past the end.
    // Only B has data, and the other two offsets must come out unchanged.
    rows.push_back({"into-index-and-past-end", "MGC" + le16(3) + entry(60, "A") + entry(5 + 3 * 52, "B") +
                                                   entry(99999, "C") + textCard("b")});
    // Cards shorter than their two words: the last, and one the next card's
    // bytes complete.
    rows.push_back(
        {"short-last", "MGC" + le16(2) + entry(two, "A") + entry(two + 4, "B") + textCard("") + le16(0)});
    // A has only two bytes, as B starts at two + 2. Its length word is therefore read from B's
    // first word, which is 0, and makes A an empty text. If the writer gave A two bytes of its own
    // for it, B would move and the bytes would differ.
    rows.push_back({"short-middle", "MGC" + le16(2) + entry(two, "A") + entry(two + 2, "B") + le16(0) +
                                        le16(0) + le16(3) + "abc"});
    // A DKO deck in the other reading: the MGC layout.
    const std::string units = "h" + std::string(1, '\0') + "i" + std::string(1, '\0');
    // Here the count follows the signature at once, the entry is 52 bytes long and the length word
    // 4 is the size in bytes of the two 2-byte units. The signature is that of the 9-byte header,
    // so the layout has to be told from the contents.
    rows.push_back({"dko-short-layout", "DKO" + le16(1) + entry(5 + 52, units) + le16(0) + le16(4) + units});
    return rows;
}

TEST_F(DeckWrite, DecksInIndexOrderComeOutByteForByte) {
    for (const BytesRow& row : inOrderDecks()) {
        SCOPED_TRACE(row.Name);
        const std::string path = Dir.path("IN.CRD");
        // The same name is used for each row. The model lives inside the loop body, so the deck of
        // the row before is closed by the time its file is written over.
        writeFile(path, row.Bytes);
        Model m;
        ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
        std::string bytes;
        // Only the bytes are asked for and nothing is saved, as several of these decks are damaged
        // and would not be saved under their own name.
        ASSERT_EQ(deck::deckBytes(&m.E, &bytes), 0);
        EXPECT_EQ(bytes, row.Bytes);
    }
}

// ==== unchanged: card for card ===================================================

struct ReorderedRow {
    const char* Name;
    std::string Bytes;
    Layout Form;
};

std::vector<ReorderedRow> reorderedDecks() {
    using fixture::Card;
    using fixture::Ole;
    std::vector<ReorderedRow> rows;
    const size_t three = 5 + 3 * 52;
    // The cards take 9, 10 and 9 bytes. In the reversed deck C lies at 161, B at 170 and A at 180;
    // laid out in index order, A goes to 161, B to 170 and C to 180.
    const std::string a = textCard("first"), b = textCard("second"), c = textCard("third");
    // Data in the reverse of index order.
    rows.push_back({"reversed",
                    "MGC" + le16(3) + entry(three + c.size() + b.size(), "A") + entry(three + c.size(), "B") +
                        entry(three, "C") + c + b + a,
                    Layout::MGC});
    // Two entries at one card, and slack after a text.
    rows.push_back({"shared-and-slack",
                    "MGC" + le16(3) + entry(three + b.size() + 3, "A") + entry(three, "B") +
                        entry(three, "C") + b + "xyz" + a,
                    Layout::MGC});
    // A card shorter than its two words, which the picture after it made a
    // text too long for its data: it keeps that picture's first bytes when
    // moved, before another card or last.
    const std::string picture =
        le16(2) + le16(16) + le16(1) + le16(0) + le16(0) + "\xF0\x0F" + le16(3) + "pic";
    // X lies at 161 with two bytes, the picture P at 163 with 17, and T at 180. Read at X, the
    // words are 0 and then the picture's leading 2: a text of length 2 for which X has no bytes of
    // its own. That reading has to survive when P is written first and T, not P, follows X.
    const size_t x = three, p = three + 2, t = p + picture.size();
    rows.push_back(
        {"short-moved",
         "MGC" + le16(3) + entry(p, "P") + entry(x, "X") + entry(t, "T") + le16(0) + picture + textCard("t"),
         Layout::MGC});
    // The offsets drop by 52 because this deck has two entries, not three: X is at 109 and P at
    // 111. X is now the last card written, so no bytes follow it that could complete its length
    // word.
    rows.push_back({"short-moved-to-end",
                    "MGC" + le16(2) + entry(p - 52, "P") + entry(x - 52, "X") + le16(0) + picture,
                    Layout::MGC});
    // Damage among cards out of order, and a text past its data that moves.
    rows.push_back({"damage-out-of-order",
                    "MGC" + le16(4) + entry(5 + 4 * 52 + b.size(), "A") + entry(3, "B") +
                        entry(5 + 4 * 52, "C") + entry(0xFFFFFF, "D") + b + le16(0) + le16(200) +
                        "runs to the end",
                    Layout::MGC});
    // Pictures and objects, their entries turned round.
    const std::vector<Card> cards = {
        {"Bird box", "Hole 32 mm", true, Ole::Static},
        {"Fence", "Six panels", true, Ole::Linked},
        {"Shed", "Sage green", true, Ole::Embedded},
        {"Words", "Text alone", false},
    };
    // The new index reads Words, Fence, Bird box, Shed, while the data still lie in the order Bird
    // box, Fence, Shed, Words.
    const std::vector<int> order = {3, 1, 0, 2};
    rows.push_back({"mgc-pictures",
                    reorderEntries(fixture::deckBytes(cards, fixture::Format::MGC), 5, 52, order),
                    Layout::MGC});
    rows.push_back({"rrg-objects",
                    reorderEntries(fixture::deckBytes(cards, fixture::Format::RRG), 9, 52, order),
                    Layout::RRG});
    // A DKO entry is 93 bytes: 6 reserved, 4 of offset, a flag, 81 for the line and a closing
    // byte. The header is 9 bytes, as in RRG.
    rows.push_back({"dko-objects",
                    reorderEntries(fixture::deckBytes(cards, fixture::Format::DKO), 9, 93, order),
                    Layout::DKO});
    return rows;
}

TEST_F(DeckWrite, DecksOutOfOrderComeOutCardForCard) {
    for (const ReorderedRow& row : reorderedDecks()) {
        SCOPED_TRACE(row.Name);
        const std::string before = Dir.path("BEFORE.CRD"), after = Dir.path("AFTER.CRD");
        writeFile(before, row.Bytes);
        Model m;
        ASSERT_EQ(openModel(before, m), deck::LoadStatus::Loaded);
        std::string bytes;
        ASSERT_EQ(deck::deckBytes(&m.E, &bytes), 0);
        EXPECT_NE(bytes, row.Bytes) << "the case is one the writer must lay out anew";
        writeFile(after, bytes);
        expectSameCards(before, after, row.Form);
    }
}

// ==== every kind of edit =========================================================

struct FormRow {
    const char* Name;
    fixture::Format Form;
};
const FormRow Forms[] = {
    {"MGC", fixture::Format::MGC}, {"RRG", fixture::Format::RRG}, {"DKO", fixture::Format::DKO}};

// The deck every edit is made on: in index order, a picture among texts.
std::vector<fixture::Card> editDeck() {
    // The tests below count on these places: Alpha 0, Beta 1, Gamma 2 and Omega 3, with the single
    // picture at 2. The lines are in sorted order, so a renamed or added card has one right place
    // to land in.
    return {
        {"Alpha", "First text", false},
        {"Beta", "Second text", false},
        {"Gamma", "Picture words", true, fixture::Ole::Static},
        {"Omega", "Last text", false},
    };
}

TEST_F(DeckWrite, EveryKindOfEditReadsBackBothWays) {
    for (const FormRow& form : Forms) {
        SCOPED_TRACE(form.Name);
        const Layout layout = layoutOf(form.Form);
        // An MGC picture is a bitmap without an ID; in the other two forms a copied object needs a
        // new one, which changes both the header and the copy's bytes below.
        const bool ids = form.Form != fixture::Format::MGC;
        const std::string original = fixture::deckBytes(editDeck(), form.Form);
        const std::string path = Dir.path("EDIT.CRD");
        writeFile(path, original);
        Model m;
        ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
        deck::Edits* e = &m.E;
        EXPECT_FALSE(e->Damaged);
        // Takes the edit's result and the place the card is at afterwards. The later calls name
        // cards by place, so a wrong landing here makes the ones after it act on other cards.
        auto is = [](deck::EditResult r, CARDNUM card) {
            EXPECT_EQ(r.Status, deck::EditStatus::Done);
            EXPECT_EQ(r.Card, card);
        };
        // Card 1 is Beta. It leaves its place and lands behind Omega at 3, so from the next line
        // on card 1 is Gamma, the picture.
        is(deck::renameCard(e, 1, inForm(*e, "Zeta")), 3);  // Alpha Gamma Omega Zeta
        is(deck::setCardText(e, 0, inForm(*e, "New first")), 0);
        is(deck::setCardText(e, 1, inForm(*e, "New picture words")), 1);
        is(deck::addCard(e, inForm(*e, "Kappa"), inForm(*e, "Added card")),
           2);                             // Alpha Gamma Kappa Omega Zeta
        is(deck::duplicateCard(e, 1), 2);  // Alpha Gamma Gamma Kappa Omega Zeta
        // Card 4 is Omega, which goes to the front as Aardvark. Restoring it gives back its first
        // line, and with it the place 4 between Kappa and Zeta, not the front where it was when
        // restored.
        is(deck::renameCard(e, 4, inForm(*e, "Aardvark")), 0);
        is(deck::restoreCard(e, 0), 4);
        // Removes Kappa, the card added above. The result names the card now in its place, Omega
        // at 3.
        is(deck::deleteCard(e, 3), 3);  // Alpha Gamma Gamma Omega Zeta
        EXPECT_TRUE(e->Changed);
        ASSERT_EQ(deck::editCount(e), 5);
        EXPECT_EQ(deck::cardType(e, 2), deck::CardPicture);
        EXPECT_EQ(deck::decodeText(e, deck::cardText(e, 4)), "Second text");

        std::string bytes;
        // Taken from the model before the save, so that the file can be held against what the
        // model gave and not against a second reading of itself.
        ASSERT_EQ(deck::deckBytes(&m.E, &bytes), 0);
        ASSERT_EQ(deck::saveDeck(&m.E).Status, deck::SaveStatus::Saved);
        EXPECT_EQ(readFile(path), bytes);

        // Through the deck library.
        const std::string pic = deck::GraphicPlaceholder + std::string("\r\n");
        const std::vector<Shown> expected = {
            {"Alpha", deck::CardText, deck::CardDamage::None, "New first"},
            {"Gamma", deck::CardPicture, deck::CardDamage::None, pic + "New picture words"},
            {"Gamma", deck::CardPicture, deck::CardDamage::None, pic + "New picture words"},
            {"Omega", deck::CardText, deck::CardDamage::None, "Last text"},
            {"Zeta", deck::CardText, deck::CardDamage::None, "Second text"},
        };
        EXPECT_EQ(readThroughLibrary(path), expected);

        // Through the file layout.
        const rawdeck::Deck was = rawdeck::parse(original, layout), now = rawdeck::parse(bytes, layout);
        ASSERT_TRUE(now.Ok);
        EXPECT_EQ(bytes.substr(0, 3), original.substr(0, 3));
        ASSERT_EQ(now.Count, 5u);
        // One picture was duplicated, so the last ID goes up by exactly one. An MGC header has no
        // such field, and the reader gives 0 for it.
        EXPECT_EQ(now.LastObjectId, ids ? was.LastObjectId + 1 : 0u);
        const bool wide = layout == Layout::DKO;
        EXPECT_EQ(rawdeck::lineOf(now.Entries[4].Line, wide), inForm(*e, "Zeta"));
        // Beta's entry, now the last. Its six reserved bytes go with the card when it is renamed
        // and moved.
        EXPECT_EQ(now.Entries[4].Bytes.substr(0, 6), was.Entries[1].Bytes.substr(0, 6));
        // The line starts at byte 11, and Zeta takes 4 bytes, or 8 in DKO, so byte 19 is past the
        // line in each form. From there to the closing byte the entry must be zeros.
        EXPECT_EQ(now.Entries[4].Bytes.substr(11 + 2 * 4),
                  std::string(now.Entries[4].Bytes.size() - 19, '\0'));
        EXPECT_TRUE(now.Cards[0].TextCard);
        EXPECT_EQ(now.Cards[0].Text, inForm(*e, "New first"));
        // Omega was renamed and then restored, and Beta was renamed; a line's change must leave
        // the card's data byte for byte as they were.
        EXPECT_EQ(now.Cards[3].Data, was.Cards[3].Data);
        EXPECT_EQ(now.Cards[4].Data, was.Cards[1].Data);
        // The picture's bytes before its text, then the new text.
        const std::string oldText = inForm(*e, "Picture words"), newText = inForm(*e, "New picture words");
        // What is left of the card once its old text and the 2-byte length word before it are
        // taken off the end.
        const std::string picture =
            was.Cards[2].Data.substr(0, was.Cards[2].Data.size() - 2 - oldText.size());
        // A DKO length counts 2-byte units, not bytes: the 17 characters of the new text are 34
        // bytes and are stored as 17. The other forms store 17 for 17 bytes.
        const std::string units = le16(static_cast<unsigned>(wide ? newText.size() / 2 : newText.size()));
        EXPECT_EQ(now.Cards[1].Data, picture + units + newText);
        std::string copy = picture;
        // The ID is the four bytes after the object's first word. The picture itself keeps its old
        // ID, and only the copy has the new one.
        if (ids) copy.replace(2, 4, le32(was.LastObjectId + 1));
        EXPECT_EQ(now.Cards[2].Data, copy + units + newText) << "a copy's object has an ID of its own";
    }
}

TEST_F(DeckWrite, ADamagedCardGivenATextBecomesATextCardAndTheDeckIsSavedUnderANewNameOnly) {
    const std::string path = Dir.path("PICTURES.CRD");
    fixture::writeDeck(path, fixture::picturesDeck());
    const std::string original = readFile(path);
    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    EXPECT_TRUE(m.E.Damaged);
    ASSERT_EQ(deck::cardType(&m.E, 2), deck::CardDamaged);
    EXPECT_EQ(deck::cardDamage(&m.E, 2), deck::CardDamage::IntoIndex);
    EXPECT_EQ(deck::cardText(&m.E, 2), "") << "a damaged card is kept with an empty text";
    EXPECT_EQ(deck::cardLine(&m.E, 2), "Meter readings");
    ASSERT_EQ(deck::setCardText(&m.E, 2, "Read on the 1st").Status, deck::EditStatus::Done);
    EXPECT_EQ(deck::cardType(&m.E, 2), deck::CardText);

    // Giving the card a text does not lift the refusal. The deck was damaged when it was opened,
    // so its own file is not written over, however the cards stand now.
    EXPECT_EQ(deck::saveDeck(&m.E).Status, deck::SaveStatus::Damaged);
    EXPECT_EQ(deck::saveDeckAs(&m.E, Dir.path("./PICTURES.CRD")).Status, deck::SaveStatus::Damaged)
        << "its own file under another spelling is no new name";
    EXPECT_EQ(readFile(path), original);
    const std::string copy = Dir.path("REPAIRED.CRD");
    ASSERT_EQ(deck::saveDeckAs(&m.E, copy).Status, deck::SaveStatus::Saved);
    const std::vector<Shown> cards = readThroughLibrary(copy);
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[2], (Shown{"Meter readings", deck::CardText, deck::CardDamage::None, "Read on the 1st"}));
    EXPECT_EQ(readFile(path), original);
}

TEST_F(DeckWrite, ADamagedCardWithoutDataStaysDamagedTheSameWay) {
    // In the index and past the end; then the index shrunk past the one, or
    // the file grown past the other.
    const size_t four = 5 + 4 * 52;
    const std::string path = Dir.path("DAMAGED.CRD");
    // The index of four entries ends at 213, where B lies, with C at 218. The file ends at 223, so
    // A's offset 120 is in the index and D's 243 is past the end.
    writeFile(path, "MGC" + le16(4) + entry(120, "A in the index") + entry(four, "B") + entry(four + 5, "C") +
                        entry(four + 30, "D past the end") + textCard("b") + textCard("c"));
    // Both rounds open the same file, as the result is written under another name.
    for (const bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "grown" : "shrunk");
        Model m;
        ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
        ASSERT_EQ(deck::deleteCard(&m.E, 1).Status, deck::EditStatus::Done);
        // After the first deletion C has moved up into place 1, so the same number removes it too.
        // With both gone no card has data in the file.
        ASSERT_EQ(deck::deleteCard(&m.E, 1).Status, deck::EditStatus::Done);
        // The new card brings the index end to 161 and the file to 161 + 4 + 100 = 265 bytes,
        // which is past D's old offset 243. Without it the file is the header and two entries, 109
        // bytes.
        if (grow) {
            ASSERT_EQ(deck::addCard(&m.E, "Zed", std::string(100, 'z')).Card, 2);
        }
        std::string bytes;
        ASSERT_EQ(deck::deckBytes(&m.E, &bytes), 0);
        const std::string after = Dir.path("AFTER.CRD");
        writeFile(after, bytes);
        const std::vector<Shown> cards = readThroughLibrary(after);
        ASSERT_EQ(cards.size(), grow ? 3u : 2u);
        EXPECT_EQ(cards[0].Damage, deck::CardDamage::IntoIndex);
        EXPECT_EQ(cards[1].Damage, deck::CardDamage::PastEnd);
        const rawdeck::Deck raw = rawdeck::parse(bytes, Layout::MGC);
        // With two entries the index ends at 109, so 120 would name a place past the end and
        // change the kind of damage; the offset becomes 5, the index's first byte. With three it
        // ends at 161 and 120 still lies inside.
        EXPECT_EQ(raw.Entries[0].Offset, grow ? 120u : 5u) << "kept while it lies in the index";
        // In the shrunk deck 243 is still past the end at 109. In the grown one of 265 bytes it
        // would fall inside the new card's text, so the highest offset there is takes its place.
        EXPECT_EQ(raw.Entries[1].Offset, grow ? 0xFFFFFFFFu : four + 30) << "kept while it lies past the end";
    }
}

TEST_F(DeckWrite, ADkoDeckThatWouldBeReadInItsOtherLayoutIsNotWritten) {
    // With a card in the index, Cardfile for NT's layout does not hold; the
    // other reading takes its one card's offset from bytes 11 to 14, the
    // first entry's reserved bytes, which with B first name a place in the file.
    auto ntEntry = [](unsigned long offset, const std::string& line, const std::string& reserved) {
        // Builds the 93-byte entry by hand. The reserved bytes given must be exactly 6, or the
        // offset and the line are no longer where they are looked for.
        std::string field = line;
        field.resize(81, '\0');
        return reserved + le32(offset) + '\0' + field + '\0';
    };
    const size_t data = 9 + 2 * 93;
    // The other reading takes the word after the signature as its count, and the last object ID 1
    // makes that one card. With A first, bytes 11 to 14 are zeros, an offset that is no place for
    // data. With B first they hold 100, which lies past that reading's index end at 57 and inside
    // the 201-byte file.
    const std::string deck = "DKO" + le32(1) + le16(2) + ntEntry(9, le16('A'), std::string(6, '\0')) +
                             ntEntry(data, le16('B'), std::string(2, '\0') + le32(100)) + le16(0) + le16(1) +
                             le16('b');
    const std::string path = Dir.path("NT.CRD");
    writeFile(path, deck);
    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    ASSERT_EQ(m.E.Form, deck::DeckForm::DKO);
    std::string bytes;
    ASSERT_EQ(deck::deckBytes(&m.E, &bytes), 0);
    EXPECT_EQ(bytes, deck);
    // A becomes C and goes behind B, which puts B's reserved bytes at the front of the index.
    // Unchanged, the same deck was written without complaint just above.
    ASSERT_EQ(deck::renameCard(&m.E, 0, le16('C')).Card, 1);
    EXPECT_EQ(deck::deckBytes(&m.E, &bytes), EILSEQ);
    // Save As is used because the card pointing into the index makes the deck damaged, so saveDeck
    // would refuse it for that reason first.
    const deck::SaveResult r = deck::saveDeckAs(&m.E, Dir.path("COPY.CRD"));
    EXPECT_EQ(r.Status, deck::SaveStatus::Failed);
    EXPECT_EQ(r.Error, EILSEQ);
    // Neither the copy nor a temporary file may be left behind when the bytes could not be made.
    EXPECT_EQ(namesIn(Dir.Dir), std::set<std::string>{"NT.CRD"});
}

// ==== the order of index lines ===================================================

struct PlaceRow {
    const char* Name;
    fixture::Format Form;
    std::vector<std::string> Lines;
    std::string Added;
    // The place expected of the added card, counted in the deck with that card already in it.
    CARDNUM Lands;
};

TEST_F(DeckWrite, ACardAddedOrRenamedGoesToItsPlaceLetterCaseAside) {
    using fixture::Format;
    // A line equal to one already there goes after it, so BANANA lands at 2 and not at 1. In the
    // last row the added line ends in the final form of sigma and still lands after its equal, so
    // the two small forms must count as the same letter.
    const PlaceRow rows[] = {
        {"between", Format::MGC, {"Apple", "Banana", "Cherry"}, "apricot", 1},
        {"after-equals", Format::MGC, {"Apple", "Banana", "Cherry"}, "BANANA", 2},
        {"first", Format::MGC, {"Apple", "Banana"}, "", 0},
        {"last", Format::RRG, {"Apple", "Banana"}, "zebra", 2},
        {"punctuation", Format::MGC, {"A-1", "A1"}, "A 1", 0},
        {"greek", Format::DKO, {"Αθήνα", "Ωμέγα"}, "βήτα", 1},
        {"cyrillic", Format::DKO, {"Борщ", "Щи"}, "жук", 1},
        {"final-sigma", Format::DKO, {"ΣΟΦΙΑ", "ΣΟΦΟΣ"}, "σοφος", 2},
    };
    for (const PlaceRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::vector<fixture::Card> cards;
        for (const std::string& line : row.Lines) cards.push_back({line, "text", false});
        const std::string path = Dir.path("ORDER.CRD");
        fixture::writeDeck(path, cards, row.Form);
        Model m;
        ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
        EXPECT_EQ(deck::addCard(&m.E, inForm(m.E, row.Added), "").Card, row.Lands);
        EXPECT_EQ(deck::decodeText(&m.E, deck::cardLine(&m.E, row.Lands)), row.Added);
        // Renamed to the same line, the first card goes where the added one went.
        const deck::EditResult moved = deck::renameCard(&m.E, 0, inForm(m.E, row.Added));
        EXPECT_EQ(moved.Status, deck::EditStatus::Done);
        EXPECT_EQ(deck::decodeText(&m.E, deck::cardLine(&m.E, moved.Card)), row.Added);
        for (CARDNUM i = 1; i < deck::editCount(&m.E); ++i) {
            const std::string a = deck::decodeText(&m.E, deck::cardLine(&m.E, i - 1));
            const std::string b = deck::decodeText(&m.E, deck::cardLine(&m.E, i));
            // strcasecmp goes byte by byte and knows nothing of the UTF-8 these lines are decoded
            // to beyond plain letters, so this check is made on the MGC rows alone, whose lines
            // are ASCII.
            EXPECT_FALSE(row.Form == Format::MGC && strcasecmp(a.c_str(), b.c_str()) > 0) << a << " / " << b;
        }
    }
}

TEST_F(DeckWrite, ACardStillInOrderWithItsNeighboursStaysWhereItIs) {
    // Cardfile's order is not always the one compared here: a card renamed
    // that still sorts between its neighbours does not move.
    const std::string path = Dir.path("ORDER.CRD");
    // Zebra before Beta is out of order on purpose: a model that sorted the whole deck when opened
    // would fail the places below.
    fixture::writeDeck(path, {{"Alpha", "", false}, {"Zebra", "", false}, {"Beta", "", false}});
    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    EXPECT_EQ(deck::renameCard(&m.E, 0, "Aleph").Card, 0);
    // Delta sorts before Zebra, its neighbour at 1, so it has to move. It lands at 1, between
    // Aleph and Zebra, which goes to 2.
    EXPECT_EQ(deck::renameCard(&m.E, 2, "Delta").Card, 1) << "out of order with Zebra before it";
    EXPECT_EQ(deck::cardLine(&m.E, 2), "Zebra");
}

// ==== limits =====================================================================

TEST_F(DeckWrite, LinesAndTextsPastTheirLimitsAreRefused) {
    using deck::EditStatus;
    const std::string mgc = Dir.path("MGC.CRD"), dko = Dir.path("DKO.CRD");
    fixture::writeDeck(mgc, editDeck(), fixture::Format::MGC);
    fixture::writeDeck(dko, editDeck(), fixture::Format::DKO);
    Model a, w;
    ASSERT_EQ(openModel(mgc, a), deck::LoadStatus::Loaded);
    ASSERT_EQ(openModel(dko, w), deck::LoadStatus::Loaded);
    struct Row {
        const char* Name;
        deck::Edits* E;
        std::string Line;
        EditStatus Expected;
    };
    // 39 units of two bytes, 78 bytes in all: the limit counts characters in a DKO deck and bytes
    // in an MGC deck. The first three bytes of it, used below, are one unit and a half.
    const std::string wide39 = inForm(w.E, std::string(39, 'x'));
    const Row lines[] = {
        {"39 bytes", &a.E, std::string(39, 'x'), EditStatus::Done},
        {"40 bytes", &a.E, std::string(40, 'x'), EditStatus::TooLong},
        {"a NUL", &a.E, std::string("a\0b", 3), EditStatus::NotText},
        {"39 characters", &w.E, wide39, EditStatus::Done},
        {"40 characters", &w.E, wide39 + le16('x'), EditStatus::TooLong},
        {"an odd byte", &w.E, wide39.substr(0, 3), EditStatus::NotText},
        {"a NUL unit", &w.E, le16('a') + le16(0), EditStatus::NotText},
        {"a NUL byte in a unit", &w.E, le16(0x4100), EditStatus::Done},
    };
    for (const Row& row : lines) {
        SCOPED_TRACE(row.Name);
        // The rows share the two models, and a row that is Done renames card 0 and also adds a
        // card, so the decks grow as the table runs.
        EXPECT_EQ(deck::renameCard(row.E, 0, row.Line).Status, row.Expected);
        EXPECT_EQ(deck::addCard(row.E, row.Line, "").Status, row.Expected);
    }
    // 32,767 is the highest length whose word has its top bit clear, and it is the limit in both
    // forms. In a DKO deck it counts units, so the longest text there is 65,534 bytes.
    EXPECT_EQ(deck::setCardText(&a.E, 0, std::string(32767, 'x')).Status, EditStatus::Done);
    EXPECT_EQ(deck::setCardText(&a.E, 0, std::string(32768, 'x')).Status, EditStatus::TooLong);
    EXPECT_EQ(deck::setCardText(&w.E, 0, std::string(2 * 32767, 'x')).Status, EditStatus::Done);
    EXPECT_EQ(deck::setCardText(&w.E, 0, std::string(2 * 32768, 'x')).Status, EditStatus::TooLong);
    EXPECT_EQ(deck::setCardText(&w.E, 0, "odd").Status, EditStatus::NotText);
    // One before the first card and one past the last. The count is taken here because the rows
    // above added cards.
    for (CARDNUM i : {-1, deck::editCount(&a.E)}) {
        EXPECT_EQ(deck::renameCard(&a.E, i, "x").Status, EditStatus::NoCard);
        EXPECT_EQ(deck::setCardText(&a.E, i, "x").Status, EditStatus::NoCard);
        EXPECT_EQ(deck::duplicateCard(&a.E, i).Status, EditStatus::NoCard);
        EXPECT_EQ(deck::deleteCard(&a.E, i).Status, EditStatus::NoCard);
        EXPECT_EQ(deck::restoreCard(&a.E, i).Status, EditStatus::NoCard);
    }
    // The longest text written and read back.
    const deck::EditResult longest = deck::addCard(&w.E, le16('~'), std::string(2 * 32767, 'y'));
    ASSERT_EQ(longest.Status, EditStatus::Done);
    std::string bytes;
    ASSERT_EQ(deck::deckBytes(&w.E, &bytes), 0);
    const rawdeck::Deck back = rawdeck::parse(bytes, Layout::DKO);
    // at throws when the place is out of range, where an index would read past the vector if the
    // written deck held fewer cards than expected.
    const rawdeck::Card& card = back.Cards.at(static_cast<size_t>(longest.Card));
    ASSERT_TRUE(card.TextCard);
    EXPECT_EQ(card.Text, std::string(2 * 32767, 'y'));
}

TEST_F(DeckWrite, AFullDeckTakesNoMoreCards) {
    const std::string path = Dir.path("FULL.CRD");
    // The header keeps the count in 16 bits, so 65,535 is the most cards it can name.
    fixture::writeDeck(path, std::vector<fixture::Card>(65535, fixture::Card{"Same", "", false}));
    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    EXPECT_EQ(deck::addCard(&m.E, "One more", "").Status, deck::EditStatus::Full);
    EXPECT_EQ(deck::duplicateCard(&m.E, 0).Status, deck::EditStatus::Full);
    // The last card has no successor to take its place, so the result names the card before it,
    // 65533, now the last. That leaves room for exactly one card.
    ASSERT_EQ(deck::deleteCard(&m.E, 65534).Card, 65533);
    EXPECT_EQ(deck::duplicateCard(&m.E, 0).Status, deck::EditStatus::Done);
    std::string bytes;
    ASSERT_EQ(deck::deckBytes(&m.E, &bytes), 0);
    EXPECT_EQ(bytes, readFile(path)) << "the same cards again";
}

// ==== characters =================================================================

TEST_F(DeckWrite, ACharacterIsWrittenOnlyWhereTheDecksCodePageHoldsIt) {
    struct Row {
        const char* CodePage;  // null: a DKO deck
        char32_t Char;
        bool Writable;
        std::string Bytes;
    };
    const Row rows[] = {
        {"437", U'é', true, "\x82"},
        {"437", U'Σ', true, "\xE4"},
        {"437", U'€', false, ""},
        {"437", U'\t', true, "\t"},
        {"1252", U'€', true, "\x80"},
        {"1252", U'é', true, "\xE9"},
        {"1252", U'Σ', false, ""},
        {"1252", U'\x81', false, ""},  // a byte 1252 leaves undefined, and a C1 control
        {"1251", U'Ж', true, "\xC6"},
        {"437", U'\0', false, ""},
        {"437", 0xFFFD, false, ""},
        {nullptr, U'Σ', true, le16(0x03A3)},
        {nullptr, 0x1F600, true, le16(0xD83D) + le16(0xDE00)},
        {nullptr, U'\x85', false, ""},
        {nullptr, U'\0', false, ""},
    };
    const std::string mgc = Dir.path("MGC.CRD"), dko = Dir.path("DKO.CRD");
    fixture::writeDeck(mgc, editDeck(), fixture::Format::MGC);
    fixture::writeDeck(dko, editDeck(), fixture::Format::DKO);
    Model a, w;
    // The models are opened before a code page is chosen, and the one MGC model serves the rows of
    // three pages. The encoding therefore has to go by the page in force when it is called, not by
    // the one at opening.
    ASSERT_EQ(openModel(mgc, a), deck::LoadStatus::Loaded);
    ASSERT_EQ(openModel(dko, w), deck::LoadStatus::Loaded);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.CodePage ? row.CodePage : "DKO") + " U+" + std::to_string(row.Char));
        if (row.CodePage) {
            ASSERT_EQ(text::codepage::choose(row.CodePage), text::codepage::Choice::Chosen);
        }
        const deck::Edits* e = row.CodePage ? &a.E : &w.E;
        EXPECT_EQ(deck::canWrite(e, row.Char), row.Writable);
        const text::Utf8 u = text::toUtf8(row.Char);
        // Built from the bytes and their count, so that U+0000 stays in the text as a real byte
        // and does not end it. The letters on either side show that what stands next to the
        // character is encoded as well.
        const std::string utf8 = "ab" + std::string(u.Bytes, u.Length) + "c";
        std::string out;
        // A value no row expects, so a call that fails without setting it is not taken for one
        // that found the right place.
        size_t failedAt = 99;
        EXPECT_EQ(deck::encodeText(e, utf8, &out, &failedAt), row.Writable);
        if (row.Writable) {
            EXPECT_EQ(out, inForm(*e, "ab") + row.Bytes + inForm(*e, "c"));
            EXPECT_EQ(deck::decodeText(e, out), utf8);
        } else {
            // Counted in bytes of the UTF-8 given: the character stands after a and b. The output
            // keeps what was encoded up to there and nothing after it.
            EXPECT_EQ(failedAt, 2u);
            EXPECT_EQ(out, inForm(*e, "ab"));
        }
    }
    size_t failedAt = 0;
    std::string out;
    // C3 starts a two-byte character and the text ends after it. The place given is that of the
    // lead byte, 1.
    EXPECT_FALSE(deck::encodeText(&w.E, "x\xC3", &out, &failedAt)) << "a character cut short";
    EXPECT_EQ(failedAt, 1u);
}

TEST_F(DeckWrite, EveryByteACodePageDefinesEncodesBackToACharacterTheSame) {
    namespace cp = text::codepage;
    for (const char* name : {"437", "1252", "1250", "KOI8-R", "ISO-8859-7"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(cp::choose(name), cp::Choice::Chosen);
        for (unsigned b = 0; b < 256; ++b) {
            const char32_t c = cp::decode(static_cast<uint8_t>(b));
            uint8_t byte = 0;
            // Both directions must agree on what the page holds: a byte that decodes to Mark is
            // undefined, and encoding Mark has to fail as well.
            ASSERT_EQ(cp::encode(c, &byte), c != cp::Mark) << b;
            if (c != cp::Mark) {
                EXPECT_EQ(cp::decode(byte), c) << b;
                // Where two bytes of a page decode to one character, encoding can give back only
                // one of them, so the byte may differ from b but may not be higher.
                EXPECT_LE(byte, b) << "the lowest of a character's bytes";
            }
        }
    }
}

// ==== saving safely ==============================================================

// A deck of several buffers' worth of bytes, so that writing it takes more
// than one write.
std::vector<fixture::Card> bigDeck() {
    std::vector<fixture::Card> cards;
    // About 200,000 bytes in all. The numbers run from 100 to 139, three digits each, so that
    // sorting by text is the same as sorting by number, and cards 3, 10, 17, 24, 31 and 38 are
    // pictures.
    for (int i = 0; i < 40; ++i)
        cards.push_back({"Card " + std::to_string(100 + i),
                         std::string(5000, static_cast<char>('a' + i % 26)), i % 7 == 3});
    return cards;
}

struct FaultRow {
    const char* Name;
    platform::WriteCall Call;
    int Error;
};

TEST_F(DeckWrite, ASaveFailedAtAnyCallLeavesTheFileAsItWasAndNoTemporaryFile) {
    using platform::WriteCall;
    const FaultRow rows[] = {
        {"create EACCES", WriteCall::Create, EACCES}, {"create EROFS", WriteCall::Create, EROFS},
        {"create ENOSPC", WriteCall::Create, ENOSPC}, {"write EIO", WriteCall::Write, EIO},
        {"write ENOSPC", WriteCall::Write, ENOSPC},   {"write EDQUOT", WriteCall::Write, EDQUOT},
        {"fsync EIO", WriteCall::Sync, EIO},          {"fchmod EPERM", WriteCall::ChangeMode, EPERM},
        {"close EIO", WriteCall::Close, EIO},         {"rename EXDEV", WriteCall::Rename, EXDEV},
        {"rename ENOSPC", WriteCall::Rename, ENOSPC},
    };
    const std::string path = Dir.path("BIG.CRD");
    fixture::writeDeck(path, bigDeck(), fixture::Format::RRG);
    const std::string original = readFile(path);
    // The folder as it is before a save is tried; a temporary file left by a failed one would be
    // an extra name.
    const std::set<std::string> files = namesIn(Dir.Dir);
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Model m;
        ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
        ASSERT_EQ(deck::renameCard(&m.E, 0, "Changed").Status, deck::EditStatus::Done);
        std::string changed;
        ASSERT_EQ(deck::deckBytes(&m.E, &changed), 0);
        bool saved = false;
        // Fails the first call of this kind, then the second, and so on until a save gets through,
        // so each place where the save makes the call is tried without the test knowing how many
        // there are. The same model is used again after each failure, and the bound of 100 ends a
        // run that never succeeds.
        for (long nth = 1; nth < 100 && !saved; ++nth) {
            SCOPED_TRACE("call " + std::to_string(nth));
            const long before = platform::writeCalls(row.Call);
            platform::failWriteCalls(row.Call, row.Error, nth, 1);
            const deck::SaveResult r = deck::saveDeck(&m.E);
            // The counter runs on from one save to the next, so the difference is the calls this
            // save made. Fewer than nth means the fault was never met and the save must have no
            // error to tell; it is read before the faults are cleared.
            const bool hit = platform::writeCalls(row.Call) - before >= nth;
            platform::clearWriteFaults();
            if (r.Status == deck::SaveStatus::Saved) {
                saved = true;
                EXPECT_EQ(readFile(path), changed);
                // The folder's fsync comes after the rename: the save is done.
                EXPECT_EQ(r.Error, hit ? row.Error : 0);
                break;
            }
            // A save may fail only because of the fault set here, so a failure without it stops
            // the test.
            ASSERT_TRUE(hit);
            EXPECT_EQ(r.Status, deck::SaveStatus::Failed);
            EXPECT_EQ(r.Error, row.Error);
            EXPECT_EQ(readFile(path), original);
            EXPECT_EQ(namesIn(Dir.Dir), files);
            // A failed save must leave the model usable, or the next round of this loop could not
            // try again with it.
            EXPECT_FALSE(m.E.Spent);
        }
        EXPECT_TRUE(saved);
        // The successful save changed the deck, and the next kind of fault needs the first bytes
        // back.
        writeFile(path, original);
    }
    // Writes cut short are written on.
    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    ASSERT_EQ(deck::deleteCard(&m.E, 3).Status, deck::EditStatus::Done);
    std::string changed;
    ASSERT_EQ(deck::deckBytes(&m.E, &changed), 0);
    // The fault begins with the first write and, unlike the single one in the loop above, goes on.
    // A writer that took a short count for the whole buffer would leave bytes out of the file.
    platform::failWriteCalls(WriteCall::Write, platform::ShortWrite, 1, -1);
    EXPECT_EQ(deck::saveDeck(&m.E).Status, deck::SaveStatus::Saved);
    platform::clearWriteFaults();
    EXPECT_EQ(readFile(path), changed);
}

TEST_F(DeckWrite, AReadOnlyFolderTakesNoSave) {
    // The superuser is not held back by the folder's mode, so the save would succeed and the test
    // would prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
    const std::string path = Dir.path("CARDS.CRD");
    fixture::writeDeck(path, editDeck());
    const std::string original = readFile(path);
    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    ASSERT_EQ(deck::deleteCard(&m.E, 0).Status, deck::EditStatus::Done);
    // The deck file itself stays writable. What the mode forbids is making a new name in the
    // folder, which the save needs for its temporary file.
    ASSERT_EQ(chmod(Dir.Dir.c_str(), 0500), 0);
    const deck::SaveResult r = deck::saveDeck(&m.E);
    EXPECT_EQ(r.Status, deck::SaveStatus::Failed);
    EXPECT_EQ(r.Error, EACCES);
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(namesIn(Dir.Dir), std::set<std::string>{"CARDS.CRD"});
}

TEST_F(DeckWrite, AFileChangedSinceItWasOpenedIsReportedBeforeAnythingIsWritten) {
    struct Row {
        const char* Name;
        std::function<void(const std::string& path, const std::string& dir)> Change;
    };
    // Runs the change and then sets the access and modification times back to what they were. With
    // the size the same as well, a check that looked only at size and modification time would call
    // the file unchanged.
    auto keepTimes = [](const std::string& path, const std::function<void()>& change) {
        struct stat st {};
        stat(path.c_str(), &st);
        change();
        const timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    const Row rows[] = {
        {"a byte changed, its time put back",
         [&](const std::string& path, const std::string&) {
             keepTimes(path, [&] {
                 std::string bytes = readFile(path);
                 bytes[bytes.size() - 1] ^= 1;
                 FILE* f = fopen(path.c_str(), "r+b");  // in place: the same file
                 fwrite(bytes.data(), 1, bytes.size(), f);
                 fclose(f);
             });
         }},
        {"grown", [](const std::string& path, const std::string&) { writeFile(path, readFile(path) + "x"); }},
        {"replaced by a copy of itself",
         [](const std::string& path, const std::string& dir) {
             // The bytes are the same as before, but the name now belongs to another file, so
             // comparing contents alone would not notice it. The rename also uses up the extra
             // name, leaving the folder as it was.
             writeFile(dir + "/other", readFile(path));
             std::rename((dir + "/other").c_str(), path.c_str());
         }},
        {"removed", [](const std::string& path, const std::string&) { unlink(path.c_str()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string path = Dir.path("CARDS.CRD");
        fixture::writeDeck(path, editDeck());
        Model m;
        ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
        ASSERT_EQ(deck::setCardText(&m.E, 0, "Mine").Status, deck::EditStatus::Done);
        // Editing the model must not count as a change on disk. It also shows that the result
        // after the change comes from the change.
        EXPECT_EQ(deck::checkDisk(&m.E), deck::DiskState::Same);
        row.Change(path, Dir.Dir);
        const bool there = access(path.c_str(), F_OK) == 0;
        const std::string theirs = there ? readFile(path) : "";
        // Taken after the change, so a refused save is measured against what the other program
        // left, the removed file included.
        const std::set<std::string> files = namesIn(Dir.Dir);
        EXPECT_EQ(deck::checkDisk(&m.E), deck::DiskState::Changed);
        EXPECT_EQ(deck::saveDeck(&m.E).Status, deck::SaveStatus::ChangedOnDisk);
        EXPECT_EQ(there ? readFile(path) : "", theirs);
        EXPECT_EQ(namesIn(Dir.Dir), files);
        std::string mine;
        ASSERT_EQ(deck::deckBytes(&m.E, &mine), 0);
        deck::SaveOptions overwrite;
        // With this set, the changed file is written over, and the removed one is made again,
        // since the last row also expects Saved.
        overwrite.OverwriteChanged = true;
        EXPECT_EQ(deck::saveDeck(&m.E, overwrite).Status, deck::SaveStatus::Saved);
        EXPECT_EQ(readFile(path), mine);
    }
}

TEST_F(DeckWrite, SaveAsMakesANewFileAndReplacesOneOnlyWhenToldTo) {
    const std::string path = Dir.path("CARDS.CRD");
    fixture::writeDeck(path, editDeck());
    const std::string original = readFile(path);
    const std::string other = Dir.path("OTHER.CRD");
    writeFile(other, "someone's file");
    // A mode set by hand, so that keeping it can be told from giving the file a new file's mode.
    ASSERT_EQ(chmod(other.c_str(), 0640), 0);
    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    ASSERT_EQ(deck::deleteCard(&m.E, 1).Status, deck::EditStatus::Done);
    std::string mine;
    ASSERT_EQ(deck::deckBytes(&m.E, &mine), 0);

    // The refused and failed attempts from here on must leave the model as it was, since the save
    // with ReplaceExisting further down uses it and expects the bytes taken above.
    EXPECT_EQ(deck::saveDeckAs(&m.E, other).Status, deck::SaveStatus::Exists);
    EXPECT_EQ(readFile(other), "someone's file");
    EXPECT_EQ(deck::saveDeckAs(&m.E, Dir.Dir).Status, deck::SaveStatus::Failed);
    EXPECT_EQ(deck::saveDeckAs(&m.E, Dir.Dir).Error, EISDIR);
    EXPECT_EQ(deck::saveDeckAs(&m.E, Dir.path("NO/SUCH.CRD")).Error, ENOENT);
    deck::SaveOptions replace;
    replace.ReplaceExisting = true;
    ASSERT_EQ(deck::saveDeckAs(&m.E, other, replace).Status, deck::SaveStatus::Saved);
    EXPECT_EQ(readFile(other), mine);
    EXPECT_EQ(modeOf(other), 0640u) << "a file replaced keeps its permissions";
    EXPECT_EQ(readFile(path), original);
    // A model is good for one successful save. After it, saving and editing answer Spent and the
    // recovery file is refused with EINVAL; to go on, the deck has to be opened again.
    EXPECT_TRUE(m.E.Spent);
    EXPECT_EQ(deck::saveDeckAs(&m.E, Dir.path("AGAIN.CRD")).Status, deck::SaveStatus::Spent);
    EXPECT_EQ(deck::renameCard(&m.E, 0, "x").Status, deck::EditStatus::Spent);
    EXPECT_EQ(deck::writeRecovery(&m.E), EINVAL);

    Model n;
    ASSERT_EQ(openModel(path, n), deck::LoadStatus::Loaded);
    const std::string fresh = Dir.path("FRESH.CRD");
    ASSERT_EQ(deck::saveDeckAs(&n.E, fresh).Status, deck::SaveStatus::Saved);
    EXPECT_EQ(readFile(fresh), original);
    EXPECT_EQ(modeOf(fresh), platform::newFileMode());
    // AGAIN.CRD is missing, as a spent model writes nothing, and no temporary file is left from
    // any of the attempts.
    EXPECT_EQ(namesIn(Dir.Dir), (std::set<std::string>{"CARDS.CRD", "FRESH.CRD", "OTHER.CRD"}));
}

TEST_F(DeckWrite, SavingKeepsTheFilesPermissionsAndWritesThroughALink) {
    const std::string real = Dir.path("REAL.CRD"), link = Dir.path("LINK.CRD");
    fixture::writeDeck(real, editDeck());
    // An unusual mode, readable by others but not by the group, so a match is not likely to come
    // about by chance.
    ASSERT_EQ(chmod(real.c_str(), 0604), 0);
    // The target is a relative name, which is taken from the folder the link is in, not from the
    // program's working folder.
    ASSERT_EQ(symlink("REAL.CRD", link.c_str()), 0);
    Model m;
    ASSERT_EQ(openModel(link, m), deck::LoadStatus::Loaded);
    ASSERT_EQ(deck::addCard(&m.E, "New", "card").Status, deck::EditStatus::Done);
    std::string mine;
    ASSERT_EQ(deck::deckBytes(&m.E, &mine), 0);
    ASSERT_EQ(deck::saveDeck(&m.E).Status, deck::SaveStatus::Saved);
    EXPECT_EQ(readFile(real), mine);
    EXPECT_EQ(modeOf(real), 0604u);
    struct stat st {};
    // lstat looks at the link itself. A save that renamed its temporary file over the link would
    // leave a plain file here and the real deck unchanged.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
}

// ==== the recovery file ==========================================================

// Every kind of change, on the RRG deck with a picture.
void changeEverything(deck::Edits* e) {
    // The index goes from Alpha Beta Gamma Omega to Alpha Gamma Omega Zeta, then Kappa lands at 2
    // and the copy of Gamma before it, and deleting 3 takes Kappa out again. What is left is Alpha
    // Gamma Gamma Omega Zeta, with the copied picture at 2.
    ASSERT_EQ(deck::renameCard(e, 1, "Zeta").Status, deck::EditStatus::Done);
    ASSERT_EQ(deck::setCardText(e, 0, "New first").Status, deck::EditStatus::Done);
    ASSERT_EQ(deck::setCardText(e, 1, "Picture text").Status, deck::EditStatus::Done);
    ASSERT_EQ(deck::addCard(e, "Kappa", "Added").Status, deck::EditStatus::Done);
    ASSERT_EQ(deck::duplicateCard(e, 1).Status, deck::EditStatus::Done);
    ASSERT_EQ(deck::deleteCard(e, 3).Status, deck::EditStatus::Done);
}

TEST_F(DeckWrite, TheRecoveryFileBringsTheChangesBackToTheDeckFreshlyOpened) {
    const std::string path = Dir.path("CARDS.CRD");
    fixture::writeDeck(path, editDeck(), fixture::Format::RRG);
    const std::string recovery = Dir.path(".CARDS.CRD.unsaved");
    EXPECT_EQ(deck::recoveryPath(path), recovery);
    std::string changed;
    {
        Model m;
        ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
        changeEverything(&m.E);
        ASSERT_EQ(deck::writeRecovery(&m.E), 0);
        // Kept past the end of the block, where the model and its changes are gone; only the
        // recovery file can bring them back.
        ASSERT_EQ(deck::deckBytes(&m.E, &changed), 0);
    }
    // Readable by the owner alone, as the file holds the deck's texts whatever the deck's own mode
    // is.
    EXPECT_EQ(modeOf(recovery), 0600u);
    EXPECT_EQ(namesIn(Dir.Dir), (std::set<std::string>{"CARDS.CRD", ".CARDS.CRD.unsaved"}));

    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    EXPECT_EQ(deck::readRecovery(&m.E).Status, deck::RecoveryStatus::Applied);
    EXPECT_TRUE(m.E.Changed);
    std::string again;
    ASSERT_EQ(deck::deckBytes(&m.E, &again), 0);
    EXPECT_EQ(again, changed);
    // A copy made after it gets an ID past the one the recovered copy has.
    ASSERT_EQ(deck::duplicateCard(&m.E, 1).Status, deck::EditStatus::Done);
    // The recovered copy already has the ID one past the header's last. Counting from the header
    // alone would give the new copy the same ID, so the cards brought back have to be counted as
    // well.
    EXPECT_EQ(m.E.Cards[2].ObjectId, m.E.LastObjectId + 2);

    ASSERT_EQ(deck::saveDeck(&m.E).Status, deck::SaveStatus::Saved);
    EXPECT_EQ(namesIn(Dir.Dir), std::set<std::string>{"CARDS.CRD"}) << "removed once saved";
    Model none;
    ASSERT_EQ(openModel(path, none), deck::LoadStatus::Loaded);
    EXPECT_EQ(deck::readRecovery(&none.E).Status, deck::RecoveryStatus::None);
    // Removing a recovery file that is not there is no failure.
    EXPECT_EQ(deck::removeRecovery(path), 0);
}

TEST_F(DeckWrite, ARecoveryFileOfAnotherStateOfTheDeckIsRefusedAndATornOneIgnored) {
    const std::string path = Dir.path("CARDS.CRD");
    fixture::writeDeck(path, editDeck(), fixture::Format::RRG);
    const std::string original = readFile(path);
    std::string bytes;
    {
        Model m;
        ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
        changeEverything(&m.E);
        ASSERT_TRUE(deck::recoveryBytes(&m.E, &bytes));
    }
    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    // Cut anywhere, or any byte changed.
    for (size_t n = 0; n < bytes.size(); ++n)
        ASSERT_EQ(deck::applyRecovery(&m.E, bytes.substr(0, n)), deck::RecoveryStatus::Torn) << n;
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string torn = bytes;
        // One bit is flipped in each byte in turn. The answer is Torn and not Stale even where the
        // byte is part of what names the deck's state, so the file has to be found whole before
        // its contents are believed.
        torn[at] ^= 0x20;
        ASSERT_EQ(deck::applyRecovery(&m.E, torn), deck::RecoveryStatus::Torn) << at;
    }
    // None of the refused files may have been applied in part: the flag is still clear and the
    // deck's bytes are the first ones.
    EXPECT_FALSE(m.E.Changed);
    std::string unchanged;
    ASSERT_EQ(deck::deckBytes(&m.E, &unchanged), 0);
    EXPECT_EQ(unchanged, original);

    // The deck changed since: refused.
    writeFile(deck::recoveryPath(path), bytes);
    // The size stays the same and only the last letter of the last text differs, so the length
    // alone cannot tell the two states apart.
    writeFile(path, original.substr(0, original.size() - 1) + "!");
    Model later;
    ASSERT_EQ(openModel(path, later), deck::LoadStatus::Loaded);
    EXPECT_EQ(deck::readRecovery(&later.E).Status, deck::RecoveryStatus::Stale);
    EXPECT_FALSE(later.E.Changed);
}

TEST_F(DeckWrite, ARecoveryFileThatCannotBeWrittenLeavesTheOneBefore) {
    const std::string path = Dir.path("CARDS.CRD");
    fixture::writeDeck(path, editDeck(), fixture::Format::RRG);
    Model m;
    ASSERT_EQ(openModel(path, m), deck::LoadStatus::Loaded);
    ASSERT_EQ(deck::renameCard(&m.E, 0, "First").Status, deck::EditStatus::Done);
    ASSERT_EQ(deck::writeRecovery(&m.E), 0);
    const std::string before = readFile(deck::recoveryPath(path));
    ASSERT_EQ(deck::renameCard(&m.E, 0, "Second").Status, deck::EditStatus::Done);
    for (const platform::WriteCall call :
         {platform::WriteCall::Write, platform::WriteCall::Sync, platform::WriteCall::Rename}) {
        // Each of the three calls fails at a different stage of the writing, and the file before
        // must stand until the rename has gone through.
        platform::failWriteCalls(call, ENOSPC);
        EXPECT_EQ(deck::writeRecovery(&m.E), ENOSPC);
        platform::clearWriteFaults();
        EXPECT_EQ(readFile(deck::recoveryPath(path)), before);
        EXPECT_EQ(namesIn(Dir.Dir), (std::set<std::string>{"CARDS.CRD", ".CARDS.CRD.unsaved"}));
    }
    // Only a picture's object takes an ID.
    m.E.Cards[0].ObjectId = 77;
    std::string bytes;
    // The bytes are made without complaint from a text card that has an ID; it is the reading side
    // that refuses them.
    ASSERT_TRUE(deck::recoveryBytes(&m.E, &bytes));
    Model n;
    ASSERT_EQ(openModel(path, n), deck::LoadStatus::Loaded);
    // These bytes are whole and belong to this deck, so Torn also covers contents that no model
    // could have given.
    EXPECT_EQ(deck::applyRecovery(&n.E, bytes), deck::RecoveryStatus::Torn);
}

// ==== the model made =============================================================

TEST_F(DeckWrite, AModelIsMadeOnlyOfADeckWholeAndAsItsIndexWasRead) {
    const std::string path = Dir.path("CARDS.CRD");
    fixture::writeDeck(path, editDeck());
    const std::string bytes = readFile(path);

    Model closed;
    EXPECT_EQ(deck::loadEdits(&closed.D, &closed.E), deck::LoadStatus::NotOpen);

    // An index longer than the file.
    writeFile(path, bytes.substr(0, 5 + 2 * 52));
    Model cut;
    // The file ends after two entries, at byte 109, while its header counts four. No partial model
    // is made from the entries that are there.
    EXPECT_EQ(openModel(path, cut), deck::LoadStatus::IndexCut);
    EXPECT_TRUE(cut.E.Cards.empty());

    // Changed between reading the index and making the model.
    writeFile(path, bytes);
    Model changed;
    // The steps of openModel are done one at a time, because the file has to change after
    // readIndex and before loadEdits.
    ASSERT_TRUE(deck::setName(&changed.D, path.c_str()));
    ASSERT_EQ(deck::openFile(&changed.D), deck::Opened::Yes);
    ASSERT_TRUE(deck::readHeader(&changed.D).CardFile);
    ASSERT_EQ(deck::readIndex(&changed.D), deck::IndexRead::Read);
    std::string moved = bytes;
    // Byte 11 of an entry is the first of its line, so Alpha becomes alpha. The file keeps its
    // size, and only a comparison with the index held in memory shows the change.
    moved[5 + 11] = 'a';
    FILE* f = fopen(path.c_str(), "r+b");
    fwrite(moved.data(), 1, moved.size(), f);
    // The bytes are sure to be in the file only once it is closed, which has to come before
    // loadEdits. Opening with r+b writes into the same file the deck has open and does not make a
    // new one.
    fclose(f);
    EXPECT_EQ(deck::loadEdits(&changed.D, &changed.E), deck::LoadStatus::Changed);

    writeFile(path, bytes);
    Model failed;
    ASSERT_TRUE(deck::setName(&failed.D, path.c_str()));
    ASSERT_EQ(deck::openFile(&failed.D), deck::Opened::Yes);
    ASSERT_TRUE(deck::readHeader(&failed.D).CardFile);
    ASSERT_EQ(deck::readIndex(&failed.D), deck::IndexRead::Read);
    // Set after the index was read, so the reads that fail are those of loadEdits, which goes to
    // the file again for the cards.
    platform::failReads(platform::ReadFault::Error);
    EXPECT_EQ(deck::loadEdits(&failed.D, &failed.E), deck::LoadStatus::ReadFailed);
}

}  // namespace
