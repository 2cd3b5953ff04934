// The terminal backend: raw mode and the alternate screen, the presenter and
// the key decoder behind getEvent, and the terminal given back on every way
// out. Signal handlers only give back or take the terminal with fixed bytes,
// set flags and wake the key wait; the drawing happens in getEvent.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "console/console.h"
#include "console/graphics.h"
#include "console/keys.h"
#include "console/present.h"
#include "platform/writes.h"

namespace con::terminal {

namespace {

// ---- state -----------------------------------------------------------------

constexpr int In = STDIN_FILENO;
constexpr int Out = STDOUT_FILENO;

// CAN first: a frame cut off by a signal may have left a sequence open.
// Then no more mouse reports or bracketed pastes, attributes reset, the
// screen cleared and the cursor home (a terminal without an alternate screen
// would keep the last frame under the prompt), cursor shown, autowrap back
// on, xterm's Alt as it was, the main screen.
constexpr char GiveBackBytes[] =
    "\x18\x1b[?1000l\x1b[?1006l\x1b[?2004l\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?1036r\x1b[?1049l";
// The alternate screen; no autowrap, so the bottom-right cell cannot scroll.
// xterm sends Alt-x as an 8-bit character unless asked for ESC x (mode 1036,
// saved first); terminals that do not know the mode ignore it. Pastes
// bracketed (2004). Last, as the mouse's own: presses and releases reported
// (1000; no motion, so Shift with a drag still selects in xterm and its
// kind) in SGR form (1006, asked first, so that none comes in the old one).
// The presenter shows and hides the cursor.
constexpr char TakeBytes[] = "\x1b[?1049h\x1b[?1036s\x1b[?1036h\x1b[?7l\x1b[?2004h\x1b[?1006h\x1b[?1000h";
constexpr size_t MouseModeBytes = sizeof "\x1b[?1006h\x1b[?1000h" - 1;

static_assert(std::atomic<bool>::is_always_lock_free, "flags are touched by signal handlers");

termios Saved;                      // the modes found at start, given back at the end
std::atomic<bool> Owned{false};     // the terminal is in our modes now
std::atomic<bool> Finished{false};  // given back for good: SIGCONT takes nothing
std::atomic<bool> ResizePending{false};
std::atomic<bool> RepaintPending{false};
std::atomic<bool> TakeBytesPending{false};  // a handler could not send them at once
std::atomic<bool> KittyPictures{false};     // pictures go as kitty images: the give-back deletes ours
int WakePipe[2] = {-1, -1};                 // a handler's byte ends the key wait
size_t TakeLength = sizeof TakeBytes - 1;   // set before the handlers: less the mouse's modes when it is off

present::ColourMode Mode = present::ColourMode::Ansi16;
present::PresenterState Presenter;
keys::Decoder Decoder;
char Frame[present::FrameCapacity];
uint8_t Input[keys::QueueSize];

// Every signal whose default action ends the program: SIGQUIT comes from
// Ctrl-\ (ISIG is on), the rest from kill or the system's limits; any of
// them ending us unhandled would leave the terminal raw. The real-time
// signals, whose numbers are known only at run time, are handled as these.
constexpr int GiveBackSignals[] = {
    SIGINT,    SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGPIPE,   SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSYS,  SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
struct sigaction PreviousCrash[sizeof CrashSignals / sizeof CrashSignals[0]];

// ---- writing ---------------------------------------------------------------

// False when the terminal has gone.
bool writeAll(const char* bytes, size_t count) { return platform::writeAll(Out, bytes, count) == 0; }

// Async-signal-safe and never waits: what the terminal cannot take at once
// is dropped. The flag belongs to the open file the shell shares, so it is
// put back at once. True when every byte went.
bool writeWithoutWaiting(const char* bytes, size_t count) {
    const int flags = fcntl(Out, F_GETFL);
    const bool blocking = flags >= 0 && !(flags & O_NONBLOCK);
    if (blocking) fcntl(Out, F_SETFL, flags | O_NONBLOCK);
    while (count > 0) {
        ssize_t n = write(Out, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            break;
        }
    }
    if (blocking) fcntl(Out, F_SETFL, flags);
    return count == 0;
}

// ---- taking and giving back ------------------------------------------------

termios rawModes(const termios& from) {
    termios raw = from;
    // no flow control (Ctrl-S and Ctrl-Q are keys), CR stays CR, 8-bit input
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    // no echo, no line editing, no Ctrl-V; ISIG stays so Ctrl-C and Ctrl-Z signal
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// The modes are set again even when the terminal is ours: a shell may have
// reset them.
bool setRawModes() {
    termios raw = rawModes(Saved);
    return tcsetattr(In, TCSANOW, &raw) == 0;
}

// At start, where waiting for the terminal is right.
bool takeTerminal() {
    if (!setRawModes()) return false;
    if (Owned.exchange(true)) return true;
    return writeAll(TakeBytes, TakeLength);
}

// From the continue handlers: async-signal-safe and never waits; bytes the
// terminal does not take now go out before the next frame.
void takeTerminalAgain() {
    if (!setRawModes() || Owned.exchange(true)) return;
    if (!writeWithoutWaiting(TakeBytes, TakeLength)) TakeBytesPending = true;
}

// Async-signal-safe, and only the first call after a take does anything. It
// finishes at once whatever the terminal does with its output (a frozen
// window, a stalled link): the output it has not taken is discarded, the
// bytes go without waiting and the modes come back without a drain.
void giveBackTerminal() {
    if (!Owned.exchange(false)) return;
    TakeBytesPending = false;
    tcflush(Out, TCOFLUSH);
    if (KittyPictures) {  // CAN first here too, then the picture off the screen
        writeWithoutWaiting(GiveBackBytes, 1);
        writeWithoutWaiting(graphics::KittyRemoveBytes, sizeof graphics::KittyRemoveBytes - 1);
    }
    writeWithoutWaiting(GiveBackBytes, sizeof GiveBackBytes - 1);
    tcsetattr(In, TCSANOW, &Saved);
}

bool inForeground() { return tcgetpgrp(In) == getpgrp(); }

void wake() {
    const char byte = 1;
    ssize_t ignored = write(WakePipe[1], &byte, 1);  // a full pipe is awake already
    (void)ignored;
}

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : GiveBackSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    return set;
}

// The normal end and platform::exitProgram: with the handlers held off, so
// a SIGCONT cannot take the terminal again halfway.
void shutdownHook() {
    sigset_t block = handledSignals(), old;
    sigprocmask(SIG_BLOCK, &block, &old);
    Finished = true;
    giveBackTerminal();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Raises sig with its default action. Unblocked, it acts at once; left
// blocked (inside its own handler), it acts as the handler returns.
void raiseDefault(int sig, bool unblock) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    if (unblock) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
    raise(sig);
}

// The terminal has gone: end as its hang-up would have ended us.
[[noreturn]] void hangUp() {
    shutdownHook();
    raiseDefault(SIGHUP, true);
    _exit(128 + SIGHUP);
}

// ---- signal handlers ---------------------------------------------------------

void install(int sig, void (*handler)(int), struct sigaction* previous = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handledSignals();
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, previous);
}

void onGiveBackSignal(int sig) {
    Finished = true;
    giveBackTerminal();
    raiseDefault(sig, false);  // the parent sees the signal
}

void onCrash(int sig) {
    int saved = errno;
    Finished = true;
    giveBackTerminal();
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i)
        if (CrashSignals[i] == sig) sigaction(sig, &PreviousCrash[i], nullptr);
    // A fault would come again as the instruction reruns; one sent by kill would not.
    raise(sig);
    errno = saved;
}

// Takes the terminal again after a stop, in the foreground only: in the
// background it is not ours to set, and fg sends SIGCONT again.
void retakeAfterStop() {
    if (!Finished && inForeground()) takeTerminalAgain();
    RepaintPending = true;
    ResizePending = true;  // SIGWINCH goes to the foreground only
    wake();
}

void onStop(int) {
    int saved = errno;
    giveBackTerminal();
    // The default stop, not SIGSTOP: in an orphaned process group (nobody
    // to send SIGCONT) the kernel drops it and we carry on.
    raiseDefault(SIGTSTP, true);
    install(SIGTSTP, onStop);
    retakeAfterStop();
    errno = saved;
}

void onContinue(int) {
    int saved = errno;
    retakeAfterStop();
    errno = saved;
}

void onResize(int) {
    int saved = errno;
    ResizePending = true;
    wake();
    errno = saved;
}

// The give-back handler, unless the signal was ignored when the program
// started (SIGHUP under nohup stays ignored).
void installGiveBack(int sig) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    if (current.sa_handler != SIG_IGN) install(sig, onGiveBackSignal);
}

