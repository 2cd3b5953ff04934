// The command line's record turned into an export request.
#include "exportrun.h"

#include <csignal>

#include "export/export.h"
#include "text/codepage.h"

int exportMain(const OptionsType& options) {
    using namespace exporting;
    Request request;
    switch (options.Mode) {
    case RunMode::Print: request.Form = Mode::Print; break;
    case RunMode::Json: request.Form = Mode::Json; break;
    case RunMode::List: request.Form = Mode::List; break;
    case RunMode::Csv: request.Form = Mode::Csv; break;
    case RunMode::Html: request.Form = Mode::Html; break;
    case RunMode::View: request.Form = Mode::None; break;
    }
    request.PicturesDir = options.PicturesDir;
    request.ObjectsDir = options.ObjectsDir;
    request.Decks.assign(options.Decks.begin(), options.Decks.end());
    static CodeTable table;
    buildCodeTable(table, text::codepage::decode);
    request.Table = &table;

    // A closed pipe comes back as EPIPE from write, which ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
    static Output out;
    Messages err;
    return runExport(request, out, err);
}
