/*
 * Starts a program on a new pseudo-terminal through an intermediate process and lets the test talk
 * to it over the master end. The constructor forks that process, which forks the program in turn;
 * a pipe carries back first the program's pid and then raw wait statuses in the order they happen.
 * The constructor takes the pid off the pipe, so whatever nextState reads afterwards is a status.
 * Once nextState has read an exit or a death by signal it sets Ended, and from then on neither
 * signal nor the destructor sends the program anything.
 */
#include "pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tmux.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The timeout covers all count bytes together, not each read. False means timeout, error or end of
// file, the last being how a vanished writer shows itself.
bool readExactly(int fd, void* into, size_t count, std::chrono::milliseconds timeout) {
    auto* bytes = static_cast<char*>(into);
    const auto deadline = Clock::now() + timeout;
    while (count > 0) {
        pollfd ready{fd, POLLIN, 0};
        int n = poll(&ready, 1, millisecondsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        ssize_t got = read(fd, bytes, count);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

// The program's process, after fork: signals as a shell leaves them, its own
// process group in the terminal's foreground, no core file. Only calls that
// are safe after fork.
[[noreturn]] void becomeProgram(int slave, const char* dir, char* const* argv, char* const* envp) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Ignored signals stay ignored across execve, so they have to be reset here. The calls for
    // SIGKILL and SIGSTOP fail, which does no harm.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The blocked mask survives execve too.
    sigprocmask(SIG_SETMASK, &none, nullptr);

    setpgid(0, 0);
    struct sigaction ignore = dfl;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, nullptr);  // a background group may not take the foreground otherwise
    tcsetpgrp(slave, getpid());
    sigaction(SIGTTOU, &dfl, nullptr);

    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The descriptors dup2 makes do not carry the slave's close-on-exec flag, so they stay open in
    // the program.
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    if (chdir(dir) != 0) _exit(126);
    // Returns only on failure. The pid has been reported separately by then, so a failed start
    // reaches the test as an ordinary exit with status 127, or 126 for the directory.
    execve(argv[0], argv, envp);
    _exit(127);
}

// The parent between the test and the program: a session of its own on the
// terminal, whose leader it is, as a login shell would be. It reports the
// program's pid and then each change of its state, and ends after it.
[[noreturn]] void becomeParent(int slave, int states, const char* dir, char* const* argv, char* const* envp) {
    // Only a session leader without a controlling terminal can acquire one, so this must come
    // before TIOCSCTTY.
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(125);
    pid_t program = fork();
    if (program < 0) _exit(124);
    if (program == 0) {
        close(states);
        becomeProgram(slave, dir, argv, envp);
    }
    // Both sides of the fork set the group, so it exists whichever of them runs first.
    setpgid(program, program);
    if (write(states, &program, sizeof program) != static_cast<ssize_t>(sizeof program)) _exit(123);
    for (;;) {
        int status = 0;
        // Without these two flags waitpid would report only the program's end, and stops and
        // continues would go unseen.
        pid_t r = waitpid(program, &status, WUNTRACED | WCONTINUED);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) _exit(122);
        if (write(states, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) _exit(121);
        if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
    }
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& args, const std::filesystem::path& dir, int cols,
                       int rows, const std::vector<std::string>& env) {
    // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal.
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) throw std::runtime_error("posix_openpt");
    const char* name = ptsname(Master);
    if (!name) throw std::runtime_error("ptsname");
    Slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Slave < 0) throw std::runtime_error("cannot open the terminal's slave");
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    // Size and saved modes are settled before the fork, so the program starts with the right size
    // and Before holds the untouched modes.
    ioctl(Slave, TIOCSWINSZ, &size);
    tcgetattr(Slave, &Before);
    // A full terminal must give EAGAIN instead of blocking, since send and sendRepeated measure
    // their time limits between writes.
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    States = pipeFds[0];

    // Everything the children need, made before fork.
    std::vector<std::string> argStrings = {programPath()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    // After env, whose own comes first and so wins: a pseudo-terminal
    // answers none of the questions auto would ask, each take would wait for
    // their answers, and the questions would come between it and the frame.
    envStrings.push_back("STACKLEAF_GRAPHICS=symbols");
    for (const char* keep : {"PATH", "HOME", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(keep)) envStrings.push_back(std::string(keep) + "=" + value);
    // The address sanitizer's own SIGSEGV handler would report the SIGSEGV
    // the tests send and exit with 1: the program's own way out is tested,
    // however the tests were started.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The later of two equal options wins, so ours goes last: "detect_leaks=0" becomes
    // "detect_leaks=0:handle_segv=0".
    envStrings.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                         "handle_segv=0");
    // These pointers lead into argStrings and envStrings, which must not change from here until
    // the fork.
    std::vector<char*> argv, envp;
    for (std::string& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string dirString = dir.string();

    Parent = fork();
    if (Parent < 0) throw std::runtime_error("fork");
    if (Parent == 0) {
        close(Master);
        close(States);
        becomeParent(Slave, pipeFds[1], dirString.c_str(), argv.data(), envp.data());
    }
    // With the test's copy of the write end closed, a parent that dies early gives end of file at
    // once instead of the full five-second wait.
    close(pipeFds[1]);
    if (!readExactly(States, &Pid, sizeof Pid, 5000ms)) throw std::runtime_error("the program did not start");
}

PtyProgram::~PtyProgram() {
    if (!Ended && Pid > 0) {
        kill(Pid, SIGKILL);
        kill(Pid, SIGCONT);
        // Reads on past queued stops and continues until the end is seen or nothing comes for
        // three seconds.
        while (nextState(3000ms)) {}
    }
    if (Parent > 0) {
        int status;
        // The parent normally ends by itself after the program. A result of 0 means it is still
        // running, so it is killed and then reaped.
        if (waitpid(Parent, &status, WNOHANG) == 0) {
            kill(Parent, SIGKILL);
            waitpid(Parent, &status, 0);
        }
    }
    for (int fd : {Master, Slave, States})
        if (fd >= 0) close(fd);
}

termios PtyProgram::modesNow() const {
    termios now{};
    tcgetattr(Slave, &now);
    return now;
}

// A partial write drops what went and tries the rest; when the terminal is full it waits for room
// until the deadline.
bool PtyProgram::send(std::string_view bytes, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        ssize_t n = write(Master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd ready{Master, POLLOUT, 0};
        if (poll(&ready, 1, millisecondsLeft(deadline)) == 0) return false;
    }
    return true;
}

// The bytes must not be empty: the chunk would never fill, and the offset divides by their length.
size_t PtyProgram::sendRepeated(std::string_view bytes, size_t count, std::chrono::milliseconds quiet) {
    std::string chunk;
    while (chunk.size() < 4096) chunk += bytes;
    const size_t total = bytes.size() * count;
    size_t sent = 0;
    auto lastProgress = Clock::now();
    while (sent < total && Clock::now() - lastProgress < quiet) {
        // Resumes in mid-copy after a partial write. With 3 bytes the chunk is 4098 long; after
        // 4100 sent the offset is 2, so the next write starts at the third byte.
        const size_t offset = sent % bytes.size();
        const size_t want = std::min(chunk.size() - offset, total - sent);
        ssize_t n = write(Master, chunk.data() + offset, want);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            lastProgress = Clock::now();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        } else {
            pollfd ready{Master, POLLOUT, 0};
            // A short wait, so that the loop checks the quiet time often.
            poll(&ready, 1, 20);
        }
    }
    // Rounds down, leaving out a copy cut short: 4100 bytes of 3 make 1366.
    return sent / bytes.size();
}

