// Pictures through libchafa: the choice of how they are drawn, symbols put
// into the cells, and a pixel picture placed over blank cells and taken
// down again. Besides the presenter and the backend's give-back string this
// file alone knows escape sequences: the questions and their answers, the
// cursor move to a picture, and the kitty image deleted.
#include "console/graphics.h"

#include "console/chafaload.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace con::graphics {

namespace {

// ==== names ======================================================================

struct Named {
    Mode M;
    const char* Name;
};
constexpr Named Names[] = {
    {Mode::Auto, "auto"},   {Mode::Off, "off"},     {Mode::Symbols, "symbols"},
    {Mode::Kitty, "kitty"}, {Mode::Sixel, "sixel"}, {Mode::Iterm, "iterm"},
};

const char* envValue(char* const* envp, std::string_view name) {
    for (char* const* e = envp; e && *e; ++e) {
        const std::string_view entry(*e);
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return *e + name.size() + 1;
    }
    return nullptr;
}

bool startsWith(const char* text, std::string_view prefix) {
    return text && std::string_view(text).starts_with(prefix);
}

// ==== state ======================================================================

// The characters symbols may be: blocks, half blocks and quadrants almost
// every font has; the Linux console's font only the PC's own blocks.
// Sextants where the terminal draws them itself, whatever its font.
constexpr unsigned CommonSymbols = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_BLOCK |
                                   CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD;
constexpr unsigned ConsoleSymbols = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF;
constexpr unsigned DrawnSymbols = CommonSymbols | CHAFA_SYMBOL_TAG_SEXTANT;
// One cell each, and no inverted forms (chafa swaps the colours instead).
constexpr unsigned NeverSymbols =
    CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_INVERTED | CHAFA_SYMBOL_TAG_AMBIGUOUS | CHAFA_SYMBOL_TAG_UGLY;

// Beyond these a cell's size is taken for a mistake; held to them, a
// picture's pixels stay within a few megabytes, and a row of cells holds a
// sixel's band of six.
constexpr int MinCellWidth = 2, MinCellHeight = 6, MaxCellWidth = 32, MaxCellHeight = 64;
constexpr CellSize AssumedCell{8, 16, false};
constexpr char32_t FullBlock = 0x2588;

Mode Current = Mode::Symbols;
present::ColourMode Colours = present::ColourMode::TrueColour;
unsigned SymbolTags = CommonSymbols;
int CellWidth = 0, CellHeight = 0;

// chafa's own state, made once and kept for the run.
struct Chafa {
    ChafaSymbolMap* Symbols = nullptr;
    unsigned Tags = 0;
    ChafaTermInfo* Term = nullptr;
};
Chafa Lib;

using chafaload::Api;

const ChafaSymbolMap* symbolMap(const Api& c) {
    if (Lib.Symbols && Lib.Tags == SymbolTags) return Lib.Symbols;
    if (Lib.Symbols) c.symbol_map_unref(Lib.Symbols);
    Lib.Symbols = c.symbol_map_new();
    c.symbol_map_add_by_tags(Lib.Symbols, static_cast<ChafaSymbolTags>(SymbolTags));
    c.symbol_map_remove_by_tags(Lib.Symbols, static_cast<ChafaSymbolTags>(NeverSymbols));
    Lib.Tags = SymbolTags;
    return Lib.Symbols;
}

// The sequences for every pixel mode, whatever the terminal's name: the
// mode was chosen already. Kitty's image carries this program's number, so
// that it can be deleted, and asks for no answer (q=2) and no cursor move
// (C=1).
ChafaTermInfo* termInfo(const Api& c) {
    if (Lib.Term) return Lib.Term;
    Lib.Term = c.term_db_get_fallback_info(c.term_db_get_default());
    const std::string begin =
        "\033_Ga=T,f=%1,s=%2,v=%3,c=%4,r=%5,i=" + std::to_string(KittyImage) + ",q=2,C=1,m=1\033\\";
    c.term_info_set_seq(Lib.Term, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1, begin.c_str(), nullptr);
    return Lib.Term;
}

ChafaCanvasConfig* canvasConfig(const Api& c, int cols, int rows) {
    ChafaCanvasConfig* config = c.canvas_config_new();
    c.canvas_config_set_geometry(config, cols, rows);
    c.canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_RGB);
    c.canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    c.canvas_config_set_work_factor(config, 1.0F);
    c.canvas_config_set_bg_color(config, 0x000000);
    return config;
}

