// The terminal backend: raw mode, the alternate screen, the presenter and
// the key decoder behind getEvent, and the terminal given back on every way out.
#pragma once

#include "console/graphics.h"

namespace con::terminal {

struct Settings {
    // Mouse reports asked for; off, the terminal keeps the mouse for its own
    // selection. Pastes are bracketed either way.
    bool Mouse = true;
    // The locale's character set is UTF-8; when not, xterm's eight-bit Alt
    // may come as raw bytes.
    bool Utf8Locale = true;
    // How pictures are drawn: Auto goes by the environment, then by what
    // the terminal answers to a few questions, asked at the take.
    graphics::Mode Graphics = graphics::Mode::Auto;
};

// Takes the terminal (standard input and output) and makes it getEvent's
// source; installs con::shutdown's hook and the signal handlers. False when
// the terminal cannot be set up.
bool start(const Settings& settings);

}  // namespace con::terminal