std::string PtyProgram::readQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    std::string out;
    const auto deadline = Clock::now() + timeout;
    char buffer[65536];
    for (;;) {
        pollfd ready{Master, POLLIN, 0};
        // Each arrival starts the quiet time afresh, shortened to what the deadline leaves: quiet
        // 200 with 50 left waits 50. Past the deadline the wait is 0, and the text is returned as
        // soon as nothing is ready.
        const int wait = std::min(static_cast<int>(quiet.count()), millisecondsLeft(deadline));
        int n = poll(&ready, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        ssize_t got = read(Master, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return out;
        out.append(buffer, static_cast<size_t>(got));
    }
}

bool PtyProgram::outputWaiting() const {
    int count = 0;
    // FIONREAD counts the waiting bytes without taking them, so a later readQuiet still gets them.
    return ioctl(Master, FIONREAD, &count) == 0 && count > 0;
}

std::optional<int> PtyProgram::nextState(std::chrono::milliseconds timeout) {
    if (Ended) return std::nullopt;
    int status = 0;
    if (!readExactly(States, &status, sizeof status, timeout)) return std::nullopt;
    // A stop or a continue leaves Ended false, as more states will follow.
    if (WIFEXITED(status) || WIFSIGNALED(status)) Ended = true;
    return status;
}

void PtyProgram::signal(int sig) const {
    // After the end the pid has been reaped and may belong to another process.
    if (!Ended) kill(Pid, sig);
}

// Takes the raw status, not an exit code: on Linux 256 reads "exited with status 1", while 9 is a
// death by SIGKILL.
std::string describeState(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
    if (WIFSTOPPED(status)) return std::string("stopped by ") + strsignal(WSTOPSIG(status));
    if (WIFCONTINUED(status)) return "continued";
    return "state " + std::to_string(status);
}

}  // namespace e2e
