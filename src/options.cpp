// The command line: one option set for every way of running, read with
// getopt_long before anything else happens.
#include "options.h"

#include <getopt.h>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "text/codepage.h"
#include "text/escaped.h"

// CMake's project(VERSION), the one place the version is set.
#ifndef STACKLEAF_VERSION
#error "STACKLEAF_VERSION comes from the build (src/layers.cmake)"
#endif

namespace {

// ---- the option set ------------------------------------------------------------

// Values for options without a short form.
enum LongOnly {
    // Starts above every character code, so these values can't meet a short option such as 'c'
    // (99), and parseOptions can tell by optopt >= OptHelp that an option has only a long form.
    // New entries belong after this one.
    OptHelp = 0x100,
    OptVersion,
    OptPrint,
    OptJson,
    OptList,
    OptPictures,
    OptCsv,
    OptHtml,
    OptObjects,
    OptMouse,
    OptGraphics,
};

// The null third field makes getopt_long return the fourth, which is what the switch in
// parseOptions tests. An unambiguous beginning of a name is accepted too: --pic stands for
// --pictures, while --p could also be --print and is refused. A new name can therefore make a
// short spelling ambiguous. The row of zeros ends the table.
const option LongOptions[] = {
    {"codepage", required_argument, nullptr, 'c'},
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {"print", no_argument, nullptr, OptPrint},
    {"json", no_argument, nullptr, OptJson},
    {"list", no_argument, nullptr, OptList},
    {"pictures", required_argument, nullptr, OptPictures},
    {"csv", no_argument, nullptr, OptCsv},
    {"html", no_argument, nullptr, OptHtml},
    {"objects", required_argument, nullptr, OptObjects},
    {"mouse", required_argument, nullptr, OptMouse},
    {"graphics", required_argument, nullptr, OptGraphics},
    {nullptr, 0, nullptr, 0},
};

// ":" first: a missing value is told apart from an unknown option. No "+":
// options may follow the deck's name.
const char ShortOptions[] = ":c:h";

// Callers come here only with a mode other than View, which no option selects. The switch has no
// default, so a compiler can warn when a new RunMode is left out.
const char* modeOption(RunMode mode) {
    switch (mode) {
    case RunMode::Print: return "--print";
    case RunMode::Json: return "--json";
    case RunMode::List: return "--list";
    case RunMode::Csv: return "--csv";
    case RunMode::Html: return "--html";
    case RunMode::View: break;
    }
    return "";
}

// A name from outside on one line of standard error. Options and code page
// names are ASCII, so any byte past it is shown by its value too.
std::string printable(const char* text) { return text::escapedName(text, text::PastAscii::Escaped); }

// "on" or "off" into *on; false for anything else.
bool readSwitch(const char* value, bool* on) {
    // Only these exact lower-case spellings pass, and then the second letter decides: 'n' in "on",
    // 'f' in "off". On false *on keeps its value.
    if (std::strcmp(value, "on") == 0 || std::strcmp(value, "off") == 0) {
        *on = value[1] == 'n';
        return true;
    }
    return false;
}

// ---- the usage -----------------------------------------------------------------

const char* const Synopsis[] = {
    "stackleaf [OPTION]... [CARDFILE]",
    "stackleaf --print|--json|--csv|--html|--list [OPTION]... CARDFILE...",
    "stackleaf --pictures=DIR|--objects=DIR [OPTION]... CARDFILE...",
};

struct UsageLine {
    const char* Option;  // null: a line that goes on with the one above
    const char* Text;
};

const UsageLine OptionLines[] = {
    {"-c, --codepage=NAME", "the code page the cards were written in: 1252 (the"},
    {nullptr, "default, Windows in Western Europe and the Americas),"},
    {nullptr, "437 (the DOS screen's glyphs), 1250, 1251, 850, KOI8-R,"},
    {nullptr, "ISO-8859-2 or any other single-byte code page that"},
    {nullptr, "iconv knows; also STACKLEAF_CODEPAGE"},
    {"    --print", "write every card of each deck as text"},
    {"    --json", "write the decks as one JSON document"},
    {"    --list", "write the index lines, one a line"},
    {"    --csv", "write the cards as one CSV table"},
    {"    --html", "write the decks as one web page, pictures and all"},
    {"    --pictures=DIR", "write each card's picture into DIR (PNG, .wmf or .bin),"},
    {nullptr, "never over a file that is there; alone or with a mode"},
    {"    --objects=DIR", "write each embedded object's own file into DIR (.bmp,"},
    {nullptr, ".wav, a package's file, CLASS.bin), the same way"},
    {"    --mouse=off", "leave the mouse to the terminal, for its own selection"},
    {nullptr, "(Shift with the mouse selects either way); also"},
    {nullptr, "STACKLEAF_MOUSE=off"},
    {"    --graphics=MODE", "how pictures are drawn: auto (the default: as the"},
    {nullptr, "terminal can), kitty, sixel, iterm, symbols or off;"},
    {nullptr, "also STACKLEAF_GRAPHICS"},
    {"-h, --help", "show this help and end"},
    {"    --version", "show the version and end"},
};

const char* const Closing[] = {
    "Shows a Windows 3.x Cardfile deck (*.CRD) full screen in a terminal.",
    "A name without an extension gets .CRD; letter case does not matter.",
    "Use -- before a deck whose name begins with '-'.",
    "",
    "--print, --json, --list, --csv, --html, --pictures and --objects write to",
    "standard output and files and need no terminal. Exit status: 0 (damaged",
    "cards too); 1 when a deck could not be read or a file or the output could",
    "not be written; 2 after a usage error.",
};

// The end of a run that answered --help or --version on standard output:
// status 0, or 1 when the answer could not be written.
int answered() {
    // Output to a file or pipe is buffered, so a full disk may show only at the flush; ferror also
    // catches a write that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("stackleaf: standard output");
        return 1;
    }
    return 0;
}

