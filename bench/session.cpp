// The peak-memory session: runs the real stackleaf in a pseudo-terminal of
// 80x25, types one session at it, and prints the child's peak resident size
// as getrusage(RUSAGE_CHILDREN) reports it.
//
//   stackleaf_session STACKLEAF [DECK]
//
// With a deck: End, a content search for QXJZ (Alt-S, f, QXJZ, Enter), Esc
// to close the Search menu (Alt-X acts only on the bar), Alt-X. Without one
// the same keys after an Esc that closes the About box. Each key waits until
// the program has been quiet for a while, so a lone Esc stays a lone Esc.
// Prints "maxrss_kb N" and exits 0 when the program ended by itself with
// status 0.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int QuietMs = 300;
constexpr auto StartLimit = std::chrono::seconds(30);

// Reads what the program writes until it has been quiet for QuietMs (or
// until limit). False when the terminal has closed: the program has ended.
bool drainUntilQuiet(int master, Clock::duration limit) {
    const auto until = Clock::now() + limit;
    char buffer[65536];
    while (Clock::now() < until) {
        pollfd ready{master, POLLIN, 0};
        int n = poll(&ready, 1, QuietMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // EIO once the child has gone
    }
    return true;
}

void send(int master, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Waits for the child, draining its output; kills it after the limit.
bool waitForEnd(int master, pid_t child, int& status) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return true;
        drainUntilQuiet(master, std::chrono::milliseconds(100));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: stackleaf_session STACKLEAF [DECK]\n", stderr);
        return 2;
    }
    const bool withDeck = argc == 3;

    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("stackleaf_session: forkpty");
        return 1;
    }
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        // No terminal answers here: auto's questions would only wait.
        setenv("STACKLEAF_GRAPHICS", "symbols", 1);
        std::vector<char*> args{argv[1]};
        if (withDeck) args.push_back(argv[2]);
        args.push_back(nullptr);
        execv(argv[1], args.data());
        _exit(127);
    }

    const std::string Esc = "\x1b", End = "\x1b[F", AltS = "\x1bs", AltX = "\x1bx";
    std::vector<std::string> keys;
    if (!withDeck) keys.push_back(Esc);  // the About box
    keys.insert(keys.end(), {End, AltS, "f", "Q", "X", "J", "Z", "\r", Esc, AltX});

    bool open = drainUntilQuiet(master, StartLimit);
    for (const std::string& key : keys) {
        if (!open) break;
        send(master, key);
        open = drainUntilQuiet(master, StartLimit);
    }
    int status = 0;
    bool ended = waitForEnd(master, child, status);
    close(master);

    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("maxrss_kb %ld\n", usage.ru_maxrss);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fputs("stackleaf_session: the program did not end normally\n", stderr);
        return 1;
    }
    return 0;
}
