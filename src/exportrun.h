// The export modes started from the command line.
#pragma once

#include "options.h"

// The whole run from main, as the command line asks: the cards decoded from
// the chosen code page, standard output written without stdio, SIGPIPE
// turned into a write error so that a closed pipe ends the run quietly.
int exportMain(const OptionsType& options);
