// Card files on a Unix file system. Names are found the way DOS would find
// them, and every read is a positioned read: the file has no position of its
// own, so a read can never land somewhere a previous read left it.
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/syscalls.h"

namespace platform {

// ==== the open files =======================================================

namespace {

// The read window holds one stretch of the file, read ahead so that the
// cards of one operation (a search visits them all) cost few system calls.
constexpr size_t WindowCapacity = size_t{1} << 18;
// A read that does not go on where the window ends takes at least this
// much: a card's two words and a text of the length Cardfile allows, in one
// call.
constexpr size_t JumpRead = 512;

}  // namespace

struct CardFile {
    int Fd;
    uint64_t Size;       // as taken at the start of the current operation
    uint64_t Operation;  // the operation the window and Size belong to
    unsigned char* Window;
    bool WindowRefused;  // no memory for it in this operation: read directly
    uint64_t WindowStart;
    size_t WindowLength;
    uint64_t BytesRead;  // by system calls, since the file was opened
    CardFile* Next;
    char* Path;  // the Unix path opened (std::malloc)
    // A card file held in memory (memoryCardFile): its bytes (new) stand in
    // for the file's, and Fd is -1.
    std::string* Held = nullptr;
    const unsigned char* Memory = nullptr;
    uint64_t MemorySize = 0;
};

namespace {

CardFile* OpenFiles = nullptr;

// Operations are numbered; a file's window serves only the one it was
// filled in. Outside any operation each read is one of its own.
uint64_t CurrentOperation = 1;
int OperationDepth = 0;

uint64_t currentSize(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

// One pread loop: goes on after short reads until the end of the file or an
// error; retries an interrupted call, but not without end.
size_t readFully(int fd, uint64_t offset, unsigned char* buffer, size_t n) {
    size_t done = 0;
    int interrupted = 0;  // in a row
    while (done < n) {
        ssize_t got = readFile(fd, buffer + done, n - done, offset + done);
        if (got < 0) {
            if (errno == EINTR && interrupted++ < InterruptedRetries) continue;
            break;
        }
        if (got == 0) break;
        interrupted = 0;
        done += static_cast<size_t>(got);
    }
    return done;
}

// The bytes of a card file from offset on, from its descriptor or its memory.
size_t readBytes(const CardFile* file, uint64_t offset, unsigned char* buffer, size_t n) {
    if (file->Fd >= 0) return readFully(file->Fd, offset, buffer, n);
    if (offset >= file->MemorySize) return 0;
    const uint64_t there = file->MemorySize - offset;
    const size_t got = there < n ? static_cast<size_t>(there) : n;
    std::memcpy(buffer, file->Memory + offset, got);
    return got;
}

// ==== finding a file by its DOS name =======================================

bool entryExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool sameIgnoringCase(const char* a, const std::string& b) { return stricmp(a, b.c_str()) == 0; }

// The entry of dir that a DOS name component stands for: the exact spelling
// when it exists, else the first entry in byte order that matches it ignoring
// ASCII case. Empty when there is none, with error the reason: ENOENT, or
// why the folder could not be looked in (EACCES for one without the right).
std::string findComponent(const std::string& dir, const std::string& name, int& error) {
    std::string exact = joinPath(dir, name);
    if (entryExists(exact)) return exact;
    error = errno == ENOTDIR ? ENOENT : errno;

    DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
    if (!listing) {
        if (errno != ENOENT && errno != ENOTDIR) error = errno;
        return {};
    }
    std::string best;
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
        if (!sameIgnoringCase(entry->d_name, name)) continue;
        if (!found || std::strcmp(entry->d_name, best.c_str()) < 0) {
            best = entry->d_name;
            found = true;
        }
    }
    closedir(listing);
    if (!found) return {};
    return joinPath(dir, best);
}

// The Unix path for a DOS name, or empty when some component is missing
// (error says why, as findComponent does).
std::string resolveDosName(const char* dosName, int& error) {
    std::string dir;
    const char* p = dosName;
    if (*p == '/' || *p == '\\') {
        dir = "/";
        while (*p == '/' || *p == '\\') ++p;
    }
    for (;;) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        std::string component(p, static_cast<size_t>(end - p));
        if (*end == '\0') {
            // The last component names the file; "CARDS." means CARDS.
            std::string path = findComponent(dir, component, error);
            if (path.empty() && !component.empty() && component.back() == '.') {
                component.pop_back();
                if (!component.empty()) path = findComponent(dir, component, error);
            }
            return path;
        }
        if (!component.empty()) {  // doubled separators name no extra level
            dir = findComponent(dir, component, error);
            if (dir.empty()) return {};
        }
        p = end + 1;
    }
}

}  // namespace

