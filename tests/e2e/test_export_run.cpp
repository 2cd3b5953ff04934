// The export modes as a shell runs them: in a session of their own with no
// controlling terminal, TERM unset, input from /dev/null. What --json writes
// is read back by python3's json module; the samples' output is compared
// with text written out by hand; the failure rules are tried with real
// pipes, a full device and a folder of pictures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "deckwriter.h"
#include "filebytes.h"
#include "picturebytes.h"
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
    "{\"schema\": 2, \"decks\": [\n"
    "{\"name\": \"pictures.crd\", \"file\": \"pictures.crd\", \"form\": \"MGC\", \"count\": 5, \"error\": null, "
    "\"cards\": [\n"
    "{\"number\": 1, \"index\": \"Allotment: bed plan\", \"text\": \"Beds from the gate down:\\nherbs, beans, "
    "potatoes, soft fruit.\\nCompost bins behind the shed.\", \"picture\": {\"kind\": \"bitmap\", \"width\": 64, "
    "\"height\": 32, \"unit\": \"pixels\", \"file\": null, \"shared_with\": null}, \"object\": null, "
    "\"damaged\": null},\n"
    "{\"number\": 2, \"index\": \"Kitchen layout\", \"text\": \"Measured before the refit.\\nWindow wall 3.20 m, "
    "door wall 2.75 m.\", \"picture\": {\"kind\": \"bitmap\", \"width\": 64, \"height\": 32, \"unit\": "
    "\"pixels\", \"file\": null, \"shared_with\": null}, \"object\": null, \"damaged\": null},\n"
    "{\"number\": 3, \"index\": \"Meter readings\", \"text\": \"\", \"picture\": null, \"object\": null, "
    "\"damaged\": {\"code\": \"offset-in-index\", \"message\": \"its offset lies in the header or the index\"}},\n"
    "{\"number\": 4, \"index\": \"Shed key\", \"text\": \"On the hook inside the back door.\", \"picture\": "
    "null, \"object\": null, \"damaged\": null},\n"
    "{\"number\": 5, \"index\": \"Walk to the old mill (map)\", \"text\": \"Two miles along the river path;\\n"
    "stiles at the second and third fields.\", \"picture\": {\"kind\": \"bitmap\", \"width\": 64, "
    "\"height\": 32, \"unit\": \"pixels\", \"file\": null, \"shared_with\": null}, \"object\": null, "
    "\"damaged\": null}\n"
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
    "+ object: linked MSDraw, link C:\\DRAWINGS\\FENCE.DRW\n"
    "| Linked to the drawing on the home PC.\n"
    "| Six panels, 1.83 m each.\n"
    "\n"
    "@ rrgpictures.crd\t3\tGarden shed\n"
    "+ picture: bitmap, 48x32 pixels, file out/rrgpictures-00003.png\n"
    "+ object: embedded PBrush\n"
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
assert list(doc) == ['schema', 'decks'], doc.keys()
assert doc['schema'] == 2
def reason(r):
    return r is None or (list(r) == ['code', 'message'] and all(isinstance(v, str) and v for v in r.values()))
