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

size_t lines(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

struct CommandRow {
    const char* Name;
    const char* Env;
    const char* Args;
    int Status;
    bool UsageOnStdout;
    bool UsageOnStderr;
    const char* FirstErrLine;  // exactly; null when standard error only holds the usage or nothing
};

const CommandRow CommandRows[] = {
    {"Help", "", "--help", 0, true, false, nullptr},
    {"HelpBeatsABadCodePage", "", "-c nonsense --help", 0, true, false, nullptr},
    {"UnknownOption", "", "--bogus cards", 2, false, true, "stackleaf: unknown option '--bogus'"},
    {"MissingValue", "", "cards -c", 2, false, true, "stackleaf: option '-c' needs a value"},
    {"UnknownCodePage", "", "-c nonsense cards", 2, false, false, "stackleaf: nonsense: unknown code page"},
    {"MultiByteCodePage", "", "--codepage=UTF-8 cards", 2, false, false,
     "stackleaf: UTF-8: not a single-byte code page"},
    {"BadCodePageFromTheEnvironment", "STACKLEAF_CODEPAGE=nonsense", "cards", 2, false, false,
     "stackleaf: nonsense: unknown code page"},
    // the option wins: the run goes on, to find no terminal
    {"OptionWinsOverABadEnvironment", "STACKLEAF_CODEPAGE=nonsense", "-c 1252 cards", 2, false, false,
     "stackleaf: standard input and output must be a terminal"},
    {"GoodCodePageGoesOn", "", "-c windows-1252 cards", 2, false, false,
     "stackleaf: standard input and output must be a terminal"},
};

class CommandLine : public testing::TestWithParam<CommandRow> {};

TEST_P(CommandLine, StatusAndStreams) {
    const CommandRow& row = GetParam();
    const Ended ended = run(row.Env, row.Args);
    EXPECT_EQ(ended.Status, row.Status);
    const bool usageOut = ended.Out.rfind("Usage: stackleaf ", 0) == 0;
    EXPECT_EQ(usageOut, row.UsageOnStdout) << ended.Out;
    if (!row.UsageOnStdout) {
        EXPECT_EQ(ended.Out, "");
    }
    EXPECT_EQ(ended.Err.find("Usage: stackleaf ") != std::string::npos, row.UsageOnStderr) << ended.Err;
    if (row.FirstErrLine) {
        EXPECT_EQ(ended.Err.substr(0, ended.Err.find('\n')), row.FirstErrLine);
        if (!row.UsageOnStderr) {
            EXPECT_EQ(lines(ended.Err), 1u) << ended.Err;
        }
    } else {
        EXPECT_EQ(ended.Err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CommandLine, testing::ValuesIn(CommandRows), harness::CaseName{});

TEST(CommandLineHelp, NamesEveryOption) {
    const Ended ended = run("", "--help");
    for (const char* option : {"--codepage=NAME", "-c,", "--help", "STACKLEAF_CODEPAGE", "--"})
        EXPECT_NE(ended.Out.find(option), std::string::npos) << option;
}

}  // namespace