// A refusal of the command line: its one line, then where to look, never
// the whole usage; status 2.
int refuseRun(const std::string& why) {
    // The reason goes in through %s, so a percent sign in a name the user typed is printed and not
    // read as a format.
    std::fprintf(stderr, "stackleaf: %s\nTry 'stackleaf --help' for more information.\n", why.c_str());
    return 2;
}

}  // namespace

// ---- parsing -------------------------------------------------------------------

ParseResult parseOptions(int argc, char* const* argv, const char* envCodePage, OptionsType* O,
                         const char* envMouse, const char* envGraphics) {
    *O = OptionsType{};
    // Stored before the options are read, so that -c simply overwrites it: with 1250 in the
    // environment and -c 437, CodePage ends as "437". Only the pointer is kept, and the name is
    // not checked until prepareRun.
    if (envCodePage && *envCodePage) O->CodePage = envCodePage;
    // Mouse and graphics take their environment values after the loop, and only if the option was
    // absent; these flags record that, since the default value alone could not.
    bool mouseGiven = false, graphicsGiven = false;
    auto notAGraphicsMode = [](const char* where, const char* value) {
        return std::string(where) + " takes auto, kitty, sixel, iterm, symbols or off, not '" +
               printable(value) + "'";
    };

    // getopt_long permutes what it is given: a copy.
    std::vector<char*> args(argv, argv + argc);
    // Ends the copy with a null as argv itself ends. Only the pointers were copied, so optarg and
    // the decks stay valid after args is gone.
    args.push_back(nullptr);

    optind = 0;  // a full start, as for a new program
    opterr = 0;  // the messages are ours
    // Keeps the first problem only. Parsing goes on afterwards, but later complaints are dropped.
    auto refuse = [O](std::string why) {
        if (O->Problem.empty()) O->Problem = std::move(why);
    };
    // The same mode given twice is fine; --print --json is refused. View here means that no mode
    // has been chosen yet.
    auto chooseMode = [O, &refuse](RunMode mode) {
        if (O->Mode != RunMode::View && O->Mode != mode)
            refuse(std::string(modeOption(O->Mode)) + " and " + modeOption(mode) + " do not go together");
        O->Mode = mode;
    };
    for (;;) {
        const int c = getopt_long(argc, args.data(), ShortOptions, LongOptions, nullptr);
        if (c == -1) break;
        // The word getopt_long has just finished with, for the messages. Within a cluster of short
        // options optind has not moved on yet, so an unknown letter is reported from optopt
        // instead.
        const char* token = optind > 0 && optind <= argc ? args[static_cast<size_t>(optind - 1)] : "";
        switch (c) {
        case 'c': O->CodePage = optarg; break;
        case 'h':
        case OptHelp: O->Help = true; break;
        case OptVersion: O->Version = true; break;
        case OptPrint: chooseMode(RunMode::Print); break;
        case OptJson: chooseMode(RunMode::Json); break;
        case OptList: chooseMode(RunMode::List); break;
        case OptCsv: chooseMode(RunMode::Csv); break;
        case OptHtml: chooseMode(RunMode::Html); break;
        case OptPictures: O->PicturesDir = optarg; break;
        case OptObjects: O->ObjectsDir = optarg; break;
        case OptMouse:
            // Set before the value is checked: even a bad --mouse keeps the environment from being
            // consulted.
            mouseGiven = true;
            if (!readSwitch(optarg, &O->Mouse))
                refuse("--mouse takes on or off, not '" + printable(optarg) + "'");
            break;
        case OptGraphics:
            graphicsGiven = true;
            if (!con::graphics::modeNamed(optarg, &O->Graphics))
                refuse(notAGraphicsMode("--graphics", optarg));
            break;
        case ':': refuse("option '" + printable(token) + "' needs a value"); break;
        default:
            // Three cases share '?'. For --json=x optopt holds OptJson, for -x it holds 'x', and
            // for an unknown or ambiguous long name it is 0, leaving only the whole word to show.
            if (optopt >= OptHelp)
                refuse("option '" + printable(token) + "' takes no value");
            else if (optopt > 0)
                refuse(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
            else
                refuse("unknown option '" + printable(token) + "'");
            break;
        }
    }
    // By now the operands have been moved behind the options: "a.crd --json" has become "--json
    // a.crd", with optind at 2.
    for (int i = optind; i < argc; ++i) O->Decks.push_back(args[static_cast<size_t>(i)]);
    // An empty variable counts as unset. A bad value is a usage error like any other, so it stops
    // a --help run as well.
    if (!mouseGiven && envMouse && *envMouse && !readSwitch(envMouse, &O->Mouse))
        refuse("STACKLEAF_MOUSE takes on or off, not '" + printable(envMouse) + "'");
    if (!graphicsGiven && envGraphics && *envGraphics && !con::graphics::modeNamed(envGraphics, &O->Graphics))
        refuse(notAGraphicsMode("STACKLEAF_GRAPHICS", envGraphics));
    // Only the viewer may start without a deck. When a mode and a directory are both given, the
    // message names the mode.
    if ((O->Mode != RunMode::View || O->PicturesDir || O->ObjectsDir) && O->Decks.empty()) {
        const char* option = O->Mode != RunMode::View ? modeOption(O->Mode)
                             : O->PicturesDir         ? "--pictures"
                                                      : "--objects";
        refuse(std::string(option) + " needs a card file");
    }
    if (!O->Problem.empty()) return ParseResult::Usage;
    if (O->Help) return ParseResult::Help;
    if (O->Version) return ParseResult::Version;
    return ParseResult::Run;
}

void printUsage(std::FILE* out) {
    for (size_t i = 0; i < std::size(Synopsis); ++i)
        std::fprintf(out, "%s %s\n", i == 0 ? "Usage:" : "   or:", Synopsis[i]);
    std::fputc('\n', out);
    // Option texts are padded to 22 columns after two spaces; a longer one would push its
    // description out of line with the rest.
    for (const UsageLine& line : OptionLines)
        std::fprintf(out, "  %-22s%s\n", line.Option ? line.Option : "", line.Text);
    std::fputc('\n', out);
    for (const char* line : Closing) std::fprintf(out, "%s\n", line);
}

// ---- the start of a run ----------------------------------------------------------

int prepareRun(int argc, char* const* argv, OptionsType* O) {
    switch (parseOptions(argc, argv, std::getenv("STACKLEAF_CODEPAGE"), O, std::getenv("STACKLEAF_MOUSE"),
                         std::getenv("STACKLEAF_GRAPHICS"))) {
    // Help and version return before the code page is chosen, so an unusable name in
    // STACKLEAF_CODEPAGE doesn't get in their way.
    case ParseResult::Help: printUsage(stdout); return answered();
    case ParseResult::Version: std::fputs("stackleaf " STACKLEAF_VERSION "\n", stdout); return answered();
    case ParseResult::Usage: return refuseRun(O->Problem);
    case ParseResult::Run: break;
    }
    const char* why = nullptr;
    switch (text::codepage::choose(O->CodePage)) {
    // Negative, so that main can tell "go on" from the exit statuses, which start at 0.
    case text::codepage::Choice::Chosen: return -1;
    case text::codepage::Choice::Unknown: why = "unknown code page"; break;
    case text::codepage::Choice::MultiByte: why = "not a single-byte code page"; break;
    case text::codepage::Choice::NotAscii: why = "a code page that does not keep ASCII"; break;
    }
    // A name from the environment is refused in the same words as one from -c, escaped because it
    // may hold arbitrary bytes.
    return refuseRun(printable(O->CodePage) + ": " + why);
}