// A canvas with the picture drawn on it; null when there is none.
ChafaCanvas* drawnCanvas(const Api& c, ChafaCanvasConfig* config, const Pixels& pixels) {
    ChafaCanvas* canvas = c.canvas_new(config);
    c.canvas_config_unref(config);
    if (!canvas) return nullptr;
    c.canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.Rgba, pixels.Width,
                                 pixels.Height, pixels.Width * 4);
    return canvas;
}

bool usable(const Pixels& pixels, int cols, int rows) {
    return pixels.Rgba && pixels.Width > 0 && pixels.Height > 0 && cols > 0 && rows > 0 &&
           cols <= ScreenWidth && rows <= ScreenHeight;
}

// A colour as chafa chose it, as the cell keeps it: the palette's own
// 24-bit colour, so that the presenter sends the same number back.
uint32_t cellColour(const Api& c, ChafaCanvas* canvas, int x, int y, bool foreground) {
    gint fg = 0, bg = 0;
    if (Colours == present::ColourMode::TrueColour) {
        c.canvas_get_colors_at(canvas, x, y, &fg, &bg);
        return static_cast<uint32_t>(foreground ? fg : bg) & 0xFFFFFF;
    }
    c.canvas_get_raw_colors_at(canvas, x, y, &fg, &bg);
    gint pen = foreground && fg >= 0 ? fg : bg;  // a cell with no foreground: its background
    if (pen < 0) pen = 0;
    return Colours == present::ColourMode::Ansi16 ? present::ansiRgb(pen) : present::paletteRgb(pen);
}

// ==== a pixel picture on the terminal ============================================

struct Placed {
    Mode Kind;
    int Left, Top, Cols, Rows;  // screen cells, 1-based
    std::string Bytes;
    std::vector<Cell> Under;  // the cells as they were made for it
    bool Sent = false;
};
std::optional<Placed> Shown;
std::vector<Placed> Retired;  // replaced before a frame could take them down

std::vector<Cell> cellsOf(const Cell* cells, int left, int top, int cols, int rows) {
    std::vector<Cell> out;
    out.reserve(static_cast<size_t>(cols * rows));
    for (int row = top; row < top + rows; ++row)
        for (int col = left; col < left + cols; ++col)
            out.push_back(cells[(row - 1) * ScreenWidth + col - 1]);
    return out;
}

// The window's cells blank in the current attribute; the window and the
// cursor left as they were.
void blankCells(int x, int y, int cols, int rows) {
    text_info was;
    gettextinfo(&was);
    window(was.winleft + x - 1, was.wintop + y - 1, was.winleft + x + cols - 2, was.wintop + y + rows - 2);
    clrscr();
    window(was.winleft, was.wintop, was.winright, was.winbottom);
    gotoxy(was.curx, was.cury);
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

bool takeDown(present::PresenterState& state, Placed& p, Write write) {
    if (!p.Sent) return true;
    p.Sent = false;
    if (p.Kind == Mode::Kitty) return write(KittyRemoveBytes, std::strlen(KittyRemoveBytes));
    present::forgetCells(state, p.Left, p.Top, p.Left + p.Cols - 1, p.Top + p.Rows - 1);
    return true;
}

// ==== the answers ====================================================================

// An answer complete from ESC to its end: DA1, the cell's size, kitty's.
void answered(Answers& a, std::string_view s) {
    if (s.starts_with("\x1b[?") && s.ends_with('c')) {
        a.Done = true;
        std::string_view fields = s.substr(3, s.size() - 4);
        for (size_t start = 0; start <= fields.size();) {
            const size_t semi = std::min(fields.find(';', start), fields.size());
            if (fields.substr(start, semi - start) == "4") a.Sixel = true;
            start = semi + 1;
        }
    } else if (s.starts_with("\x1b[6;") && s.ends_with('t')) {
        int h = 0, w = 0;
        size_t i = 4;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) h = std::min(h * 10 + (s[i] - '0'), 10000);
        if (i < s.size() && s[i] == ';') ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) w = std::min(w * 10 + (s[i] - '0'), 10000);
        a.CellWidth = w;
        a.CellHeight = h;
    } else if (s.starts_with("\x1b_G")) {
        const size_t semi = s.find(';');
        if (semi != std::string_view::npos && s.substr(semi + 1).starts_with("OK")) a.Kitty = true;
    }
}

}  // namespace

