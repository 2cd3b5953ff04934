// Card files on a Unix file system, opened the way DOS would find them:
// "\" and "/" both separate directories, a component that does not exist as
// spelled is matched ignoring ASCII case, and only regular files are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open card file. Reads are positioned: there is no file position.
struct CardFile;

// An open or a read that a signal interrupts is tried again, up to this many
// times in a row; one interrupted once more fails.
constexpr int InterruptedRetries = 8;

// What openCardFile's error is for a file that is there but not a regular
// file; every other is an errno.
constexpr int NotRegularFile = -1;

// Opens a card file read-only by its DOS-style name; null when it cannot be
// found or is not a regular file (a directory, FIFO or device never blocks
// the open). A drive prefix such as "C:" is never found. interrupted, when
// given, says whether it failed for being interrupted every time it was tried;
// error, why it failed: ENOENT when no such file is found, the errno of the
// look-up or the open that failed (EACCES without the right to it), or
// NotRegularFile.
CardFile* openCardFile(const char* dosName, bool* interrupted = nullptr, int* error = nullptr);
void closeCardFile(CardFile* file);
// A card file whose bytes are held in memory, read as any card file is: a
// deck as its changes would write it, shown before it is saved. It keeps
// bytes until it is closed; path is what cardFilePath gives, and its
// descriptor is -1. Null when there is no memory for it.
CardFile* memoryCardFile(std::string&& bytes, const char* path);
// The path the file was opened by, as the DOS name was found.
const char* cardFilePath(const CardFile* file);
// The open file's descriptor, for what asks the system about the file itself
// (fstat); it is read through readAt only, and closed with the file. -1 for
// a file held in memory.
int cardFileDescriptor(const CardFile* file);
// Closes every card file still open; returns how many were closed.
int closeAllFiles();

// Reads up to n bytes at an absolute offset; returns how many were read
// (fewer at the end of the file, 0 past it; an error ends the read where it
// happened, keeping the bytes before it).
size_t readAt(CardFile* file, uint64_t offset, void* buffer, size_t n);

// The same straight into buffer, past the read window, which stays as it
// was: for reads beside the window's own (an index read a piece at a time
// beside the cards it points at, which the window reads ahead through).
size_t readBeside(CardFile* file, uint64_t offset, void* buffer, size_t n);

// The bytes readAt would read, where the read window holds them: *bytes
// points at *got of them (fewer than n at the end of the file), valid until
// the next read of the file. False when the window cannot hold them (no
// memory for it, or more than it holds); readAt still reads them.
bool viewAt(CardFile* file, uint64_t offset, size_t n, const unsigned char** bytes, size_t* got);
// The same, but *got is every byte the window holds from offset on, n or
// more (fewer at the end of the file): a card's two words looked at, and
// the text after them there too when the window holds it.
bool viewAhead(CardFile* file, uint64_t offset, size_t n, const unsigned char** bytes, size_t* got);
// Every byte the read window holds from offset on, for a scan that looks
// ahead of the reads: *bytes points at them, valid until the next read of
// the file. 0 when the window does not hold the byte at offset.
size_t heldFrom(CardFile* file, uint64_t offset, const unsigned char** bytes);

// The file's size as the current operation found it.
uint64_t fileSize(CardFile* file);

// The bytes brought in from the file by system calls since it was opened,
// read-ahead included.
uint64_t bytesRead(const CardFile* file);

// One operation on the card files (reading a header, an index, a redraw, a
// search), for as long as it is in scope: each file it reads is taken as it
// is when the operation first reads it (its size, its bytes), and nothing
// read before the operation is served again. A read outside any operation
// is an operation of its own. An operation begun inside another starts
// afresh as well.
class FileOperation {
public:
    FileOperation();
    ~FileOperation();
    FileOperation(const FileOperation&) = delete;
    FileOperation& operator=(const FileOperation&) = delete;
};

// The path splitter's flags, as fnsplit reports them.
enum SplitFlags { WILDCARDS = 1, EXTENSION = 2, FILENAME = 4, DIRECTORY = 8, DRIVE = 16 };
// Splits a DOS path into its parts; any output may be null. Returns the flags
// of the parts present.
int fnsplit(const char* path, char* drive, char* dir, char* name, char* ext);

}  // namespace platform
