// The export modes as a shell runs them: in a session of their own with no
// controlling terminal, TERM unset, input from /dev/null. What --json writes
// is read back by python3's json module; the samples' output is compared
// with text written out by hand; the failure rules are tried with real
// pipes, a full device and a folder of pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "filebytes.h"
#include "printing.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using e2e::programPath;
using e2e::shellQuoted;
using harness::entry;
using harness::le16;
using harness::PrintTo;
using harness::readFile;
using harness::TempDir;
using harness::writeFile;

struct Ended {
    int Status = -1;
    std::string Out, Err;
};

const std::string Samples = STACKLEAF_SAMPLES_DIR;

// Runs `stackleaf ARGS` in the folder, as setsid starts it: a new session,
// so no terminal can be found even through /dev/tty. Standard output goes
// to `out` unless a redirection or pipe is given in place of it.
Ended run(const std::string& dir, const std::string& args, const std::string& out = "") {
    TempDir files;
    const std::string outFile = files.path("out"), errFile = files.path("err"),
                      statusFile = files.path("status");
    const std::string to = out.empty() ? "> " + shellQuoted(outFile) : out;
    // bash for PIPESTATUS: the program's status, not the pipe's last one.
    const std::string script = "cd " + shellQuoted(dir) + " && setsid -w env -u TERM -u STACKLEAF_CODEPAGE " +
                               shellQuoted(programPath()) + " " + args + " < /dev/null 2> " +
                               shellQuoted(errFile) + " " + to + "; echo ${PIPESTATUS[0]} > " +
                               shellQuoted(statusFile);
    writeFile(files.path("run.sh"), script + "\n");
    const int status = std::system(("bash " + shellQuoted(files.path("run.sh"))).c_str());
    Ended ended;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ended.Status = std::atoi(readFile(statusFile).c_str());
    ended.Out = readFile(outFile);
    ended.Err = readFile(errFile);
    return ended;
}

