/*
 * Runs a program inside a private tmux server and turns what the pane shows into a grid of cells
 * that tests can compare. A session writes its own tmux configuration, starts one pane and from
 * then on acts through short-lived tmux commands, with keys going in and captures coming out. A
 * capture is text with escape sequences; the parser walks it with a current pen and stamps each
 * character's colours, as DOS numbers, into the cells. Setup has to come before the pane starts,
 * and waiting is done by capturing repeatedly until a condition holds or time runs out.
 */
#include "tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

// ---- colours ---------------------------------------------------------------

int dosFromAnsi(int ansi) {
    // Bits 1 and 3 stay in place while bits 0 and 2 trade places: ANSI 3 becomes 2 | 4 = 6, and
    // bright 9 becomes 8 | 4 = 12.
    if (ansi < 0 || ansi > 15) return OtherColour;
    // DOS keeps blue in bit 0 and red in bit 2; ANSI the other way round.
    return (ansi & 0b1010) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
}

// Only an exact match with one of the sixteen VGA colours counts, never the nearest one: 170, 85,
// 0 packs to 0xAA5500 and gives 6, while 170, 85, 1 gives OtherColour.
int dosFromRgb(int r, int g, int b) {
    static constexpr unsigned Vga[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    const unsigned rgb = (unsigned(r) << 16) | (unsigned(g) << 8) | unsigned(b);
    for (int i = 0; i < 16; ++i)
        if (Vga[i] == rgb) return i;
    return OtherColour;
}

// Maps an index of the 256-colour palette: 0 to 15 are the ANSI colours, 16 to 231 a 6x6x6 cube,
// 232 to 255 a grey ramp. The last two go through the exact RGB match, so in the cube only 16
// (black, 0) and 231 (white, 15) find a DOS colour, and no grey does, since the ramp 8, 18, ...
// 238 misses both 85 and 170.
int dosFromPalette(int index) {
    if (index < 0 || index > 255) return OtherColour;
    if (index < 16) return dosFromAnsi(index);
    if (index < 232) {
        static constexpr int Level[6] = {0, 95, 135, 175, 215, 255};
        // Red is the most significant base-6 digit: index 231 gives n = 215, digits 5, 5, 5, hence
        // 255, 255, 255.
        const int n = index - 16;
        return dosFromRgb(Level[n / 36], Level[n / 6 % 6], Level[n % 6]);
    }
    const int grey = 8 + 10 * (index - 232);
    return dosFromRgb(grey, grey, grey);
}

// ---- parsing a capture -----------------------------------------------------

namespace {

// The attributes in force at the current point of a capture. A freshly built pen is the state
// after SGR 0, which is how applySgr resets it.
struct Pen {
    int Fg = DefaultColour, Bg = DefaultColour;
    ColourForm FgForm = ColourForm::Default, BgForm = ColourForm::Default;
    bool Bold = false, Reverse = false;
};

// Splits at sep and reads each part as a decimal number, skipping other characters. An empty part
// counts as 0, so the result has at least one element even for empty text, and callers may take
// element 0 unchecked. "2::170:85:0" gives 2, 0, 170, 85, 0.
std::vector<int> numbers(std::string_view s, char sep) {
    std::vector<int> out;
    size_t start = 0;
    while (true) {
        const size_t end = s.find(sep, start);
        const std::string_view part = s.substr(start, end == std::string_view::npos ? s.npos : end - start);
        int v = 0;
        for (char c : part)
            if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
        out.push_back(v);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// An extended colour (38 or 48) from its sub-parameters after the 38/48:
// {5, n} or {2, r, g, b}, or {2, colourspace, r, g, b} in the colon form.
bool extendedColour(const std::vector<int>& p, bool colonForm, int& colour, ColourForm& form) {
    if (p.size() >= 2 && p[0] == 5) {
        colour = dosFromPalette(p[1]);
        form = ColourForm::Palette;
        return true;
    }
    if (p.size() >= 4 && p[0] == 2) {
        // With five or more values in the colon form, the second is the colour space and is
        // stepped over: {2, 0, 170, 85, 0} reads its red at position 2. Otherwise red follows the
        // 2 directly.
        const size_t at = colonForm && p.size() >= 5 ? 2 : 1;
        colour = dosFromRgb(p[at], p[at + 1], p[at + 2]);
        form = ColourForm::Rgb;
        return true;
    }
    // An incomplete or unknown form leaves colour and form as the caller set them, which in
    // applySgr means OtherColour.
    return false;
}

// Applies the parameters of one SGR sequence to the pen from left to right, so later ones override
// earlier ones. Empty parameters, as in ESC [ m, make one empty token that reads as 0 and resets
// the pen. Codes not handled here leave it unchanged.
void applySgr(Pen& pen, std::string_view params) {
    std::vector<std::string_view> tokens;
    size_t start = 0;
    while (true) {
        const size_t end = params.find(';', start);
        tokens.push_back(params.substr(start, end == params.npos ? params.npos : end - start));
        if (end == params.npos) break;
        start = end + 1;
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::vector<int> sub = numbers(tokens[i], ':');
        const int n = sub[0];
        if (n == 38 || n == 48) {
            int colour = OtherColour;
            ColourForm form = ColourForm::Rgb;
            // The colon form holds the whole colour in this one token, so the loop index needs no
            // adjustment.
            if (sub.size() > 1) {
                extendedColour(std::vector<int>(sub.begin() + 1, sub.end()), true, colour, form);
            } else {
                // In the semicolon form the colour is spread over the following tokens, at most
                // four of them: the kind and up to three components.
                std::vector<int> rest;
                for (size_t j = i + 1; j < tokens.size() && j <= i + 4; ++j)
                    rest.push_back(numbers(tokens[j], ':')[0]);
                // The colour's own tokens must be skipped, or its components would be taken for
                // attributes. In "38;2;170;85;0;1" the index moves on by 4 and the loop's
                // increment then lands on the 1, which is bold.
                if (!rest.empty() && rest[0] == 5)
                    i += 2;
                else if (!rest.empty() && rest[0] == 2)
                    i += 4;
                extendedColour(rest, false, colour, form);
            }
            (n == 38 ? pen.Fg : pen.Bg) = colour;
            (n == 38 ? pen.FgForm : pen.BgForm) = form;
        } else if (n == 0) {
            pen = Pen{};
        } else if (n == 1) {
            pen.Bold = true;
        } else if (n == 22) {
            pen.Bold = false;
        } else if (n == 7) {
            pen.Reverse = true;
        } else if (n == 27) {
            pen.Reverse = false;
        } else if (n >= 30 && n <= 37) {
            pen.Fg = dosFromAnsi(n - 30), pen.FgForm = ColourForm::Ansi;
        } else if (n >= 90 && n <= 97) {
            // The bright codes select the upper eight colours: 91 becomes ANSI 9, which is DOS 12.
            pen.Fg = dosFromAnsi(n - 90 + 8), pen.FgForm = ColourForm::Ansi;
        } else if (n == 39) {
            pen.Fg = DefaultColour, pen.FgForm = ColourForm::Default;
        } else if (n >= 40 && n <= 47) {
            pen.Bg = dosFromAnsi(n - 40), pen.BgForm = ColourForm::Ansi;
        } else if (n >= 100 && n <= 107) {
            pen.Bg = dosFromAnsi(n - 100 + 8), pen.BgForm = ColourForm::Ansi;
        } else if (n == 49) {
            pen.Bg = DefaultColour, pen.BgForm = ColourForm::Default;
        }
    }
}

// Columns a code point takes, as tmux would count them.
int columnsOf(char32_t cp) {
    // wcwidth answers according to the process's LC_CTYPE, so a UTF-8 locale has to be set before
    // the first call. The static makes that happen once.
    static const bool localeSet = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)localeSet;
    const int w = ::wcwidth(static_cast<wchar_t>(cp));
    // wcwidth gives -1 for a character it holds unprintable; it still gets one column here, so
    // that the rest of the row keeps its place.
    return w < 0 ? 1 : w;
}

}  // namespace

// Builds the screen in one pass over the bytes. Row and column count from 0 here, while Screen's
// accessors count from 1. The raw text is kept as well, because waitFor compares captures by it.
Screen parseCapture(std::string_view capture) {
    Screen screen;
    screen.Raw = std::string(capture);
    Pen pen;
    int row = 0, col = 0;
    // The cell of the latest character placed in this row, to which combining marks are added.
    Cell* previous = nullptr;
    size_t i = 0;
    while (i < capture.size()) {
        const auto c = static_cast<unsigned char>(capture[i]);
        if (c == 0x1B) {
            if (i + 1 < capture.size() && capture[i + 1] == '[') {
                // A control sequence runs to its final byte, in the range 0x40 to 0x7E. Only those
                // ending in 'm' change the pen; the others are skipped. If the capture ends first,
                // i moves past its end and the loop stops.
                size_t j = i + 2;
                while (j < capture.size() && !(capture[j] >= 0x40 && capture[j] <= 0x7E)) ++j;
                if (j < capture.size() && capture[j] == 'm') applySgr(pen, capture.substr(i + 2, j - i - 2));
                i = j + 1;
            } else {
                i += 2;
            }
            continue;
        }
        if (c == '\n') {
            // The pen is deliberately left alone: colours carry over to the next line until a
            // sequence changes them.
            ++row, col = 0, previous = nullptr, ++i;
            continue;
        }
        if (c < 0x20) {
            ++i;
            continue;
        }
        // Decodes UTF-8: the lead byte gives the length and the top bits, and each following byte
        // adds six more. For C3 B8 that is 3, then 3 << 6 | 0x38 = 0xF8, "ø".
        size_t len = 1;
        char32_t cp = c;
        if (c >= 0xF0)
            len = 4, cp = c & 0x07;
        else if (c >= 0xE0)
            len = 3, cp = c & 0x0F;
        else if (c >= 0xC0)
            len = 2, cp = c & 0x1F;
        // A character cut off by the end of the capture is shortened to the bytes present, which
        // keeps the reads below in bounds.
        if (i + len > capture.size()) len = capture.size() - i;
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(capture[i + k]) & 0x3F);
        const std::string ch(capture.substr(i, len));
        i += len;

        const int w = columnsOf(cp);
        // A character of no width joins the cell before it and takes no column. At the start of a
        // line there is no such cell, and it is dropped.
        if (w == 0) {
            if (previous) previous->Ch += ch;
            continue;
        }
        // A wide character puts its text in its first cell and an empty string in the second, so
        // joining a row's cells yields it once. Both cells get the colours. Columns outside the
        // grid are counted but not stored.
        for (int k = 0; k < w; ++k, ++col) {
            if (row >= Height || col >= Width) continue;
            Cell& cell = screen.Cells[row * Width + col];
            cell.Ch = k == 0 ? ch : std::string();
            cell.Fg = pen.Fg, cell.Bg = pen.Bg;
            cell.FgForm = pen.FgForm, cell.BgForm = pen.BgForm;
            cell.Bold = pen.Bold, cell.Reverse = pen.Reverse;
            if (k == 0) previous = &cell;
        }
    }
    return screen;
}

// ---- Screen ----------------------------------------------------------------

const Cell& Screen::at(int col, int row) const {
    // Columns and rows are 1-based, as in the tests; anything outside the grid throws instead of
    // reading a neighbouring cell.
    if (col < 1 || col > Width || row < 1 || row > Height)
        throw std::out_of_range("cell " + std::to_string(col) + "," + std::to_string(row));
    return Cells[(row - 1) * Width + (col - 1)];
}

// The length is in columns, not bytes, and the text is cut at the right edge. A column or row
// below 1 throws through at().
std::string Screen::text(int col, int row, int len) const {
    std::string out;
    for (int c = col; c < col + len && c <= Width; ++c) out += at(c, row).Ch;
    return out;
}

std::string Screen::rowText(int row) const { return text(1, row, Width); }

std::string Screen::rowTrimmed(int row) const {
    std::string s = rowText(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Searches each row by itself, so text that wraps onto the next row is not found.
bool Screen::contains(std::string_view s) const {
    for (int r = 1; r <= Height; ++r)
        if (rowText(r).find(s) != std::string::npos) return true;
    return false;
}

// Compares characters and DOS colours only. The way a colour was sent (ANSI, palette or RGB), bold
// and reverse do not count, so two screens that differ just in these are the same.
bool Screen::sameAs(const Screen& other) const {
    for (size_t i = 0; i < Cells.size(); ++i) {
        const Cell &a = Cells[i], &b = other.Cells[i];
        if (a.Ch != b.Ch || a.Fg != b.Fg || a.Bg != b.Bg) return false;
    }
    return true;
}

// Prints three lines a row for failure messages: text, foreground, background. A '.' stands for
// the terminal's default colour and '?' for one outside the sixteen.
std::string Screen::dump() const {
    auto digit = [](int colour) {
        if (colour == DefaultColour) return '.';
        if (colour < 0 || colour > 15) return '?';
        return "0123456789ABCDEF"[colour];
    };
    std::ostringstream out;
    out << "screen (text | foreground | background, DOS colours in hex):\n";
    for (int r = 1; r <= Height; ++r) {
        std::string fg, bg;
        for (int c = 1; c <= Width; ++c) fg += digit(at(c, r).Fg), bg += digit(at(c, r).Bg);
        out << (r < 10 ? " " : "") << r << " |" << rowText(r) << "|\n   |" << fg << "|\n   |" << bg << "|\n";
    }
    return out.str();
}

// ---- running commands ------------------------------------------------------

namespace {

// What a finished command left behind. Status stays -1 when it did not exit by itself, for
// instance when a signal killed it.
struct Output {
    int Status = -1;
    std::string Out, Err;
};

// Runs a command to its end with exactly the given environment and collects both output streams.
// It throws if the command cannot be started; a failing exit status is only reported, and the
// caller decides what it means.
Output run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int out[2], err[2];
    // Close-on-exec keeps the pipes' original descriptors out of the child. The copies made by
    // adddup2 as its stdout and stderr do not inherit the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]), close(out[1]);
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args, envp;
    // The spawn call wants char pointers; they point into argv and env, which outlive the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp looks the command up in PATH and returns the error number itself, so the
    // message below uses rc and not errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write ends: while it held them, the reads below would never see
    // end of file.
    close(out[1]), close(err[1]);
    Output result;
    if (rc != 0) {
        close(out[0]), close(err[0]);
        throw std::runtime_error(std::string("cannot run ") + argv[0] + ": " + std::strerror(rc));
    }
    // Both pipes are watched together. Reading one to its end first could deadlock, with the child
    // blocked on the other pipe once that is full.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.Out, &result.Err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char buf[8192];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of file or a real error finishes this stream. poll ignores a negative
                // descriptor, so the loop goes on with the other one until both are done.
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::vector<std::string>& argv) {
    std::string s;
    for (const auto& a : argv) s += (s.empty() ? "'" : " '") + a + "'";
    return s;
}

// The environment the tests were started with, less what would make tmux
// think it is nested and with a UTF-8 locale.
std::vector<std::string> baseEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        // The inherited LC_ALL is left out because the list is handed over as it is, and the one
        // added below must be the only one.
        if (v.starts_with("TMUX=") || v.starts_with("TMUX_PANE=") || v.starts_with("LC_ALL=")) continue;
        env.emplace_back(v);
    }
    env.emplace_back("LC_ALL=C.UTF-8");
    return env;
}

std::atomic<int> SessionCount{0};

}  // namespace