for deck in doc['decks']:
    assert list(deck) == ['name', 'file', 'form', 'count', 'error', 'cards'], deck.keys()
    assert isinstance(deck['name'], str) and reason(deck['error'])
    if deck['error'] is None:
        assert deck['form'] in ('MGC', 'RRG', 'DKO') and isinstance(deck['file'], str)
        assert deck['count'] == len(deck['cards'])
    else:
        assert deck['cards'] == []
    for n, card in enumerate(deck['cards'], 1):
        assert list(card) == ['number', 'index', 'text', 'picture', 'object', 'damaged'], card.keys()
        assert card['number'] == n
        assert isinstance(card['index'], str) and isinstance(card['text'], str)
        p = card['picture']
        if p is not None:
            assert list(p) == ['kind', 'width', 'height', 'unit', 'file', 'shared_with'], p.keys()
            assert isinstance(p['kind'], str) and p['width'] >= 0 and p['height'] >= 0
            assert p['shared_with'] is None or 0 < p['shared_with'] < n
        o = card['object']
        if o is not None:
            assert list(o) == ['kind', 'class', 'link', 'file', 'shared_with'], o.keys()
            assert o['kind'] in ('embedded', 'linked') and isinstance(o['class'], str)
            assert (o['link'] is not None) == (o['kind'] == 'linked')
        assert reason(card['damaged'])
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
    for (const char* options : {"--json", "--json -c 437", "--json --pictures pics --objects objects"}) {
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

// libchafa and GLib are for pictures drawn on a terminal: an export run,
// pictures written as files included, never loads them (the loader's own
// list of what it loaded says so).
TEST(ExportRun, LoadsNoDrawingLibrary) {
    for (const char* mode : {"--print", "--json --pictures=PICTURES", "--html", "--list"}) {
        SCOPED_TRACE(mode);
        TempDir out;
        fs::create_directory(out.path("PICTURES"));
        const std::string cmd =
            "cd " + shellQuoted(out.Dir) + " && LD_DEBUG=libs setsid -w env -u TERM " +
            shellQuoted(programPath()) + " " + mode + " " + shellQuoted(Samples + "/pictures.crd") + " " +
            shellQuoted(Samples + "/rrgpictures.crd") + " < /dev/null > /dev/null 2> loaded";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string loaded = readFile(out.path("loaded"));
        EXPECT_NE(loaded.find("libc.so"), std::string::npos) << loaded;  // the loader's list is there
        EXPECT_EQ(loaded.find("libchafa"), std::string::npos) << loaded;
        EXPECT_EQ(loaded.find("libglib"), std::string::npos) << loaded;
    }
}

// ==== failures ==============================================================

TEST(ExportFailures, AMissingDeckAmongGoodOnes) {
    const Ended ended = run(Samples, "--list sample nosuch.crd rrgdeck.crd");
    EXPECT_EQ(ended.Status, 1);
    EXPECT_EQ(ended.Err, "stackleaf: nosuch.crd: cannot open it for reading (no such card file)\n");
    EXPECT_EQ(lines(ended.Out), 15u + 12u) << ended.Out;
    EXPECT_EQ(ended.Out.rfind("sample\tAllotment plot 27\n", 0), 0u) << ended.Out;
    EXPECT_NE(ended.Out.find("\nrrgdeck.crd\tTides at Saltmarsh Bay: walk at low tide\n"), std::string::npos)
        << ended.Out;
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
    EXPECT_EQ(ended.Status, 1);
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

// ==== a run ended while it writes ===========================================

namespace ended {

// A static DIB of 24 bits a pixel, its pixels noise, so that each PNG takes
// a while to make.
std::string noiseCard(uint32_t side, uint32_t seed) {
    using harness::le32;
    const uint32_t rowBytes = (side * 3 + 3) / 4 * 4;
    std::string dib = le32(40) + le32(side) + le32(side) + le16(1) + le16(24) + le32(0) + le32(0) + le32(0) +
                      le32(0) + le32(0) + le32(0);
    dib.reserve(dib.size() + size_t{rowBytes} * side);
    uint32_t x = seed;
    for (size_t i = 0; i < size_t{rowBytes} * side; ++i) {
        x = x * 1103515245u + 12345u;
        dib += static_cast<char>(x >> 24);
    }
    using namespace harness::picturecards;
    return rrgCard(staticPicture("DIB", standard(side, side, dib)), 2);
}

bool wholePng(const std::string& bytes) {
    static const std::string End("IEND\xAE\x42\x60\x82", 8);
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 && bytes.size() > End.size() &&
           bytes.compare(bytes.size() - End.size(), End.size(), End) == 0;
}

}  // namespace ended

// A signal while a picture is written leaves no file under its name but a
// whole one, and no temporary file; the next run writes what is missing.
TEST(ExportPictures, ASignalWhileWritingLeavesOnlyWholeFiles) {
    TempDir dir;
    std::vector<std::string> cards;
    for (uint32_t i = 0; i < 6; ++i) cards.push_back(ended::noiseCard(900, i + 1));
    writeFile(dir.path("noise.crd"), harness::picturecards::pictureDeck(true, cards));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string out = dir.path("out" + std::to_string(signal));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setsid();
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            // As a shell starts it, whatever this process ignores.
            for (const int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
            execl(programPath().c_str(), "stackleaf", "--pictures", out.c_str(), dir.path("noise.crd").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until the first file is begun, then the signal.
        for (int waited = 0; waited < 10000 && (!fs::exists(out) || fs::is_empty(out)); ++waited) usleep(1000);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        const std::vector<std::string> left = listing(out);
        EXPECT_LT(left.size(), cards.size());
        for (const std::string& name : left) {
            EXPECT_NE(name.rfind(".stackleaf-", 0), 0u) << name;
            EXPECT_TRUE(ended::wholePng(readFile(out + "/" + name))) << name;
        }
        // What is there is whole, so the next run names none as there and
        // writes the rest.
        const Ended again = run(dir.Dir, "--pictures " + shellQuoted(out) + " noise.crd");
        EXPECT_EQ(again.Status, left.empty() ? 0 : 1) << again.Err;
        EXPECT_EQ(listing(out).size(), cards.size());
        for (const std::string& name : listing(out)) EXPECT_TRUE(ended::wholePng(readFile(out + "/" + name)));
    }
}

// ==== the table and the page, read back by programs of another make ========

// The cards of samples/ntdeck.crd, the Unicode sample.
const int NtDeckCards = static_cast<int>(fixture::sampleDeckNt().size());

namespace formats {

// Cards that need care in a table and on a page: quotes, commas, line
// breaks of both kinds, blanks at the ends, a tab, control codes, text that
// a spreadsheet or a browser would take for something else, letters past
// ASCII, a picture, a damaged card.
void writeTrickyDeck(const std::string& path) {
    using namespace harness::picturecards;
    const std::vector<std::string> cards = {
        harness::textCard("He said \"yes\", then \"no\".\r\nSecond line, with a comma\nA lone LF above"),
        harness::textCard("  blanks at both ends  \r\n"),
        harness::textCard("col1\tcol2\r\n\r\nafter an empty line\x01\x1b[2J\x7f\r"),
        harness::textCard("0012"),
        harness::textCard("=1+1"),
        harness::textCard(""),
        harness::textCard("Gr\x81\xe1" "e \x9b and \x84"),
        harness::textCard("<script>document.title='taken'</script>\r\n\"><img src=x onerror=alert(1)>&amp;"),
        mgcCard(16, 8, House, "A house"),
        harness::textCard("damaged"),
    };
    std::string deck = pictureDeck(false, cards, {-1, -1, -1, -1, -1, -1, -1, -1, -1, 7});
    const char* const lines[] = {"Quotes \"and\", commas", "  padded  ", "Tab\there", "0012", "=SUM(A1)",
                                 "Empty", "Caf\x82", "<b>bold</b> & <i>", "Picture", "Damaged"};
    for (size_t i = 0; i < std::size(lines); ++i) {
        std::string line(lines[i]);
        line.resize(40, '\0');
        deck.replace(5 + 52 * i + 11, 40, line);
    }
    writeFile(path, deck);
}

// What a table's or a page's text is for a JSON string: control codes as
// their pictures, but for the line breaks and tabs of a text.
const char Shown[] = R"(
def shown(s, text=True):
    out = []
    for ch in s:
        c = ord(ch)
        if text and ch in '\n\t': out.append(ch)
        elif c < 0x20: out.append(chr(0x2400 + c))
        elif c == 0x7f: out.append('\u2421')
        elif 0x80 <= c <= 0x9f: out.append('\ufffd')
        else: out.append(ch)
    return ''.join(out)
def cards(doc):
    for d in doc['decks']:
        for c in d['cards']:
            yield d, c
)";

// The CSV read back by Python's csv module, row for row against the JSON of
// the same run's decks; every row ended by CR LF and no CR elsewhere.
const char CsvCheck[] = R"(
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8', errors='strict')))
doc = json.load(open(sys.argv[2], encoding='utf-8'))
assert raw.endswith(b'\r\n') and raw.count(b'\r\n') == len(rows) and raw.count(b'\r') == len(rows), raw[-40:]
assert rows[0] == ['deck', 'number', 'index', 'text', 'picture file', 'damaged'], rows[0]
want = [[d['name'], str(c['number']), shown(c['index'], False), shown(c['text']),
         (c['picture'] or {}).get('file') or '', c['damaged']['message'] if c['damaged'] else '']
        for d, c in cards(doc)]
for got, expected in zip(rows[1:], want):
    assert got == expected, (got, expected)
assert len(rows) == len(want) + 1
print(len(rows) - 1)
)";

}  // namespace formats

TEST(ExportCsv, ReadBackExactlyByPython) {
    TempDir dir;
    formats::writeTrickyDeck(dir.path("tricky.crd"));
    fixture::writeDeck(dir.path("second.crd"), fixture::sampleDeck1252());
    fs::copy_file(Samples + "/ntdeck.crd", dir.path("ntdeck.crd"));
    writeFile(dir.path("check.py"), std::string(formats::Shown) + formats::CsvCheck);
    for (const char* options : {"", "-c 437 --pictures pics"}) {
        SCOPED_TRACE(options);
        const std::string decks = std::string(options) + " tricky.crd second.crd ntdeck.crd";
        const Ended csv = run(dir.Dir, "--csv " + decks, "> out.csv");
        EXPECT_EQ(csv.Status, 0) << csv.Err;
        fs::remove_all(dir.path("pics"));  // written again by the JSON's run, under the same names
        const Ended json = run(dir.Dir, "--json " + decks, "> out.json");
        EXPECT_EQ(json.Status, 0) << json.Err;
        const std::string command = "cd " + shellQuoted(dir.Dir) + " && python3 check.py out.csv out.json > checked 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readFile(dir.path("checked"));
        EXPECT_EQ(readFile(dir.path("checked")), std::to_string(18 + NtDeckCards) + "\n");
    }
}

// LibreOffice, where it is installed with its spreadsheet: it reads the
// table and writes it out again, and Python finds the same rows in both.
TEST(ExportCsv, ReadBackByLibreOffice) {
    if (std::system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
    TempDir dir;
    formats::writeTrickyDeck(dir.path("tricky.crd"));
    const Ended csv = run(dir.Dir, "--csv tricky.crd", "> out.csv");
    ASSERT_EQ(csv.Status, 0) << csv.Err;
    // Every column read as text (so "0012" stays as it is), and written out
    // again, every text quoted, as UTF-8.
    const std::string command =
        "cd " + shellQuoted(dir.Dir) + " && HOME=" + shellQuoted(dir.Dir) +
        " timeout 120 soffice -env:UserInstallation=file://" + dir.Dir +
        "/profile --headless --infilter='CSV:44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2' "
        "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true' --outdir lo out.csv > lo.log 2>&1";
    std::system(command.c_str());
    if (!fs::exists(dir.path("lo/out.csv")))
        GTEST_SKIP() << "LibreOffice could not read the table (no spreadsheet installed?): "
                     << readFile(dir.path("lo.log"));
    writeFile(dir.path("same.py"), R"(
import csv, sys
ours = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
theirs = list(csv.reader(open(sys.argv[2], newline='', encoding='utf-8')))
assert ours == theirs, [(a, b) for a, b in zip(ours, theirs) if a != b] or (len(ours), len(theirs))
)");
    const std::string check = "cd " + shellQuoted(dir.Dir) + " && python3 same.py out.csv lo/out.csv > same 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << readFile(dir.path("same"));
}

namespace formats {

// A browser on this machine, or empty: Debian's chromium, or what else is on
// the PATH by the usual names.
std::string browser() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const std::string command = std::string("command -v ") + name + " > /dev/null 2>&1";
        if (std::system(command.c_str()) == 0) return name;
    }
    return {};
}

// The page as the browser made it into a DOM, checked against the JSON of
// the same decks: one section a deck named, its heading the name as text;
// one article a card, its number, index line and text as text; each bitmap
// an image whose data is a whole PNG of the picture's size; and no element
// the page did not write itself (nothing from a card became markup).
const char PageCheck[] = R"(
import base64, html.parser, json, struct, sys, zlib
dom = open(sys.argv[1], encoding='utf-8').read()
doc = json.load(open(sys.argv[2], encoding='utf-8'))
allowed = {'html', 'head', 'meta', 'style', 'title', 'body', 'section', 'h1', 'p', 'article', 'h2', 'span',
           'figure', 'img', 'figcaption', 'div'}
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.decks, self.stack, self.title = [], [], ''
    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        assert tag in allowed, ('an element the page did not write', tag, attrs)
        assert not any(a.startswith('on') for a in attrs), attrs
        cls = attrs.get('class', '')
        if tag == 'section': self.decks.append({'name': '', 'cards': [], 'error': None})
        if tag == 'article': self.decks[-1]['cards'].append({'number': '', 'index': '', 'text': '', 'images': []})
        if tag == 'img': self.decks[-1]['cards'][-1]['images'].append(attrs)
        if tag not in ('meta', 'img'): self.stack.append((tag, cls))
    def handle_endtag(self, tag):
        if tag not in ('meta', 'img'):
            assert self.stack and self.stack[-1][0] == tag, (tag, self.stack)
            self.stack.pop()
    def handle_data(self, data):
        tag, cls = self.stack[-1] if self.stack else ('', '')
        if tag == 'title': self.title += data
        elif tag == 'h1': self.decks[-1]['name'] += data
        elif tag == 'p' and cls == 'error': self.decks[-1]['error'] = data
        elif cls in ('number', 'index', 'text'): self.decks[-1]['cards'][-1][cls] += data
page = Page()
page.feed(dom)
assert not page.stack, page.stack
names = [d['name'] for d in doc['decks']]
assert page.title == ', '.join(names), page.title
assert [d['name'] for d in page.decks] == names, [d['name'] for d in page.decks]
shown_cards = 0
for ours, theirs in zip(doc['decks'], page.decks):
    assert (theirs['error'] is not None) == (ours['error'] is not None), theirs['error']
    assert len(theirs['cards']) == len(ours['cards'])
    for c, t in zip(ours['cards'], theirs['cards']):
        assert t['number'] == str(c['number']), t
        assert t['index'] == shown(c['index'], False), (t['index'], c['index'])
        assert t['text'] == shown(c['text']), (t['text'], c['text'])
        p = c['picture']
        bitmap = p is not None and p['kind'] in ('bitmap', 'dib') and c['damaged'] is None
        assert len(t['images']) == (1 if bitmap else 0), (c, t['images'])
        for img in t['images']:
            head = 'data:image/png;base64,'
            assert img['src'].startswith(head)
            png = base64.b64decode(img['src'][len(head):], validate=True)
            assert png[:8] == b'\x89PNG\r\n\x1a\n'
            at, chunks = 8, []
            while at < len(png):
                n, kind = struct.unpack('>I4s', png[at:at + 8])
                body = png[at + 8:at + 8 + n]
                assert zlib.crc32(kind + body) == struct.unpack('>I', png[at + 8 + n:at + 12 + n])[0]
                chunks.append((kind, body))
                at += 12 + n
            assert chunks[0][0] == b'IHDR' and chunks[-1][0] == b'IEND'
            assert struct.unpack('>II', chunks[0][1][:8]) == (p['width'], p['height'])
            shown_cards += 1
print(len(page.decks), sum(len(d['cards']) for d in page.decks), shown_cards)
)";

}  // namespace formats

