// The export modes on small decks, against output written out by hand, and
// their failure rules: decks that do not open, damaged cards, outputs that
// close or fill up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deckwriter.h"
#include "export/export.h"
#include "export/output.h"
#include "exportcapture.h"
#include "export/picturefiles.h"
#include "filebytes.h"
#include "platform/syscalls.h"
#include "printing.h"

namespace {

using harness::entry;
using harness::le16;
using harness::TempDir;
using harness::textCard;
using harness::writeFile;

// The expected text with $D, $M, $N ... put in for the names they stand for.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
    for (const auto& [mark, name] : names)
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + name.size()))
            text.replace(at, mark.size(), name);
    return text;
}

using Result = harness::ExportRun;

Result runModes(exporting::Mode form, const std::vector<std::string>& decks, const char* pictures = nullptr) {
    exporting::Request request;
    request.Form = form;
    request.PicturesDir = pictures;
    for (const std::string& d : decks) request.Decks.push_back(d.c_str());
    return harness::runExport(request);
}

// Text with a line break, an empty card, and bytes that need care in every
// mode: a tab and quotes in the index line; a code page 437 letter, a tab,
// a backslash, an empty line and a control code in the text.
std::vector<fixture::Card> threeCards() {
    return {
        {"Bread", "Flour 500 g\r\nWater 350 ml"},
        {"Empty", ""},
        {"Tab\tand \"quotes\"", "M\x81ller\tA\\B\r\n\r\nend\x01"},
    };
}

class ExportModes : public ::testing::Test {
protected:
    TempDir Dir;
    std::string Deck = Dir.path("three.crd");
    void SetUp() override { fixture::writeDeck(Deck, threeCards()); }
    std::string withDeck(const std::string& text) const { return filled(text, {{"$D", Deck}}); }
};

// A card's number from the digits kept of the one before: each is its own
// digits, counting up past a carry into a new digit, after a jump, and for
// numbers longer than the first step's copy.
TEST(CardNumbers, EachNumberIsItsOwnDigits) {
    std::vector<unsigned long long> numbers;
    for (unsigned long long n = 1; n <= 1100; ++n) numbers.push_back(n);
    for (unsigned long long n : {9999ull, 10000ull, 10001ull, 65534ull, 65535ull, 65536ull, 7ull, 3ull, 4ull,
                                 99999999ull, 100000000ull, 100000001ull, 18446744073709551614ull,
                                 18446744073709551615ull})
        numbers.push_back(n);
    exporting::CardNumbers kept;
    for (unsigned long long n : numbers) {
        char o[24];
        const char* end = exporting::putCardNumber(o, kept, n);
        EXPECT_EQ(std::string(o, static_cast<size_t>(end - o)), std::to_string(n));
    }
}

TEST_F(ExportModes, PrintWritesEachCardUnderItsHeader) {
    const Result r = runModes(exporting::Mode::Print, {Deck});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, withDeck("@ $D\t1\tBread\n"
                              "| Flour 500 g\n"
                              "| Water 350 ml\n"
                              "\n"
                              "@ $D\t2\tEmpty\n"
                              "\n"
                              "@ $D\t3\tTab\u2409and \"quotes\"\n"
                              "| M\u00fcller\tA\\B\n"
                              "|\n"
                              "| end\u2401\n"
                              "\n"));
}

TEST_F(ExportModes, JsonWritesOneDocument) {
    const Result r = runModes(exporting::Mode::Json, {Deck});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(
        r.Out,
        withDeck(
            "{\"schema\": 2, \"decks\": [\n"
            "{\"name\": \"$D\", \"file\": \"$D\", \"form\": \"MGC\", \"count\": 3, \"error\": null, "
            "\"cards\": [\n"
            "{\"number\": 1, \"index\": \"Bread\", \"text\": \"Flour 500 g\\nWater 350 ml\", "
            "\"picture\": null, \"object\": null, \"damaged\": null},\n"
            "{\"number\": 2, \"index\": \"Empty\", \"text\": \"\", \"picture\": null, \"object\": null, "
            "\"damaged\": null},\n"
            "{\"number\": 3, \"index\": \"Tab\\tand \\\"quotes\\\"\", "
            "\"text\": \"M\u00fcller\\tA\\\\B\\n\\nend\\u0001\", \"picture\": null, \"object\": null, "
            "\"damaged\": null}\n"
            "]}\n"
            "]}\n"));
}