std::string programPath() { return STACKLEAF_BINARY; }

// ---- Session ---------------------------------------------------------------

Session::Session() {
    // mkdtemp writes the final name over the X's, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "slf-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    Dir = pattern;
    // Unique across the processes that ctest -j runs at once, and within one.
    Socket = "slf-e2e-" + std::to_string(getpid()) + "-" + std::to_string(SessionCount++);
    Config = (Dir / "tmux.conf").string();
    StatusFile = Dir / "exit-status";
    std::ofstream conf(Config);
    // Without a status line the pane gets every row of the window. remain-on-exit keeps the pane
    // after its command ends, so the last screen can still be captured. The short escape-time, in
    // milliseconds, limits how long tmux waits after an ESC to see whether it begins a longer key.
    conf << "set -g status off\n"
            "set -g remain-on-exit on\n"
            "set -g escape-time 10\n"
            "set -g history-limit 100\n";
}

// Stops the server before its files are removed. A destructor must not throw, so the kill may fail
// quietly and the removals report into an error code that is ignored.
Session::~Session() {
    std::error_code ec;
    if (Started) {
        try {
            tmux({"kill-server"}, false);
        } catch (const std::exception&) {
            // Nothing more to do for a server that cannot be reached.
        }
        // The server leaves its socket behind.
        if (!SocketPath.empty()) fs::remove(SocketPath, ec);
    }
    fs::remove_all(Dir, ec);
}

