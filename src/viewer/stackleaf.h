// Stackleaf: the records, typedefs and globals that the modules share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "deck/deck.h"
#include "deck/edits.h"
#include "platform/files.h"

constexpr int SearchTextSize = 256;
constexpr int MenuItemTextSize = 30;
constexpr int MenuItemsMax = 10;
constexpr int MenuCount = 6;  // the bar and its pull-downs, with a spare
constexpr int MenuStackSize = 10;
constexpr int SaveScreenSize = con::ScreenBytes + 1;

// The code page 437 characters the frames, buttons and title bar are drawn with.
constexpr BYTE BoxHorizontal = 0xC4;   // ─
constexpr BYTE BoxVertical = 0xB3;     // │
constexpr BYTE BoxTopLeft = 0xDA;      // ┌
constexpr BYTE BoxTopRight = 0xBF;     // ┐
constexpr BYTE BoxBottomLeft = 0xC0;   // └
constexpr BYTE BoxBottomRight = 0xD9;  // ┘
constexpr BYTE BoxTeeRight = 0xC3;     // ├
constexpr BYTE BoxTeeLeft = 0xB4;      // ┤
constexpr BYTE BoxTeeUp = 0xC1;        // ┴
constexpr BYTE BoxTeeDown = 0xC2;      // ┬
constexpr BYTE UpperHalfBlock = 0xDF;  // ▀ a button's shadow below it
constexpr BYTE LowerHalfBlock = 0xDC;  // ▄ and beside it
constexpr BYTE SquareBullet = 0xFE;    // ■ the title bar's system box

// ==== card files ===========================================================

// The deck library's names the viewer uses as its own.
using deck::CardDamage;
using deck::CardDamaged;
using deck::CardLayoutType;
using deck::CardPicture;
using deck::CardText;
using deck::DamagePlaceholder;
using deck::GraphicPlaceholder;
using deck::cardDataEnd;
using deck::cardLayout;
using deck::decodeDeckHeader;
using deck::decodeIndexEntry;
using deck::hasExtension;
using deck::indexLineLength;
using deck::releaseIndex;

// A card's text as the card view draws it, in the record getCardInfo fills.
struct TextCardType {
    // The length of entryText: the file's 16-bit length, or a picture's
    // placeholder line and the text after it, which can be longer.
    int32_t textLen;
    char* entryText;
};
typedef struct tagAllCardInfo {
    TextCardType T;
} AllCardInfoType;

typedef struct tagCardInfo {
    BYTE Type;  // CardText, CardPicture or CardDamaged
    AllCardInfoType Data;
    PictureInfoType Picture;  // a picture card's picture; Object None on other cards
    CardDamage Damage;        // a damaged card's reason; None on other cards
} CardInfoType;

// The front card's text as the card view last showed it: the card it is
// of, the first of its rows shown (Up and Down move it; 0 again when the
// front card changes) and the rows it takes.
struct CardTextView {
    CARDNUM Card = -1;
    int Top = 0;
    int Rows = 0;
};

// The text the on-card editor holds, shown on its card in place of the
// card's own while it is open: as the card view takes a text (bytes, or a
// Unicode deck's UTF-8), and the rows it takes down to the cursor.
struct EditedTextView {
    CARDNUM Card = -1;
    const char* Text = nullptr;
    size_t Length = 0;
    int Rows = 0;
};

// The deck on show: the deck library's record, and what the viewer keeps
// beside it.
typedef struct tagDeck : deck::Deck {
    CARDNUM CurrentCard;
    CardTextView TextView;
    // The command-line name did not fit in FileSpec: openDeck refuses the
    // cut copy instead of opening some other file, and clears this.
    BOOL NameTooLong;
    // The changes made to the deck (viewer/editing.h), from the first edit
    // on; null before. Once it holds a change the deck on show (Stream) is
    // the deck as the changes would write it, held in memory.
    deck::Edits* Model;
    // The on-card editor, while it is open.
    const EditedTextView* Editing;
    // A short message on the information bar, for the next redraw; the
    // main loop and the editor clear it at the next key.
    const char* Notice;
    // The recovery file could not be written for this deck, and the user
    // has been told so once.
    bool RecoveryWarned;
} DeckType;