size_t lines(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// ==== the samples, written out by hand ======================================

const char PicturesPrint[] =
    "@ pictures.crd\t1\tAllotment: bed plan\n"
    "+ picture: bitmap, 64x32 pixels\n"
    "| Beds from the gate down:\n"
    "| herbs, beans, potatoes, soft fruit.\n"
    "| Compost bins behind the shed.\n"
    "\n"
    "@ pictures.crd\t2\tKitchen layout\n"
    "+ picture: bitmap, 64x32 pixels\n"
    "| Measured before the refit.\n"
    "| Window wall 3.20 m, door wall 2.75 m.\n"
    "\n"
    "@ pictures.crd\t3\tMeter readings\n"
    "! damaged: its offset lies in the header or the index\n"
    "\n"
    "@ pictures.crd\t4\tShed key\n"
    "| On the hook inside the back door.\n"
    "\n"
    "@ pictures.crd\t5\tWalk to the old mill (map)\n"
    "+ picture: bitmap, 64x32 pixels\n"
    "| Two miles along the river path;\n"
    "| stiles at the second and third fields.\n"
    "\n";

const char PicturesJson[] =
    "{\"decks\": [\n"
    "{\"name\": \"pictures.crd\", \"form\": \"MGC\", \"count\": 5, \"cards\": [\n"
    "{\"number\": 1, \"index\": \"Allotment: bed plan\", \"text\": \"Beds from the gate down:\\nherbs, "
    "beans, "
    "potatoes, soft fruit.\\nCompost bins behind the shed.\", \"picture\": {\"kind\": \"bitmap\", \"width\": "
    "64, "
    "\"height\": 32, \"unit\": \"pixels\", \"file\": null}, \"damaged\": null},\n"
    "{\"number\": 2, \"index\": \"Kitchen layout\", \"text\": \"Measured before the refit.\\nWindow wall "
    "3.20 m, "
    "door wall 2.75 m.\", \"picture\": {\"kind\": \"bitmap\", \"width\": 64, \"height\": 32, \"unit\": "
    "\"pixels\", \"file\": null}, \"damaged\": null},\n"
    "{\"number\": 3, \"index\": \"Meter readings\", \"text\": \"\", \"picture\": null, \"damaged\": \"its "
    "offset "
    "lies in the header or the index\"},\n"
    "{\"number\": 4, \"index\": \"Shed key\", \"text\": \"On the hook inside the back door.\", \"picture\": "
    "null, "
    "\"damaged\": null},\n"
    "{\"number\": 5, \"index\": \"Walk to the old mill (map)\", \"text\": \"Two miles along the river "
    "path;\\n"
    "stiles at the second and third fields.\", \"picture\": {\"kind\": \"bitmap\", \"width\": 64, "
    "\"height\": 32, "
    "\"unit\": \"pixels\", \"file\": null}, \"damaged\": null}\n"
    "]}\n"
    "]}\n";

const char RrgPicturesPrint[] =
    "@ rrgpictures.crd\t1\tBird box: front view\n"
    "+ picture: dib, 40x40 pixels, file out/rrgpictures-00001.png\n"
    "| Hole 32 mm for blue tits.\n"
    "| Face it north-east, out of the sun.\n"
    "\n"
    "@ rrgpictures.crd\t2\tFence panels (drawing)\n"
    "+ picture: metafile, 3175x2117 (0.01 mm), file out/rrgpictures-00002.wmf\n"
    "| Linked to the drawing on the home PC.\n"
    "| Six panels, 1.83 m each.\n"
    "\n"
    "@ rrgpictures.crd\t3\tGarden shed\n"
    "+ picture: bitmap, 48x32 pixels, file out/rrgpictures-00003.png\n"
    "| Painted in May: two coats, sage green.\n"
    "| Roof felt checked every autumn.\n"
    "\n"
    "@ rrgpictures.crd\t4\tPaint colours\n"
    "| Shed: sage green.\n"
    "| Fence: dark oak.\n"
    "\n";

const char Cp1252List[] =
    "Apfelstrudel nach Gro\u00dfmutters Art\n"
    "Bouillabaisse \u00e0 la marseillaise\n"
    "Caf\u00e9 H\u00fcgel \u2013 \u00d6ffnungszeiten\n"
    "Cr\u00e8me br\u00fbl\u00e9e\n"
    "F\u00e4hrverbindung Kiel\u2013G\u00f6teborg\n"
    "Gazpacho andaluz\n"
    "Sm\u00f8rrebr\u00f8d til frokost\n"
    "W\u00f6rterbuch f\u00fcr die Reise\n";

struct SampleRow {
    const char* Name;
    const char* Args;
    const char* Out;
    const char* Err;
};

const SampleRow SampleRows[] = {
    {"PicturesPrint", "--print pictures.crd", PicturesPrint,
     "stackleaf: pictures.crd: card 3: its offset lies in the header or the index\n"},
    {"PicturesJson", "--json pictures.crd", PicturesJson,
     "stackleaf: pictures.crd: card 3: its offset lies in the header or the index\n"},
    {"PicturesList", "--list pictures.crd",
     "Allotment: bed plan\nKitchen layout\nMeter readings\nShed key\nWalk to the old mill (map)\n", ""},
    {"RrgPicturesPrintWithPictures", "--print --pictures out rrgpictures.crd", RrgPicturesPrint, ""},
    // In the default 1252, 0xE2 and 0xE9 are a-circumflex and e-acute.
    {"RrgDeckList", "--list rrgdeck.crd",
     "Bicycle: chain and gears\nBird hide walk (map)\nBirthdays to remember\nBoiler service\n"
     "Book club: spring list\nChoir: Thursday rehearsals\nLibrary: renewals\nPiano tuner: Mrs. Hallam\n"
     "P\u00e2tisserie Dupr\u00e9, Market Street\nSeed sowing calendar\nSwimming: leisure centre\n"
     "Tides at Saltmarsh Bay: walk at low tide\n",
     ""},
    {"Cp1252ListInTheDefault", "--list cp1252", Cp1252List, ""},
    {"Cp1252ListInItsCodePage", "--list -c 1252 cp1252", Cp1252List, ""},
    {"Cp1252PrintInTheDefault", "--print cp1252.crd",
     "@ cp1252.crd\t1\tApfelstrudel nach Gro\u00dfmutters Art\n"
     "| Teig: 250 g Mehl, 1 Ei, 2 EL \u00d6l, Salz,\n",
     ""},
    {"Cp1252PrintInItsCodePage", "--print --codepage=1252 cp1252.crd",
     "@ cp1252.crd\t1\tApfelstrudel nach Gro\u00dfmutters Art\n"
     "| Teig: 250 g Mehl, 1 Ei, 2 EL \u00d6l, Salz,\n",
     ""},
    // The DOS screen's glyphs: 0xDF a half block, 0xD6 a frame corner.
    {"Cp1252PrintIn437", "--print -c 437 cp1252.crd",
     "@ cp1252.crd\t1\tApfelstrudel nach Gro\u2580mutters Art\n"
     "| Teig: 250 g Mehl, 1 Ei, 2 EL \u2553l, Salz,\n",
     ""},
};

class ExportSamples : public testing::TestWithParam<SampleRow> {};

// Run in a copy of the samples, so the pictures' folder is made beside them.
TEST_P(ExportSamples, AsWrittenByHand) {
    const SampleRow& row = GetParam();
    TempDir dir;
    for (const auto& sample : fs::directory_iterator(Samples))
        fs::copy_file(sample.path(), fs::path(dir.Dir) / sample.path().filename());
    const Ended ended = run(dir.Dir, row.Args);
    EXPECT_EQ(ended.Status, 0) << ended.Err;
    if (std::string(row.Name).rfind("Cp1252Print", 0) == 0)
        EXPECT_EQ(ended.Out.substr(0, std::string(row.Out).size()), row.Out);
    else
        EXPECT_EQ(ended.Out, row.Out);
    EXPECT_EQ(ended.Err, row.Err);
}

INSTANTIATE_TEST_SUITE_P(Rows, ExportSamples, testing::ValuesIn(SampleRows), harness::CaseName{});

// ==== JSON read by a parser of another make ==================================

// Checks the document's shape: every deck's fields, its cards numbered from
// 1 to its count, each card's fields and their types. Reading the bytes as
// strict UTF-8 and json.loads (which refuses raw control codes in strings)
// do the rest.
const char JsonCheck[] = R"(
import json, sys
doc = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'strict'))
assert list(doc) == ['decks'], doc.keys()
for deck in doc['decks']:
    assert list(deck) == ['name', 'form', 'count', 'cards'], deck.keys()
    assert deck['form'] in ('MGC', 'RRG')
    assert deck['count'] == len(deck['cards'])
    for n, card in enumerate(deck['cards'], 1):
        assert list(card) == ['number', 'index', 'text', 'picture', 'damaged'], card.keys()
        assert card['number'] == n
        assert isinstance(card['index'], str) and isinstance(card['text'], str)
        p = card['picture']
        if p is not None:
            assert list(p) == ['kind', 'width', 'height', 'unit', 'file'], p.keys()
            assert isinstance(p['kind'], str) and p['width'] >= 0 and p['height'] >= 0
        assert card['damaged'] is None or isinstance(card['damaged'], str)