// Each call is a separate tmux client. The socket name leads it to this session's own server, and
// the configuration given replaces the user's. Returns the command's standard output and, unless
// mustSucceed is false, throws with its error text on a nonzero status.
std::string Session::tmux(const std::vector<std::string>& args, bool mustSucceed) {
    std::vector<std::string> argv = {"tmux", "-L", Socket, "-f", Config};
    argv.insert(argv.end(), args.begin(), args.end());
    const Output out = run(argv, baseEnvironment());
    if (mustSucceed && out.Status != 0) throw std::runtime_error(quoted(argv) + " failed: " + out.Err);
    return out.Out;
}

std::vector<std::string> Session::environmentFor(Colours colours) const {
    // The cards' code page and the pictures' mode are the defaults unless a
    // test sets them; the run is read-only, the DOS program's screens, unless
    // a test sets STACKLEAF_READ_ONLY=0 to edit.
    std::vector<std::string> env = {
        "env", "-u", "COLORTERM", "-u", "STACKLEAF_CODEPAGE", "-u", "STACKLEAF_GRAPHICS"};
    // These removals are done by env inside the pane, so they also work on variables that tmux
    // itself sets there, such as TMUX. They must come before the first assignment, where env stops
    // reading options.
    for (const std::string& name : Setup.Unset) env.insert(env.end(), {"-u", name});
    env.emplace_back("STACKLEAF_READ_ONLY=1");
    if (colours == Colours::TrueColour) env.emplace_back("COLORTERM=truecolor");
    // Last, because env lets a later assignment win: a test's own value replaces the ones above.
    env.insert(env.end(), Setup.Set.begin(), Setup.Set.end());
    return env;
}

