#include "platform/syscalls.h"

#include <cerrno>

#include <fcntl.h>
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

}  // namespace platform
