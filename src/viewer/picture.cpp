// A card's picture on the front card and in the F2 view: decoded by the
// deck library, scaled here, drawn by the console.
#include "viewer/picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/graphics.h"
#include "console/present.h"
#include "platform/files.h"
#include "viewer/modal.h"

using namespace con;

// ==== on the card ==========================================================

namespace {

bool makeSymbols(DeckType* D, const CardInfoType& C, CardPictureType& picture) {
    deck::Image image;
    if (deck::openPicture(D->Stream, C.Picture, image) != deck::ImageStatus::Ok) return false;
    const CardFitType fit = fitOnCard(C.Picture, image.Width, image.Height, CardTextColumns, CardTextRows,
                                      present::vgaRgb(LIGHTGRAY));
    if (fit.Cols == 0) return false;
    std::vector<uint8_t> rgba;
    if (scaleImage(image, fit.Place, rgba) != deck::ImageStatus::Ok) return false;
    picture.Fit = fit;
    picture.Cells.resize(static_cast<size_t>(fit.Cols * fit.Rows));
    const graphics::Pixels pixels{rgba.data(), fit.Place.CanvasWidth, fit.Place.CanvasHeight};
    return graphics::symbolCells(pixels, fit.Cols, fit.Rows, picture.Cells.data());
}

}  // namespace

bool makeCardPicture(DeckType* D, const CardInfoType& C, CardPictureType& picture) {
    picture.Shown = false;
    if (graphics::mode() == graphics::Mode::Off || C.Type != CardPicture || !D->Stream) return false;
    try {
        picture.Shown = makeSymbols(D, C, picture);
    } catch (const std::bad_alloc&) {  // no memory for the picture: the card as before
        picture.Shown = false;
    }
    return picture.Shown;
}

size_t textAfterPlaceholder(const CardInfoType& C) {
    const char* text = C.Data.T.entryText;
    const size_t line = std::strlen(GraphicPlaceholder);
    if (!text || std::strncmp(text, GraphicPlaceholder, line) != 0) return 0;
    return text[line] == '\r' && text[line + 1] == '\n' ? line + 2 : line;
}

void drawCardPicture(const CardPictureType& picture, int top, const CardTextCellsType& written) {
    if (!picture.Shown) return;
    const CardFitType& fit = picture.Fit;
    for (int row = 0; row < fit.Rows; ++row)
        for (int col = 0; col < fit.Cols; ++col) {
            const int shown = fit.Row + row - top;  // the text area's row it is on
            if (shown < 0 || shown >= CardTextRows || written.Written[shown][fit.Col + col]) continue;
            const int x = 1 + fit.Col + col, y = CardTextFirstRow + shown;
            const graphics::SymbolCell& s = picture.Cells[static_cast<size_t>(row * fit.Cols + col)];
            putRgbCellAt(x, y, s.Ch, s.Fg, s.Bg);
        }
}

// ==== the F2 view ============================================================

