// New files in the run's folders: made under a temporary name with O_EXCL,
// written, then linked to their name, which fails rather than replace
// anything, and the temporary name removed.
#include "export/newfile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

// ==== the folder =============================================================

bool openFolder(const char* path, OutputFolder& folder, std::string& why) {
    folder = OutputFolder{};
    if (!*path) {
        why = "no folder named";
        return false;
    }
    if (mkdir(path, 0777) != 0 && errno != EEXIST) {
        why = std::string("cannot make the folder: ") + std::strerror(errno);
        return false;
    }
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot open the folder: ") + std::strerror(errno);
        return false;
    }
    folder.Fd = fd;
    folder.Path = path;
    while (folder.Path.size() > 1 && folder.Path.back() == '/') folder.Path.pop_back();
    return true;
}

void closeFolder(OutputFolder& folder) {
    if (folder.Fd >= 0) close(folder.Fd);
    folder = OutputFolder{};
}

std::string pathIn(const OutputFolder& folder, const std::string& name) {
    return (folder.Path == "/" ? "" : folder.Path) + "/" + name;
}

// ==== the temporary file a signal removes ====================================

namespace {

// The one temporary file being written, for the signal handler: its folder
// and name are set before Armed, and Armed is cleared before they change.
volatile sig_atomic_t Armed = 0;
int ArmedFolder = -1;
char ArmedName[64];

constexpr int GuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Previous[3];
int Guards = 0;

void removeTemporary(int signal) {
    const int saved = errno;
    if (Armed) unlinkat(ArmedFolder, ArmedName, 0);
    Armed = 0;
    // What the signal did before (its default: end the run), at once.
    for (size_t i = 0; i < std::size(GuardedSignals); ++i)
        if (GuardedSignals[i] == signal) sigaction(signal, &Previous[i], nullptr);
    raise(signal);
    errno = saved;
}

void arm(int folder, const char* name) {
    ArmedFolder = folder;
    std::snprintf(ArmedName, sizeof ArmedName, "%s", name);
    Armed = 1;
}

void disarm() { Armed = 0; }

// A name no other run would choose: the process and a count.
std::string temporaryName(unsigned count) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%ld-%u.tmp", TemporaryPrefix, static_cast<long>(getpid()), count);
    return name;
}

// The whole file given its name, never over anything: a hard link, or where
// the file system has none, a rename that refuses to replace.
int giveName(int folder, const std::string& from, const std::string& to) {
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return errno;
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return errno;
}

}  // namespace

TemporaryFileGuard::TemporaryFileGuard() {
    if (Guards++ > 0) return;
    struct sigaction action {};
    action.sa_handler = removeTemporary;
    sigemptyset(&action.sa_mask);
    for (int s : GuardedSignals) sigaddset(&action.sa_mask, s);
    for (size_t i = 0; i < std::size(GuardedSignals); ++i) {
        sigaction(GuardedSignals[i], nullptr, &Previous[i]);
        // An ignored signal (SIGHUP under nohup) stays ignored.
        if (Previous[i].sa_handler != SIG_IGN) sigaction(GuardedSignals[i], &action, nullptr);
    }
}

TemporaryFileGuard::~TemporaryFileGuard() {
    if (--Guards > 0) return;
    for (size_t i = 0; i < std::size(GuardedSignals); ++i) sigaction(GuardedSignals[i], &Previous[i], nullptr);
}

// ==== writing ================================================================

namespace {

// The temporary file, removed however writeNewFile is left, an exception
// from the writer too; after a rename nothing is left to remove.
struct Temporary {
    int Folder;
    std::string Name;
    int Fd = -1;

    ~Temporary() {
        if (Fd >= 0) close(Fd);
        if (!Name.empty()) unlinkat(Folder, Name.c_str(), 0);
        disarm();
    }
};

}  // namespace

FileWrite writeNewFile(const OutputFolder& folder, const std::string& name,
                       const std::function<bool(int fd, std::string& why)>& write, std::string& why) {
    // Work not done for a name that is taken; the link below is what decides.
    struct stat st;
    if (fstatat(folder.Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return FileWrite::Exists;

    static unsigned count = 0;
    Temporary temporary{folder.Fd, {}};
    for (int tries = 0; tries < 100 && temporary.Fd < 0; ++tries) {
        const std::string candidate = temporaryName(count++);
        arm(folder.Fd, candidate.c_str());
        temporary.Fd =
            openat(folder.Fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (temporary.Fd >= 0) {
            temporary.Name = candidate;
        } else {
            disarm();
            if (errno != EEXIST) break;
        }
    }
    if (temporary.Fd < 0) {
        why = std::strerror(errno);
        return FileWrite::Failed;
    }
    bool ok = write(temporary.Fd, why);
    const int closed = close(temporary.Fd);
    temporary.Fd = -1;
    if (closed != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) return FileWrite::Failed;
    const int error = giveName(folder.Fd, temporary.Name, name);
    if (error == 0) return FileWrite::Written;
    if (error == EEXIST) return FileWrite::Exists;
    why = std::strerror(error);
    return FileWrite::Failed;
}

}  // namespace exporting