// A spreadsheet's rows: every text quoted, its quotes doubled, its line
// breaks LF inside the field, each row ended by CR LF.
TEST_F(ExportModes, CsvWritesARowACard) {
    const Result r = runModes(exporting::Mode::Csv, {Deck});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, withDeck("deck,number,index,text,picture file,damaged\r\n"
                              "\"$D\",1,\"Bread\",\"Flour 500 g\nWater 350 ml\",\"\",\"\"\r\n"
                              "\"$D\",2,\"Empty\",\"\",\"\",\"\"\r\n"
                              "\"$D\",3,\"Tab\u2409and \"\"quotes\"\"\",\"M\u00fcller\tA\\B\n\nend\u2401\",\"\",\"\"\r\n"));
}

// The page holds each card's parts as text: the markup is the page's own.
TEST_F(ExportModes, HtmlWritesACardAnArticle) {
    fixture::writeDeck(Deck, {{"<b>bold</b> & \"co\"", "<script>alert('x')</script>\r\nline 2"}});
    const Result r = runModes(exporting::Mode::Html, {Deck});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(r.Out.find(withDeck("<title>$D</title>")), std::string::npos);
    EXPECT_NE(r.Out.find(withDeck("<section class=\"deck\">\n<h1>$D</h1>\n<p class=\"about\">MGC, 1 card</p>\n"
                                  "<article class=\"card\">\n<h2><span class=\"number\">1</span>"
                                  "<span class=\"index\">&lt;b&gt;bold&lt;/b&gt; &amp; &quot;co&quot;</span></h2>\n"
                                  "<div class=\"text\">&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;\nline 2</div>\n"
                                  "</article>\n</section>\n</body>\n</html>\n")),
              std::string::npos)
        << r.Out;
    EXPECT_EQ(r.Out.find("<script"), std::string::npos);
    EXPECT_EQ(r.Out.find("<b>"), std::string::npos);
}

TEST_F(ExportModes, ListWritesTheIndexLines) {
    fixture::writeDeck(Deck, threeCards(), fixture::Format::RRG);
    const Result r = runModes(exporting::Mode::List, {Deck});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "Bread\nEmpty\nTab\u2409and \"quotes\"\n");
}

TEST_F(ExportModes, DeckNamesAreFoundAsTheViewerFindsThem) {
    // Another case, a backslash, and no extension: still three.crd.
    const std::string typed = Dir.Dir + "\\THREE";
    const Result r = runModes(exporting::Mode::List, {typed});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Bread\nEmpty\nTab\u2409and \"quotes\"\n");
}

TEST_F(ExportModes, JsonOfNoCardsAndSeveralDecks) {
    const std::string empty = Dir.path("empty.crd");
    fixture::writeDeck(empty, {}, fixture::Format::RRG);
    const Result r = runModes(exporting::Mode::Json, {empty, empty});
    EXPECT_EQ(r.Status, 0);
    const std::string deck = "{\"name\": \"" + empty + "\", \"file\": \"" + empty +
                             "\", \"form\": \"RRG\", \"count\": 0, \"error\": null, \"cards\": [\n]}";
    EXPECT_EQ(r.Out, "{\"schema\": 2, \"decks\": [\n" + deck + ",\n" + deck + "\n]}\n");
}

// The name as typed and the file it found: another case, no extension.
TEST_F(ExportModes, JsonNamesTheDeckAsTypedAndTheFileOpened) {
    const std::string typed = Dir.Dir + "/THREE";
    const Result r = runModes(exporting::Mode::Json, {typed});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("{\"name\": \"" + typed + "\", \"file\": \"" + Deck + "\", "), std::string::npos)
        << r.Out;
}

// --list over several decks: each line after its deck's name and a tab, as
// grep -H writes them; over one deck, the lines alone (ListWritesTheIndexLines).
TEST_F(ExportModes, ListOverSeveralDecksNamesEachLinesDeck) {
    const std::string other = Dir.path("two\tdecks.crd");
    fixture::writeDeck(other, {{"Only", "x"}});
    for (const bool pictures : {false, true}) {
        SCOPED_TRACE(pictures);
        const std::string folder = Dir.path("pictures");
        const Result r = runModes(exporting::Mode::List, {Deck, other}, pictures ? folder.c_str() : nullptr);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, withDeck("$D\tBread\n$D\tEmpty\n$D\tTab\u2409and \"quotes\"\n") + Dir.path("two\u2409decks.crd") +
                             "\tOnly\n");
    }
}

