// Editing through the viewer, the whole program on the headless backend:
// each kind of edit made with its keys, saved, and the file read back both
// through the deck library and through an independent reader; saving that
// fails; the questions on the way out; the recovery file; the screens of an
// editing run and of a read-only one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "deck/deck.h"
#include "deck/recovery.h"
#include "deckwriter.h"
#include "harness.h"
#include "platform/syscalls.h"
#include "rawdeck.h"
#include "text/codepage.h"

namespace {

using namespace harness;
using namespace harness::keynames;
using con::headless::charAt;
using con::headless::rowText;
using platform::WriteCall;

// Home, then Del more times than the dialog's field is long: the field empty.
std::vector<int> clearField() { return keys({{HOME}, std::vector<int>(260, DEL)}); }

// The File menu stays open after a save, so Esc is needed to close it before the next keys reach
// the cards.
std::vector<int> save() { return {ALT_F, 's', ESC}; }
// The field is emptied first because the dialog may open with a name in it, and the typed path
// would be mixed with that. The last Esc closes the File menu.
std::vector<int> saveAs(const std::string& path) {
    return keys({{ALT_F, 'a'}, clearField(), typed(path), {ENTER, ESC}});
}
// F6 goes straight to the index line without a menu, so no Esc follows the Enter.
std::vector<int> rename(const std::string& line) { return keys({{F6}, clearField(), typed(line), {ENTER}}); }

// A deck read back through the deck library: each card's index line and text.
struct Card {
    // Line comes first, and the tables below fill the fields in this order. The defaulted
    // comparison lets whole lists of cards be compared at once.
    std::string Line, Text;
    bool operator==(const Card&) const = default;
};
// GoogleTest finds this by the argument's type and prints cards in a readable form when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Card& c) { return out << "{" << c.Line << " | " << c.Text << "}"; }

// A deck that cannot be opened or read gives an empty list, which differs from the lists expected
// below, so the test fails without a separate check here.
std::vector<Card> readBack(const std::string& path) {
    deck::Deck d{};
    std::vector<Card> cards;
    deck::setName(&d, path.c_str());
    // The order matters: the header can be read once the file is open, and the index once the
    // header has been accepted. The first step that fails stops the rest.
    if (deck::openFile(&d) == deck::Opened::Yes && deck::readHeader(&d).CardFile &&
        deck::readIndex(&d) == deck::IndexRead::Read) {
        for (CARDNUM i = 0; i < deck::count(&d); ++i) {
            deck::CardRead card = deck::readCard(&d, i);
            // The text is copied by its length and before releaseCard, after which the card's
            // memory must not be used.
            cards.push_back({std::string(deck::indexLine(&d, i)), std::string(card.Text, card.Length)});
            deck::releaseCard(&card);
        }
    }
    deck::close(&d);
    return cards;
}

// The same through the reader that shares no code with the library: each
// text card's line and text (an MGC deck's).
std::vector<Card> readRaw(const std::string& path) {
    const rawdeck::Deck d = rawdeck::parse(readFile(path), rawdeck::Layout::MGC);
    std::vector<Card> cards;
    // The parser keeps entries and cards in step, so one index gives both the line and the text of
    // a card.
    for (size_t i = 0; i < d.Entries.size(); ++i)
        cards.push_back({rawdeck::lineOf(d.Entries[i].Line, false), d.Cards[i].Text});
    return cards;
}

class Editing : public ::testing::Test {
protected:
    // Puts the program's state back to its start, since the tests run the whole program again and
    // again in one process.
    void SetUp() override {
        resetProgram();
        text::codepage::chooseDefault();
    }
    // Runs after a failed assertion as well, so a write fault that a test has armed cannot reach
    // the tests that follow.
    void TearDown() override {
        platform::clearWriteFaults();
        releaseMenus();
    }
    // A copy of a sample deck in the test's folder.
    std::string sample(const std::string& name) {
        // The programs under test save over their deck, so they get a copy and the sample itself
        // stays as it is.
        const std::string path = Dir.path(name);
        writeFile(path, readFile(std::string(STACKLEAF_SAMPLES_DIR) + "/" + name));
        return path;
    }
    // Writes the same three cards at each call, so a loop over rows starts every row from an
    // unedited deck. They are in order without regard to case, with banana between Apple and
    // Cherry.
    std::string fruit() {
        const std::string path = Dir.path("FRUIT.CRD");
        fixture::writeDeck(path, {{"Apple", "Red\r\nround"}, {"banana", "Yellow"}, {"Cherry", "Small"}});
        return path;
    }
    // With Wait a message box takes its keys from the script. With Answer the boxes are answered
    // for the script and collected in the result, so the script holds no keys for them.
    RunResult run(const std::string& deckPath, std::vector<Step> script, MessageBoxes boxes = MessageBoxes::Wait) {
        RunOptions options;
        // Has to be set, because a RunOptions left alone gives a read-only run, as the last test
        // uses.
        options.ReadOnly = false;
        options.Boxes = boxes;
        return runSession({deckPath}, std::move(script), options);
    }
    RunResult run(const std::string& deckPath, const std::vector<int>& k) { return run(deckPath, steps(k)); }
    // Any failure of stat counts as not there, not just a missing file.
    bool exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    TempDir Dir;
};

// ---- saving unchanged ---------------------------------------------------------------

TEST_F(Editing, EverySampleSavedUnchangedIsByteForByteTheSame) {
    for (const char* name : {"sample.crd", "rrgdeck.crd", "cp1252.crd", "ntdeck.crd", "rrgpictures.crd"}) {
        const std::string path = sample(name);
        const std::string before = readFile(path);
        // If Alt-X asked a question here, the script would run out before an answer and Returned
        // would be false. So this also shows that nothing counts as changed.
        const RunResult r = run(path, keys({save(), {ALT_X}}));
        EXPECT_TRUE(r.Returned) << name;
        EXPECT_EQ(readFile(path), before) << name;
    }
}

TEST_F(Editing, ADeckWithDamagedCardsIsSavedUnderANewNameOnlyAndKeepsEveryByte) {
    const std::string path = sample("pictures.crd");
    const std::string before = readFile(path);
    const std::string copy = Dir.path("COPY.CRD");
    // Save: the box says why, then Save As asks for the name.
    const RunResult r =
        run(path, keys({{ALT_F, 's', ENTER}, clearField(), typed(copy), {ENTER, ESC, ALT_X}}));
    // The Enter after s closes the message box, and the next Enter accepts the new name. Alt-X
    // then leaves without a question, because the copy counts as saved.
    EXPECT_TRUE(r.Returned);
    EXPECT_EQ(readFile(path), before);
    // The card whose offset lies in the index is its line and an empty text;
    // every other card's data are the same bytes.
    const rawdeck::Deck was = rawdeck::parse(before, rawdeck::Layout::MGC);
    const rawdeck::Deck now = rawdeck::parse(readFile(copy), rawdeck::Layout::MGC);
    ASSERT_TRUE(now.Ok);
    // An ASSERT, since the loop below uses one index for both decks.
    ASSERT_EQ(now.Entries.size(), was.Entries.size());
    for (size_t i = 0; i < now.Entries.size(); ++i) {
        EXPECT_EQ(now.Entries[i].Line, was.Entries[i].Line) << i;
        // Cards whose data could be found are compared as raw bytes, not as decoded text, so a
        // damaged card has to be copied with its damage.
        if (was.Cards[i].InFile) {
            EXPECT_EQ(now.Cards[i].Data, was.Cards[i].Data) << i;
        } else {
            EXPECT_TRUE(now.Cards[i].TextCard) << i;
            EXPECT_EQ(now.Cards[i].Text, "") << i;
        }
    }
}

// ---- each kind of edit, saved and read back ------------------------------------------

struct EditRow {
    const char* Name;
    // Must end outside menus and editors, so that the Alt-F of save() opens the File menu. That is
    // why rows that use a menu or edit a text end in Esc.
    std::vector<int> Keys;
    // In the order of the index, which ignores case: zebra comes after Cherry.
    std::vector<Card> Want;
};

TEST_F(Editing, EachKindOfEditIsSavedAndReadsBackBothWays) {
    // In the row that changes a text, End and " and" turn Red into "Red and". On the next line two
    // Backspaces leave rou of round, and ugh makes it rouugh. In the row after it, Backspace at
    // the start of the second line removes the whole break, both CR and LF, which gives Redround.
    const EditRow rows[] = {
        {"a card renamed goes to its place", rename("zebra"),
         {{"banana", "Yellow"}, {"Cherry", "Small"}, {"zebra", "Red\r\nround"}}},
        {"a card added, its line then its text", keys({{F7}, typed("Avocado"), {ENTER}, typed("Green"), {ENTER}, typed("ripe"), {ESC}}),
         {{"Apple", "Red\r\nround"}, {"Avocado", "Green\r\nripe"}, {"banana", "Yellow"}, {"Cherry", "Small"}}},
        {"a text changed on the card", keys({{F9, END}, typed(" and"), {DOWN, END, BS, BS}, typed("ugh"), {ESC}}),
         {{"Apple", "Red and\r\nrouugh"}, {"banana", "Yellow"}, {"Cherry", "Small"}}},
        {"a line break taken out with Backspace", keys({{F9, DOWN, HOME, BS, ESC}}),
         {{"Apple", "Redround"}, {"banana", "Yellow"}, {"Cherry", "Small"}}},
        {"a card duplicated", {ALT_E, 'u', ESC},
         {{"Apple", "Red\r\nround"}, {"Apple", "Red\r\nround"}, {"banana", "Yellow"}, {"Cherry", "Small"}}},
        {"a card deleted once asked", {ALT_E, 'l', 'y', ESC}, {{"banana", "Yellow"}, {"Cherry", "Small"}}},
        {"a card kept when the question is answered No", {ALT_E, 'l', 'n', ESC},
         {{"Apple", "Red\r\nround"}, {"banana", "Yellow"}, {"Cherry", "Small"}}},
        {"a card renamed and restored", keys({rename("zebra"), {ALT_E, 'r', ESC}}),
         {{"Apple", "Red\r\nround"}, {"banana", "Yellow"}, {"Cherry", "Small"}}},
    };
    for (const EditRow& row : rows) {
        const std::string path = fruit();
        const RunResult r = run(path, keys({row.Keys, save(), {ALT_X}}));
        EXPECT_TRUE(r.Returned) << row.Name;
        EXPECT_EQ(readBack(path), row.Want) << row.Name;
        // The second reader catches a mistake that the library makes in the same way when writing
        // and when reading, which readBack would miss.
        EXPECT_EQ(readRaw(path), row.Want) << row.Name;
        EXPECT_FALSE(exists(deck::recoveryPath(path))) << row.Name;
    }
}

TEST_F(Editing, ACardRenamedOrAddedStaysInFrontAndTheCountFollows) {
    const std::string path = fruit();
    std::string front, count;
    // The script has no Alt-X, so the run stops with the cards still on the screen for the checks
    // below.
    run(path, steps(keys({rename("Zebra"), {F7}, typed("Date"), {ENTER, ESC}})));
    // The script ran out in the editor's last redraw: Date in front, 4 cards.
    EXPECT_EQ(frontIndex(), "Date");
    EXPECT_EQ(trimmed(shownText(3, 60, 80)), "Cards - 4");
    // Zebra is last in the order and so comes right behind Date, although it was renamed before
    // Date was added.
    EXPECT_EQ(behindIndex(1), "Zebra");
}

TEST_F(Editing, TheSearchesFindTheDeckAsEdited) {
    const std::string path = fruit();
    std::string front;
    // The rename moves the card to the end, and Home then goes to the first card, so the search
    // has to find Zebra from the other end of the deck. ZE must match it without regard to case,
    // and by its new line.
    std::vector<Step> script = steps(keys({rename("Zebra"), {HOME, F4}, typed("ZE"), {ENTER}}));
    script.push_back(then([&] { front = frontIndex(); }));
    run(path, std::move(script));
    EXPECT_EQ(front, "Zebra");
}

TEST_F(Editing, APictureCardGivenATextKeepsItsPicture) {
    const std::string path = sample("rrgpictures.crd");
    const std::string before = readFile(path);
    // Types a single X at the place where the editor opens, which puts it in front of the existing
    // words.
    run(path, keys({{F9, 'X', ESC}, save(), {ALT_X}}));
    deck::Deck d{};
    deck::setName(&d, path.c_str());
    // The deck is opened by hand because readBack drops the card's type and its place in the file,
    // and both are needed here. Each step is asserted since the next depends on it.
    ASSERT_EQ(deck::openFile(&d), deck::Opened::Yes);
    ASSERT_TRUE(deck::readHeader(&d).CardFile);
    ASSERT_EQ(deck::readIndex(&d), deck::IndexRead::Read);
    deck::CardRead card = deck::readCard(&d, 0);
    EXPECT_EQ(card.Type, deck::CardPicture);
    EXPECT_NE(std::string(card.Text, card.Length).find("\r\nXHole 32 mm"), std::string::npos);
    deck::releaseCard(&card);
    // The picture's bytes are the file's own, up to the text's length word.
    const size_t at = dataOffset(readFile(path), 0, 9);
    // Done before the deck is closed, because the layout is read through it.
    const deck::CardLayoutType layout = deck::cardLayout(&d, static_cast<DWORD>(at));
    deck::close(&d);
    const size_t pictureBytes = static_cast<size_t>(layout.Picture.TextLenOffset) - at;
    // Guards the comparison below, which would also succeed on two empty ranges.
    EXPECT_GT(pictureBytes, 100u);
    // The picture's start is looked up in each file separately, so the comparison holds even if
    // the save moved the card's data.
    EXPECT_EQ(readFile(path).substr(at, pictureBytes), before.substr(dataOffset(before, 0, 9), pictureBytes));
}

TEST_F(Editing, TheRestoredDeckIsTheFileAsSavedByteForByte) {
    const std::string path = fruit();
    const std::string before = readFile(path);
    // One Restore has to undo both the new index line and the changed text. The save after it must
    // then write the same bytes as the file began with.
    run(path, keys({rename("Zebra"), {F9}, typed("xx"), {ESC, ALT_E, 'r', ESC}, save(), {ALT_X}}));
    EXPECT_EQ(readFile(path), before);
}

// ---- the on-card editor on the screen -----------------------------------------------

TEST_F(Editing, TheEditorDrawsOnTheCardAndItsCursorFollowsAClick) {
    const std::string path = fruit();
    std::string row0, row1;
    int column = 0, row = 0;
    bool shown = false;
    // The card's text starts one column in from its edge, so the click at FrontCardX + 3 lands on
    // index 2 of "round". The X goes in there, giving "roXund", and the cursor moves on to index
    // 3, at FrontCardX + 4.
    run(path, std::vector<Step>{key(F9), key(press(FrontCardX + 3, FrontCardY + CardTextFirstRow + 1)), key('X'),
                                then([&] {
                                    // Read inside the script while the editor waits for its next
                                    // event; after the run the cursor would no longer be the
                                    // editor's.
                                    row0 = textRow(0);
                                    row1 = textRow(1);
                                    column = con::cursorColumn();
                                    row = con::cursorRow();
                                    shown = con::cursorShown();
                                })});
    EXPECT_EQ(row0, "Red");
    EXPECT_EQ(row1, "roXund");
    EXPECT_EQ(column, FrontCardX + 4);
    EXPECT_EQ(row, FrontCardY + CardTextFirstRow + 1);
    EXPECT_TRUE(shown);
}

TEST_F(Editing, ACharacterTheCodePageCannotHoldIsRefusedWhereItIsTyped) {
    const std::string path = fruit();
    std::string notice, text;
    // 0xE0 is code page 437's alpha, which code page 1252 has no byte for.
    run(path, std::vector<Step>{key(F9), key(0xE0), then([&] {
                                    // Read before the next key.
                                    notice = trimmed(shownText(3, 2, 36));
                                    text = textRow(0);
                                }),
                                key('z'), key(ESC), key(ALT_X), key('n')});
    // The refused key leaves the text as it was. The z that follows is accepted and makes a real
    // change, so Alt-X has something to ask about and the n answers it.
    EXPECT_EQ(notice, "Not in this deck's code page");
    EXPECT_EQ(text, "Red");
    EXPECT_FALSE(exists(deck::recoveryPath(path)));  // given up with No
}

// ---- saving that fails ------------------------------------------------------------------

TEST_F(Editing, ASaveThatFailsLosesNothingAndCanBeDoneAgain) {
    // Each of the four system calls that make up a save fails in its turn, with a new deck and the
    // same edit each time.
    for (WriteCall call : {WriteCall::Create, WriteCall::Write, WriteCall::Sync, WriteCall::Rename}) {
        const std::string path = fruit();
        const std::string before = readFile(path);
        std::string afterFailure;
        bool recoveryKept = false;
        // The fault is armed after the edit is finished, so that it hits the save and not the work
        // before it. The menu is still open after the failure, so a lone s tries again.
        const RunResult r = run(
            path,
            std::vector<Step>{key(F9), key('Q'), key(ESC),
                              then([&] { platform::failWriteCalls(call, ENOSPC, 1, -1); }), key(ALT_F), key('s'),
                              then([&] {
                                  // Taken at the moment of failure, before the second try writes
                                  // the deck: the old file has to be whole and the edit kept in
                                  // the recovery file.
                                  afterFailure = readFile(path);
                                  recoveryKept = exists(deck::recoveryPath(path));
                                  platform::clearWriteFaults();
                              }),
                              key('s'), key(ESC), key(ALT_X)},
            MessageBoxes::Answer);
        EXPECT_TRUE(r.Returned);
        // One box means that neither the second save nor the exit complained. It is asserted
        // because the next lines read the first box.
        ASSERT_EQ(r.Boxes.size(), 1u) << static_cast<int>(call);
        EXPECT_EQ(r.Boxes[0].Title, "Cannot Save");
        EXPECT_NE(r.Boxes[0].Message.find("No space left on device"), std::string::npos) << r.Boxes[0].Message;
        EXPECT_EQ(afterFailure, before);
        EXPECT_TRUE(recoveryKept);
        // The Q typed at the start of the text shows that the second save wrote the edit made
        // before the failure.
        EXPECT_EQ(readBack(path)[0], (Card{"Apple", "QRed\r\nround"}));
        EXPECT_FALSE(exists(deck::recoveryPath(path)));
    }
}

TEST_F(Editing, ADeckThatCannotBeWrittenIsSavedWithSaveAs) {
    const std::string path = fruit();
    const std::string before = readFile(path);
    const std::string elsewhere = Dir.path("ELSEWHERE.CRD");
    std::string title;
    // Without the right to the folder (which the superuser has anyway): the
    // temporary file beside the deck cannot be made, once.
    std::vector<Step> script{key(F9), key('Q'), key(ESC),
                             then([] { platform::failWriteCalls(WriteCall::Create, EACCES, 1, 1); }), key(ALT_F),
                             key('s')};
    // These keys begin with Alt-F even though the menu is already open after the failed save. The
    // fault was armed for one call, so the write under the new name succeeds.
    for (int k : saveAs(elsewhere)) script.push_back(key(k));
    // Read from the top row before Alt-X, while the program still shows its title.
    script.push_back(then([&] { title = trimmed(rowText(1)); }));
    script.push_back(key(ALT_X));
    const RunResult r = run(path, std::move(script), MessageBoxes::Answer);
    // The run ends without an answer to a question, so a save under another name counts as saving
    // the changes.
    EXPECT_TRUE(r.Returned);
    ASSERT_EQ(r.Boxes.size(), 1u);
    EXPECT_EQ(r.Boxes[0].Title, "Cannot Save");
    EXPECT_NE(r.Boxes[0].Message.find("Permission denied. Nothing is lost; Save As"),
              std::string::npos)
        << r.Boxes[0].Message;
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(readBack(elsewhere)[0], (Card{"Apple", "QRed\r\nround"}));
    // The deck on show is the one saved; the recovery file went with the save.
    EXPECT_NE(title.find("ELSEWHERE.CRD"), std::string::npos) << title;
    EXPECT_FALSE(exists(deck::recoveryPath(path)));
}

// ---- the way out ---------------------------------------------------------------------

struct LeaveRow {
    const char* Name;
    std::vector<int> Out;  // the way out, then the answer
    // Saved means the deck file's bytes changed, Ended that the program returned, and RecoveryLeft
    // that the recovery file is still there. It is left just where the answer was Cancel, since
    // the changes are then still unsaved.
    bool Saved, Ended, RecoveryLeft;
};

TEST_F(Editing, EachWayOutWithChangesAsksToSaveThem) {
    // The two mouse rows click on the buttons of the question by their screen cells. In the row
    // that leaves by the menu item, Up goes from the first item round to Exit, the last.
    const LeaveRow rows[] = {
        {"Alt-X, Yes", {ALT_X, 'y'}, true, true, false},
        {"Alt-X, No", {ALT_X, 'n'}, false, true, false},
        {"Alt-X, Cancel", {ALT_X, 'c'}, false, false, true},
        {"Alt-X, Esc is Cancel", {ALT_X, ESC}, false, false, true},
        {"Alt-X, a click on No", {ALT_X, press(36, 15)}, false, true, false},
        {"Alt-X, a click on Cancel", {ALT_X, press(56, 15)}, false, false, true},
        {"Alt-X, Alt-Y", {ALT_X, ALT_Y}, true, true, false},
        {"File Exit, Yes", {ALT_F, 'x', 'y'}, true, true, false},
        {"File Exit by its item, No", {ALT_F, UP, ENTER, 'n'}, false, true, false},
        {"File Open, Yes", keys({openKeys(Dir.path("OTHER.CRD")), {'y'}}), true, false, false},
        {"File Open, No", keys({openKeys(Dir.path("OTHER.CRD")), {'n'}}), false, false, false},
        {"File Open, Cancel", keys({openKeys(Dir.path("OTHER.CRD")), {'c'}}), false, false, true},
    };
    for (const LeaveRow& row : rows) {
        const std::string path = fruit();
        const std::string before = readFile(path);
        // Written anew for each row so that File Open has a deck to go to.
        fixture::writeDeck(Dir.path("OTHER.CRD"), {{"Other", "deck"}});
        deck::removeRecovery(path);  // a row before may have left one
        std::string front;
        std::vector<Step> script = steps(keys({{F9, 'Q', ESC}, row.Out}));
        // Reached when the program goes on running after the answer. In rows where it ends, front
        // stays empty.
        script.push_back(then([&] { front = frontIndex(); }));
        const RunResult ended = run(path, std::move(script));
        EXPECT_EQ(ended.Returned, row.Ended) << row.Name;
        // The Q makes any saved deck differ from the original, so a difference in bytes stands for
        // a save.
        EXPECT_EQ(readFile(path) != before, row.Saved) << row.Name;
        EXPECT_EQ(exists(deck::recoveryPath(path)), row.RecoveryLeft) << row.Name;
        // Picks the File Open rows, the ones that start with Alt-F and do not end the program.
        // Cancel keeps the edited deck with Apple in front; Yes and No both go on to the other
        // deck.
        if (!row.Ended && row.Out[0] == ALT_F) {
            EXPECT_EQ(front, row.RecoveryLeft ? "Apple" : "Other") << row.Name;
        }
    }
}

TEST_F(Editing, NoQuestionWithoutChanges) {
    const std::string path = fruit();
    const RunResult r = run(path, {F9, ESC, ALT_X});
    EXPECT_TRUE(r.Returned);
    // Nothing is left over and no answer was needed, so opening the editor and leaving it does not
    // count as a change.
    EXPECT_EQ(r.StepsLeft, 0u);
}

// ---- the recovery file -------------------------------------------------------------------

TEST_F(Editing, ChangesNotSavedAreOfferedBackWhenTheDeckIsOpenedAgain) {
    struct Row {
        const char* Name;
        // The first answer is to bringing the changes back. After No a second question asks
        // whether to give them up, so n then y deletes the recovery file and n then n keeps it.
        std::vector<int> Answers;
        const char* Front;  // after the answers
        // Stays true after Yes as well: the changes are back in the deck but not yet saved, and
        // the deck file is still the old one.
        bool RecoveryLeft;
    } rows[] = {
        {"Yes brings them back", {'y'}, "banana", true},
        {"No, then Yes gives them up", {'n', 'y'}, "Apple", false},
        {"No, then No keeps them for next time", {'n', 'n'}, "Apple", true},
    };
    for (const Row& row : rows) {
        const std::string path = fruit();
        const std::string before = readFile(path);
        // A run that ends without a way out, as a crash would: the deck as it
        // was, the change in the recovery file.
        const RunResult crashed = run(path, rename("zebra"));
        EXPECT_TRUE(crashed.ScriptEnded);
        EXPECT_EQ(readFile(path), before);
        ASSERT_TRUE(exists(deck::recoveryPath(path)));

        std::string front, question;
        // Notes the question before any answer is given, while its box is on the screen.
        std::vector<Step> script{then([&] { question = shownBox().Message; })};
        for (int k : row.Answers) script.push_back(key(k));
        script.push_back(then([&] { front = frontIndex(); }));
        run(path, std::move(script));
        // rfind with position 0 looks at the start alone, so this checks how the question begins
        // and leaves out the deck's name after it.
        EXPECT_EQ(question.rfind("Bring back the changes to ", 0), 0u) << question;
        // With the rename brought back, Apple has become zebra and moved to the end, so banana is
        // first. Without it Apple is still in front.
        EXPECT_EQ(front, row.Front) << row.Name;
        EXPECT_EQ(exists(deck::recoveryPath(path)), row.RecoveryLeft) << row.Name;
        EXPECT_EQ(readFile(path), before) << row.Name;
    }
}

// ---- the menus and help screens of an editing run and of a read-only one -------------------

TEST_F(Editing, TheKeysHelpOfAnEditingRunNamesTheEditingKeysScrollingAndTheMouse) {
    const std::string path = fruit();
    std::vector<std::string> shown;
    std::string about;
    char topLeft = 0, bottomRight = 0;
    // The screen is copied in the middle of the script because the About screen, opened next,
    // draws over the same rows.
    run(path, std::vector<Step>{key(F1), then([&] {
                                    for (int row = 1; row <= 25; ++row) shown.push_back(trimmed(rowText(row)));
                                    topLeft = charAt(5, 2);
                                    bottomRight = charAt(74, 25);
                                }),
                                key(ESC), key(ALT_H), key('a'), then([&] {
                                    // The rows are joined into one text so that a single find can
                                    // search them all; the line breaks keep words of two rows from
                                    // running together.
                                    for (int row = 10; row <= 22; ++row) about += trimmed(rowText(row)) + "\n";
                                })});
    // Fails if the step never ran, in which case the searches below would have nothing to look
    // through.
    ASSERT_EQ(shown.size(), 25u);
    auto holds = [&](const std::string& text) {
        for (const std::string& row : shown)
            if (row.find(text) != std::string::npos) return true;
        return false;
    };
    for (const char* line : {"Scroll a Long Card's Text ............. Up/Down", "Edit the Index Line ......",
                             "Add a Card ......", "Edit the Card's Text (Esc ends) ....... <F9>", "Mouse: click a menu"})
        EXPECT_TRUE(holds(line)) << line;
    // The frame from row 2 to 25, the OK button inside it.
    EXPECT_EQ(topLeft, '\xDA');
    EXPECT_EQ(bottomRight, '\xD9');
    // The About screen of a read-only run lists card editing as not supported; an editing run must
    // drop that line.
    EXPECT_EQ(about.find("Card editing"), std::string::npos) << about;
    EXPECT_NE(about.find("Cards are edited from the Edit menu"), std::string::npos) << about;
}

// ---- the menus of an editing run and of a read-only one ----------------------------------

TEST_F(Editing, AnEditingRunHasTheEditMenuAndSaveAndAReadOnlyRunHasNeither) {
    const std::string path = fruit();
    std::string editMenu[6], fileMenu[4];
    run(path, std::vector<Step>{key(ALT_E), then([&] {
                                    // The items of a pull-down start on row 4, so item i is on row
                                    // 4 + i. The columns lie inside the frame.
                                    for (int i = 0; i < 6; ++i) editMenu[i] = trimmed(rowText(4 + i, 11, 28));
                                }),
                                key(ESC), key(ALT_F), then([&] {
                                    for (int i = 0; i < 4; ++i) fileMenu[i] = trimmed(rowText(4 + i, 5, 12));
                                })});
    EXPECT_EQ(editMenu[0], "Index      <F6>");
    EXPECT_EQ(editMenu[5], "Restore");
    EXPECT_EQ(fileMenu[1], "Save");
    EXPECT_EQ(fileMenu[2], "Save As");
    EXPECT_EQ(fileMenu[3], "Exit");

    // Read-only: Alt-E, F6, F7 and F9 do nothing, and the File menu is Open and Exit.
    std::string screen;
    RunOptions readOnly;
    // The run stops with the File menu open. If one of the four keys before Alt-F had opened
    // something, the menu would not be found in its place below.
    runSession({path}, steps({ALT_E, F6, F7, F9, ALT_F}), readOnly);
    EXPECT_EQ(trimmed(rowText(4, 5, 9)), "Open");
    EXPECT_EQ(trimmed(rowText(5, 5, 9)), "Exit");
    // The menu's bottom right corner on row 6, right below Exit on row 5, shows that there are
    // just two items. In an editing run, rows 6 and 7 hold two more.
    EXPECT_EQ(charAt(10, 6), '\xD9');
    EXPECT_FALSE(exists(deck::recoveryPath(path)));
}

}  // namespace