CardFile* openCardFile(const char* dosName, bool* interrupted, int* error) {
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = ENOENT;
    if (interrupted) *interrupted = false;
    if (!dosName || !*dosName) return nullptr;
    if (dosName[1] == ':') return nullptr;  // there are no drives here

    std::string path = resolveDosName(dosName, why);
    if (path.empty()) return nullptr;

    // Not blocking, so that a FIFO or a device is refused rather than waited on.
    int fd = -1;
    for (int tries = 0; tries <= InterruptedRetries; ++tries) {
        fd = openFile(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != EINTR) break;
    }
    if (fd < 0) {
        why = errno;
        if (interrupted) *interrupted = errno == EINTR;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = NotRegularFile;
        close(fd);
        return nullptr;
    }
    // Of the flags F_SETFL sets, the open gave only O_NONBLOCK: no need to ask.
    fcntl(fd, F_SETFL, 0);

    auto* file = static_cast<CardFile*>(std::malloc(sizeof(CardFile)));
    char* opened = static_cast<char*>(std::malloc(path.size() + 1));
    if (!file || !opened) {
        why = ENOMEM;
        std::free(file);
        std::free(opened);
        close(fd);
        return nullptr;
    }
    std::memcpy(opened, path.c_str(), path.size() + 1);
    *file = CardFile{fd, 0, 0, nullptr, false, 0, 0, 0, OpenFiles, opened};
    OpenFiles = file;
    return file;
}

void closeCardFile(CardFile* file) {
    if (!file) return;
    for (CardFile** link = &OpenFiles; *link; link = &(*link)->Next) {
        if (*link == file) {
            *link = file->Next;
            break;
        }
    }
    if (file->Fd >= 0) close(file->Fd);
    delete file->Held;
    std::free(file->Window);
    std::free(file->Path);
    std::free(file);
}

CardFile* memoryCardFile(std::string&& bytes, const char* path) {
    auto* file = static_cast<CardFile*>(std::malloc(sizeof(CardFile)));
    const size_t length = std::strlen(path);
    char* named = static_cast<char*>(std::malloc(length + 1));
    auto* held = new (std::nothrow) std::string(std::move(bytes));
    if (!file || !named || !held) {
        std::free(file);
        std::free(named);
        delete held;
        return nullptr;
    }
    std::memcpy(named, path, length + 1);
    const auto* memory = reinterpret_cast<const unsigned char*>(held->data());
    *file = CardFile{-1, 0, 0, nullptr, false, 0, 0, 0, OpenFiles, named, held, memory, held->size()};
    OpenFiles = file;
    return file;
}

const char* cardFilePath(const CardFile* file) { return file->Path; }

int cardFileDescriptor(const CardFile* file) { return file->Fd; }

int closeAllFiles() {
    int closed = 0;
    while (OpenFiles) {
        closeCardFile(OpenFiles);
        ++closed;
    }
    return closed;
}

FileOperation::FileOperation() {
    ++CurrentOperation;
    ++OperationDepth;
}

FileOperation::~FileOperation() { --OperationDepth; }

namespace {

// The first use of a file in an operation (every use, outside one): nothing
// read before is served again, and the size is taken afresh.
void startOperation(CardFile* file) {
    file->Operation = CurrentOperation;
    file->WindowLength = 0;
    file->WindowStart = 0;
    file->WindowRefused = false;
    file->Size = file->Fd >= 0 ? currentSize(file->Fd) : file->MemorySize;
}

// Every use of a file: a search calls this a few times a card.
inline void joinOperation(CardFile* file) {
    if (OperationDepth == 0 || file->Operation != CurrentOperation) startOperation(file);
}

}  // namespace