// Refused once the pane runs, because the rows and the environment are read only when it starts.
void Session::setUp(PaneSetup setup) {
    if (Started) throw std::logic_error("session already started");
    Setup = std::move(setup);
}

void Session::startPane(const std::vector<std::string>& command) {
    if (Started) throw std::logic_error("session already started");
    // The small script takes the status file as its first argument, shifts it away, runs the rest
    // as the command and then writes the exit status to the file, where waitForEnd finds it. The
    // "sh" after the script is its $0. Passing the command as arguments spares it another round of
    // shell quoting.
    std::vector<std::string> args = {"new-session",
                                     "-d",
                                     "-x",
                                     std::to_string(Width),
                                     "-y",
                                     std::to_string(Setup.Rows),
                                     "-c",
                                     Dir.string(),
                                     "sh",
                                     "-c",
                                     "f=$1; shift; \"$@\"; echo $? > \"$f\"",
                                     "sh",
                                     StatusFile.string()};
    args.insert(args.end(), command.begin(), command.end());
    tmux(args);
    // Set as soon as the server exists, so that the destructor still kills it if one of the checks
    // below throws.
    Started = true;
    SocketPath = query("#{socket_path}");
    // A pane of another size would shift everything the tests look for, so this fails here with a
    // clear message.
    const std::string size = query("#{pane_width}x#{pane_height}");
    const std::string wanted = std::to_string(Width) + "x" + std::to_string(Setup.Rows);
    if (size != wanted) throw std::runtime_error("pane is " + size + ", not " + wanted);
}

