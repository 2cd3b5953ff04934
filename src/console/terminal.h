// The terminal backend: raw mode, the alternate screen, the presenter and
// the key decoder behind getch, and the terminal given back on every way out.
#pragma once

namespace con::terminal {

// Takes the terminal (standard input and output) and makes it getch's key
// source; installs con::shutdown's hook and the signal handlers. False when
// the terminal cannot be set up.
bool start();

}  // namespace con::terminal