uint64_t fileSize(CardFile* file) {
    if (!file) return 0;
    joinOperation(file);
    return file->Size;
}

namespace {

// Makes the window hold the n bytes from offset on, or as
// many as the file has (n is within what the size allows). False when there
// is no window to hold them: no memory for one, or more than it holds.
//
// The read-ahead grows only while the reads go on where the window ends:
// each such miss reads twice what the window held, up to the whole window.
// A read anywhere else (a redraw's one card, a search over cards laid out
// out of order) takes only the bytes asked for, or JumpRead, so that
// whatever the order an operation reads about what it needs, never a
// window for each card.
bool fillWindow(CardFile* file, uint64_t offset, size_t n) {
    if (n > WindowCapacity || file->WindowRefused) return false;
    if (!file->Window) {
        file->Window = static_cast<unsigned char*>(std::malloc(WindowCapacity));
        if (!file->Window) {
            file->WindowRefused = true;
            return false;
        }
    }
    const uint64_t windowEnd = file->WindowStart + file->WindowLength;
    const uint64_t available = file->Size - offset;
    const bool goesOn = file->WindowLength > 0 && offset >= file->WindowStart && offset <= windowEnd;
    if (!goesOn) {
        size_t fill = n > JumpRead ? n : JumpRead;
        if (fill > available) fill = static_cast<size_t>(available);
        file->WindowStart = offset;
        file->WindowLength = readBytes(file, offset, file->Window, fill);
        file->BytesRead += file->WindowLength;
        return true;
    }
    // Going on: what the window holds is kept, not read again; the front
    // of it goes only when the window has no room for the rest.
    size_t grown = file->WindowLength < WindowCapacity / 2 ? 2 * file->WindowLength : WindowCapacity;
    if (grown < n) grown = n;
    if (grown > available) grown = static_cast<size_t>(available);
    const uint64_t wantedEnd = offset + grown;
    if (wantedEnd - file->WindowStart > WindowCapacity) {
        const size_t drop = static_cast<size_t>(offset - file->WindowStart);
        std::memmove(file->Window, file->Window + drop, file->WindowLength - drop);
        file->WindowStart = offset;
        file->WindowLength -= drop;
    }
    const size_t room = static_cast<size_t>(wantedEnd - (file->WindowStart + file->WindowLength));
    const size_t got =
        readBytes(file, file->WindowStart + file->WindowLength, file->Window + file->WindowLength, room);
    file->BytesRead += got;
    file->WindowLength += got;
    return true;
}

// The bytes are held already: a search or an export asks this a few times
// a card, so it stays a few instructions.
inline bool heldNow(const CardFile* file, uint64_t offset, size_t n) {
    if (OperationDepth == 0 || file->Operation != CurrentOperation || offset >= file->Size || n == 0 ||
        offset < file->WindowStart)
        return false;
    const uint64_t available = file->Size - offset;
    return offset + (n < available ? n : available) <= file->WindowStart + file->WindowLength;
}

const unsigned char Nothing[1] = {0};

// viewAhead where the bytes may have to be read first, kept out of line.
[[gnu::noinline]] bool viewRead(CardFile* file, uint64_t offset, size_t n, const unsigned char** bytes,
                                size_t* got) {
    *bytes = Nothing;
    *got = 0;
    if (!file) return true;
    joinOperation(file);
    if (offset >= file->Size || n == 0) return true;
    const uint64_t available = file->Size - offset;
    if (n > available) n = static_cast<size_t>(available);

    const uint64_t windowEnd = file->WindowStart + file->WindowLength;
    const bool held = file->WindowLength > 0 && offset >= file->WindowStart && offset + n <= windowEnd;
    if (!held && !fillWindow(file, offset, n)) return false;
    // A read cut short (the file shrank) leaves fewer bytes than asked.
    const auto at = static_cast<size_t>(offset - file->WindowStart);
    if (file->WindowLength > at) {
        *bytes = file->Window + at;
        *got = file->WindowLength - at;
    }
    return true;
}

}  // namespace

