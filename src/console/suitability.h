// Whether the terminal the program was started in can show its screen, from
// what the environment says before the terminal is taken: TERM and the
// character set of the locale.
#pragma once

#include <string>

namespace con::suitability {

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG) as the C
// library names it; for a locale that is not installed, the ".charset" part
// of its name; empty when neither tells.
std::string localeCharset();

// Why the screen cannot be shown, one line without the program's name, or
// empty when it can. term is TERM (null when unset), charset the locale's.
std::string refusal(const char* term, const std::string& charset);

// Whether mouse reports are best left off unless asked for: GNU screen (STY
// set, no tmux between) holds a lone Esc while any mouse mode is on, until
// the next byte comes, so Esc would close nothing and could join the next
// key as Alt. sty and tmux are STY and TMUX (null when unset).
bool mouseHoldsEscape(const char* sty, const char* tmux);

}  // namespace con::suitability
