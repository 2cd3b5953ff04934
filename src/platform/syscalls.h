// The system calls card files are read with, open and pread, and those
// files are written and put in place with, behind a seam, so that tests can
// make them fail the way a failing or full disk, a network file system or a
// signal would.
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

// ==== the write side =========================================================

// open(2) with O_CREAT, write(2), fsync(2), fchmod(2), rename(2) and close(2)
// of a file written, or the fault a test has set for this call. A rename
// that must not replace a file already at `to` fails with EEXIST then
// (renameat2's RENAME_NOREPLACE; where the file system knows no such
// rename, a look before an ordinary rename).
int createFile(const char* path, int flags, mode_t mode);
ssize_t writeFile(int fd, const void* data, size_t n);
int syncFile(int fd);
int changeMode(int fd, mode_t mode);
int renameFile(const char* from, const char* to, bool replace = true);
int closeFile(int fd);

enum class WriteCall { Create, Write, Sync, ChangeMode, Rename, Close };

// As a write's error: the write takes about half of what it was given (at
// least a byte) and succeeds, as a pipe or a signal can make it.
constexpr int ShortWrite = -1;

// From the nth call of `call` from now on (1-based), count calls fail with
// the errno `error` (every call from then on when count is negative); error
// 0 or nth 0 turns it off. A failed close has closed the file all the same.
void failWriteCalls(WriteCall call, int error, long nth = 1, long count = 1);
// Turns every write-side fault off.
void clearWriteFaults();
// Calls of one of them since the program started.
long writeCalls(WriteCall call);

}  // namespace platform