print(len(doc['decks']), sum(len(d['cards']) for d in doc['decks']))
)";

TEST(ExportJson, SamplesAndDamagedDecksParseWithPython) {
    TempDir dir;
    for (const auto& sample : fs::directory_iterator(Samples))
        fs::copy_file(sample.path(), fs::path(dir.Dir) / sample.path().filename());
    // Damaged decks: cut off in a card's text, in a picture, in the index,
    // an offset past the end, and every byte in an index line and a text.
    const std::string pictures = readFile(Samples + "/rrgpictures.crd");
    writeFile(dir.path("cut-object.crd"), pictures.substr(0, pictures.size() * 2 / 3));
    const std::string sample = readFile(Samples + "/sample.crd");
    writeFile(dir.path("cut-text.crd"), sample.substr(0, sample.size() - 100));
    writeFile(dir.path("cut-index.crd"), sample.substr(0, 5 + 52 * 3 + 20));
    writeFile(dir.path("past-end.crd"), "MGC" + le16(1) + entry(100000, "Far away"));
    std::string every;
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    fixture::writeDeck(dir.path("every-byte.crd"),
                       {{every.substr(0, 40), every}, {every.substr(40, 40), every}});

    const std::string decks =
        "cp1252.crd pictures.crd rrgdeck.crd rrgpictures.crd sample.crd cut-object.crd cut-text.crd "
        "cut-index.crd past-end.crd every-byte.crd";
    writeFile(dir.path("check.py"), JsonCheck);
    for (const char* options : {"--json", "--json -c 437", "--json --pictures pics"}) {
        SCOPED_TRACE(options);
        const Ended ended = run(dir.Dir, std::string(options) + " " + decks, "> doc.json");
        EXPECT_EQ(ended.Status, 0) << ended.Err;
        const std::string command =
            "cd " + shellQuoted(dir.Dir) + " && python3 check.py doc.json > checked 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readFile(dir.path("checked"));
        EXPECT_EQ(readFile(dir.path("checked")), "10 81\n");
    }
    // The damage is told once a damaged card, one line each.
    const Ended ended = run(dir.Dir, "--json " + decks, "> /dev/null");
    for (const char* line : {"stackleaf: pictures.crd: card 3: ", "stackleaf: cut-text.crd: card ",
                             "stackleaf: past-end.crd: card 1: its offset lies past the end of the file\n"})
        EXPECT_NE(ended.Err.find(line), std::string::npos) << line << "\n" << ended.Err;
}

// ==== failures ==============================================================

TEST(ExportFailures, AMissingDeckAmongGoodOnes) {
    const Ended ended = run(Samples, "--list sample nosuch.crd rrgdeck.crd");
    EXPECT_EQ(ended.Status, 1);
    EXPECT_EQ(
        ended.Err,
        "stackleaf: nosuch.crd: cannot open it for reading (no such card file, or not a regular file)\n");
    EXPECT_EQ(lines(ended.Out), 15u + 12u) << ended.Out;
    EXPECT_EQ(ended.Out.rfind("Allotment plot 27\n", 0), 0u) << ended.Out;
    EXPECT_NE(ended.Out.find("\nTides at Saltmarsh Bay: walk at low tide\n"), std::string::npos) << ended.Out;
}

