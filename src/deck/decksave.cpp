// The safe save: the checks, then the deck written beside its file and put
// in its place.
#include "deck/decksave.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "deck/deckwrite.h"
#include "deck/recovery.h"
#include "platform/files.h"
#include "platform/safewrite.h"
#include "platform/syscalls.h"

namespace deck {

namespace {

// Device and inode together identify a file whatever path led to it, so saveAs can tell that a
// link or another spelling names the deck's own file.
bool sameFile(const struct stat& st, const FileIdentity& id) {
    return static_cast<uint64_t>(st.st_dev) == id.Device && static_cast<uint64_t>(st.st_ino) == id.Inode;
}

// Compares only what stat gives, reading no bytes. The sign of st_size is tested before the cast,
// which would turn a negative size into a huge one.
bool sameState(const struct stat& st, const FileIdentity& id) {
    return sameFile(st, id) && st.st_size >= 0 && static_cast<uint64_t>(st.st_size) == id.Size &&
           st.st_mtim.tv_sec == id.ModifiedSeconds && st.st_mtim.tv_nsec == id.ModifiedNanoseconds;
}

// The hash and size of the file at path, read through the seam: 0, or the errno.
int hashFile(const std::string& path, uint64_t* hash, uint64_t* size) {
    int fd = -1;
    // One first try plus InterruptedRetries more, and only EINTR earns another; errno still
    // belongs to the last open when the loop ends.
    for (int tries = 0; tries <= platform::InterruptedRetries && fd < 0; ++tries) {
        fd = platform::openFile(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno != EINTR) break;
    }
    if (fd < 0) return errno;
    std::vector<uint8_t> buffer(size_t{64} << 10);
    uint64_t h = contentHash(nullptr, 0), at = 0;
    int interrupted = 0;
    for (;;) {
        const ssize_t got = platform::readFile(fd, buffer.data(), buffer.size(), at);
        // The offset has not moved, so the same piece is asked for again. The count is of
        // interruptions in a row: a read that gives bytes sets it back to 0.
        if (got < 0 && errno == EINTR && interrupted++ < platform::InterruptedRetries) continue;
        if (got < 0) {
            // Kept before close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (got == 0) break;
        interrupted = 0;
        h = contentHash(buffer.data(), static_cast<size_t>(got), h);
        at += static_cast<uint64_t>(got);
    }
    ::close(fd);
    *hash = h;
    *size = at;
    return 0;
}

// When the path cannot be resolved, as with a link that names nothing, it comes back as given.
std::string realPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string kept = real;
    std::free(real);
    return kept;
}

// The model written to target; its file saved (the model spent) or left as it was.
SaveResult saveTo(Edits* e, const std::string& target, mode_t mode, bool replace, bool checkOriginal) {
    bool changed = false;
    // A last look, just before the rename, that the deck was not changed
    // while it was being written.
    auto stillSame = [&]() {
        struct stat st;
        // A failed stat counts as a change. The bytes are not hashed again here, unlike in
        // checkDisk.
        changed = !(stat(e->Path.c_str(), &st) == 0 && sameState(st, e->Identity));
        return changed ? ECANCELED : 0;
    };
    std::function<int()> beforeRename;
    if (checkOriginal) beforeRename = stillSame;
    const platform::Replaced put = platform::replaceFile(
        target, mode, replace, [e](int fd) { return writeDeck(e, fd); }, beforeRename);
    // Tested before put.Error, so that a refusal by stillSame is reported as ChangedOnDisk and not
    // as a failure with ECANCELED.
    if (changed) return {SaveStatus::ChangedOnDisk, 0};
    // saveAs passes replace as false only when lstat found nothing, so here the name was taken
    // since then.
    if (put.Error == EEXIST && !replace) return {SaveStatus::Exists, 0};
    if (put.Error != 0) return {SaveStatus::Failed, put.Error};
    e->Spent = true;
    e->Changed = false;
    removeRecovery(e->Path);
    return {SaveStatus::Saved, put.FolderError};
}

}  // namespace

// The cheap comparison comes first, and the whole file is hashed only when it finds no difference.
// A file that is gone is Changed; any other stat error is Unreadable.
DiskState checkDisk(const Edits* e, int* error) {
    if (error) *error = 0;
    struct stat st;
    if (stat(e->Path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return DiskState::Changed;
        if (error) *error = errno;
        return DiskState::Unreadable;
    }
    if (!sameState(st, e->Identity)) return DiskState::Changed;
    uint64_t hash = 0, size = 0;
    // Stays ENOMEM if hashFile throws before it can return a value.
    int failed = ENOMEM;
    try {
        failed = hashFile(e->Path, &hash, &size);
    } catch (const std::bad_alloc&) {}
    if (failed != 0) {
        if (error) *error = failed;
        return DiskState::Unreadable;
    }
    return hash == e->Identity.Hash && size == e->Identity.Size ? DiskState::Same : DiskState::Changed;
}

namespace {

SaveResult save(Edits* e, SaveOptions options) {
    if (e->Spent) return {SaveStatus::Spent, 0};
    if (e->Damaged) return {SaveStatus::Damaged, 0};
    if (!options.OverwriteChanged) {
        int error = 0;
        switch (checkDisk(e, &error)) {
        case DiskState::Same: break;
        case DiskState::Changed: return {SaveStatus::ChangedOnDisk, 0};
        case DiskState::Unreadable: return {SaveStatus::Failed, error};
        }
    }
    struct stat st;
    // The mask keeps the permission bits and drops the file type: 0100644 becomes 0644. If the
    // file is gone, the mode held in the model serves.
    const mode_t mode = stat(e->Path.c_str(), &st) == 0 ? st.st_mode & 07777 : e->Identity.Mode;
    return saveTo(e, e->Path, mode, true, !options.OverwriteChanged);
}

SaveResult saveAs(Edits* e, const std::string& path, SaveOptions options) {
    if (e->Spent) return {SaveStatus::Spent, 0};
    if (path.empty()) return {SaveStatus::Failed, ENOENT};
    struct stat there;
    // lstat sees the link itself, so a link that names nothing still counts as a name already
    // taken.
    if (lstat(path.c_str(), &there) != 0) {
        if (errno != ENOENT) return {SaveStatus::Failed, errno};
        return saveTo(e, path, platform::newFileMode(), false, false);
    }
    // A link is followed to the file it names; one that names nothing is
    // itself what is replaced.
    const std::string target = realPath(path);
    struct stat st;
    if (stat(target.c_str(), &st) != 0) st = there;
    // Comes before the ReplaceExisting test: the deck's own file is governed by OverwriteChanged
    // and the Damaged check in save.
    if (sameFile(st, e->Identity)) return save(e, options);
    if (S_ISDIR(st.st_mode)) return {SaveStatus::Failed, EISDIR};
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return {SaveStatus::Failed, EINVAL};
    if (!options.ReplaceExisting) return {SaveStatus::Exists, 0};
    return saveTo(e, target, st.st_mode & 07777, true, false);
}

}  // namespace

// Running out of memory while saving comes back as a status, so bad_alloc does not reach the
// caller.
SaveResult saveDeck(Edits* e, SaveOptions options) {
    try {
        return save(e, options);
    } catch (const std::bad_alloc&) {
        return {SaveStatus::Failed, ENOMEM};
    }
}

SaveResult saveDeckAs(Edits* e, const std::string& path, SaveOptions options) {
    try {
        return saveAs(e, path, options);
    } catch (const std::bad_alloc&) {
        return {SaveStatus::Failed, ENOMEM};
    }
}

}  // namespace deck
