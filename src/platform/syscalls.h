// The two system calls card files are read with, open and pread, behind a
// seam, so that tests can make them fail the way a failing disk, a network
// file system or a signal would.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/types.h>

namespace platform {

// open(2) and pread(2), or the fault a test has set for this call.
int openFile(const char* path, int flags);
ssize_t readFile(int fd, void* buffer, size_t n, uint64_t offset);

enum class ReadFault {
    None,
    Error,        // fails with EIO
    Short,        // reads only about half of what was asked (at least a byte)
    Interrupted,  // fails with EINTR, having read nothing
    EndOfFile,    // reads nothing, as if the file ended there
    Denied,       // fails with EACCES, as without the right to the file
};

// From the nth call of readFile from now on (1-based), count calls meet the
// fault (every call from then on when count is negative), and every call
// after them the fault `after`; None or nth 0 turns it off.
void failReads(ReadFault fault, long nth = 1, long count = -1, ReadFault after = ReadFault::None);
// The same for openFile, which knows Error, Interrupted and Denied only.
void failOpens(ReadFault fault, long nth = 1, long count = -1, ReadFault after = ReadFault::None);

// Calls of readFile and openFile since the program started.
long readCalls();
long openCalls();

}  // namespace platform
