// The least a start-up can cost: what any viewer of the deck must do before
// its first frame is on the terminal, and nothing else. Opens the deck, reads
// its header and then its whole index with one read, writes BYTES bytes (a
// first frame's worth) to standard output with one write, and waits for one
// byte of input before it ends, as a viewer waits for a key.
//
//   stackleaf_leaststart DECK BYTES
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads n bytes at offset, through short reads; how many it got.
size_t readFully(int fd, unsigned char* buffer, size_t n, off_t offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = pread(fd, buffer + done, n - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool writeFully(int fd, const char* bytes, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t put = write(fd, bytes + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: stackleaf_leaststart DECK BYTES\n", stderr);
        return 2;
    }
    const long frameBytes = std::atol(argv[2]);
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0 || frameBytes <= 0) {
        std::fprintf(stderr, "stackleaf_leaststart: cannot open %s\n", argv[1]);
        return 1;
    }
    // MGC: the count at byte 3, entries from byte 5; RRG: the count at byte 7, entries from byte 9.
    unsigned char header[9] = {};
    readFully(fd, header, sizeof header, 0);
    const bool rrg = std::memcmp(header, "RRG", 3) == 0;
    const size_t count = rrg ? static_cast<size_t>(header[7] | header[8] << 8)
                             : static_cast<size_t>(header[3] | header[4] << 8);
    const size_t indexBytes = count * 52;
    auto* index = static_cast<unsigned char*>(std::malloc(indexBytes + 1));
    auto* frame = static_cast<char*>(std::malloc(static_cast<size_t>(frameBytes)));
    if (!index || !frame) return 1;
    const size_t got = readFully(fd, index, indexBytes, rrg ? 9 : 5);
    close(fd);
    // A byte of the index in every frame byte, so that neither can be left out.
    for (long i = 0; i < frameBytes; ++i)
        frame[i] = static_cast<char>('A' + (got ? index[static_cast<size_t>(i) % got] % 26 : 0));
    const bool written = writeFully(STDOUT_FILENO, frame, static_cast<size_t>(frameBytes));
    std::free(index);
    std::free(frame);
    if (!written) return 1;
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {}
    return 0;
}