// A CR LF split across the stretches the text is read in is still one break.
TEST_F(ExportModes, LineBreakAcrossReadStretches) {
    const std::string first(exporting::TextChunkSize - 1, 'a');
    fixture::writeDeck(Deck, {{"Long", first + "\r\nb"}});
    const Result r = runModes(exporting::Mode::Print, {Deck});
    EXPECT_EQ(r.Out, withDeck("@ $D\t1\tLong\n| " + first + "\n| b\n\n"));
    const Result j = runModes(exporting::Mode::Json, {Deck});
    EXPECT_NE(j.Out.find("\"text\": \"" + first + "\\nb\""), std::string::npos);
}

// ==== failures ===============================================================

TEST_F(ExportModes, ADeckThatDoesNotOpenIsReportedAndTheOthersAreWritten) {
    const std::string missing = Dir.path("missing.crd");
    const std::string notDeck = Dir.path("notes.txt");
    writeFile(notDeck, "just some notes\n");
    const Result r = runModes(exporting::Mode::List, {Deck, missing, notDeck, Deck});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, withDeck("$D\tBread\n$D\tEmpty\n$D\tTab\u2409and \"quotes\"\n"
                              "$D\tBread\n$D\tEmpty\n$D\tTab\u2409and \"quotes\"\n"));
    EXPECT_EQ(r.Err, filled("stackleaf: $M: cannot open it for reading (no such card file)\n"
                            "stackleaf: $N: not a card file (no MGC or RRG signature)\n",
                            {{"$M", missing}, {"$N", notDeck}}));

    // Every deck named has its entry in the JSON, one not read with its
    // error and no cards.
    const std::string folder = Dir.path("folder.crd");
    mkdir(folder.c_str(), 0777);
    const Result j = runModes(exporting::Mode::Json, {missing, folder, notDeck});
    EXPECT_EQ(j.Status, 1);
    EXPECT_EQ(j.Out, filled("{\"schema\": 2, \"decks\": [\n"
                            "{\"name\": \"$M\", \"file\": null, \"form\": null, \"count\": null, "
                            "\"error\": {\"code\": \"not-found\", \"message\": \"cannot open it for reading (no such "
                            "card file)\"}, \"cards\": []},\n"
                            "{\"name\": \"$F\", \"file\": null, \"form\": null, \"count\": null, "
                            "\"error\": {\"code\": \"not-regular-file\", \"message\": \"cannot open it for reading "
                            "(not a regular file)\"}, \"cards\": []},\n"
                            "{\"name\": \"$N\", \"file\": \"$N\", \"form\": null, \"count\": null, "
                            "\"error\": {\"code\": \"not-a-card-file\", \"message\": \"not a card file (no MGC or RRG "
                            "signature)\"}, \"cards\": []}\n"
                            "]}\n",
                            {{"$M", missing}, {"$N", notDeck}, {"$F", folder}}));
}

// A deck that cannot be opened says why, in the system's words.
TEST_F(ExportModes, ADeckThatCannotBeOpenedSaysWhy) {
    struct Case {
        platform::ReadFault Fault;
        const char* Why;
    };
    for (const Case c : {Case{platform::ReadFault::Denied, "Permission denied"},
                         Case{platform::ReadFault::Error, "Input/output error"}}) {
        SCOPED_TRACE(c.Why);
        platform::failOpens(c.Fault, 1, 1);
        const Result r = runModes(exporting::Mode::Json, {Deck});
        platform::failOpens(platform::ReadFault::None);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, withDeck(std::string("stackleaf: $D: cannot open it for reading (") + c.Why + ")\n"));
        EXPECT_NE(r.Out.find(std::string("\"error\": {\"code\": \"cannot-open\", \"message\": \"cannot open it "
                                         "for reading (") +
                             c.Why + ")\"}, \"cards\": []}"),
                  std::string::npos)
            << r.Out;
    }
}

