// Key script entries by name, the one copy the tests share: plain keys are
// their codes, extended keys headless::ext(scan code); mouse reports and
// pastes as headless makes them.
#pragma once

#include "console/console.h"
#include "console/headless.h"

namespace harness::keynames {

using con::headless::ext;
using con::headless::paste;

constexpr int BS = con::KEY_BACKSPACE, ENTER = con::KEY_ENTER, ESC = con::KEY_ESC;

constexpr int UP = ext(con::SCAN_UP), DOWN = ext(con::SCAN_DOWN), LEFT = ext(con::SCAN_LEFT),
              RIGHT = ext(con::SCAN_RIGHT), HOME = ext(con::SCAN_HOME), END = ext(con::SCAN_END),
              PGUP = ext(con::SCAN_PGUP), PGDN = ext(con::SCAN_PGDN), INS = ext(con::SCAN_INS),
              DEL = ext(con::SCAN_DEL);

constexpr int F1 = ext(con::SCAN_F1), F2 = ext(con::SCAN_F2), F3 = ext(con::SCAN_F3), F4 = ext(con::SCAN_F4),
              F5 = ext(con::SCAN_F5), F6 = ext(con::SCAN_F6), F7 = ext(con::SCAN_F7), F8 = ext(con::SCAN_F8),
              F9 = ext(con::SCAN_F9), F10 = ext(con::SCAN_F10), F11 = ext(con::SCAN_F11),
              F12 = ext(con::SCAN_F12);

constexpr int ALT_O = ext(con::SCAN_ALT_O), ALT_S = ext(con::SCAN_ALT_S), ALT_F = ext(con::SCAN_ALT_F),
              ALT_H = ext(con::SCAN_ALT_H), ALT_X = ext(con::SCAN_ALT_X), ALT_C = ext(con::SCAN_ALT_C),
              ALT_E = ext(con::SCAN_ALT_E), ALT_Y = ext(con::SCAN_ALT_Y), ALT_N = ext(con::SCAN_ALT_N);

// The mouse on the screen's cell (col, row): a button pressed or released,
// the wheel turned.
constexpr int press(int col, int row, uint8_t button = con::MOUSE_LEFT, uint8_t mods = 0) {
    return con::headless::mouse(button, col, row, true, mods);
}
constexpr int release(int col, int row, uint8_t button = con::MOUSE_LEFT, uint8_t mods = 0) {
    return con::headless::mouse(button, col, row, false, mods);
}
constexpr int wheelUp(int col, int row) { return con::headless::mouse(con::MOUSE_WHEEL_UP, col, row); }
constexpr int wheelDown(int col, int row) { return con::headless::mouse(con::MOUSE_WHEEL_DOWN, col, row); }

}  // namespace harness::keynames
