// Runs the real program in a private tmux server at 80x25 and reads the screen
// back as cells of (character, foreground, background) in DOS colour numbers.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filebytes.h"

namespace e2e {

using namespace std::chrono_literals;

constexpr int Width = 80;
constexpr int Height = 25;

// Colour values besides the DOS numbers 0 to 15.
constexpr int DefaultColour = -1;  // the terminal's own colour (SGR 39 / 49)
constexpr int OtherColour = -2;    // a colour that is none of the 16

// clang-format off
enum Dos {
    Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
    DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White
};
// clang-format on

// How a colour reached the terminal, so a test can tell 16-colour output from 24-bit.
enum class ColourForm { Default, Ansi, Palette, Rgb };

struct Cell {
    std::string Ch = " ";  // one UTF-8 character; empty for the right half of a wide one
    int Fg = DefaultColour;
    int Bg = DefaultColour;
    ColourForm FgForm = ColourForm::Default;
    ColourForm BgForm = ColourForm::Default;
    bool Bold = false;
    bool Reverse = false;
};

// The 80x25 cells of one capture; coordinates are 1-based, column first.
struct Screen {
    std::vector<Cell> Cells = std::vector<Cell>(Width * Height);
    std::string Raw;  // the capture as tmux gave it

    const Cell& at(int col, int row) const;
    // The characters of len cells from (col, row) on.
    std::string text(int col, int row, int len) const;
    std::string rowText(int row) const;
    // The row with trailing blanks dropped.
    std::string rowTrimmed(int row) const;
    bool contains(std::string_view s) const;
    // The characters row by row, and the colours of each row, for failure messages.
    std::string dump() const;
    // Same characters and colours everywhere.
    bool sameAs(const Screen& other) const;
};

// DOS colour of an ANSI colour index 0 to 15 (red and blue swapped).
int dosFromAnsi(int ansi);
// DOS colour of an exact VGA palette value, else OtherColour.
int dosFromRgb(int r, int g, int b);
// DOS colour of an xterm 256-colour index, else OtherColour.
int dosFromPalette(int index);

// Parses capture-pane -p -e output: text with SGR sequences, one line a row.
Screen parseCapture(std::string_view capture);

enum class Colours { Sixteen, TrueColour };

// How the pane starts, for other terminals than the usual one: fewer rows
// (the capture then leaves the rows below blank), and environment variables
// for the program or the shell taken away or set ("TERM=screen").
struct PaneSetup {
    int Rows = Height;
    std::vector<std::string> Unset;
    std::vector<std::string> Set;
};

// One private tmux server with one 80x25 session; the server is killed and
// the temporary folder removed when the session goes.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The temporary folder: the program's working directory.
    const std::filesystem::path& dir() const { return Dir; }

    // Before the start: another size or environment.
    void setUp(PaneSetup setup);
    // The program as the pane's own command, with these arguments.
    void startProgram(const std::vector<std::string>& args, Colours colours = Colours::Sixteen);
    // An interactive bash (prompt "e2e$ ") in the pane, to run the program from.
    void startShell(Colours colours = Colours::Sixteen);

    // Key names as tmux knows them: PageUp, Home, F1, Escape, Enter, M-x, DC ...
    void keys(const std::vector<std::string>& names);
    void key(const std::string& name) { keys({name}); }
    // Literal text.
    void type(std::string_view text);
    // Bytes as they are, as a terminal would send them (send-keys -H).
    void sendBytes(std::string_view bytes);
    // A paste of the text as tmux pastes its buffers: bracketed when the
    // program asked for bracketed pastes, its bytes as they are.
    void paste(std::string_view text);

    Screen capture();
    // Polls until the predicate holds on a screen that stays the same for one
    // more capture; false on timeout. last() is then the screen last seen.
    bool waitFor(const std::function<bool(const Screen&)>& pred, std::chrono::milliseconds timeout = 4000ms);
    bool waitForText(std::string_view s, std::chrono::milliseconds timeout = 4000ms);
    // Until some row, trailing blanks dropped, is exactly this text.
    bool waitForLine(std::string_view line, std::chrono::milliseconds timeout = 4000ms);
    const Screen& last() const { return Last; }

    // A tmux format of the pane, e.g. "#{alternate_on}".
    std::string query(const std::string& format);
    bool waitForQuery(const std::string& format, std::string_view value,
                      std::chrono::milliseconds timeout = 4000ms);
    // Waits until the pane's command has ended and gives its status as a
    // shell reports it: the exit status, or 128 + n after signal n. (tmux 3.3a
    // sometimes loses #{pane_dead_status}, so a shell in front of the command
    // writes it to a file.)
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout = 4000ms);
    // The pid of the program, a process named stackleaf below the pane's; 0 when none.
    int programPid();

    // The window resized, as a user dragging the terminal's edge would.
    void resize(int cols, int rows);
    // The pane closed under whatever runs in it, as a closed terminal window
    // would; with the session's only pane the server ends with it.
    void killPane();

private:
    std::string tmux(const std::vector<std::string>& args, bool mustSucceed = true);
    void startPane(const std::vector<std::string>& command);
    std::vector<std::string> environmentFor(Colours colours) const;

    std::filesystem::path Dir;
    std::string Socket;
    std::filesystem::path SocketPath;
    std::string Config;
    std::filesystem::path StatusFile;
    bool Started = false;
    PaneSetup Setup;
    Screen Last;
};

// The program's path.
std::string programPath();
// The process has ended (gone, or a zombie no one has reaped yet).
bool processEnded(int pid);
// Reads a whole file; empty when it cannot.
using harness::readFile;
// A text quoted for the shell (it holds no single quote).
std::string shellQuoted(const std::string& s);
// stty -a output holds this setting as a word of its own ("icanon", "-echo").
bool hasToken(const std::string& sttyOutput, const std::string& token);
// The front card's frame is in its place and its index line begins with index.
bool frontCardIs(const Screen& s, const std::string& index);

}  // namespace e2e
