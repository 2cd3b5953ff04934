// An export run for the tests: its standard output gathered in memory (or
// written to a descriptor), its messages gathered, its status kept.
#pragma once

#include <string>

#include "export/export.h"

namespace harness {

struct ExportRun {
    int Status;
    std::string Out, Err;
};

// fd below 0: standard output is gathered in Out.
inline ExportRun runExport(const exporting::Request& request, int fd = -1) {
    ExportRun r{};
    // Its buffer is large: one for the whole test binary.
    static exporting::Output out;
    out = exporting::Output{};
    if (fd >= 0)
        out.Fd = fd;
    else
        out.Capture = &r.Out;
    exporting::Messages err{&r.Err};
    r.Status = exporting::runExport(request, out, err);
    return r;
}

}  // namespace harness
