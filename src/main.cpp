// The executable: a terminal around the program.
#include <unistd.h>
#include <cstdio>

#include "console/terminal.h"
#include "stackleaf.h"

int main(int argc, char** argv) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("stackleaf: standard input and output must be a terminal\n", stderr);
        return 2;
    }
    if (!con::terminal::start()) {
        std::fputs("stackleaf: cannot set up the terminal\n", stderr);
        return 2;
    }
    int status = stackleafMain(argc, argv);
    con::shutdown();
    return status;
}
