// A file written whole under a temporary name beside the one it replaces,
// then put in place by one rename: whoever opens the name finds the old file
// or the new one, never a part of either, and a failure at any step leaves
// the old one as it was and no temporary file behind.
#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

namespace platform {

struct Replaced {
    // The errno of the step that failed: nothing was put in place and the
    // temporary file is gone. 0 when the file is in place.
    int Error = 0;
    // Once in place: the errno of the folder's fsync when it failed (the new
    // file is there, but its name may not yet be on the disk).
    int FolderError = 0;
};

// Writes a new file through writeBytes (which returns 0 or an errno) under the
// temporary name tempName(target, n) in target's folder, created with
// O_EXCL so that it is no file already there (the next n is tried when it
// is); gives it mode, syncs it, closes it and renames it to target, then
// syncs the folder. Without replace, a file already at target is left and
// the error is EEXIST. beforeRename, when given, is asked just before the
// rename: an errno from it stops there as any failure does.
Replaced replaceFile(const std::string& target, mode_t mode, bool replace,
                     const std::function<int(int fd)>& writeBytes,
                     const std::function<int()>& beforeRename = {});

// The temporary name for target: ".NAME.new-PID-N" in its folder.
std::string tempName(const std::string& target, unsigned n);
// A hidden name beside path: ".NAME" and suffix, in path's folder.
std::string hiddenBeside(const std::string& path, const std::string& suffix);

// The permission bits a new file gets: 0666 less the umask.
mode_t newFileMode();

// A path's folder ("." for a bare name, "/" for one at the root) and its
// last component.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

}  // namespace platform