void Session::startProgram(const std::vector<std::string>& args, Colours colours) {
    std::vector<std::string> command = environmentFor(colours);
    command.push_back(programPath());
    command.insert(command.end(), args.begin(), args.end());
    startPane(command);
}

void Session::startShell(Colours colours) {
    std::vector<std::string> command = environmentFor(colours);
    // The assignments continue env's list, and bash follows as its command. With its startup files
    // switched off, the prompt stays the one waited for below.
    for (const char* s : {"PS1=e2e$ ", "HISTFILE=/dev/null", "bash", "--norc", "--noprofile"})
        command.emplace_back(s);
    startPane(command);
    if (!waitForText("e2e$")) throw std::runtime_error("no shell prompt\n" + Last.dump());
}

void Session::keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
}

// The -l sends the text literally: "Enter" arrives as five letters here, but as the key through
// keys().
void Session::type(std::string_view text) { tmux({"send-keys", "-l", std::string(text)}); }

void Session::sendBytes(std::string_view bytes) {
    std::vector<std::string> args = {"send-keys", "-H"};
    // As unsigned char each byte prints as two hex digits; a negative char would be widened to
    // more. "\xc3\xb8" becomes the arguments c3 and b8.
    for (unsigned char b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", b);
        args.push_back(hex);
    }
    tmux(args);
}

void Session::paste(std::string_view text) {
    // The "--" lets the text begin with a dash.
    tmux({"set-buffer", "-b", "e2e", "--", std::string(text)});
    // -p brackets the paste if the program has asked for that, -r keeps line feeds from being
    // turned into carriage returns, and -d deletes the buffer afterwards.
    tmux({"paste-buffer", "-p", "-r", "-d", "-b", "e2e"});
}