// A name's control codes are escaped, C1 ones too; letters past ASCII stay
// as spelled.
TEST_F(ExportModes, ADeckNameIsReportedOnOneLine) {
    const std::string missing = Dir.path("caf\xc3\xa9\x1b[2J\n\x9b" "1m\xc2\x9b" "2J.crd");
    const Result r = runModes(exporting::Mode::List, {missing});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "stackleaf: " + Dir.path("caf\xc3\xa9\\x1B[2J\\x0A\\x9B" "1m\\xC2\\x9B" "2J.crd") +
                         ": cannot open it for reading (no such card file)\n");
}

TEST_F(ExportModes, AnOpenInterruptedEveryTimeIsReportedAsSuch) {
    platform::failOpens(platform::ReadFault::Interrupted, 1, platform::InterruptedRetries + 1);
    const Result r = runModes(exporting::Mode::List, {Deck, Deck});
    platform::failOpens(platform::ReadFault::None);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err,
              withDeck("stackleaf: $D: cannot open it for reading (interrupted every time it was tried)\n"));
    EXPECT_EQ(r.Out, withDeck("$D\tBread\n$D\tEmpty\n$D\tTab\u2409and \"quotes\"\n"));
}

// Reads that fail (the disk, not the deck): a deck whose header or index
// cannot be read is reported like one that does not open; a card whose text
// cannot be read is written as far as it was read and marked. Either way the
// run goes on and the status is 1.
TEST_F(ExportModes, AFailedReadIsToldAndGivesStatusOne) {
    const std::string text(30000, 'x');
    fixture::writeDeck(Deck, {{"One", text}, {"Two", text}, {"Three", text}});
    // The first read takes the header, the index and the first text's
    // start; the second the index again, a piece for the walk beside the
    // cards it points at; the later ones the rest of the texts.
    struct Case {
        long Nth;
        const char* Err;
    };
    for (const Case c : {Case{1, "stackleaf: $D: cannot read it (a read of the file failed)\n"},
                         Case{2, "stackleaf: $D: cannot read it (a read of the file failed)\n"},
                         Case{3, "stackleaf: $D: card 1: its text could not be read in full\n"},
                         Case{5, "stackleaf: $D: card 2: its text could not be read in full\n"}}) {
        SCOPED_TRACE(c.Nth);
        for (const auto form : {exporting::Mode::Print, exporting::Mode::Json}) {
            platform::failReads(platform::ReadFault::Error, c.Nth, 1);
            const Result r = runModes(form, {Deck});
            platform::failReads(platform::ReadFault::None);
            EXPECT_EQ(r.Status, 1);
            EXPECT_EQ(r.Err, withDeck(c.Err));
            if (c.Nth <= 2) continue;
            EXPECT_NE(r.Out.find(form == exporting::Mode::Print
                                     ? "\n! damaged: its text could not be read in full\n\n@ "
                                     : "\"damaged\": {\"code\": \"text-unread\", \"message\": \"its text could "
                                       "not be read in full\"}}"),
                      std::string::npos)
                << r.Out.substr(0, 200);
        }
    }
}

TEST_F(ExportModes, ListToldOfAFailedReadOfTheIndexAfterTheLinesBeforeIt) {
    // An index of many reads' worth, read a piece at a time.
    std::vector<fixture::Card> cards;
    for (int i = 0; i < 3000; ++i) cards.push_back({"Card " + std::to_string(i), "x"});
    fixture::writeDeck(Deck, cards);
    const Result whole = runModes(exporting::Mode::List, {Deck});
    ASSERT_EQ(whole.Status, 0);
    for (const long nth : {1L, 2L, 3L}) {
        SCOPED_TRACE(nth);
        platform::failReads(platform::ReadFault::Error, nth, 1);
        const Result r = runModes(exporting::Mode::List, {Deck});
        platform::failReads(platform::ReadFault::None);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, withDeck("stackleaf: $D: cannot read it (a read of the file failed)\n"));
        EXPECT_LT(r.Out.size(), whole.Out.size());
        EXPECT_EQ(r.Out, whole.Out.substr(0, r.Out.size()));
        if (!r.Out.empty()) {
            EXPECT_EQ(r.Out.back(), '\n');
        }
    }
}

