// Letters compared without their case, as Unicode's simple case folding
// does it (one character to one character), for the scripts card files are
// written in: Latin (Basic, Latin-1, Extended-A and -B, Extended
// Additional), Greek and Cyrillic. Any other character folds to itself.
#pragma once

namespace text {

// The character c is taken as when its case does not count: capital and
// small letters (and Greek's final sigma) fold to one. foldCase('E') ==
// foldCase('e'), foldCase(U'Σ') == foldCase(U'ς').
char32_t foldCase(char32_t c);

}  // namespace text