TEST(ExportHtml, TheBrowsersDomHoldsEveryCardAsText) {
    const std::string chromium = formats::browser();
    if (chromium.empty()) GTEST_SKIP() << "no chromium on the PATH: the page is not tried in a browser";
    TempDir dir;
    for (const auto& sample : fs::directory_iterator(Samples))
        fs::copy_file(sample.path(), fs::path(dir.Dir) / sample.path().filename());
    formats::writeTrickyDeck(dir.path("tricky.crd"));
    writeFile(dir.path("<i onclick=x>deck&amp;.crd"), readFile(dir.path("pictures.crd")));
    const std::string decks = "tricky.crd rrgpictures.crd '<i onclick=x>deck&amp;.crd' ntdeck.crd nosuch.crd";
    const Ended page = run(dir.Dir, "--html " + decks, "> page.html");
    EXPECT_EQ(page.Status, 1) << page.Err;  // nosuch.crd is not there
    const Ended json = run(dir.Dir, "--json " + decks, "> page.json");
    EXPECT_EQ(json.Status, 1) << json.Err;
    // The browser as this machine's notes start it, with a profile of its
    // own; --no-sandbox only as root, where it will not start without.
    const std::string command = "cd " + shellQuoted(dir.Dir) + " && timeout 120 " + chromium +
                                " --headless --disable-gpu --disable-quic --no-first-run"
                                " --disable-background-networking --disable-component-update --disable-sync"
                                " --user-data-dir=" +
                                shellQuoted(dir.path("profile")) + (geteuid() == 0 ? " --no-sandbox" : "") +
                                " --dump-dom " + shellQuoted("file://" + dir.path("page.html")) +
                                " > dom.html 2> browser.log";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(dir.path("browser.log"));
    writeFile(dir.path("check.py"), std::string(formats::Shown) + formats::PageCheck);
    const std::string check =
        "cd " + shellQuoted(dir.Dir) + " && python3 check.py dom.html page.json > checked 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << readFile(dir.path("checked"));
    // Five decks, 10 + 4 + 5 + the Unicode sample's cards, a bitmap on 1 + 2 + 3 + 1 of them.
    EXPECT_EQ(readFile(dir.path("checked")), "5 " + std::to_string(19 + NtDeckCards) + " 7\n");
}
