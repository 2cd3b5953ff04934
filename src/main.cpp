// The executable: the command line read, then a terminal around the program.
#include <langinfo.h>
#include <unistd.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/names.h"
#include "console/suitability.h"
#include "console/terminal.h"
#include "exportrun.h"
#include "options.h"
#include "viewer/stackleaf.h"

int main(int argc, char** argv) {
    OptionsType options;
    int ended = prepareRun(argc, argv, &options);
    if (ended >= 0) return ended;
    // The export modes write to standard output and files: no terminal.
    if (options.Mode != RunMode::View || options.PicturesDir || options.ObjectsDir) return exportMain(options);

    // File names are spelled as the locale spells them.
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    con::names::spellInUtf8(utf8);

    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("stackleaf: standard input and output must be a terminal\n", stderr);
        return 2;
    }
    const std::string refusal =
        con::suitability::refusal(std::getenv("TERM"), con::suitability::localeCharset());
    if (!refusal.empty()) {
        std::fprintf(stderr, "stackleaf: %s\n", refusal.c_str());
        return 2;
    }
    if (!con::terminal::start({options.Mouse, utf8, options.Graphics})) {
        std::fputs("stackleaf: cannot set up the terminal\n", stderr);
        return 2;
    }
    // The viewer takes its deck as argv[1]: the operands, the options left out.
    std::vector<char*> viewerArgs{argv[0]};
    viewerArgs.insert(viewerArgs.end(), options.Decks.begin(), options.Decks.end());
    viewerArgs.push_back(nullptr);
    int status = stackleafMain(static_cast<int>(viewerArgs.size()) - 1, viewerArgs.data());
    con::shutdown();
    return status;
}