namespace {

// The view: the screen under the title bar; the picture in the rows above
// the status line, which are the rows a pixel picture may reach.
constexpr ModalRect ViewRect{1, 2, ScreenWidth, ScreenHeight};
constexpr int AreaRows = graphics::LastPixelRow - ViewRect.Top + 1;
constexpr int StatusRow = AreaRows + 1, HintRow = AreaRows + 2;  // the window's

// What carries the picture and in what form, and its size: "embedded
// PBrush object: bitmap, 16 x 8 pixels".
std::string pictureWords(const PictureInfoType& p, const deck::Image* image) {
    std::string words;
    switch (p.Object) {
    case ObjectKind::Embedded: words = std::string("embedded ") + p.ClassName + " object: "; break;
    case ObjectKind::Linked: words = std::string("linked ") + p.ClassName + " object: "; break;
    case ObjectKind::Static: words = "static picture: "; break;
    default: break;
    }
    char size[64] = "";
    switch (p.Kind) {
    case PictureKind::MonoBitmap: words += "monochrome bitmap"; break;
    case PictureKind::Dib: words += "DIB"; break;
    case PictureKind::Bitmap16: words += "bitmap"; break;
    case PictureKind::Metafile:
        words += "metafile";
        if (!image && p.Width > 0 && p.Height > 0)  // 0.01 mm
            std::snprintf(size, sizeof size, ", %u x %u mm", (p.Width + 50) / 100, (p.Height + 50) / 100);
        break;
    case PictureKind::Clipboard:
        std::snprintf(size, sizeof size, "clipboard format %u", p.ClipboardFormat);
        words += size;
        size[0] = '\0';
        break;
    case PictureKind::None: words += "nothing to draw"; break;
    }
    const uint32_t w = image ? image->Width : p.Kind == PictureKind::Metafile ? 0 : p.Width;
    const uint32_t h = image ? image->Height : p.Kind == PictureKind::Metafile ? 0 : p.Height;
    if (w > 0 && h > 0) std::snprintf(size, sizeof size, ", %u x %u pixels", w, h);
    return words + size;
}

// A line in the middle of the picture's area.
void centredLine(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    gotoxy(length < ScreenWidth ? (ScreenWidth - length) / 2 + 1 : 1, AreaRows / 2);
    cputs(text);
}

// The picture made ready for the view before it opens: its pixels scaled
// to the area, or why there are none.
struct ViewPicture {
    deck::ImageStatus Status = deck::ImageStatus::NotDecodable;
    bool Decoded = false;  // the image opened: its size is known
    deck::Image Image;
    ViewFitType Fit;
    std::vector<uint8_t> Rgba;
};

void makeViewPicture(DeckType* D, const CardLayoutType& layout, ViewPicture& view) {
    view.Status = deck::openPicture(D->Stream, layout.Picture, view.Image);
    view.Decoded = view.Status == deck::ImageStatus::Ok;
    if (!view.Decoded || graphics::mode() == graphics::Mode::Off) return;
    view.Fit = fitToArea(view.Image.Width, view.Image.Height, ScreenWidth, AreaRows, graphics::cellSize(),
                         graphics::mode() == graphics::Mode::Sixel ? 6 : 1);
    view.Status = scaleImage(view.Image, view.Fit.Place, view.Rgba);
}

// The picture in the area, or a line saying why there is none.
void drawViewPicture(const ViewPicture& view) {
    if (graphics::mode() == graphics::Mode::Off) {
        if (const char* why = graphics::missing()) {
            char line[ScreenWidth + 1];
            std::snprintf(line, sizeof line, "Pictures are not drawn: %s", why);
            centredLine(line);
        } else {
            centredLine("Pictures are not drawn (--graphics=off).");
        }
        return;
    }
    deck::ImageStatus status = view.Status;
    if (status == deck::ImageStatus::Ok) {
        const ViewFitType& fit = view.Fit;
        const graphics::Pixels pixels{view.Rgba.data(), fit.Place.CanvasWidth, fit.Place.CanvasHeight};
        if (graphics::drawPicture(pixels, 1 + (ScreenWidth - fit.Cols) / 2, 1 + (AreaRows - fit.Rows) / 2,
                                  fit.Cols, fit.Rows))
            return;
        status = deck::ImageStatus::TooLarge;  // no memory to draw it
    }
    char line[96];
    std::snprintf(line, sizeof line, "Nothing to draw: %s.", deck::imageStatusText(status));
    centredLine(line);
}

void drawStatus(DeckType* D, const CardLayoutType& layout, const deck::Image* image) {
    textcolor(CYAN);
    textbackground(BLACK);
    gotoxy(2, StatusRow);
    const CardIndexType* entry = &D->CI[D->CurrentCard];
    textpage(TextPage::Cards);
    cputGlyphs(entry->szIndexText, static_cast<size_t>(indexLineLength(entry)));
    textpage(TextPage::Program);
    const std::string words = "  -  " + pictureWords(layout.Picture, image);
    const int room = ScreenWidth - wherex();  // the line never wraps
    cputn(words.data(), std::min(words.size(), static_cast<size_t>(room > 0 ? room : 0)));
    gotoxy(2, HintRow);
    cprintf("Card %d of %d", static_cast<int>(D->CurrentCard) + 1, static_cast<int>(D->Size));
    gotoxy(ScreenWidth - 38, HintRow);
    cputs("Esc, any other key or a click: back");
}

// Any key, or a press of a mouse button (not the wheel's turn).
void waitForKeyOrClick() {
    for (;;) {
        const Event event = getEvent();
        if (event.Kind == EventKind::Key) return;
        if (event.Kind == EventKind::Mouse && event.Mouse.Pressed && event.Mouse.Button <= MOUSE_RIGHT)
            return;
    }
}

}  // namespace

int showPicture(DeckType* D, AllMenusType* AM) {
    if (!D->Stream || !D->CI || D->Size <= 0) {
        errorScreen("No picture", "There is no card open.", 0);
        return 0;
    }
    CardLayoutType layout;
    ViewPicture view;
    {
        platform::FileOperation operation;
        layout = cardLayout(D, D->CI[D->CurrentCard].cardOffset);
        if (layout.Type == CardPicture) makeViewPicture(D, layout, view);
    }
    if (layout.Type == CardDamaged) {
        errorScreen("No picture", "This card is damaged: there is no picture to show.", 0);
        return 0;
    }
    if (layout.Type != CardPicture) {
        errorScreen("No picture", "This card has no picture, only text.", 0);
        return 0;
    }
    return modalScreen(ViewRect, WindowAfter::CurrentMenu, AM, [&] {
        textcolor(LIGHTGRAY);
        textbackground(BLACK);
        clrscr();
        drawViewPicture(view);
        drawStatus(D, layout, view.Decoded ? &view.Image : nullptr);
        waitForKeyOrClick();
        return 0;
    });
}