void installHandlers() {
    for (int sig : GiveBackSignals) installGiveBack(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installGiveBack(sig);
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i)
        install(CrashSignals[i], onCrash, &PreviousCrash[i]);
    install(SIGTSTP, onStop);
    install(SIGCONT, onContinue);  // held off while onStop runs, like the others
    install(SIGWINCH, onResize);
}

// ---- the frame and the keys --------------------------------------------------

// The terminal's size, and its cell's in pixels where it says them.
void readSize(int& cols, int& rows) {
    winsize size{};
    if (ioctl(Out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
        if (size.ws_xpixel > 0 && size.ws_ypixel > 0)
            graphics::setCellSize(size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row);
    } else {
        cols = ScreenWidth;
        rows = ScreenHeight;
    }
}

void actOnSignals() {
    if (ResizePending.exchange(false)) {
        int cols, rows;
        readSize(cols, rows);
        present::resizeTerminal(Presenter, cols, rows);
    }
    if (RepaintPending.exchange(false)) present::repaintAll(Presenter);
    if (TakeBytesPending.exchange(false) && Owned && !writeAll(TakeBytes, TakeLength)) hangUp();
}

void presentNow() {
    if (!Owned) return;  // stopped or in the background: the next take repaints
    if (!graphics::presentWithPictures(Presenter, cells(), cursorColumn(), cursorRow(), cursorShown(), Mode,
                                       Frame, sizeof Frame, writeAll))
        hangUp();
}

void drainWakePipe() {
    char bytes[64];
    while (read(WakePipe[0], bytes, sizeof bytes) > 0) {}
}

// Reads what the terminal has sent, waiting at most timeoutMs (-1: as long
// as it takes). False when that time has passed without a byte.
bool waitForInput(int timeoutMs) {
    for (;;) {
        pollfd fds[2] = {{In, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
        int ready = poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            hangUp();
        }
        if (ready == 0) return false;
        if (fds[1].revents & POLLIN) {
            drainWakePipe();
            return true;  // the caller acts on the flags and waits again
        }
        if (fds[0].revents & POLLNVAL) hangUp();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // room is never 0 here: the decoder holds at most one partial sequence
            ssize_t n = read(In, Input, keys::room(Decoder));
            if (n > 0) {
                keys::feed(Decoder, Input, static_cast<size_t>(n));
                return true;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            hangUp();  // end of file or an error: the terminal has gone
        }
    }
}

// An event decoded; a mouse report's cell made the screen's, and one off
// the screen, or with the screen not shown, dropped.
bool decoded(int quietMs, Event& event, keys::Result& result) {
    result = keys::nextEvent(Decoder, std::chrono::milliseconds(quietMs), event);
    return result == keys::Result::Event &&
           (event.Kind != EventKind::Mouse ||
            present::screenCell(Presenter, event.Mouse.Column, event.Mouse.Row));
}

// How long the terminal is waited for before the decoder is told that no
// byte came: the Esc wait, a paste's quiet time, or as long as it takes.
int waitFor(keys::Result result) {
    switch (result) {
    case keys::Result::NeedMore: return keys::EscWaitMs;
    case keys::Result::PasteWaits: return keys::PasteQuietMs;
    default: return -1;
    }
}

// getEvent's source: an event already decoded costs nothing; otherwise the
// screen is brought up to date and the terminal waited for. The quiet time
// the decoder is told of is the wait that ran out: a byte, or a signal,
// starts it again.
Event nextEvent() {
    Event event{};
    keys::Result result;
    for (;;) {
        actOnSignals();
        if (decoded(0, event, result)) return event;
        if (result == keys::Result::Event) continue;  // a click off the screen
        presentNow();
        const int wait = waitFor(result);
        if (!waitForInput(wait) && decoded(wait, event, result)) return event;
    }
}

void giveBackAtExit() { shutdownHook(); }

int millisecondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

// Asks what the plan leaves open and reads the answers for at most
// AnswerWaitMs, up to DA1's, which every terminal sends. What is read goes
// to the key decoder as well: it drops the answers (and any that come
// later) and keeps the keys typed meanwhile.
graphics::Mode askTerminal(const graphics::Plan& plan) {
    const std::string questions = graphics::questions(plan);
    graphics::Answers answers;
    if (!questions.empty() && writeAll(questions.data(), questions.size())) {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        while (!answers.Done && keys::room(Decoder) > 0) {
            const int left = graphics::AnswerWaitMs - millisecondsSince(start);
            if (left <= 0) break;
            pollfd fd{In, POLLIN, 0};
            const int ready = poll(&fd, 1, left);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !(fd.revents & POLLIN)) break;
            const ssize_t n = read(In, Input, keys::room(Decoder));
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;  // the terminal has gone: the key wait finds it so
            graphics::readAnswers(answers, Input, static_cast<size_t>(n));
            keys::feed(Decoder, Input, static_cast<size_t>(n));
        }
    }
    if (answers.CellWidth > 0 && answers.CellHeight > 0 && !graphics::cellSize().Known)
        graphics::setCellSize(answers.CellWidth, answers.CellHeight);
    return graphics::settle(plan, answers);
}

}  // namespace