TEST_F(ExportModes, DamagedCardsAreWrittenAsFarAsTheyReadAndWarnedOf) {
    // Card 1 points into the index; card 2 promises 10 bytes and holds 4.
    std::string bytes = "MGC" + le16(2);
    const size_t data = bytes.size() + 2 * 52;
    bytes += entry(7, "") + entry(data, "Short");
    bytes += le16(0) + le16(10) + "abcd";
    writeFile(Deck, bytes);

    const Result p = runModes(exporting::Mode::Print, {Deck});
    EXPECT_EQ(p.Status, 0);
    EXPECT_EQ(p.Out, withDeck("@ $D\t1\t\n"
                              "! damaged: its offset lies in the header or the index\n"
                              "\n"
                              "@ $D\t2\tShort\n"
                              "! damaged: its text is cut short by the end of the file\n"
                              "| abcd\n"
                              "\n"));
    EXPECT_EQ(p.Err, withDeck("stackleaf: $D: card 1: its offset lies in the header or the index\n"
                              "stackleaf: $D: card 2: its text is cut short by the end of the file\n"));

    const Result j = runModes(exporting::Mode::Json, {Deck});
    EXPECT_EQ(j.Status, 0);
    EXPECT_NE(j.Out.find("{\"number\": 1, \"index\": \"\", \"text\": \"\", \"picture\": null, \"object\": null, "
                         "\"damaged\": {\"code\": \"offset-in-index\", \"message\": \"its offset lies in the header "
                         "or the index\"}}"),
              std::string::npos);
    EXPECT_NE(j.Out.find("\"text\": \"abcd\", \"picture\": null, \"object\": null, "
                         "\"damaged\": {\"code\": \"text-past-end\", \"message\": \"its text is cut short by the "
                         "end of the file\"}}"),
              std::string::npos);

    // --list reads no card, so it has nothing to warn of.
    const Result l = runModes(exporting::Mode::List, {Deck});
    EXPECT_EQ(l.Err, "");
    EXPECT_EQ(l.Out, "\nShort\n");
}

Result runToFd(int fd, exporting::Mode form, const std::string& deck) {
    exporting::Request request;
    request.Form = form;
    request.Decks.push_back(deck.c_str());
    return harness::runExport(request, fd);
}

TEST_F(ExportModes, AFullDiskIsAnError) {
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Result r = runToFd(fd, exporting::Mode::Print, Deck);
    close(fd);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "stackleaf: standard output: No space left on device\n");
}

TEST_F(ExportModes, AClosedPipeEndsTheRunQuietly) {
    // Enough cards that the output goes out in many writes.
    std::vector<fixture::Card> cards(3000, fixture::Card{"Card", std::string(100, 'x')});
    fixture::writeDeck(Deck, cards);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    const Result r = runToFd(ends[1], exporting::Mode::Json, Deck);
    std::signal(SIGPIPE, previous);
    close(ends[1]);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
}

// ==== picture file names =====================================================

struct NameCase {
    const char* Name;
    const char* Deck;
    const char* Base;
};
using harness::PrintTo;

class PictureBaseNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PictureBaseNames, StayInsideTheFolder) {
    EXPECT_EQ(exporting::pictureBaseName(GetParam().Deck), GetParam().Base);
}

INSTANTIATE_TEST_SUITE_P(Export, PictureBaseNames,
                         ::testing::Values(NameCase{"plain", "CARDS.CRD", "CARDS"},
                                           NameCase{"folders", "samples/sample.crd", "sample"},
                                           NameCase{"backslashes", "..\\..\\etc\\x.crd", "x"},
                                           NameCase{"dots_only", "..", "_"},
                                           NameCase{"hidden", ".crd", "_crd"},
                                           NameCase{"empty_last", "decks/", "CARDS"},
                                           NameCase{"odd_bytes", "a b*\n\xc3\xbc.crd", "a_b____"},
                                           NameCase{"two_dots", "x.y.crd", "x_y"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PictureFileNames, SortInCardOrder) {
    EXPECT_EQ(exporting::pictureFileName("CARDS", 17, "png"), "CARDS-00017.png");
    EXPECT_LT(exporting::pictureFileName("A", 9, "png"), exporting::pictureFileName("A", 10, "bin"));
    EXPECT_EQ(exporting::pictureFileName("A", 65535, "wmf"), "A-65535.wmf");
}

}  // namespace
