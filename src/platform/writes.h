// Writing whole: the one loop every writer of the program goes through.
#pragma once

#include <cstddef>

namespace platform {

// Writes all n bytes to fd, through interrupted and short writes, waiting
// while fd would block; each write goes through the seam (syscalls.h). 0
// when every byte went, else the errno of the write that failed (EIO for
// one that wrote nothing).
int writeAll(int fd, const void* data, size_t n);

}  // namespace platform