// ==== names ======================================================================

bool modeNamed(const char* name, Mode* mode) {
    for (const Named& n : Names)
        if (name && std::strcmp(name, n.Name) == 0) {
            *mode = n.M;
            return true;
        }
    return false;
}

const char* modeName(Mode mode) {
    for (const Named& n : Names)
        if (n.M == mode) return n.Name;
    return "";
}

bool drawsPixels(Mode mode) { return mode == Mode::Kitty || mode == Mode::Sixel || mode == Mode::Iterm; }

// ==== the choice =================================================================

Plan plan(Mode asked, char* const* envp, bool cellSizeKnown) {
    Plan p{asked, false, false, false};
    if (asked == Mode::Auto) {
        const char* term = envValue(envp, "TERM");
        if (envValue(envp, "TMUX") || envValue(envp, "STY") || startsWith(term, "screen") ||
            startsWith(term, "tmux")) {
            p.Chosen = Mode::Symbols;
            return p;
        }
        const Api* c = chafaload::api();
        if (!c) {  // without the library no picture is drawn
            p.Chosen = Mode::Off;
            return p;
        }
        ChafaTermInfo* info = c->term_db_detect(c->term_db_get_default(), const_cast<gchar**>(envp));
        if (envValue(envp, "KITTY_WINDOW_ID") ||
            c->term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
            p.Chosen = Mode::Kitty;
        else if (c->term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
            p.Chosen = Mode::Iterm;
        else if (c->term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
            p.Chosen = Mode::Sixel;
        else if (startsWith(term, "linux"))
            p.Chosen = Mode::Symbols;
        c->term_info_unref(info);
        p.AskKitty = p.AskSixel = p.Chosen == Mode::Auto;
    }
    p.AskCellSize = !cellSizeKnown && (p.Chosen == Mode::Auto || drawsPixels(p.Chosen));
    return p;
}

std::string questions(const Plan& plan) {
    std::string q;
    if (plan.AskKitty) q += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (plan.AskCellSize) q += "\x1b[16t";
    if (!q.empty() || plan.AskSixel) q += "\x1b[c";
    return q;
}

void readAnswers(Answers& a, const uint8_t* bytes, size_t n) {
    constexpr size_t MostAnswer = 256;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<char>(bytes[i]);
        if (a.Held.empty()) {
            if (b == '\x1b') a.Held = b;
            continue;
        }
        if (a.Held.size() == 1) {
            if (b == '[' || b == '_')
                a.Held += b;
            else if (b != '\x1b')
                a.Held.clear();
            continue;
        }
        const bool apc = a.Held[1] == '_';
        if (!apc && b == '\x1b') {  // a control sequence cut short: another begins
            a.Held = b;
            continue;
        }
        a.Held += b;
        const bool ended =
            apc ? std::string_view(a.Held).ends_with("\x1b\\") : bytes[i] >= 0x40 && bytes[i] <= 0x7E;
        if (ended) {
            answered(a, a.Held);
            a.Held.clear();
        } else if (a.Held.size() > MostAnswer) {
            a.Held.clear();
        }
    }
}

Mode settle(const Plan& plan, const Answers& answers) {
    if (plan.Chosen != Mode::Auto) return plan.Chosen;
    if (answers.Kitty) return Mode::Kitty;
    if (answers.Sixel) return Mode::Sixel;
    return Mode::Symbols;
}

// ==== state ======================================================================

void setMode(Mode mode) {
    Current = mode == Mode::Auto ? Mode::Symbols : mode;
    if (Current != Mode::Off && !chafaload::api()) Current = Mode::Off;
}
Mode mode() { return Current; }
const char* missing() {
    const char* why = chafaload::failure();
    return *why ? why : nullptr;
}
void setColourMode(present::ColourMode colours) { Colours = colours; }

void chooseSymbols(char* const* envp) {
    const char* term = envValue(envp, "TERM");
    const char* program = envValue(envp, "TERM_PROGRAM");
    if (startsWith(term, "linux"))
        SymbolTags = ConsoleSymbols;
    else if (envValue(envp, "KITTY_WINDOW_ID") || startsWith(term, "xterm-kitty") ||
             startsWith(term, "foot") || (program && std::strcmp(program, "WezTerm") == 0))
        SymbolTags = DrawnSymbols;
    else
        SymbolTags = CommonSymbols;
}

void setCellSize(int width, int height) {
    CellWidth = width;
    CellHeight = height;
}

CellSize cellSize() {
    if (CellWidth <= 0 || CellHeight <= 0) return AssumedCell;
    return CellSize{std::clamp(CellWidth, MinCellWidth, MaxCellWidth),
                    std::clamp(CellHeight, MinCellHeight, MaxCellHeight), true};
}

// ==== drawing ====================================================================

bool symbolCells(const Pixels& pixels, int cols, int rows, SymbolCell* out) {
    const Api* c = chafaload::api();
    if (!c || !usable(pixels, cols, rows)) return false;
    ChafaCanvasConfig* config = canvasConfig(*c, cols, rows);
    c->canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    c->canvas_config_set_canvas_mode(
        config, Colours == present::ColourMode::TrueColour   ? CHAFA_CANVAS_MODE_TRUECOLOR
                : Colours == present::ColourMode::Palette256 ? CHAFA_CANVAS_MODE_INDEXED_240
                                                             : CHAFA_CANVAS_MODE_INDEXED_16);
    c->canvas_config_set_symbol_map(config, symbolMap(*c));
    ChafaCanvas* canvas = drawnCanvas(*c, config, pixels);
    if (!canvas) return false;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            SymbolCell& cell = out[y * cols + x];
            cell.Ch = c->canvas_get_char_at(canvas, x, y);
            cell.Fg = cellColour(*c, canvas, x, y, true);
            cell.Bg = cellColour(*c, canvas, x, y, false);
            // A colour the symbol does not show is made the other, so that
            // the presenter need not change it.
            if (cell.Ch == U' ') cell.Fg = cell.Bg;
            if (cell.Ch == FullBlock) cell.Bg = cell.Fg;
        }
    c->canvas_unref(canvas);
    return true;
}

std::string pixelBytes(Mode mode, const Pixels& pixels, int cols, int rows) {
    const Api* c = chafaload::api();
    if (!c || !drawsPixels(mode) || !usable(pixels, cols, rows)) return {};
    const CellSize cell = cellSize();
    ChafaCanvasConfig* config = canvasConfig(*c, cols, rows);
    c->canvas_config_set_cell_geometry(config, cell.Width, cell.Height);
    c->canvas_config_set_pixel_mode(config, mode == Mode::Kitty   ? CHAFA_PIXEL_MODE_KITTY
                                               : mode == Mode::Sixel ? CHAFA_PIXEL_MODE_SIXELS
                                                                     : CHAFA_PIXEL_MODE_ITERM2);
    c->canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    ChafaCanvas* canvas = drawnCanvas(*c, config, pixels);
    if (!canvas) return {};
    GString* printed = c->canvas_print(canvas, termInfo(*c));
    std::string bytes(printed->str, printed->len);
    c->string_free(printed, TRUE);
    c->canvas_unref(canvas);
    return bytes;
}

namespace {

bool drawWithin(const Pixels& pixels, int x, int y, int cols, int rows) {
    text_info win;
    gettextinfo(&win);
    const int left = win.winleft + x - 1, top = win.wintop + y - 1;
    if (x < 1 || y < 1 || left + cols - 1 > win.winright || top + rows - 1 > win.winbottom) return false;

    if (drawsPixels(Current) && top + rows - 1 <= LastPixelRow) {
        std::string bytes = pixelBytes(Current, pixels, cols, rows);
        if (!bytes.empty()) {
            blankCells(x, y, cols, rows);
            if (Shown) Retired.push_back(std::move(*Shown));
            Shown = Placed{
                Current, left, top, cols, rows, std::move(bytes), cellsOf(cells(), left, top, cols, rows)};
            return true;
        }
    }
    std::vector<SymbolCell> symbols(static_cast<size_t>(cols * rows));
    if (!symbolCells(pixels, cols, rows, symbols.data())) return false;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const SymbolCell& s = symbols[static_cast<size_t>(row * cols + col)];
            putRgbCellAt(x + col, y + row, s.Ch, s.Fg, s.Bg);
        }
    return true;
}

}  // namespace