// ---- start -------------------------------------------------------------------

bool start(const Settings& settings) {
    if (!isatty(In) || !isatty(Out)) return false;
    if (tcgetattr(In, &Saved) != 0) return false;
    if (pipe(WakePipe) != 0) return false;
    for (int fd : WakePipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    Mode = present::colourModeFor(std::getenv("COLORTERM"), std::getenv("TERM"), std::getenv("TMUX"));
    graphics::setColourMode(Mode);
    graphics::chooseSymbols(environ);
    int cols, rows;
    readSize(cols, rows);
    present::resetPresenter(Presenter, cols, rows);
    keys::resetDecoder(Decoder);
    Decoder.RawMeta = !settings.Utf8Locale;
    TakeLength = sizeof TakeBytes - 1 - (settings.Mouse ? 0 : MouseModeBytes);

    installHandlers();
    if (!takeTerminal()) {
        giveBackTerminal();
        return false;
    }
    const graphics::Mode pictures =
        askTerminal(graphics::plan(settings.Graphics, environ, graphics::cellSize().Known));
    graphics::setMode(pictures);
    KittyPictures = pictures == graphics::Mode::Kitty;
    setEventSource(nextEvent);
    setShutdownHook(shutdownHook);
    std::atexit(giveBackAtExit);  // an exit that bypasses con::shutdown
    return true;
}

}  // namespace con::terminal