// ==== search ===============================================================

// The kinds of search, as searchForCard and the finders take them and
// Search.Type keeps the last one for Find Next.
constexpr int SearchIndexExact = 0;      // an index line that begins with the text (Go To, F4)
constexpr int SearchIndexSubstring = 1;  // an index line that holds the text anywhere
constexpr int SearchContent = 2;         // a card's text that holds it

typedef struct tagSearch {
    int Type;  // a kind of search
    char Text[SearchTextSize];
} SearchTextType;

extern SearchTextType Search;

// The run shows its decks only, as the DOS program did (--read-only,
// STACKLEAF_READ_ONLY=1): no Edit menu, no Save, nothing ever written.
// Otherwise the decks are edited and written when saved.
extern bool ReadOnlyRun;

// ==== menus ================================================================

// The menus, as AllMenusType's Menu and Select number them: the bar first,
// then the pull-down each of its items opens.
constexpr int MenuBar = 0;
constexpr int MenuFile = 1;
constexpr int MenuSearch = 2;
constexpr int MenuHelp = 3;
constexpr int MenuEdit = 4;
constexpr int MenusInUse = 5;

// The items of each menu, as MenuType's Op and Select number them. Each is
// set up in setUpMenus and acted on in doMenuOption (and by its letter in
// processKeyAtMenu).
constexpr int ItemBarFile = 0;
constexpr int ItemBarEdit = 1;  // disabled in a read-only run
constexpr int ItemBarSearch = 2;
constexpr int ItemBarHelp = 3;
// The File menu's items, as an editing run numbers them; a read-only run
// has Open and Exit alone, Exit its second item (fileItem).
constexpr int ItemOpen = 0;
constexpr int ItemSave = 1;
constexpr int ItemSaveAs = 2;
constexpr int ItemExit = 3;
constexpr int ItemExitReadOnly = 1;
constexpr int ItemGoTo = 0;
constexpr int ItemFindIndex = 1;
constexpr int ItemFindContent = 2;
constexpr int ItemFindNext = 3;
constexpr int ItemKeys = 0;
constexpr int ItemAbout = 1;
constexpr int ItemIndex = 0;
constexpr int ItemText = 1;
constexpr int ItemAdd = 2;
constexpr int ItemDuplicate = 3;
constexpr int ItemDelete = 4;
constexpr int ItemRestore = 5;

// A menu's Style: the bar is drawn bare, a pull-down inside a frame.
constexpr BYTE MenuStyleBar = 0;
constexpr BYTE MenuStylePullDown = 1;

// What printSpecialWord takes instead of the place of the letter drawn in
// red: a disabled item, drawn dark grey, or the highlighted one, cyan on black.
constexpr int WordDisabled = -1;
constexpr int WordHighlighted = -2;

// What inputDialog asks for (both are edited alike).
constexpr int AskFileName = 0;
constexpr int AskSearchText = 1;

typedef struct tagMenuElement {
    int GotFocus;
    int Enabled;
    char Text[MenuItemTextSize];
    BYTE SCh;
    BYTE X, Y;
} MenuElementType;

typedef struct tagMenu {
    BYTE Style;  // MenuStyleBar or MenuStylePullDown
    int GotFocus;
    BYTE Count;
    BYTE Select;
    BYTE Left, Top, Right, Bot;
    char* Under;
    MenuElementType Op[MenuItemsMax];
} MenuType;

typedef struct tagAllMenus {
    BYTE Count;
    BYTE Select;
    MenuType Menu[MenuCount];
} AllMenusType;

extern MenuType* MenuStack[MenuStackSize];
extern int MenuStackPos;

// ==== screen regions =======================================================

extern int TitleBarLeft, TitleBarTop, TitleBarRight, TitleBarBot;
extern int MainMenuLeft, MainMenuTop, MainMenuRight, MainMenuBot;
extern int InfoBarLeft, InfoBarTop, InfoBarRight, InfoBarBot;
extern int CardAreaLeft, CardAreaTop, CardAreaRight, CardAreaBot;