bool viewAt(CardFile* file, uint64_t offset, size_t n, const unsigned char** bytes, size_t* got) {
    if (file && heldNow(file, offset, n)) {
        const auto at = static_cast<size_t>(offset - file->WindowStart);
        const size_t there = file->WindowLength - at;
        *bytes = file->Window + at;
        *got = there < n ? there : n;
        return true;
    }
    const bool viewed = viewRead(file, offset, n, bytes, got);
    if (*got > n) *got = n;
    return viewed;
}

bool viewAhead(CardFile* file, uint64_t offset, size_t n, const unsigned char** bytes, size_t* got) {
    if (file && heldNow(file, offset, n)) {
        const auto at = static_cast<size_t>(offset - file->WindowStart);
        *bytes = file->Window + at;
        *got = file->WindowLength - at;
        return true;
    }
    return viewRead(file, offset, n, bytes, got);
}

size_t heldFrom(CardFile* file, uint64_t offset, const unsigned char** bytes) {
    *bytes = nullptr;
    if (!file) return 0;
    joinOperation(file);
    if (file->WindowLength == 0 || offset < file->WindowStart) return 0;
    const uint64_t at = offset - file->WindowStart;
    if (at >= file->WindowLength) return 0;
    *bytes = file->Window + at;
    return file->WindowLength - static_cast<size_t>(at);
}

size_t readAt(CardFile* file, uint64_t offset, void* buffer, size_t n) {
    const unsigned char* bytes;
    size_t got;
    if (viewAt(file, offset, n, &bytes, &got)) {
        if (got > 0) std::memcpy(buffer, bytes, got);
        return got;
    }
    // No window for them: straight into the buffer.
    return readBeside(file, offset, buffer, n);
}

size_t readBeside(CardFile* file, uint64_t offset, void* buffer, size_t n) {
    if (!file) return 0;
    joinOperation(file);
    if (offset >= file->Size) return 0;
    const uint64_t available = file->Size - offset;
    if (n > available) n = static_cast<size_t>(available);
    const size_t got = readBytes(file, offset, static_cast<unsigned char*>(buffer), n);
    file->BytesRead += got;
    return got;
}

uint64_t bytesRead(const CardFile* file) { return file ? file->BytesRead : 0; }

// ==== splitting a DOS path =================================================

// Each output gets its part with a NUL: drive at most 3 bytes, the others at
// most the length of the path plus one.
int fnsplit(const char* path, char* drive, char* dir, char* name, char* ext) {
    const char* p = path;
    int flags = 0;

    size_t driveLen = (p[0] != '\0' && p[1] == ':') ? 2 : 0;
    if (drive) {
        std::memcpy(drive, p, driveLen);
        drive[driveLen] = '\0';
    }
    if (driveLen) flags |= DRIVE;
    p += driveLen;

    const char* last = p;  // start of the last component
    for (const char* q = p; *q; ++q)
        if (*q == '\\' || *q == '/') last = q + 1;
    size_t dirLen = static_cast<size_t>(last - p);
    if (dir) {
        std::memcpy(dir, p, dirLen);
        dir[dirLen] = '\0';
    }
    if (dirLen) flags |= DIRECTORY;

    size_t lastLen = std::strlen(last);
    // "." and ".." are names of directories, not names with an extension.
    bool dots = std::strcmp(last, ".") == 0 || std::strcmp(last, "..") == 0;
    const char* dot = dots ? nullptr : std::strrchr(last, '.');
    size_t nameLen = dot ? static_cast<size_t>(dot - last) : lastLen;
    size_t extLen = lastLen - nameLen;
    if (name) {
        std::memcpy(name, last, nameLen);
        name[nameLen] = '\0';
    }
    if (ext) {
        std::memcpy(ext, last + nameLen, extLen);
        ext[extLen] = '\0';
    }
    if (nameLen) flags |= FILENAME;
    if (extLen) flags |= EXTENSION;
    if (std::strpbrk(last, "*?")) flags |= WILDCARDS;
    return flags;
}

}  // namespace platform
