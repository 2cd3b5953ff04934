// What the environment says before the terminal is taken: a dumb terminal
// and a locale whose character set is not UTF-8 are refused, anything else
// is shown in UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "console/suitability.h"

namespace {

using con::suitability::localeCharset;
using con::suitability::refusal;

TEST(Suitability, DumbTerminalsAndOtherCharsetsAreRefused) {
    const std::string dumb = "the terminal (TERM=dumb) cannot show a full screen";
    const struct {
        const char* Term;
        const char* Charset;
        std::string Refusal;
    } rows[] = {
        {"xterm-256color", "UTF-8", ""},
        {"screen", "utf8", ""},
        {nullptr, "UTF-8", ""},  // TERM unset: carry on
        {"", "UTF-8", ""},
        {"dumb", "UTF-8", dumb},
        {"dumb", "ISO-8859-1", dumb},
        {"dumber", "UTF-8", ""},
        // C and POSIX: ASCII, drawn in UTF-8 all the same
        {"xterm", "ANSI_X3.4-1968", ""},
        {"xterm", "US-ASCII", ""},
        {"xterm", "", ""},  // nothing told
        {"xterm", "ISO-8859-1", "the locale's character set is ISO-8859-1, not UTF-8 (try LC_ALL=C.UTF-8)"},
        {"xterm", "iso885915", "the locale's character set is iso885915, not UTF-8 (try LC_ALL=C.UTF-8)"},
        {"xterm", "KOI8-R", "the locale's character set is KOI8-R, not UTF-8 (try LC_ALL=C.UTF-8)"},
        {"xterm", "GB18030", "the locale's character set is GB18030, not UTF-8 (try LC_ALL=C.UTF-8)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(refusal(row.Term, row.Charset), row.Refusal)
            << (row.Term ? row.Term : "(unset)") << ", " << row.Charset;
}

// Sets the locale variables for one test and puts them back after it.
class LocaleVariables : public testing::Test {
protected:
    static constexpr const char* Names[] = {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"};

    void SetUp() override {
        for (size_t i = 0; i < std::size(Names); ++i) {
            const char* value = std::getenv(Names[i]);
            if (value) Saved[i] = value;
            unsetenv(Names[i]);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(Names); ++i)
            if (Saved[i])
                setenv(Names[i], Saved[i]->c_str(), 1);
            else
                unsetenv(Names[i]);
    }
    static void set(const char* name, const char* value) { setenv(name, value, 1); }

    std::optional<std::string> Saved[std::size(Names)];
};

TEST_F(LocaleVariables, CharsetOfTheLocaleThatRules) {
    // Installed everywhere: C, POSIX and C.UTF-8.
    EXPECT_EQ(localeCharset(), "ANSI_X3.4-1968");
    set("LANG", "C.UTF-8");
    EXPECT_EQ(localeCharset(), "UTF-8");
    set("LC_CTYPE", "POSIX");
    EXPECT_EQ(localeCharset(), "ANSI_X3.4-1968");
    set("LC_ALL", "C.UTF-8");
    EXPECT_EQ(localeCharset(), "UTF-8");
}

TEST_F(LocaleVariables, ALocaleNotInstalledIsKnownByItsName) {
    const struct {
        const char* Lang;
        const char* Charset;
    } rows[] = {
        {"xx_YY.ISO-8859-1", "ISO-8859-1"},
        {"xx_YY.ISO-8859-15@euro", "ISO-8859-15"},
        {"xx_YY.UTF-8", "UTF-8"},
        {"xx_YY", ""},
        {"xx_YY@euro", ""},
    };
    for (const auto& row : rows) {
        set("LANG", row.Lang);
        EXPECT_EQ(localeCharset(), row.Charset) << row.Lang;
    }
    // LC_ALL before LC_CTYPE before LANG, an empty one passed over
    set("LC_CTYPE", "xx_YY.KOI8-R");
    EXPECT_EQ(localeCharset(), "KOI8-R");
    set("LC_ALL", "");
    EXPECT_EQ(localeCharset(), "KOI8-R");
    set("LC_ALL", "xx_ZZ.ISO-8859-2");
    EXPECT_EQ(localeCharset(), "ISO-8859-2");
}

// GNU screen itself, not tmux run inside it, holds Esc for the mouse.
TEST(Suitability, TheMouseIsLeftOffUnderGnuScreenAlone) {
    const struct {
        const char* Sty;
        const char* Tmux;
        bool Holds;
    } rows[] = {
        {nullptr, nullptr, false},
        {"1234.pts-0.host", nullptr, true},
        {"1234.pts-0.host", "/tmp/tmux-0/default,99,0", false},  // tmux inside screen
        {nullptr, "/tmp/tmux-0/default,99,0", false},
        {"", nullptr, false},
        {"1234.pts-0.host", "", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(con::suitability::mouseHoldsEscape(row.Sty, row.Tmux), row.Holds)
            << (row.Sty ? row.Sty : "(unset)") << " / " << (row.Tmux ? row.Tmux : "(unset)");
}

}  // namespace
