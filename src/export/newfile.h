// Files made in a folder opened for the run (--pictures, --objects). Each
// is written under a temporary name of its own in the folder and given its
// name only when it is whole, never over a file or a link already there and
// never outside the folder, so a name in the folder is always a whole file.
// A signal that ends the run (SIGINT, SIGTERM, SIGHUP) removes the temporary
// file being written before the run ends.
#pragma once

#include <functional>
#include <string>

namespace exporting {

// A folder open for the run.
struct OutputFolder {
    int Fd = -1;
    std::string Path;  // as named, without its trailing "/"
};
// Opens the folder, making it when it does not exist (its parent must).
// False with the reason when it cannot be used.
bool openFolder(const char* path, OutputFolder& folder, std::string& why);
void closeFolder(OutputFolder& folder);
// The path of a file in the folder, as the folder was named, so that it
// opens from where the run was.
std::string pathIn(const OutputFolder& folder, const std::string& name);

enum class FileWrite { Written, Exists, Failed };
// Writes a new file of that name in the folder with write, which is given
// the file's descriptor and returns false with the reason when it cannot.
// Exists when a file of that name is there already (it is left alone);
// Failed with the reason otherwise. Nothing is left of a file not written.
FileWrite writeNewFile(const OutputFolder& folder, const std::string& name,
                       const std::function<bool(int fd, std::string& why)>& write, std::string& why);

// While one is in scope, SIGINT, SIGTERM and SIGHUP first remove the
// temporary file being written, then do what they did before.
class TemporaryFileGuard {
public:
    TemporaryFileGuard();
    ~TemporaryFileGuard();
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
};

// The temporary names: hidden, so that nothing looking for the files takes
// one, and told by their beginning.
inline constexpr const char TemporaryPrefix[] = ".stackleaf-";

}  // namespace exporting
