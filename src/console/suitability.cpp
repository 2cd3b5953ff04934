// A dumb terminal cannot move its cursor, and a terminal set to a character
// set other than UTF-8 shows every frame as garbage: both are refused before
// the terminal is taken, with one line that says what to change. Under C and
// POSIX (ASCII) the frames go out in UTF-8 all the same, which is what nearly
// every terminal today shows right.
#include "console/suitability.h"

#include <langinfo.h>
#include <locale.h>
#include <cstdlib>
#include <cstring>

namespace con::suitability {

namespace {

// "UTF-8", "utf8", "ANSI_X3.4-1968" and "US-ASCII" the same way: small
// letters and digits only.
std::string folded(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

bool shownInUtf8(const std::string& charset) {
    const std::string name = folded(charset);
    return name.empty() || name == "utf8" || name == "ansix341968" || name == "ascii" || name == "usascii";
}

const char* localeName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

std::string localeCharset() {
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{})) {
        std::string charset = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
        return charset;
    }
    const char* name = localeName();
    const char* dot = name ? std::strchr(name, '.') : nullptr;
    if (!dot) return "";
    std::string charset(dot + 1);
    return charset.substr(0, charset.find('@'));
}

std::string refusal(const char* term, const std::string& charset) {
    if (term && std::strcmp(term, "dumb") == 0) return "the terminal (TERM=dumb) cannot show a full screen";
    if (!shownInUtf8(charset))
        return "the locale's character set is " + charset + ", not UTF-8 (try LC_ALL=C.UTF-8)";
    return "";
}

bool mouseHoldsEscape(const char* sty, const char* tmux) {
    return sty && *sty && !(tmux && *tmux);
}

}  // namespace con::suitability
