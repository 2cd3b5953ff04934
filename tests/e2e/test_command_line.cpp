// The command line as a shell sees it: the program run without a terminal,
// its status and what it wrote to standard output and standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "printing.h"
#include "tmux.h"

namespace {

using e2e::programPath;
using e2e::readFile;
using e2e::shellQuoted;
using harness::PrintTo;

struct Ended {
    int Status = -1;
    std::string Out, Err;
};

// Runs the program with this shell text after its name and environment,
// input from /dev/null.
Ended run(const std::string& env, const std::string& args) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(getpid());
    const auto out = dir / ("slf-cmd-out-" + tag), err = dir / ("slf-cmd-err-" + tag);
    const std::string command = "env -u STACKLEAF_CODEPAGE " + env + " " + shellQuoted(programPath()) + " " +
                                args + " < /dev/null > " + out.string() + " 2> " + err.string();
    const int status = std::system(command.c_str());
    Ended ended;
    if (WIFEXITED(status)) ended.Status = WEXITSTATUS(status);
    ended.Out = readFile(out);
    ended.Err = readFile(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return ended;
}

// Standard output begins with the usage.
const char* const Usage = "Usage: stackleaf ";
// --version's line, from project(VERSION).
const char* const VersionLine = "stackleaf " STACKLEAF_VERSION "\n";

// What follows every refusal of the command line, in place of the usage.
const std::string HintLine = "Try 'stackleaf --help' for more information.\n";

struct CommandRow {
    const char* Name;
    const char* Env;
    const char* Args;
    int Status;
    const char* Out;      // standard output: Usage for the usage, else exactly this
    const char* ErrLine;  // the one line on standard error; null when there is none
    bool Hint;            // the hint follows it
};

const CommandRow CommandRows[] = {
    {"Help", "", "--help", 0, Usage, nullptr, false},
    {"HelpBeatsABadCodePage", "", "-c nonsense --help", 0, Usage, nullptr, false},
    {"Version", "", "--version", 0, VersionLine, nullptr, false},
    {"VersionBeatsABadCodePage", "STACKLEAF_CODEPAGE=nonsense", "cards --version", 0, VersionLine, nullptr,
     false},
    {"UnknownOptionBeatsVersion", "", "--version --frob", 2, "", "stackleaf: unknown option '--frob'", true},
    {"UnknownOption", "", "--bogus cards", 2, "", "stackleaf: unknown option '--bogus'", true},
    {"UnknownShortOption", "", "cards -x", 2, "", "stackleaf: unknown option '-x'", true},
    {"MissingValue", "", "cards -c", 2, "", "stackleaf: option '-c' needs a value", true},
    {"ValueNotTaken", "", "--list=yes cards", 2, "", "stackleaf: option '--list=yes' takes no value", true},
    {"TwoModes", "", "--print --json cards", 2, "", "stackleaf: --print and --json do not go together", true},
    {"ModeWithoutADeck", "", "--list", 2, "", "stackleaf: --list needs a card file", true},
    {"UnknownCodePage", "", "-c nonsense cards", 2, "", "stackleaf: nonsense: unknown code page", true},
    {"MultiByteCodePage", "", "--codepage=UTF-8 cards", 2, "",
     "stackleaf: UTF-8: not a single-byte code page", true},
    // iconv would make these nothing, the locale's own code page (ASCII here).
    {"PunctuationIsNoCodePage", "", "--json -c '!' cards", 2, "", "stackleaf: !: unknown code page", true},
    {"SlashIsNoCodePage", "", "-c / cards", 2, "", "stackleaf: /: unknown code page", true},
    {"AtSignsAreNoCodePage", "", "--print -c @@ cards", 2, "", "stackleaf: @@: unknown code page", true},
    {"BadCodePageFromTheEnvironment", "STACKLEAF_CODEPAGE=nonsense", "cards", 2, "",
     "stackleaf: nonsense: unknown code page", true},
    // the option wins: the run goes on, to find no terminal
    {"OptionWinsOverABadEnvironment", "STACKLEAF_CODEPAGE=nonsense", "-c 1252 cards", 2, "",
     "stackleaf: standard input and output must be a terminal", false},
    {"GoodCodePageGoesOn", "", "-c windows-1252 cards", 2, "",
     "stackleaf: standard input and output must be a terminal", false},
};

class CommandLine : public testing::TestWithParam<CommandRow> {};

TEST_P(CommandLine, StatusAndStreams) {
    const CommandRow& row = GetParam();
    const Ended ended = run(row.Env, row.Args);
    EXPECT_EQ(ended.Status, row.Status);
    if (row.Out == Usage) {
        EXPECT_EQ(ended.Out.rfind(Usage, 0), 0u) << ended.Out;
    } else {
        EXPECT_EQ(ended.Out, row.Out);
    }
    // Exactly the line and the hint: never the usage on standard error.
    const std::string err = row.ErrLine ? std::string(row.ErrLine) + "\n" + (row.Hint ? HintLine : "") : "";
    EXPECT_EQ(ended.Err, err);
}

INSTANTIATE_TEST_SUITE_P(Rows, CommandLine, testing::ValuesIn(CommandRows), harness::CaseName{});

TEST(CommandLineHelp, NamesEveryOption) {
    const Ended ended = run("", "--help");
    for (const char* option : {"--codepage=NAME", "-c,", "--help", "--version", "STACKLEAF_CODEPAGE", "--print",
                               "--json", "--csv", "--html", "--list", "--pictures=DIR", "--objects=DIR", "--"})
        EXPECT_NE(ended.Out.find(option), std::string::npos) << option;
}

}  // namespace
