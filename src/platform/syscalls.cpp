/*
 * Wraps file system calls so that a planned fault can stand in for a call's result. A fail
 * function stores a countdown in a file-level plan, and each wrapper steps its plan once per call,
 * then returns the fault, shortens the transfer or makes the real call. Reads and opens each have
 * a plan that can pass on to a second fault; the write side keeps one plan for each kind of call.
 */
#include "platform/syscalls.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A fault waiting for its call: Start counts down to the first faulty call,
// Left the calls still to meet Fault (below 0: no end), then After for good.
struct Planned {
    ReadFault Fault = ReadFault::None;
    ReadFault After = ReadFault::None;
    long Start = 0;
    long Left = 0;
    long Calls = 0;
};

Planned Reads;
Planned Opens;

void plan(Planned& p, ReadFault fault, long nth, long count, ReadFault after) {
    // A plan with only `after` set counts as on: fault None, count 3 and after Error give three
    // clean calls, then errors.
    const bool on = nth > 0 && (fault != ReadFault::None || after != ReadFault::None);
    p.Fault = on ? fault : ReadFault::None;
    p.After = on ? after : ReadFault::None;
    p.Start = nth;
    p.Left = count;
}

// The fault this call meets, if any.
ReadFault nextFault(Planned& p) {
    ++p.Calls;
    if (p.Fault == ReadFault::None && p.After == ReadFault::None) return ReadFault::None;
    // With nth 3, count 2: calls 1 and 2 bring Start down to 1 and pass, calls 3 and 4 use up Left
    // and meet Fault, and call 5 onwards gets After. A negative Left is never counted down, so
    // After is not reached.
    if (p.Start > 1) {
        --p.Start;
        return ReadFault::None;
    }
    if (p.Left == 0) return p.After;
    if (p.Left > 0) --p.Left;
    return p.Fault;
}

}  // namespace

int openFile(const char* path, int flags) {
    switch (nextFault(Opens)) {
    case ReadFault::Error: errno = EIO; return -1;
    case ReadFault::Interrupted: errno = EINTR; return -1;
    case ReadFault::Denied: errno = EACCES; return -1;
    default: return open(path, flags);
    }
}

ssize_t readFile(int fd, void* buffer, size_t n, uint64_t offset) {
    switch (nextFault(Reads)) {
    case ReadFault::Error: errno = EIO; return -1;
    case ReadFault::Interrupted: errno = EINTR; return -1;
    case ReadFault::Denied: errno = EACCES; return -1;
    case ReadFault::EndOfFile: return 0;
    case ReadFault::Short:
        // 9 becomes 4, but 1 stays 1, since a read of 0 bytes would look like the end of the file.
        if (n > 1) n /= 2;
        break;
    case ReadFault::None: break;
    }
    return pread(fd, buffer, n, static_cast<off_t>(offset));
}

void failReads(ReadFault fault, long nth, long count, ReadFault after) {
    plan(Reads, fault, nth, count, after);
}
void failOpens(ReadFault fault, long nth, long count, ReadFault after) {
    plan(Opens, fault, nth, count, after);
}

long readCalls() { return Reads.Calls; }
long openCalls() { return Opens.Calls; }

// ==== the write side =========================================================

namespace {

// A write-side call's fault: Start counts down to the first faulty call,
// Left the faulty calls still to come (below 0: no end).
struct WritePlan {
    int Error = 0;
    long Start = 0;
    long Left = 0;
    long Calls = 0;
};

// Close must stay the last enumerator: the array is sized from it and indexed by the enum's value.
constexpr int WriteCallKinds = static_cast<int>(WriteCall::Close) + 1;
WritePlan WritePlans[WriteCallKinds];

WritePlan& planFor(WriteCall call) { return WritePlans[static_cast<int>(call)]; }

// The errno this call fails with, ShortWrite, or 0.
int writeFault(WriteCall call) {
    WritePlan& p = planFor(call);
    ++p.Calls;
    if (p.Error == 0) return 0;
    if (p.Start > 1) {
        --p.Start;
        return 0;
    }
    // Once the count is used up, calls go through again; there is no second fault here.
    if (p.Left == 0) return 0;
    if (p.Left > 0) --p.Left;
    return p.Error;
}

// A call that fails: errno set, -1 returned.
int failed(int error) {
    errno = error;
    return -1;
}

}  // namespace

int createFile(const char* path, int flags, mode_t mode) {
    const int error = writeFault(WriteCall::Create);
    // ShortWrite is negative, so outside writeFile it counts as no fault.
    return error > 0 ? failed(error) : open(path, flags | O_CREAT, mode);
}

ssize_t writeFile(int fd, const void* data, size_t n) {
    const int error = writeFault(WriteCall::Write);
    if (error > 0) return failed(error);
    if (error == ShortWrite && n > 1) n /= 2;
    return write(fd, data, n);
}

int syncFile(int fd) {
    const int error = writeFault(WriteCall::Sync);
    return error > 0 ? failed(error) : fsync(fd);
}

int changeMode(int fd, mode_t mode) {
    const int error = writeFault(WriteCall::ChangeMode);
    return error > 0 ? failed(error) : fchmod(fd, mode);
}

int renameFile(const char* from, const char* to, bool replace) {
    const int error = writeFault(WriteCall::Rename);
    if (error > 0) return failed(error);
    if (replace) return std::rename(from, to);
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // These errors mean that the no-replace rename is not supported, so the fallback below is
    // tried; any other, EEXIST included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    struct stat st;
    // lstat looks at a symbolic link itself, so a link to nothing still counts as a name in use.
    if (lstat(to, &st) == 0) return failed(EEXIST);
    return std::rename(from, to);
}

int closeFile(int fd) {
    const int error = writeFault(WriteCall::Close);
    // The real close comes before the planned failure, so a test's fault never leaves the
    // descriptor open.
    const int closed = close(fd);
    return error > 0 ? failed(error) : closed;
}

void failWriteCalls(WriteCall call, int error, long nth, long count) {
    WritePlan& p = planFor(call);
    const bool on = nth > 0 && error != 0;
    p.Error = on ? error : 0;
    p.Start = nth;
    p.Left = count;
}

void clearWriteFaults() {
    // Error 0 alone turns a plan off; Calls keeps its total.
    for (WritePlan& p : WritePlans) p.Error = 0;
}

long writeCalls(WriteCall call) { return planFor(call).Calls; }

}  // namespace platform