TEST(ExportFailures, AFullDeviceIsReported) {
    for (const char* mode : {"--print", "--json", "--list"}) {
        SCOPED_TRACE(mode);
        const Ended ended = run(Samples, std::string(mode) + " sample.crd rrgdeck.crd", "> /dev/full");
        EXPECT_EQ(ended.Status, 1);
        EXPECT_EQ(ended.Err, "stackleaf: standard output: No space left on device\n");
    }
}

TEST(ExportFailures, AClosedPipeEndsTheRunQuietly) {
    TempDir dir;
    // Far more output than a pipe holds.
    std::vector<fixture::Card> cards(4000, fixture::Card{"Card", std::string(300, 'x') + "\r\nend"});
    fixture::writeDeck(dir.path("big.crd"), cards);
    for (const char* mode : {"--print", "--json", "--list"}) {
        SCOPED_TRACE(mode);
        const Ended ended = run(dir.Dir, std::string(mode) + " big.crd big.crd", "| head -1 > out");
        EXPECT_EQ(ended.Status, 0);
        EXPECT_EQ(ended.Err, "");
        EXPECT_EQ(lines(readFile(dir.path("out"))), 1u);
    }
}

TEST(ExportFailures, UsageErrors) {
    struct Refusal {
        const char* Args;
        const char* Line;  // standard error's first line, after "stackleaf: "
    };
    for (const Refusal& refusal : {
             Refusal{"--print", "--print needs a card file"},
             Refusal{"--pictures", "option '--pictures' needs a value"},
             Refusal{"--pictures dir", "--pictures needs a card file"},
             Refusal{"--print --list sample", "--print and --list do not go together"},
             Refusal{"--json --bogus x", "unknown option '--bogus'"},
         }) {
        SCOPED_TRACE(refusal.Args);
        const Ended ended = run(Samples, refusal.Args);
        EXPECT_EQ(ended.Status, 2);
        EXPECT_EQ(ended.Out, "");
        // The one line and the hint, not the whole usage.
        EXPECT_EQ(ended.Err, std::string("stackleaf: ") + refusal.Line +
                                 "\nTry 'stackleaf --help' for more information.\n");
    }
}

// ==== the pictures' folder ==================================================

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExportPictures, AFileThereIsNeverWrittenOver) {
    TempDir dir;
    fs::create_directory(dir.path("out"));
    writeFile(dir.path("out/pictures-00002.png"), "mine");
    // A link there is a file there: it is not followed.
    fs::create_symlink(dir.path("elsewhere"), dir.path("out/pictures-00005.png"));
    const Ended ended = run(dir.Dir, "--pictures out " + shellQuoted(Samples + "/pictures.crd"));
    EXPECT_EQ(ended.Status, 0);
    EXPECT_EQ(ended.Out, "");
    EXPECT_EQ(ended.Err,
              "stackleaf: out/pictures-00002.png: exists, not overwritten\n"
              "stackleaf: " +
                  Samples +
                  "/pictures.crd: card 3: its offset lies in the header or the index\n"
                  "stackleaf: out/pictures-00005.png: exists, not overwritten\n");
    EXPECT_EQ(readFile(dir.path("out/pictures-00002.png")), "mine");
    EXPECT_FALSE(fs::exists(dir.path("elsewhere")));
    EXPECT_EQ(listing(dir.path("out")),
              (std::vector<std::string>{"pictures-00001.png", "pictures-00002.png", "pictures-00005.png"}));
}

TEST(ExportPictures, NamesNeverLeadOutsideTheFolder) {
    TempDir dir;
    fs::create_directories(dir.path("a/b"));
    // Index lines and a deck name that would climb out or name a folder.
    std::vector<fixture::Card> cards = fixture::picturesDeck();
    cards[0].Index = "../../../escaped";
    cards[1].Index = "/tmp/escaped";
    fixture::writeDeck(dir.path("a/..deck..crd"), cards);
    const Ended ended = run(dir.path("a/b"), "--json --pictures ../../out '..\\..DECK..CRD'", "> /dev/null");
    EXPECT_EQ(ended.Status, 0) << ended.Err;
    EXPECT_EQ(listing(dir.Dir), (std::vector<std::string>{"a", "out"}));
    EXPECT_EQ(listing(dir.path("a")), (std::vector<std::string>{"..deck..crd", "b"}));
    EXPECT_TRUE(listing(dir.path("a/b")).empty());
    EXPECT_EQ(listing(dir.path("out")),
              (std::vector<std::string>{"__DECK_-00001.png", "__DECK_-00002.png", "__DECK_-00005.png"}));
}

}  // namespace
