// Writing a file in place of another: every system call that writes goes
// through the seam, so that tests can fail each step in turn.
#include "platform/safewrite.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/syscalls.h"

namespace platform {

namespace {

// Temporary names tried before giving up: each one taken means another
// writer of the same process id left it, which a few tries get past.
constexpr unsigned NameTries = 100;

// The folder's entries made durable: the rename is on the disk once this
// returns 0.
int syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = syncFile(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// The temporary file given up: closed (when open) and removed.
int giveUp(int fd, const std::string& temp, int error) {
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    return error;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hiddenBeside(const std::string& path, const std::string& suffix) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return folder + "." + nameOf(path) + suffix;
}

std::string tempName(const std::string& target, unsigned n) {
    return hiddenBeside(target, ".new-" + std::to_string(getpid()) + "-" + std::to_string(n));
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

Replaced replaceFile(const std::string& target, mode_t mode, bool replace,
                     const std::function<int(int fd)>& writeBytes, const std::function<int()>& beforeRename) {
    Replaced result;
    std::string temp;
    int fd = -1;
    for (unsigned n = 0; n < NameTries && fd < 0; ++n) {
        temp = tempName(target, n);
        // Readable by no one else until it has the mode it is given.
        fd = createFile(temp.c_str(), O_WRONLY | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) {
            result.Error = errno;
            return result;
        }
    }
    if (fd < 0) {
        result.Error = EEXIST;
        return result;
    }

    if (const int error = writeBytes(fd); error != 0) {
        result.Error = giveUp(fd, temp, error);
        return result;
    }
    if (changeMode(fd, mode) != 0 || syncFile(fd) != 0) {
        result.Error = giveUp(fd, temp, errno);
        return result;
    }
    // A failed close has closed the file all the same; what it reports (a
    // network file system's late write error) means the bytes may not be there.
    if (closeFile(fd) != 0) {
        result.Error = giveUp(-1, temp, errno);
        return result;
    }
    if (beforeRename) {
        if (const int error = beforeRename(); error != 0) {
            result.Error = giveUp(-1, temp, error);
            return result;
        }
    }
    if (renameFile(temp.c_str(), target.c_str(), replace) != 0) {
        result.Error = giveUp(-1, temp, errno);
        return result;
    }
    result.FolderError = syncFolder(folderOf(target));
    return result;
}

}  // namespace platform