// ==== places on the screen =================================================

// What the drawing and the mouse's hit tests share: each place that a click
// can land on is worked out by one function, from the same records and
// numbers its drawing uses.

// A rectangle of screen cells, 1-based, its edges included.
struct ScreenRect {
    int Left, Top, Right, Bot;
    bool holds(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bot; }
};

// A button as drawButton draws it: its place in the window it is drawn in
// and its width (its shadow not counted).
struct ButtonPlace {
    int X, Y, Width;
};
// The information bar's two paging buttons, in its window.
constexpr ButtonPlace PreviousCardButton{38, 1, 3};  // <, as PgDn
constexpr ButtonPlace NextCardButton{41, 1, 3};      // >, as PgUp

// Where showDeck puts the front card's top left corner, and how many cards
// at most show behind it.
constexpr int FrontCardX = 20, FrontCardY = 11;
constexpr int CardsBehindMax = 3;

// The cells of a button drawn in the window win.
ScreenRect buttonRect(const ScreenRect& win, const ButtonPlace& button);
// A menu's rectangle, and the cells of its item (its text, as drawMenu
// writes it in the menu's window).
ScreenRect menuRect(const MenuType* M);
ScreenRect menuItemRect(const MenuType* M, int item);
// A card's frame in the card view whose front card's corner is at (X, Y):
// depth 0 the front card, k the kth card behind it.
ScreenRect cardRect(int X, int Y, int depth);
// The row inside a card's frame that its index line is written on.
ScreenRect indexLineRect(const ScreenRect& card);
// How many cards show behind the front one (none without a deck on show).
int cardsBehind(const DeckType* D);

// A click: the left button pressed. A click acts as the button goes down;
// its release, the other buttons and the wheel are no clicks.
bool isClick(const con::MouseEvent& mouse);
bool isClick(const con::Event& event);

// ==== slfmain ==============================================================

// The program's entry steps, for main and for tests. argv is only read: the
// deck's name is turned to capitals in the deck's own copy.
int stackleafMain(int argc, const char* const* argv);
// Interrupted: the open was given up after a signal interrupted every try.
enum class DeckOpenResult { Opened, CannotOpen, Interrupted, NotACardFile };
// Opens the file D->FileSpec names (".CRD" added when it has no extension)
// and reads its header; draws nothing, so that it serves without a screen.
DeckOpenResult openDeckFile(DeckType* D);
// openDeckFile, then the error box when it fails and the main screen redrawn.
int openDeck(DeckType* D);
// Reads the whole index of the open deck; draws nothing. False, with no
// index, when there is no memory for it.
bool readDeckIndex(DeckType* D);
// readDeckIndex, then the main screen redrawn; no memory ends the run.
int loadDeckIndex(DeckType* D);
// Gives back the index and the stream once the run is over; nothing on the
// screen changes.
void releaseRun(DeckType* D);

// ==== cards ================================================================

// One card read from the file: its text as the card view draws it and the
// content search sees it (a picture card's placeholder line, a line break
// and its text; a damaged card's line), with its picture and damage.
int getCardInfo(DeckType* D, DWORD CO, CardInfoType* C);
int cardFrame(int x1, int y1, int x2, int y2);

// ==== the front card's text ================================================

// The card's text rows: rows 3 to 13 of its window, 40 columns each.
constexpr int CardTextColumns = 40;
constexpr int CardTextRows = 11;
constexpr int CardTextFirstRow = 3;
// Drawn in the last cell of the last text row, over the text, when the text
// goes on below it: code page 437's down triangle, in the card's colours.
constexpr BYTE MoreTextMark = 0x1F;  // ▼

// The rows a text takes when written from the first text row as the
// console writes (a line wrapped at 40 columns; CR, LF and BS moving the
// cursor; the last character written alone, so that it never moves on) on
// a card as tall as it needs: the last row that a character lands on. A
// Unicode deck's text is UTF-8, a character a cell.
int cardTextRows(const char* text, size_t n, bool unicode);
// The cells of the card's text area its text writes, as it is shown:
// where a picture under the text shows, and where it does not.
typedef struct tagCardTextCells {
    bool Written[CardTextRows][CardTextColumns];
} CardTextCellsType;
// The front card's text in its window, from the row D->TextView keeps for
// it (the first when the front card has changed), cut at the card's last
// row with MoreTextMark when more follows; D->TextView is brought up to date.
// written, when given, says which cells of the text area it wrote; minRows
// the rows it takes at the least (the editor's cursor may stand below it).
void showCardText(DeckType* D, const char* text, size_t n, CardTextCellsType* written = nullptr,
                  int minRows = 0);
