// The files the export writes beside its output: embedded objects as the
// files their servers made, the names they go under, cards that share their
// data, decks of the same name, and the rules every file keeps (never over
// one that is there, never left half written, nothing outside the folder).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/export.h"
#include "exportcapture.h"
#include "export/newfile.h"
#include "export/objectfiles.h"
#include "export/reasons.h"
#include "filebytes.h"
#include "picturebytes.h"
#include "platform/syscalls.h"
#include "printing.h"

namespace {

using harness::le16;
using harness::le32;
using harness::readFile;
using harness::TempDir;
using harness::writeFile;
using namespace harness::picturecards;

using Result = harness::ExportRun;

struct Folders {
    const char* Pictures = nullptr;
    const char* Objects = nullptr;
};

Result runModes(exporting::Mode form, const std::vector<std::string>& decks, Folders folders) {
    exporting::Request request;
    request.Form = form;
    request.PicturesDir = folders.Pictures;
    request.ObjectsDir = folders.Objects;
    for (const std::string& d : decks) request.Decks.push_back(d.c_str());
    return harness::runExport(request);
}

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An embedded object of any class: its names, its native data, a presentation.
std::string embeddedAs(const std::string& cls, const std::string& native, const std::string& shown) {
    return OleVersion + le32(2) + oleName(cls) + oleName("") + oleName("") +
           le32(static_cast<unsigned long>(native.size())) + native + shown;
}
const std::string NoPresentation = OleVersion + le32(0);
const std::string ShownDib = presentation("DIB", standard(3, 2, Dib));

// The Packager's native data for a file of its own (kind 3) or a command line (1).
std::string package(const std::string& label, const std::string& path, const std::string& bytes,
                    unsigned kind = 3) {
    return le16(2) + label + '\0' + "C:\\ORIGINAL\\" + label + '\0' + le16(0) + le16(kind) +
           le32(static_cast<unsigned long>(path.size() + 1)) + path + '\0' +
           le32(static_cast<unsigned long>(bytes.size())) + bytes;
}

const std::string Wav = "RIFF" + le32(36) + "WAVEfmt " + le32(16) + std::string(16, '\1') + "data" + le32(0);

// ==== objects ===============================================================

struct ObjectCase {
    const char* Name;
    std::string Card;  // an RRG card's data
    const char* File;  // the file written into the objects' folder, or null
    std::string Bytes;
};
using harness::PrintTo;

class ObjectFiles : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(ObjectFiles, AreTheFilesTheirServersMade) {
    const ObjectCase& c = GetParam();
    TempDir dir;
    const std::string deck = dir.path("objects.crd"), folder = dir.path("out");
    writeFile(deck, pictureDeck(true, {c.Card}));
    const Result r = runModes(exporting::Mode::Json, {deck}, {nullptr, folder.c_str()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    if (!c.File) {
        EXPECT_EQ(listing(folder), std::vector<std::string>{});
        EXPECT_NE(r.Out.find("\"file\": null, \"shared_with\": null}, \"damaged\""), std::string::npos) << r.Out;
        return;
    }
    EXPECT_EQ(listing(folder), std::vector<std::string>{c.File});
    EXPECT_EQ(readFile(folder + "/" + c.File), c.Bytes);
    EXPECT_NE(r.Out.find("\"file\": \"" + folder + "/" + c.File + "\", \"shared_with\": null}, \"damaged\""),
              std::string::npos)
        << r.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Export, ObjectFiles,
    ::testing::Values(
        ObjectCase{"Paintbrush .bmp", rrgCard(embedded(Bmp, NoPresentation), 0), "objects-00001.bmp", Bmp},
        // A bare DIB gets the file header a .bmp file has: the same file.
        ObjectCase{"Paintbrush DIB", rrgCard(embedded(Dib, NoPresentation), 0), "objects-00001.bmp", Bmp},
        ObjectCase{"Paintbrush of bytes no bitmap", rrgCard(embedded("not a bitmap", NoPresentation), 0),
                   "objects-00001.PBrush.bin", "not a bitmap"},
        ObjectCase{"sound", rrgCard(embeddedAs("SoundRec", Wav, NoPresentation), 0), "objects-00001.wav", Wav},
        ObjectCase{"package under its own name",
                   rrgCard(embeddedAs("Package", package("REPORT.TXT", "C:\\TEMP\\REPORT.TXT", "Q3 figures\r\n"),
                                      NoPresentation),
                           0),
                   "objects-00001-REPORT.TXT", "Q3 figures\r\n"},
        // The name from the deck can neither climb out nor hide.
        ObjectCase{"package of a name made safe",
                   rrgCard(embeddedAs("Package", package("x", "..\\../.hidden name\x1b*?.txt", "bytes"),
                                      NoPresentation),
                           0),
                   "objects-00001-_hidden_name___.txt", "bytes"},
        ObjectCase{"package of a command line",
                   rrgCard(embeddedAs("Package", package("NOTEPAD", "NOTEPAD.EXE", "", 1), NoPresentation), 0),
                   "objects-00001.Package.bin", package("NOTEPAD", "NOTEPAD.EXE", "", 1)},
        ObjectCase{"package whose lengths run past its data",
                   rrgCard(embeddedAs("Package", package("A.TXT", "A.TXT", "abc").substr(0, 30), NoPresentation),
                           0),
                   "objects-00001.Package.bin", package("A.TXT", "A.TXT", "abc").substr(0, 30)},
        ObjectCase{"another server's data",
                   rrgCard(embeddedAs("Word.Document.6", "\xD0\xCF\x11\xE0", NoPresentation), 0),
                   "objects-00001.Word.Document.6.bin", "\xD0\xCF\x11\xE0"},
        ObjectCase{"a linked object has none",
                   rrgCard(linkedTo("C:\\DRAW\\SHED.DRW", presentation("DIB", standard(3, 2, Dib))), 1), nullptr,
                   ""}),
    harness::CaseName{});

// A linked object's file is named in the JSON and the print, in the deck's
// code page, its control codes as in an index line.
TEST(ObjectLinks, AreNamedInEveryForm) {
    TempDir dir;
    const std::string deck = dir.path("links.crd");
    writeFile(deck, pictureDeck(true, {rrgCard(linkedTo("C:\\PL\x82" "N\tA.DRW", NoPresentation), 1)}));
    const Result j = runModes(exporting::Mode::Json, {deck}, {});
    EXPECT_EQ(j.Status, 0) << j.Err;
    EXPECT_NE(j.Out.find("\"object\": {\"kind\": \"linked\", \"class\": \"MSDraw\", \"link\": "
                         "\"C:\\\\PL\u00e9N\\tA.DRW\", \"file\": null, \"shared_with\": null}"),
              std::string::npos)
        << j.Out;
    const Result p = runModes(exporting::Mode::Print, {deck}, {});
    EXPECT_NE(p.Out.find("\n+ object: linked MSDraw, link C:\\PL\u00e9N\u2409A.DRW\n"), std::string::npos) << p.Out;
}

TEST(SafeNames, StayInsideTheFolder) {
    const std::pair<const char*, const char*> rows[] = {
        {"report.txt", "report.txt"}, {"../../etc/passwd", "_._.._etc_passwd"}, {".profile", "_profile"},
        {"a b\\c:d", "a_b_c_d"},      {"", ""},                               {"caf\xc3\xa9", "caf__"},
    };
    for (const auto& [name, safe] : rows) EXPECT_EQ(exporting::safeName(name, 100), safe) << name;
    EXPECT_EQ(exporting::safeName(std::string(300, 'a') + ".txt", 100), std::string(96, 'a') + ".txt");
}

// ==== names and sharing =====================================================

// 65,535 index entries may point at one card's data: one file for them all,
// each card naming it and the card it is first of.
TEST(SharedData, IsOneFile) {
    TempDir dir;
    const std::string deck = dir.path("shared.crd"), pictures = dir.path("pictures"), objects = dir.path("objects");
    const size_t count = 300;
    std::vector<std::string> cards(count);
    cards[0] = rrgCard(embedded(Bmp, ShownDib), 0, "Same");
    std::vector<long> offsets(count, static_cast<long>(9 + 52 * count));
    writeFile(deck, pictureDeck(true, cards, offsets));
    const Result r = runModes(exporting::Mode::Json, {deck}, {pictures.c_str(), objects.c_str()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(listing(pictures), std::vector<std::string>{"shared-00001.png"});
    EXPECT_EQ(listing(objects), std::vector<std::string>{"shared-00001.bmp"});
    const std::string second = "{\"number\": 2, ";
    const size_t at = r.Out.find(second);
    ASSERT_NE(at, std::string::npos);
    const std::string card2 = r.Out.substr(at, r.Out.find('\n', at) - at);
    EXPECT_NE(card2.find("\"file\": \"" + pictures + "/shared-00001.png\", \"shared_with\": 1}"), std::string::npos)
        << card2;
    EXPECT_NE(card2.find("\"file\": \"" + objects + "/shared-00001.bmp\", \"shared_with\": 1}"), std::string::npos)
        << card2;
    // The print and the page say so too, and the page holds the picture once.
    auto occurrences = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const Result p = runModes(exporting::Mode::Print, {deck}, {});
    EXPECT_EQ(p.Status, 0);
    EXPECT_EQ(occurrences(p.Out, "+ picture: dib, 3x2 pixels (shared with card 1)\n"), count - 1);
    EXPECT_EQ(occurrences(p.Out, "+ object: embedded PBrush (shared with card 1)\n"), count - 1);
    const Result h = runModes(exporting::Mode::Html, {deck}, {});
    EXPECT_EQ(h.Status, 0);
    EXPECT_EQ(occurrences(h.Out, "src=\"data:image/png;base64,"), 1u);
    EXPECT_EQ(occurrences(h.Out, "<figcaption>picture: dib, 3x2 pixels (shared with card 1)</figcaption>"), count - 1);
}

// Two decks of one name in one run: the second's files carry a number.
TEST(SameNamedDecks, KeepEveryFile) {
    TempDir dir;
    mkdir(dir.path("a").c_str(), 0777);
    mkdir(dir.path("b").c_str(), 0777);
    const std::string card = rrgCard(embedded(Bmp, ShownDib), 0);
    for (const char* d : {"a/x.crd", "b/x.crd", "x.2.crd"}) writeFile(dir.path(d), pictureDeck(true, {card}));
    const std::string pictures = dir.path("p"), objects = dir.path("o");
    const Result r = runModes(exporting::Mode::None, {dir.path("a/x.crd"), dir.path("b/x.crd"), dir.path("x.2.crd"),
                                                      dir.path("a/x.crd")},
                              {pictures.c_str(), objects.c_str()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(listing(pictures), (std::vector<std::string>{"x-00001.png", "x.2-00001.png", "x.3-00001.png",
                                                           "x_2-00001.png"}));
    EXPECT_EQ(listing(objects), (std::vector<std::string>{"x-00001.bmp", "x.2-00001.bmp", "x.3-00001.bmp",
                                                          "x_2-00001.bmp"}));
}

// ==== the rules every file keeps ============================================

// A file of that name already there is left alone, and the run says so and
// ends with status 1; damaged cards alone leave it 0.
TEST(FilesThere, AreNeverWrittenOverAndGiveStatusOne) {
    TempDir dir;
    const std::string deck = dir.path("there.crd"), folder = dir.path("out");
    writeFile(deck, pictureDeck(false, {mgcCard(16, 8, House, "A house"), harness::textCard("x")}, {-1, 7}));
    const Result clean = runModes(exporting::Mode::None, {deck}, {folder.c_str()});
    EXPECT_EQ(clean.Status, 0) << clean.Err;
    EXPECT_EQ(clean.Err, "stackleaf: " + deck + ": card 2: its offset lies in the header or the index\n");
    const std::string first = readFile(folder + "/there-00001.png");
    const Result again = runModes(exporting::Mode::None, {deck}, {folder.c_str()});
    EXPECT_EQ(again.Status, 1);
    EXPECT_EQ(again.Err, "stackleaf: " + folder + "/there-00001.png: exists, not overwritten\n" + clean.Err);
    EXPECT_EQ(readFile(folder + "/there-00001.png"), first);
}

// A write that fails leaves neither the file nor its temporary name.
TEST(FilesNotWritten, LeaveNothingBehind) {
    TempDir dir;
    const std::string folder = dir.path("out");
    std::string why;
    exporting::OutputFolder out;
    ASSERT_TRUE(exporting::openFolder(folder.c_str(), out, why)) << why;
    const exporting::FileWrite result = exporting::writeNewFile(
        out, "name.png",
        [&](int fd, std::string& failed) {
            EXPECT_EQ(write(fd, "half", 4), 4);
            EXPECT_EQ(listing(folder).size(), 1u);
            EXPECT_EQ(listing(folder)[0].rfind(exporting::TemporaryPrefix, 0), 0u);
            failed = "the bytes ran out";
            return false;
        },
        why);
    EXPECT_EQ(result, exporting::FileWrite::Failed);
    EXPECT_EQ(why, "the bytes ran out");
    EXPECT_EQ(listing(folder), std::vector<std::string>{});
    // A whole one gets its name, and the temporary name goes.
    EXPECT_EQ(exporting::writeNewFile(
                  out, "name.png", [](int fd, std::string&) { return write(fd, "whole", 5) == 5; }, why),
              exporting::FileWrite::Written);
    EXPECT_EQ(listing(folder), std::vector<std::string>{"name.png"});
    EXPECT_EQ(readFile(folder + "/name.png"), "whole");
    exporting::closeFolder(out);
}

// --print names the folder as it names decks: a line break, a tab, an
// escape or a byte of no UTF-8 in it cannot make a line of its own.
TEST(PrintedPaths, AreEscaped) {
    TempDir dir;
    const std::string deck = dir.path("p.crd");
    writeFile(deck, pictureDeck(false, {mgcCard(16, 8, House, "x")}));
    const std::string folder = dir.path("a\n@ forged\t1\t\x1b[2J\xff");
    const Result r = runModes(exporting::Mode::Print, {deck}, {folder.c_str()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("+ picture: bitmap, 16x8 pixels, file " + dir.Dir +
                         "/a\u240a@ forged\u24091\u2409\u241b[2J\ufffd/p-00001.png\n"),
              std::string::npos)
        << r.Out;
    EXPECT_EQ(r.Out.find("\n@ forged"), std::string::npos);
}

// An MGC bitmap whose bytes do not fill its width and height: a bitmap of
// that size, damaged, its text read; not a layout not known.
TEST(ShortBitmaps, AreNamedAsWhatTheyAre) {
    TempDir dir;
    const std::string deck = dir.path("short.crd");
    writeFile(deck, pictureDeck(false, {mgcCard(40, 8, House, "Words")}));
    const Result j = runModes(exporting::Mode::Json, {deck}, {});
    EXPECT_EQ(j.Status, 0);
    EXPECT_NE(j.Out.find("\"text\": \"Words\", \"picture\": {\"kind\": \"bitmap\", \"width\": 40, \"height\": 8, "
                         "\"unit\": \"pixels\", \"file\": null, \"shared_with\": null}, \"object\": null, "
                         "\"damaged\": {\"code\": \"bitmap-short\", \"message\": \"its bitmap's bytes do not fill "
                         "its width and height\"}}"),
              std::string::npos)
        << j.Out;
    EXPECT_EQ(j.Err, "stackleaf: " + deck + ": card 1: its bitmap's bytes do not fill its width and height\n");
}

// ==== the reasons ===========================================================

TEST(Reasons, EachHasItsOwnCodeAndEveryDeckReasonARow) {
    std::set<std::string> codes;
    for (const auto& row : exporting::DamageTable) {
        EXPECT_TRUE(codes.insert(row.Said.Code).second) << row.Said.Code;
        EXPECT_NE((row.Damage == deck::CardDamage::None), (row.Fault == exporting::CardFault::None))
            << row.Said.Code;
    }
    for (const auto& row : exporting::DeckFaultTable) EXPECT_TRUE(codes.insert(row.Said.Code).second);
    for (const auto damage : {deck::CardDamage::IntoIndex, deck::CardDamage::PastEnd, deck::CardDamage::ObjectUnsized,
                              deck::CardDamage::TextPastData, deck::CardDamage::TextPastEnd})
        EXPECT_NE(exporting::damageReason(damage), &exporting::OtherDamage);
    for (const auto fault : {exporting::CardFault::TextUnread, exporting::CardFault::BitmapShort})
        EXPECT_NE(exporting::damageReason(fault), &exporting::OtherDamage);
}

}  // namespace