std::string Session::query(const std::string& format) {
    std::string s = tmux({"display-message", "-p", format});
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

Screen Session::capture() {
    // -e includes the colour sequences that the parser needs, and -N keeps the blanks at the ends
    // of rows, whose background matters.
    Last = parseCapture(tmux({"capture-pane", "-p", "-e", "-N"}));
    return Last;
}

// Succeeds only when two captures in a row satisfy pred and are identical byte for byte, so a
// half-drawn frame that happens to match is not accepted. If captures A, B, B all match, the third
// one returns true. A capture that fails pred starts the count again.
bool Session::waitFor(const std::function<bool(const Screen&)>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string held;  // the raw capture that last satisfied pred
    while (true) {
        const Screen s = capture();
        if (pred(s)) {
            if (s.Raw == held) return true;
            held = s.Raw;
        } else {
            held.clear();
        }
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(25ms);
    }
}

bool Session::waitForQuery(const std::string& format, std::string_view value,
                           std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (query(format) != value) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(25ms);
    }
    return true;
}

bool Session::waitForText(std::string_view s, std::chrono::milliseconds timeout) {
    return waitFor([&](const Screen& sc) { return sc.contains(s); }, timeout);
}

bool Session::waitForLine(std::string_view line, std::chrono::milliseconds timeout) {
    // The whole row must equal the line, apart from trailing blanks. Waiting for "status=0" is
    // therefore not satisfied by a longer row that merely contains it.
    return waitFor(
        [&](const Screen& sc) {
            for (int r = 1; r <= Height; ++r)
                if (sc.rowTrimmed(r) == line) return true;
            return false;
        },
        timeout);
}

std::optional<int> Session::waitForEnd(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const std::string status = readFile(StatusFile);
        // The newline is the last thing echo writes, so its presence shows that the number is
        // complete; stoi then stops at it. A program ended by a signal shows up as the shell's
        // status above 128.
        if (!status.empty() && status.back() == '\n') return std::stoi(status);
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(25ms);
    }
}

namespace {

// A file under /proc read with read(2). A process that ends between the open
// and the read makes the read fail with ESRCH, which a filebuf throws as an
// exception; here it gives the empty text of a process that is gone.
std::string readProcFile(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buf[4096];
    while (true) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // What was read before the failure is discarded, so callers never parse half an entry.
        if (n < 0) text.clear();
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace

// Finds the program by its process name among the descendants of the pane's process, one
// generation at a time and at most four deep. Returns 0 if there is none.
int Session::programPid() {
    // Walk the process table down from the pane's process.
    std::vector<int> parents = {std::stoi(query("#{pane_pid}"))};
    for (int depth = 0; depth < 4 && !parents.empty(); ++depth) {
        std::vector<int> children;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            // Any process on the machine may end while the table is walked.
            const std::string stat = readProcFile(entry.path() / "stat");
            // The name stands in parentheses and may itself contain spaces or parentheses, so it
            // runs from the first '(' to the last ')': "7 (a) b) S 1" has the name "a) b". State
            // and parent follow it.
            const size_t open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            const std::string comm = stat.substr(open + 1, close - open - 1);
            std::istringstream rest(stat.substr(close + 1));
            std::string state;
            int ppid = 0;
            rest >> state >> ppid;
            for (int p : parents) {
                if (ppid != p) continue;
                const int pid = std::stoi(name);
                if (comm == "stackleaf") return pid;
                children.push_back(pid);
            }
        }
        // The next pass looks for the children of the ones just found.
        parents = children;
    }
    return 0;
}

void Session::resize(int cols, int rows) {
    tmux({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

void Session::killPane() { tmux({"kill-pane"}); }

// A zombie counts as ended: it has finished and only waits for its parent to collect it. An empty
// stat means the process is gone. In "7 (stackleaf) Z 1" the state is two places after the ')'.
bool processEnded(int pid) {
    const std::string stat = readProcFile(fs::path("/proc") / std::to_string(pid) / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return true;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

bool hasToken(const std::string& sttyOutput, const std::string& token) {
    // Separators become blanks so that whole words are compared: "echo" does not match "-echo",
    // and "icanon;" still matches "icanon".
    std::string flat = sttyOutput;
    for (char& c : flat)
        if (c == ';' || c == '\n') c = ' ';
    std::istringstream in(flat);
    for (std::string t; in >> t;)
        if (t == token) return true;
    return false;
}

bool frontCardIs(const Screen& s, const std::string& index) {
    // The bytes are the corner "┌" that must stand at column 20, row 11, with the index text
    // starting one column and one row further in. Only the beginning is compared, so a longer
    // index that starts with the same text matches too.
    return s.at(20, 11).Ch == "\xe2\x94\x8c" && s.text(21, 12, static_cast<int>(index.size())) == index;
}

}  // namespace e2e