// Moves the front card's text by rows (Up -1, Down +1) within what it
// takes; false when it cannot move, and nothing is redrawn.
bool scrollCardText(DeckType* D, int rows);
int partialCardFrame(int x1, int y1, int x2, int y2, int see);
int findIndexText(DeckType* D, CARDNUM* startCard, const char* findText, int mode);
int findCardText(DeckType* D, CARDNUM* startCard, const char* findText, int mode);

// ==== menus ================================================================

int userInterface(DeckType* D);
// Places the four regions of the main screen: title bar, menu bar,
// information bar and card area.
void setRegions();
int drawSpecialBars(DeckType* D);
int showDeck(DeckType* D);
int showCard(DeckType* D, int X, int Y);
void setUpMenus(AllMenusType* AM);
int drawMenu(MenuType* M);
int removeMenu();
int highlightMenuItem(MenuType* M, int direction);
int highlightMI(MenuType* M, int n);
// The console window becomes the rectangle of the menu AM has selected.
void windowToCurrentMenu(const AllMenusType* AM);
int printSpecialWord(const char* word, int specialChar, int x, int y);
int processKeyAtMenu(DeckType* D, AllMenusType* AM, signed char c1, signed char c2);
int doMenuOption(DeckType* D, AllMenusType* AM);
int searchForCard(DeckType* D, AllMenusType* AM, int mode);
int searchAgain(DeckType* D);
int drawButton(const char* text, int specialChar, int Width, int X, int Y, int shadow);
int center(const char* string, int row, int scrwidth);

// ==== misc =================================================================

int box(int x1, int y1, int x2, int y2);
int errorScreen(const char* title, const char* errMsg, int severity);
// A heap block the program cannot go on without: when there is none, the
// message box shows the title and message and the run ends with status 1.
void* allocateOrExit(size_t bytes, const char* title, const char* message);
// The message box with the title and message, then the end of the run with
// status 1.
[[noreturn]] void exitOutOfMemory(const char* title, const char* message);
int getString(char* s, int X, int Y, int len, int mode);
// A dialog's button beside its field: where it is drawn in the dialog's
// window, and the key a click on it presses (KEY_ENTER or KEY_ESC).
struct DialogButton {
    const char* Text;
    ButtonPlace Place;
    int Key;
};
// The line editor of getString, with the dialog's buttons, which a click
// presses; a click in the field moves the cursor there.
int editLine(char* s, int X, int Y, int len, const DialogButton* buttons, size_t count);
int inputDialog(const char* prompt, char* fileName, int type);
// What a line of characters edited in the input dialog takes: at most Max
// characters, each typed one (a key's code page 437 character, a paste's
// UTF-8) as accept makes it, or refused when it returns false; drawn as
// the cards' bytes (Bytes) or as characters.
struct LineRules {
    size_t Max;
    bool Bytes;
    bool (*Accept)(const void* context, char32_t c, char32_t* unit);
    const void* Context;
    const char* Refused;  // said under the field when a character is refused
};
// The input dialog over a line of characters (an index line, a path), as
// inputDialog edits a file name: KEY_ENTER or KEY_ESC (line as it was).
int lineDialog(const char* prompt, std::u32string& line, const LineRules& rules);
// A question in the message box's frame, with Yes and No, or Yes, No and
// Cancel: their letters (Alt too), a click on one, Enter for Yes, Esc for
// No or Cancel answer it.
enum class Answer { Yes, No, Cancel };
Answer askBox(const char* title, const char* question, bool withCancel);
char* trim(char* s);
int helpKeys(AllMenusType* AM);
int helpAbout(AllMenusType* AM);
