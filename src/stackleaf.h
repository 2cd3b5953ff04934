// Stackleaf: the records, typedefs and globals that the modules share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "pictures.h"
#include "platform/files.h"

typedef uint8_t BYTE;
typedef uint16_t UINT;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int BOOL;
// Card numbers and counts: a file holds up to 65,535 cards, and -1 stands for
// "none" or "before the first card", so 16 bits would not do.
typedef int32_t CARDNUM;

constexpr int FileSpecSize = 256;
constexpr int IndexEntrySize = 52;
constexpr int IndexTextSize = 40;
constexpr int SearchTextSize = 256;
constexpr int MenuItemTextSize = 30;
constexpr int MenuItemsMax = 10;
constexpr int MenuCount = 5;  // the bar and its pull-downs, with a spare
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

// The first 9 bytes of a card file, in its three views. The counts are
// decoded little-endian into the RRG view; the MGC view's count shares its
// place with numPCards.
#pragma pack(push, 1)
struct ANYCardHeaderType {
    char signature[3];
};
struct RRGCardHeaderType {
    char signature[3];
    UINT numPCards;
    UINT blank1;
    UINT numTCards;
};
struct MGCCardHeaderType {
    char signature[3];
    UINT numCards;
};
typedef union tagCardHeader {
    ANYCardHeaderType ANY;
    RRGCardHeaderType RRG;
    MGCCardHeaderType MGC;
} CardHeaderType;
#pragma pack(pop)
static_assert(sizeof(CardHeaderType) == 9, "the header is 9 bytes");

// One index entry, byte for byte as in the file.
#pragma pack(push, 1)
typedef struct tagCardIndex {
    UINT reserved[3];
    DWORD cardOffset;
    BYTE flag;
    char szIndexText[IndexTextSize];
    char nullByte;
} CardIndexType;
#pragma pack(pop)
static_assert(sizeof(CardIndexType) == IndexEntrySize, "an index entry is 52 bytes");
static_assert(offsetof(CardIndexType, cardOffset) == 6);
static_assert(offsetof(CardIndexType, flag) == 10);
static_assert(offsetof(CardIndexType, szIndexText) == 11);
static_assert(offsetof(CardIndexType, nullByte) == 51);

// The leading words of a card's data, in the file's views.
struct AnyCardType {
    UINT flag1;  // 0: a text card; anything else: a picture
    UINT bmWidth, bmHeight, bmXCoord, bmYCoord;
    BYTE Image;
};
struct TextCardType {
    UINT reserved;
    // The length of entryText: the file's 16-bit length, or a picture's
    // placeholder line and the text after it, which can be longer.
    int32_t textLen;
    char* entryText;
};
typedef struct tagAllCardInfo {
    AnyCardType ANY;
    TextCardType T;
} AllCardInfoType;

// A card's kind, as getCardInfo gives it in Type.
constexpr BYTE CardText = 0;
constexpr BYTE CardPicture = 1;
constexpr BYTE CardDamaged = 2;  // its offset lies in the header, the index, or past the file

// Why a card is damaged.
enum class CardDamage : uint8_t {
    None,
    IntoIndex,  // its offset lies inside the header or the index
    PastEnd,    // its offset lies at or past the end of the file
};

// Where one card's parts lie, as its bytes say; cardLayout works it out.
typedef struct tagCardLayout {
    BYTE Type;                // CardText, CardPicture or CardDamaged
    CardDamage Damage;        // a damaged card's reason; None on other cards
    PictureInfoType Picture;  // a picture card's picture; Object None on other cards
    // The card's text: where its bytes lie, and how many of them the file
    // holds. 0 bytes for a damaged card, and for a picture whose size is
    // not certain (Object Unknown): its text is not known.
    uint64_t TextOffset;
    uint32_t TextLength;
    // A text card's length as its word stores it, where the file holds the
    // word whole and it is positive; else 0.
    uint32_t StoredLength;
} CardLayoutType;

