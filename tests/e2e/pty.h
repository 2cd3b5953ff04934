// Runs the real program on a pseudo-terminal of its own, under a small
// parent that does what a shell's job control does (the program in its own
// process group, in the foreground), so that a stop really stops it. The
// test holds the master: it reads the program's bytes exactly as they were
// written, or leaves them unread to stall the program's output, and it keeps
// the slave open to read the terminal's modes after the program has gone.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

class PtyProgram {
public:
    // The program with these arguments in dir, on a terminal of cols x rows,
    // with TERM=xterm-256color, LC_ALL=C.UTF-8, no COLORTERM and no TMUX, and
    // env's "NAME=value" besides; pictures in symbols unless env says
    // STACKLEAF_GRAPHICS itself.
    PtyProgram(const std::vector<std::string>& args, const std::filesystem::path& dir, int cols = 80,
               int rows = 25, const std::vector<std::string>& env = {});
    // Whatever is left of the program is killed and reaped.
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    pid_t pid() const { return Pid; }
    // The terminal's modes before the program took it.
    const termios& modesBefore() const { return Before; }
    // The terminal's modes now.
    termios modesNow() const;

    // Bytes as typed; false if the terminal took them not all within the timeout.
    bool send(std::string_view bytes, std::chrono::milliseconds timeout = 2000ms);
    // Sends the bytes again and again until count copies have gone or the
    // terminal has taken nothing for the quiet time (the program is not reading).
    // Returns the copies sent in full.
    size_t sendRepeated(std::string_view bytes, size_t count, std::chrono::milliseconds quiet = 500ms);

    // Everything the program has written and the test has not read yet,
    // read until nothing more comes for the quiet time.
    std::string readQuiet(std::chrono::milliseconds quiet = 200ms,
                          std::chrono::milliseconds timeout = 4000ms);
    // The terminal holds bytes the program wrote that nobody has read.
    bool outputWaiting() const;

    // The program's next change of state as waitpid reports it (ended,
    // stopped, continued); nothing on timeout.
    std::optional<int> nextState(std::chrono::milliseconds timeout = 3000ms);

    void signal(int sig) const;

private:
    int Master = -1;
    int Slave = -1;
    int States = -1;  // the parent's reports: the program's pid, then wait statuses
    pid_t Parent = -1;
    pid_t Pid = -1;
    bool Ended = false;
    termios Before{};
};

// Wait statuses in words, for failure messages.
std::string describeState(int status);

}  // namespace e2e
