/*
 * Keeps calling writeFile until the whole buffer has gone, moving past whatever each call took;
 * for n of 0 it makes no call.
 */
#include "platform/writes.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "platform/syscalls.h"

namespace platform {

int writeAll(int fd, const void* data, size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const ssize_t written = writeFile(fd, bytes, n);
        if (written > 0) {
            bytes += written;
            n -= static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            // Waits without a time limit instead of spinning; a signal here only leads to another
            // write.
            if (poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
        } else {
            // A write of 0 bytes sets no errno, hence EIO.
            return written < 0 ? errno : EIO;
        }
    }
    return 0;
}

}  // namespace platform