bool drawPicture(const Pixels& pixels, int x, int y, int cols, int rows) {
    if (Current == Mode::Off || !usable(pixels, cols, rows)) return false;
    try {
        return drawWithin(pixels, x, y, cols, rows);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ==== for the terminal backend ===================================================

bool presentWithPictures(present::PresenterState& state, const Cell* cells, int cursorCol, int cursorRow,
                         bool cursorShown, present::ColourMode colours, char* frame, size_t cap,
                         Write write) {
    for (Placed& p : Retired)
        if (!takeDown(state, p, write)) return false;
    Retired.clear();
    if (Shown && Shown->Under != cellsOf(cells, Shown->Left, Shown->Top, Shown->Cols, Shown->Rows)) {
        if (!takeDown(state, *Shown, write)) return false;
        Shown.reset();
    }
    // A clear, a repaint or the too-small notice takes a sixel with it; a
    // kitty image is deleted, to be placed again.
    if (Shown && (state.ClearFirst || !present::screenFits(state)) && !takeDown(state, *Shown, write))
        return false;

    size_t n = present::presentFrame(state, cells, cursorCol, cursorRow, cursorShown, colours, frame, cap);
    if (n > 0 && !write(frame, n)) return false;
    // Never on the terminal's last row, which the picture would scroll.
    if (!Shown || Shown->Sent || !present::screenFits(state) ||
        present::offsetRows(state) + Shown->Top + Shown->Rows - 1 >= state.Rows)
        return true;

    std::string move = "\x1b[";
    appendNumber(move, present::offsetRows(state) + Shown->Top);
    move += ';';
    appendNumber(move, present::offsetColumns(state) + Shown->Left);
    move += 'H';
    if (!write(move.data(), move.size()) || !write(Shown->Bytes.data(), Shown->Bytes.size())) return false;
    Shown->Sent = true;
    // Where the picture left the cursor is not known: the frame puts it back.
    state.CursorCol = state.CursorRow = -1;
    n = present::presentFrame(state, cells, cursorCol, cursorRow, cursorShown, colours, frame, cap);
    return n == 0 || write(frame, n);
}

bool picturePlaced() { return Shown.has_value(); }

void forgetPictures() {
    Shown.reset();
    Retired.clear();
}

}  // namespace con::graphics