typedef struct tagCardInfo {
    BYTE Type;  // CardText, CardPicture or CardDamaged
    AllCardInfoType Data;
    PictureInfoType Picture;  // a picture card's picture; Object None on other cards
    CardDamage Damage;        // a damaged card's reason; None on other cards
} CardInfoType;

typedef struct tagDeck {
    char FileSpec[FileSpecSize];
    platform::CardFile* Stream;
    BYTE Type;  // 0 "MGC", 1 "RRG"
    CARDNUM Size;
    CARDNUM CurrentCard;
    UINT HeaderSize;
    CardHeaderType CH;
    UINT IndexSize;
    CardIndexType* CI;
    // The cards' offsets in increasing order (std::malloc), made the first
    // time a card needs its data end; freed with the index. Null until then.
    DWORD* SortedOffsets;
    // The command-line name did not fit in FileSpec: openDeck refuses the
    // cut copy instead of opening some other file, and clears this.
    BOOL NameTooLong;
} DeckType;

extern const char GraphicPlaceholder[];  // "<Cannot display because of Graphic.>"
extern const char DamagePlaceholder[];   // "<Cannot display because of damage.>"

// ==== search ===============================================================

typedef struct tagSearch {
    int Type;
    char Text[SearchTextSize];
} SearchTextType;

extern SearchTextType Search;

// ==== menus ================================================================

typedef struct tagMenuElement {
    int GotFocus;
    int Enabled;
    char Text[MenuItemTextSize];
    BYTE SCh;
    BYTE X, Y;
} MenuElementType;

typedef struct tagMenu {
    BYTE Style;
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

// ==== slfmain ==============================================================

// The program's entry steps, for main and for tests.
int stackleafMain(int argc, char** argv);
// Interrupted: the open was given up after a signal interrupted every try.
enum class DeckOpenResult { Opened, CannotOpen, Interrupted, NotACardFile };
// Opens the file D->FileSpec names (".CRD" added when it has no extension)
// and reads its header; draws nothing, so that it serves without a screen.
DeckOpenResult openDeckFile(DeckType* D);
// openDeckFile, then the error box when it fails and the main screen redrawn.
int openDeck(DeckType* D);
// The header's 9 bytes decoded into D: its three views, the type, the card
// count and the header's size. False when the signature is neither "MGC"
// nor "RRG".
bool decodeDeckHeader(DeckType* D, const unsigned char* bytes);
// One index entry from its 52 bytes in the file.
CardIndexType decodeIndexEntry(const unsigned char* p);
// A name has an extension when its last component holds a ".".
bool hasExtension(const char* name);
// Reads the whole index of the open deck; draws nothing. False, with no
// index, when there is no memory for it.
bool readDeckIndex(DeckType* D);
// readDeckIndex, then the main screen redrawn; no memory ends the run.
int loadDeckIndex(DeckType* D);
// Gives back the index and the stream once the run is over; nothing on the
// screen changes.
void releaseRun(DeckType* D);
// Gives back the index and what was made from it.
void releaseIndex(DeckType* D);

// ==== cards ================================================================

// One card read from the file: its text as the card view draws it and the
// content search sees it (a picture card's placeholder line, a line break
// and its text; a damaged card's line), with its picture and damage.
int getCardInfo(DeckType* D, DWORD CO, CardInfoType* C);
// Where the card at CO keeps its picture and its text; nothing is allocated.
CardLayoutType cardLayout(DeckType* D, DWORD CO);
// The card's data end: the next larger offset of any card, or the file's
// size as the current operation found it, whichever comes first.
uint64_t cardDataEnd(DeckType* D, DWORD CO);
// The length of an index entry's line: never runs past the entry's 40 bytes.
int indexLineLength(const CardIndexType* e);
int cardFrame(int x1, int y1, int x2, int y2);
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
const char* lastChars(const char* string, int X);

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
int inputDialog(const char* prompt, char* fileName, int type);
char* trim(char* s);
int helpKeys(AllMenusType* AM);
int helpAbout(AllMenusType* AM);
