// The command line: options, operands and the environment's code page, read
// into the options record without anything written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"
#include "printing.h"

namespace {

using harness::PrintTo;

// argv for parseOptions: the program's name, then the arguments.
struct CommandLine {
    // The arguments are all copied into Storage before the first pointer is taken, because a
    // growing vector may move its strings, and a short string's characters move with it. Argv then
    // holds one writable pointer per string and ends in a null, the shape main receives. For
    // {"-c", "1252", "cards"} it holds five entries: the program's name, the three arguments and
    // the null. Argv points into this object's own Storage, so Storage must not change afterwards,
    // and a copied CommandLine would still point into the one it was copied from.
    explicit CommandLine(const std::vector<std::string>& args) : Storage{"stackleaf"} {
        Storage.insert(Storage.end(), args.begin(), args.end());
        for (std::string& arg : Storage) Argv.push_back(arg.data());
        Argv.push_back(nullptr);
    }
    // Counted from Storage and not from Argv, so the closing null is left out: three arguments
    // give 4 here while Argv has 5 entries.
    int argc() const { return static_cast<int>(Storage.size()); }
    char* const* argv() const { return Argv.data(); }
    // Owns the characters Argv points at, so the CommandLine must outlive every use of an options
    // record whose members point into argv.
    std::vector<std::string> Storage;
    std::vector<char*> Argv;
};


// One command line with one value of the environment, and the whole record expected from it. The
// expectations hold for failed parses as well, so a row for a usage error still says which mode,
// code page and decks were read.
struct OptionsRow {
    const char* Name;
    std::vector<std::string> Args;  // after argv[0]
    const char* Env;                // STACKLEAF_CODEPAGE; null when unset
    // The worst outcome wins wherever it stands on the line: Usage over Help, Help over Version,
    // and Version over Run. So "--help -q" is a usage error, and "--version --help" is Help.
    ParseResult Result;
    RunMode Mode;
    // Null and the empty string are different answers here. An environment variable that is set
    // but empty must give null, as if it were not set at all.
    const char* CodePage;  // null: the default
    const char* Pictures;  // null: not asked
    // The operands in the order given, also for Help and Usage. Reading goes on past a wrong
    // option: "-x cards" is refused but still leaves "cards" here. After "--" everything is an
    // operand, so "-x" and "--help" can be decks.
    std::vector<std::string> Decks;
    const char* Problem;  // a part of the message; null when there is none
};

// clang-format off
const OptionsRow OptionsRows[] = {
    {"NoArguments", {}, nullptr, ParseResult::Run, RunMode::View, nullptr, nullptr, {}, nullptr},
    {"OneDeck", {"cards"}, nullptr, ParseResult::Run, RunMode::View, nullptr, nullptr, {"cards"}, nullptr},
    {"ShortCodePage", {"-c", "1252", "cards"}, nullptr, ParseResult::Run, RunMode::View, "1252", nullptr, {"cards"}, nullptr},
    {"JoinedShortCodePage", {"-c1250", "cards"}, nullptr, ParseResult::Run, RunMode::View, "1250", nullptr, {"cards"}, nullptr},
    {"LongCodePage", {"--codepage=koi8-r", "cards"}, nullptr, ParseResult::Run, RunMode::View, "koi8-r", nullptr, {"cards"}, nullptr},
    {"LongCodePageApart", {"--codepage", "866", "cards"}, nullptr, ParseResult::Run, RunMode::View, "866", nullptr, {"cards"}, nullptr},
    {"OptionAfterTheDeck", {"cards", "-c", "1251"}, nullptr, ParseResult::Run, RunMode::View, "1251", nullptr, {"cards"}, nullptr},
    {"EnvironmentAlone", {"cards"}, "1252", ParseResult::Run, RunMode::View, "1252", nullptr, {"cards"}, nullptr},
    {"OptionWinsOverEnvironment", {"-c", "850", "cards"}, "1252", ParseResult::Run, RunMode::View, "850", nullptr, {"cards"}, nullptr},
    {"EmptyEnvironmentIsUnset", {"cards"}, "", ParseResult::Run, RunMode::View, nullptr, nullptr, {"cards"}, nullptr},
    {"DashDashEndsOptions", {"--", "-x", "--help"}, nullptr, ParseResult::Run, RunMode::View, nullptr, nullptr, {"-x", "--help"}, nullptr},
    {"LoneDashIsADeck", {"-"}, nullptr, ParseResult::Run, RunMode::View, nullptr, nullptr, {"-"}, nullptr},
    {"Help", {"--help"}, nullptr, ParseResult::Help, RunMode::View, nullptr, nullptr, {}, nullptr},
    {"ShortHelpWithDeck", {"cards", "-h"}, nullptr, ParseResult::Help, RunMode::View, nullptr, nullptr, {"cards"}, nullptr},
    {"Version", {"--version"}, nullptr, ParseResult::Version, RunMode::View, nullptr, nullptr, {}, nullptr},
    {"VersionWithDeckAndMode", {"--list", "a", "--version"}, nullptr, ParseResult::Version, RunMode::List, nullptr, nullptr, {"a"}, nullptr},
    {"HelpWinsOverVersion", {"--version", "--help"}, nullptr, ParseResult::Help, RunMode::View, nullptr, nullptr, {}, nullptr},
    {"UsageErrorWinsOverVersion", {"--version", "--frob"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {}, "unknown option '--frob'"},
    {"VersionWithValue", {"--version=2"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {}, "'--version=2' takes no value"},
    {"ExportModes", {"--json", "--pictures", "out", "a", "b"}, nullptr, ParseResult::Run, RunMode::Json, nullptr, "out", {"a", "b"}, nullptr},
    {"PicturesAlone", {"--pictures=out", "a"}, nullptr, ParseResult::Run, RunMode::View, nullptr, "out", {"a"}, nullptr},
    {"SameModeTwice", {"--list", "--list", "a"}, nullptr, ParseResult::Run, RunMode::List, nullptr, nullptr, {"a"}, nullptr},
    {"Csv", {"--csv", "a"}, nullptr, ParseResult::Run, RunMode::Csv, nullptr, nullptr, {"a"}, nullptr},
    {"HtmlWithPictures", {"a", "--html", "--pictures=p"}, nullptr, ParseResult::Run, RunMode::Html, nullptr, "p", {"a"}, nullptr},
    {"CsvAndHtml", {"--csv", "--html", "a"}, nullptr, ParseResult::Usage, RunMode::Html, nullptr, nullptr, {"a"}, "--csv and --html do not go together"},
    {"HtmlWithoutDeck", {"--html"}, nullptr, ParseResult::Usage, RunMode::Html, nullptr, nullptr, {}, "--html needs a card file"},
    {"ObjectsWithoutDeck", {"--objects", "o"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {}, "--objects needs a card file"},
    {"ObjectsWithoutValue", {"a", "--objects"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {"a"}, "'--objects' needs a value"},
    {"TwoModes", {"--print", "--json", "a"}, nullptr, ParseResult::Usage, RunMode::Json, nullptr, nullptr, {"a"}, "--print and --json"},
    {"UnknownShortOption", {"-x", "cards"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {"cards"}, "unknown option '-x'"},
    {"UnknownLongOption", {"--colour", "cards"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {"cards"}, "unknown option '--colour'"},
    {"UsageErrorWinsOverHelp", {"--help", "-q"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {}, "unknown option '-q'"},
    {"CodePageWithoutValue", {"cards", "-c"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {"cards"}, "'-c' needs a value"},
    {"LongCodePageWithoutValue", {"--codepage"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {}, "'--codepage' needs a value"},
    {"HelpWithValue", {"--help=yes"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {}, "'--help=yes' takes no value"},
    {"ControlCodesInAnOptionNamedSafely", {"--\x1b[2J"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {}, "'--\\x1B[2J'"},
    {"BytesPastAsciiInAnOptionByTheirValue", {"--caf\xc3\xa9"}, nullptr, ParseResult::Usage, RunMode::View, nullptr, nullptr, {}, "'--caf\\xC3\\xA9'"},
};
// clang-format on

class Options : public testing::TestWithParam<OptionsRow> {};

// Runs one row through parseOptions with a fresh record and compares each field, whatever the
// result. The mouse, graphics and read-only environment values are not passed, so these rows
// depend on the code page's value alone and never on the environment the tests run in.
TEST_P(Options, ReadAsAsked) {
    const OptionsRow& row = GetParam();
    CommandLine line(row.Args);
    // Copies the pointers, not the text, so the comparison at the end notices a changed order even
    // between two equal arguments. A parser in the manner of GNU getopt, which moves operands
    // behind the options, would fail on {"cards", "-c", "1251"}.
    const std::vector<char*> before = line.Argv;

    OptionsType options;
    EXPECT_EQ(parseOptions(line.argc(), line.argv(), row.Env, &options), row.Result);
    EXPECT_EQ(options.Mode, row.Mode);
    // EXPECT_STREQ takes two nulls as equal but a null and "" as different, which is what tells
    // the default from an empty name.
    EXPECT_STREQ(options.CodePage, row.CodePage);
    EXPECT_STREQ(options.PicturesDir, row.Pictures);
    // Decks holds C strings, and comparing those directly would compare addresses. Made into
    // std::string they compare by their letters.
    std::vector<std::string> decks(options.Decks.begin(), options.Decks.end());
    EXPECT_EQ(decks, row.Decks);
    if (row.Problem) {
        // Only a part of the message is looked for, so the wording around it may change without
        // touching the rows. The full message is printed when the part is not there.
        EXPECT_NE(options.Problem.find(row.Problem), std::string::npos) << options.Problem;
    } else {
        // Help and Version come this way too: they are no errors and must leave no message.
        EXPECT_EQ(options.Problem, "");
    }
    // argv is left in its order, for whoever reads it next
    EXPECT_EQ(line.Argv, before);
}

// The rows are registered under the suite name Rows/Options, which keeps them apart from the plain
// TEST(Options, ...) below. That one has no parameter and does not use the fixture class.
INSTANTIATE_TEST_SUITE_P(Rows, Options, testing::ValuesIn(OptionsRows), harness::CaseName{});

// --objects goes alone, beside --pictures or with any mode.
TEST(Options, ObjectsGoWithAnyMode) {
    // The value joined to its option, the value as an argument of its own beside --pictures, and
    // the option after both the deck and a mode.
    const std::vector<std::vector<std::string>> lines = {
        {"--objects=o", "a"}, {"--objects", "o", "--pictures", "p", "a"}, {"a", "--json", "--objects=o"}};
    for (const auto& args : lines) {
        CommandLine line(args);
        OptionsType options;
        // Stops at a line that was refused, since the fields read next mean something only after a
        // full parse. The message goes into the failure.
        ASSERT_EQ(parseOptions(line.argc(), line.argv(), nullptr, &options), ParseResult::Run)
            << options.Problem;
        EXPECT_STREQ(options.ObjectsDir, "o");
        // Must hold before Decks[0] is read. It also shows that the "o" and "p" standing apart
        // were taken as values and not as decks.
        ASSERT_EQ(options.Decks.size(), 1u);
        EXPECT_STREQ(options.Decks[0], "a");
    }
}

// --mouse and STACKLEAF_MOUSE: on or off, the option winning.
struct MouseRow {
    const char* Name;
    std::vector<std::string> Args;  // after argv[0]
    const char* Env;                // STACKLEAF_MOUSE; null when unset
    ParseResult Result;
    // A refused value leaves the default in place, so the rows that end in Usage expect true here,
    // "--mouse=no" among them.
    bool Mouse;
    // Tells a mouse that is on by default from one asked for: no option and an empty environment
    // give false, while "--mouse=on" gives true although Mouse is the same in both.
    bool Given;           // set by the option or the environment, not the default
    const char* Problem;  // a part of the message; null when there is none
};

// clang-format off
const MouseRow MouseRows[] = {
    {"OnUnlessAsked", {"cards"}, nullptr, ParseResult::Run, true, false, nullptr},
    {"OptionOff", {"--mouse=off", "cards"}, nullptr, ParseResult::Run, false, true, nullptr},
    {"OptionOffApart", {"cards", "--mouse", "off"}, nullptr, ParseResult::Run, false, true, nullptr},
    {"OptionOn", {"--mouse=on"}, nullptr, ParseResult::Run, true, true, nullptr},
    {"LastOptionWins", {"--mouse=off", "--mouse=on"}, nullptr, ParseResult::Run, true, true, nullptr},
    {"EnvironmentOff", {"cards"}, "off", ParseResult::Run, false, true, nullptr},
    {"EnvironmentOn", {"cards"}, "on", ParseResult::Run, true, true, nullptr},
    {"EmptyEnvironmentIsUnset", {"cards"}, "", ParseResult::Run, true, false, nullptr},
    {"OptionWinsOverEnvironment", {"--mouse=on"}, "off", ParseResult::Run, true, true, nullptr},
    {"OptionWinsOverABadEnvironment", {"--mouse=off"}, "no", ParseResult::Run, false, true, nullptr},
    {"BadValue", {"--mouse=no"}, nullptr, ParseResult::Usage, true, true, "--mouse takes on or off, not 'no'"},
    {"CapitalsAreNoValue", {"--mouse=OFF"}, nullptr, ParseResult::Usage, true, true, "not 'OFF'"},
    {"WithoutValue", {"--mouse"}, nullptr, ParseResult::Usage, true, true, "'--mouse' needs a value"},
    {"BadEnvironment", {"cards"}, "0", ParseResult::Usage, true, true, "STACKLEAF_MOUSE takes on or off, not '0'"},
};
// clang-format on

class MouseOption : public testing::TestWithParam<MouseRow> {};

// Hands the row's environment value over as the fifth argument, with null for the code page's. A
// wrong environment value is an error only when no option overrides it: "no" passes beside
// "--mouse=off", but "0" alone ends in Usage.
TEST_P(MouseOption, ReadAsAsked) {
    const MouseRow& row = GetParam();
    CommandLine line(row.Args);

    OptionsType options;
    EXPECT_EQ(parseOptions(line.argc(), line.argv(), nullptr, &options, row.Env),
              row.Result);
    EXPECT_EQ(options.Mouse, row.Mouse);
    // Compared only after a successful parse. What the rows for usage errors say in Given is
    // therefore never checked, and must not be read as a promise.
    if (row.Result == ParseResult::Run) {
        EXPECT_EQ(options.MouseGiven, row.Given);
    }
    if (row.Problem) {
        // For a wrong value the message names its source, the option or the variable, so each of
        // the two has a row with its own text.
        EXPECT_NE(options.Problem.find(row.Problem), std::string::npos) << options.Problem;
    } else {
        EXPECT_EQ(options.Problem, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MouseOption, testing::ValuesIn(MouseRows), harness::CaseName{});

// --graphics and STACKLEAF_GRAPHICS: one of six names, the option winning.
struct GraphicsRow {
    const char* Name;
    std::vector<std::string> Args;  // after argv[0]
    const char* Env;                // STACKLEAF_GRAPHICS; null when unset
    ParseResult Result;
    // Auto is both the default and what remains after a refused value, so for the Usage rows it
    // shows that the wrong name changed nothing.
    con::graphics::Mode Graphics;
    const char* Problem;  // a part of the message; null when there is none
};

using con::graphics::Mode;

// clang-format off
const GraphicsRow GraphicsRows[] = {
    {"AutoUnlessAsked", {"cards"}, nullptr, ParseResult::Run, Mode::Auto, nullptr},
    {"Sixel", {"--graphics=sixel"}, nullptr, ParseResult::Run, Mode::Sixel, nullptr},
    {"Kitty", {"--graphics=kitty", "cards"}, nullptr, ParseResult::Run, Mode::Kitty, nullptr},
    {"Iterm", {"cards", "--graphics", "iterm"}, nullptr, ParseResult::Run, Mode::Iterm, nullptr},
    {"Symbols", {"--graphics=symbols"}, nullptr, ParseResult::Run, Mode::Symbols, nullptr},
    {"Off", {"--graphics=off"}, nullptr, ParseResult::Run, Mode::Off, nullptr},
    {"AutoAsked", {"--graphics=auto"}, "off", ParseResult::Run, Mode::Auto, nullptr},
    {"LastOptionWins", {"--graphics=off", "--graphics=kitty"}, nullptr, ParseResult::Run, Mode::Kitty, nullptr},
    {"Environment", {"cards"}, "symbols", ParseResult::Run, Mode::Symbols, nullptr},
    {"EmptyEnvironmentIsUnset", {"cards"}, "", ParseResult::Run, Mode::Auto, nullptr},
    {"OptionWinsOverABadEnvironment", {"--graphics=off"}, "pixels", ParseResult::Run, Mode::Off, nullptr},
    {"BadValue", {"--graphics=sixels"}, nullptr, ParseResult::Usage, Mode::Auto,
     "--graphics takes auto, kitty, sixel, iterm, symbols or off, not 'sixels'"},
    {"WithoutValue", {"--graphics"}, nullptr, ParseResult::Usage, Mode::Auto, "'--graphics' needs a value"},
    {"BadEnvironment", {"cards"}, "Kitty", ParseResult::Usage, Mode::Auto,
     "STACKLEAF_GRAPHICS takes auto, kitty, sixel, iterm, symbols or off, not 'Kitty'"},
};
// clang-format on

class GraphicsOption : public testing::TestWithParam<GraphicsRow> {};

// Works like the mouse test, with the environment value as the sixth argument and null for the
// code page and the mouse before it. Names must match exactly: "sixels" is refused for one letter
// too many and "Kitty" for its capital. "--graphics=auto" counts as an answer, so it overrides
// "off" from the environment.
TEST_P(GraphicsOption, ReadAsAsked) {
    const GraphicsRow& row = GetParam();
    CommandLine line(row.Args);

    OptionsType options;
    EXPECT_EQ(
        parseOptions(line.argc(), line.argv(), nullptr, &options, nullptr, row.Env),
        row.Result);
    EXPECT_EQ(options.Graphics, row.Graphics);
    if (row.Problem) {
        // The rows for wrong values spell out the whole list of names, so a new mode means
        // changing these texts too.
        EXPECT_NE(options.Problem.find(row.Problem), std::string::npos) << options.Problem;
    } else {
        EXPECT_EQ(options.Problem, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, GraphicsOption, testing::ValuesIn(GraphicsRows), harness::CaseName{});

}  // namespace

// --read-only and STACKLEAF_READ_ONLY: 1 or 0, the option winning.
struct ReadOnlyRow {
    const char* Name;
    std::vector<std::string> Args;  // after argv[0]
    const char* Env;                // STACKLEAF_READ_ONLY; null when unset
    ParseResult Result;
    // The option can only turn this on, having no value to turn it off. From the environment "1"
    // turns it on, while "0", an empty value and no value all leave it off.
    bool ReadOnly;
    const char* Problem;  // a part of the message; null when there is none
};

// clang-format off
const ReadOnlyRow ReadOnlyRows[] = {
    {"EditsUnlessAsked", {"cards"}, nullptr, ParseResult::Run, false, nullptr},
    {"Option", {"--read-only", "cards"}, nullptr, ParseResult::Run, true, nullptr},
    {"OptionAfterTheDeck", {"cards", "--read-only"}, nullptr, ParseResult::Run, true, nullptr},
    {"EnvironmentOne", {"cards"}, "1", ParseResult::Run, true, nullptr},
    {"EnvironmentZero", {"cards"}, "0", ParseResult::Run, false, nullptr},
    {"EmptyEnvironmentIsUnset", {"cards"}, "", ParseResult::Run, false, nullptr},
    {"OptionWinsOverEnvironment", {"--read-only"}, "0", ParseResult::Run, true, nullptr},
    {"OptionWinsOverABadEnvironment", {"--read-only"}, "yes", ParseResult::Run, true, nullptr},
    {"BadEnvironment", {"cards"}, "yes", ParseResult::Usage, false, "STACKLEAF_READ_ONLY takes 1 or 0, not 'yes'"},
    {"TakesNoValue", {"--read-only=1"}, nullptr, ParseResult::Usage, false, "'--read-only=1' takes no value"},
};
// clang-format on

class ReadOnlyOption : public testing::TestWithParam<ReadOnlyRow> {};

// Stands after the end of the unnamed namespace but can still use CommandLine from it, as those
// names stay visible to the end of the file. The names declared out here are visible to the
// linker, so they must not clash with others in the test program.
TEST_P(ReadOnlyOption, ReadAsAsked) {
    const ReadOnlyRow& row = GetParam();
    CommandLine line(row.Args);

    OptionsType options;
    // The environment value is the seventh argument; the three nulls before and after the record
    // leave code page, mouse and graphics unset.
    EXPECT_EQ(parseOptions(line.argc(), line.argv(), nullptr, &options, nullptr, nullptr,
                           row.Env),
              row.Result);
    EXPECT_EQ(options.ReadOnly, row.ReadOnly);
    if (row.Problem) {
        // "--read-only=1" must fail with the general message for an option without a value, while
        // the variable, which does take 1 or 0, has its own.
        EXPECT_NE(options.Problem.find(row.Problem), std::string::npos) << options.Problem;
    } else {
        EXPECT_EQ(options.Problem, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadOnlyOption, testing::ValuesIn(ReadOnlyRows), harness::CaseName{});
