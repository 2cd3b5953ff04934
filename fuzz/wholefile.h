// Writing a whole file, and emptying a folder, for the fuzz targets, which
// cannot use the tests' toolkit (it reports through GoogleTest): a failure
// ends the run.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

inline void writeWholeFile(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

// Every file in the folder removed; a folder not there is empty already.
inline void emptyFolder(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            unlink((std::string(folder) + "/" + e->d_name).c_str());
    closedir(dir);
}
