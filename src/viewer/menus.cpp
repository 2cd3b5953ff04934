// The main loop, the main screen and its card view, the menus and the
// commands behind them, and the small drawing helpers they share.
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "console/names.h"
#include "platform/platform.h"
#include "viewer/editing.h"
#include "viewer/picture.h"
#include "viewer/stackleaf.h"

using namespace con;

// ==== globals ==============================================================

MenuType* MenuStack[MenuStackSize];
int MenuStackPos = -1;
SearchTextType Search;
bool ReadOnlyRun = false;

int TitleBarLeft, TitleBarTop, TitleBarRight, TitleBarBot;
int MainMenuLeft, MainMenuTop, MainMenuRight, MainMenuBot;
int InfoBarLeft, InfoBarTop, InfoBarRight, InfoBarBot;
int CardAreaLeft, CardAreaTop, CardAreaRight, CardAreaBot;

// ==== drawing helpers ======================================================

int drawButton(const char* text, int specialChar, int Width, int X, int Y, int shadow) {
    int len = static_cast<int>(std::strlen(text));
    int pad = (Width - len) / 2;
    int t = 0;
    for (int i = 0; i < Width; ++i) {
        textcolor(BLACK);
        textbackground(RED);
        gotoxy(X + i, Y);
        if (i < pad || t >= len) {
            cprintf(" ");
        } else {
            if (t == specialChar) textcolor(WHITE);
            cprintf("%c", text[t]);
            ++t;
        }
        if (shadow && i > 0) {
            textcolor(BLACK);
            textbackground(LIGHTGRAY);
            gotoxy(X + i, Y + 1);
            cprintf("%c", UpperHalfBlock);
        }
    }
    if (shadow) {
        textcolor(BLACK);
        textbackground(LIGHTGRAY);
        gotoxy(X + Width, Y);
        cprintf("%c", LowerHalfBlock);
        gotoxy(X + Width, Y + 1);
        cprintf("%c", UpperHalfBlock);
    }
    textcolor(BLACK);
    textbackground(RED);
    return 0;
}

// Centred by the cells it takes: a file name in it is spelled as the locale
// spells it.
int center(const char* string, int row, int scrwidth) {
    int len = static_cast<int>(names::nameCells(string));
    if (len > scrwidth) {
        gotoxy(1, row);
        cputName(names::nameTail(string, static_cast<size_t>(scrwidth)));
    } else {
        int col = (scrwidth - len) / 2;
        gotoxy(col < 1 ? 1 : col, row);
        cputName(string);
    }
    return 0;
}

// ==== places on the screen =================================================

ScreenRect buttonRect(const ScreenRect& win, const ButtonPlace& button) {
    const int left = win.Left + button.X - 1, row = win.Top + button.Y - 1;
    return {left, row, left + button.Width - 1, row};
}

ScreenRect menuRect(const MenuType* M) { return {M->Left, M->Top, M->Right, M->Bot}; }

ScreenRect menuItemRect(const MenuType* M, int item) {
    const MenuElementType* e = &M->Op[item];
    const int left = M->Left + e->X - 1, row = M->Top + e->Y - 1;
    return {left, row, left + static_cast<int>(std::strlen(e->Text)) - 1, row};
}

// Each card behind is one column right of and two rows above the one in front.
ScreenRect cardRect(int X, int Y, int depth) {
    const int left = X + depth, top = Y - 2 * depth;
    return {left, top, left + 41, top + 14};
}

ScreenRect indexLineRect(const ScreenRect& card) {
    return {card.Left + 1, card.Top + 1, card.Right - 1, card.Top + 1};
}

// The card view shows only when there is an index and a card in it
// (drawSpecialBars and showDeck).
int cardsBehind(const DeckType* D) {
    if (!D->CI || !D->Stream || D->Size <= 0) return 0;
    const CARDNUM behind = D->Size - 1 - D->CurrentCard;
    return behind < CardsBehindMax ? static_cast<int>(behind) : CardsBehindMax;
}

bool isClick(const MouseEvent& mouse) { return mouse.Button == MOUSE_LEFT && mouse.Pressed; }
bool isClick(const Event& event) { return event.Kind == EventKind::Mouse && isClick(event.Mouse); }

// ==== menu records and the menu stack ======================================

namespace {

void windowToMenu(const MenuType* M) { window(M->Left, M->Top, M->Right, M->Bot); }

// Item k of the menu; the menu's count of items takes it in.
void setItem(MenuType* M, int k, const char* text, int enabled, int sch, int x, int y) {
    MenuElementType* e = &M->Op[k];
    if (k >= M->Count) M->Count = static_cast<BYTE>(k + 1);
    std::snprintf(e->Text, sizeof e->Text, "%s", text);
    e->Enabled = enabled;
    e->SCh = static_cast<BYTE>(sch);
    e->X = static_cast<BYTE>(x);
    e->Y = static_cast<BYTE>(y);
}

void setMenu(MenuType* M, BYTE style, int left, int top, int right, int bot) {
    M->Style = style;
    M->Left = static_cast<BYTE>(left);
    M->Top = static_cast<BYTE>(top);
    M->Right = static_cast<BYTE>(right);
    M->Bot = static_cast<BYTE>(bot);
    M->Count = 0;
    M->Select = 0;
    M->Under = nullptr;
}

}  // namespace

void windowToCurrentMenu(const AllMenusType* AM) { windowToMenu(&AM->Menu[AM->Select]); }

void setUpMenus(AllMenusType* AM) {
    AM->Count = MenusInUse;
    AM->Select = MenuBar;

    MenuType* bar = &AM->Menu[MenuBar];
    setMenu(bar, MenuStyleBar, MainMenuLeft, MainMenuTop, MainMenuRight, MainMenuBot);
    setItem(bar, ItemBarFile, "File", 1, 0, 5, 1);
    setItem(bar, ItemBarEdit, "Edit", ReadOnlyRun ? 0 : 1, 0, 11, 1);
    setItem(bar, ItemBarSearch, "Search", 1, 0, 17, 1);
    setItem(bar, ItemBarHelp, "Help", 1, 0, 72, 1);

    MenuType* file = &AM->Menu[MenuFile];
    if (ReadOnlyRun) {
        setMenu(file, MenuStylePullDown, 3, MainMenuBot + 1, 10, MainMenuBot + 4);
        setItem(file, ItemOpen, "Open", 1, 0, 3, 2);
        setItem(file, ItemExitReadOnly, "Exit", 1, 1, 3, 3);
    } else {
        setMenu(file, MenuStylePullDown, 3, MainMenuBot + 1, 13, MainMenuBot + 6);
        setItem(file, ItemOpen, "Open", 1, 0, 3, 2);
        setItem(file, ItemSave, "Save", 1, 0, 3, 3);
        setItem(file, ItemSaveAs, "Save As", 1, 5, 3, 4);
        setItem(file, ItemExit, "Exit", 1, 1, 3, 5);
    }

    MenuType* edit = &AM->Menu[MenuEdit];
    setMenu(edit, MenuStylePullDown, 9, MainMenuBot + 1, 29, MainMenuBot + 8);
    setItem(edit, ItemIndex, "Index      <F6>", 1, 3, 3, 2);
    setItem(edit, ItemText, "Text       <F9>", 1, 0, 3, 3);
    setItem(edit, ItemAdd, "Add        <F7>", 1, 1, 3, 4);
    setItem(edit, ItemDuplicate, "Duplicate", 1, 1, 3, 5);
    setItem(edit, ItemDelete, "Delete", 1, 2, 3, 6);
    setItem(edit, ItemRestore, "Restore", 1, 0, 3, 7);

    MenuType* search = &AM->Menu[MenuSearch];
    setMenu(search, MenuStylePullDown, 15, MainMenuBot + 1, 35, MainMenuBot + 6);
    setItem(search, ItemGoTo, "Go To      <F4>", 1, 0, 3, 2);
    setItem(search, ItemFindIndex, "Find (Index)", 1, 6, 3, 3);
    setItem(search, ItemFindContent, "Find (Content)", 1, 0, 3, 4);
    setItem(search, ItemFindNext, "Find Next <F3>", 1, 5, 3, 5);

    MenuType* help = &AM->Menu[MenuHelp];
    setMenu(help, MenuStylePullDown, 70, MainMenuBot + 1, 78, MainMenuBot + 4);
    setItem(help, ItemKeys, "Keys", 1, 0, 3, 2);
    setItem(help, ItemAbout, "About", 1, 0, 3, 3);
}

int printSpecialWord(const char* word, int specialChar, int x, int y) {
    if (specialChar < 0) {
        if (specialChar == WordDisabled) {
            textcolor(DARKGRAY);
            textbackground(LIGHTGRAY);
        } else {  // WordHighlighted
            textcolor(CYAN);
            textbackground(DARKGRAY);  // the console keeps the low three bits: black
        }
        gotoxy(x, y);
        cputs(word);
        return 0;
    }
    textcolor(BLACK);
    textbackground(LIGHTGRAY);
    gotoxy(x, y);
    cputs(word);
    if (static_cast<size_t>(specialChar) < std::strlen(word)) {
        textcolor(RED);
        gotoxy(x + specialChar, y);
        cprintf("%c", word[specialChar]);
    }
    return 0;
}

int drawMenu(MenuType* M) {
    if (MenuStackPos >= MenuStackSize - 1) {
        // Never reached with the program's menus; refuse rather than write past the stack.
        errorScreen("Menu system error", "Attempted to open too many menus.", 0);
        platform::exitProgram(1);
    }
    MenuStack[++MenuStackPos] = M;
    int bytes = (M->Right - M->Left + 1) * SavedCellBytes * (M->Bot - M->Top + 1);
    char title[64];
    std::snprintf(title, sizeof title, "Insufficient Memory to allocate %i bytes", bytes);
    M->Under = static_cast<char*>(
        allocateOrExit(static_cast<size_t>(bytes), title, "Out of memory saving screen to load menu."));
    con::gettext(M->Left, M->Top, M->Right, M->Bot, M->Under);
    windowToMenu(M);
    textbackground(LIGHTGRAY);
    textcolor(BLACK);
    clrscr();
    for (int i = 0; i < M->Count; ++i) {
        const MenuElementType* e = &M->Op[i];
        int s = !e->Enabled ? WordDisabled : i == M->Select ? WordHighlighted : e->SCh;
        printSpecialWord(e->Text, s, e->X, e->Y);
    }
    textbackground(LIGHTGRAY);
    textcolor(BLACK);
    if (M->Style == MenuStylePullDown) box(1, 1, M->Right - M->Left + 1, M->Bot - M->Top + 1);
    return 0;
}

int removeMenu() {
    if (MenuStackPos < 0) {
        errorScreen("Menu system error", "Attempted to remove too many menus.", 0);
        platform::exitProgram(1);
    }
    MenuType* M = MenuStack[MenuStackPos];
    // The bar is never put back: its cells stay as they are.
    if (MenuStackPos != 0) con::puttext(M->Left, M->Top, M->Right, M->Bot, M->Under);
    platform::release(M->Under);
    M->Under = nullptr;
    --MenuStackPos;
    return 0;
}

namespace {

void redrawMoved(MenuType* M, int old, int n) {
    const MenuElementType* o = &M->Op[old];
    printSpecialWord(o->Text, o->SCh, o->X, o->Y);
    const MenuElementType* e = &M->Op[n];
    printSpecialWord(e->Text, WordHighlighted, e->X, e->Y);
}

}  // namespace

int highlightMenuItem(MenuType* M, int direction) {
    int old = M->Select;
    int n = old;
    // At most one full turn, so a menu without an enabled item cannot hang.
    for (int step = 0; step < M->Count; ++step) {
        n += direction;
        if (n < 0)
            n = M->Count - 1;
        else if (n >= M->Count)
            n = 0;
        if (M->Op[n].Enabled) {
            M->Select = static_cast<BYTE>(n);
            redrawMoved(M, old, n);
            return 0;
        }
    }
    return 0;
}

int highlightMI(MenuType* M, int n) {
    int old = M->Select;
    M->Select = static_cast<BYTE>(n);
    redrawMoved(M, old, n);
    return 0;
}

// ==== menu commands ========================================================

namespace {

int openFromMenu(DeckType* D, AllMenusType* AM) {
    char old[FileSpecSize];
    std::memcpy(old, D->FileSpec, sizeof old);
    int rc = inputDialog("Please enter a Card File name:", D->FileSpec, AskFileName);
    windowToCurrentMenu(AM);
    if (rc == KEY_ENTER && platform::stricmp(D->FileSpec, old) != 0) {
        // The deck on show is left only once its changes are saved or given up.
        char wanted[FileSpecSize];
        std::memcpy(wanted, D->FileSpec, sizeof wanted);
        std::memcpy(D->FileSpec, old, sizeof old);
        if (!mayLeaveDeck(D, AM)) {
            windowToCurrentMenu(AM);
            return 0;
        }
        std::memcpy(D->FileSpec, wanted, sizeof wanted);
        releaseRun(D);
        if (openDeck(D) == 0) {
            loadDeckIndex(D);
            offerRecovery(D, AM);
        }
    }
    return 0;
}

// The File menu's item as an editing run numbers them: a read-only run's
// second item is Exit.
int fileItem(int select) { return ReadOnlyRun && select == ItemExitReadOnly ? ItemExit : select; }

// Exit, Alt-X: the run ends once the deck's changes are saved or given up.
int leaveRun(DeckType* D, AllMenusType* AM) {
    if (mayLeaveDeck(D, AM)) return 1;
    windowToCurrentMenu(AM);
    return 0;
}

}  // namespace

namespace {

// The bar's item opens its pull-down, which becomes the current menu.
void openPullDown(AllMenusType* AM, int menu) {
    AM->Select = static_cast<BYTE>(menu);
    drawMenu(&AM->Menu[menu]);
}

}  // namespace

int doMenuOption(DeckType* D, AllMenusType* AM) {
    int Quit = 0;
    switch (AM->Select) {
    case MenuBar:
        switch (AM->Menu[MenuBar].Select) {
        case ItemBarFile: openPullDown(AM, MenuFile); break;
        case ItemBarEdit:
            if (!ReadOnlyRun) openPullDown(AM, MenuEdit);
            break;
        case ItemBarSearch: openPullDown(AM, MenuSearch); break;
        case ItemBarHelp: openPullDown(AM, MenuHelp); break;
        default: break;
        }
        break;
    case MenuFile:
        switch (fileItem(AM->Menu[MenuFile].Select)) {
        case ItemOpen: openFromMenu(D, AM); break;
        case ItemSave:
            saveFromMenu(D, AM);
            windowToCurrentMenu(AM);
            break;
        case ItemSaveAs:
            saveAsFromMenu(D, AM);
            windowToCurrentMenu(AM);
            break;
        case ItemExit: Quit = leaveRun(D, AM); break;
        default: break;
        }
        break;
    case MenuEdit:
        switch (AM->Menu[MenuEdit].Select) {
        case ItemIndex: editIndexLine(D, AM); break;
        case ItemText: editFrontText(D, AM); break;
        case ItemAdd: addNewCard(D, AM); break;
        case ItemDuplicate: duplicateFrontCard(D, AM); break;
        case ItemDelete: deleteFrontCard(D, AM); break;
        case ItemRestore: restoreFrontCard(D, AM); break;
        default: break;
        }
        windowToCurrentMenu(AM);
        break;
    case MenuSearch:
        switch (AM->Menu[MenuSearch].Select) {
        case ItemGoTo: searchForCard(D, AM, SearchIndexExact); break;
        case ItemFindIndex: searchForCard(D, AM, SearchIndexSubstring); break;
        case ItemFindContent: searchForCard(D, AM, SearchContent); break;
        case ItemFindNext: searchAgain(D); break;
        default: break;
        }
        break;
    case MenuHelp:
        switch (AM->Menu[MenuHelp].Select) {
        case ItemKeys: helpKeys(AM); break;
        case ItemAbout: helpAbout(AM); break;
        default: break;
        }
        break;
    default: break;
    }
    return Quit;
}

int processKeyAtMenu(DeckType* D, AllMenusType* AM, signed char c1, signed char c2) {
    int Quit = 0;
    (void)c2;  // always 0: the extended keys are taken before a menu sees a letter
    c1 = static_cast<signed char>(platform::upper(c1));
    auto choose = [&](int menu, int item) {
        highlightMI(&AM->Menu[menu], item);
        Quit = doMenuOption(D, AM);
    };
    switch (AM->Select) {
    case MenuFile:
        if (c1 == 'O')
            choose(MenuFile, ItemOpen);
        else if (c1 == 'S' && !ReadOnlyRun)
            choose(MenuFile, ItemSave);
        else if (c1 == 'A' && !ReadOnlyRun)
            choose(MenuFile, ItemSaveAs);
        else if (c1 == 'X')
            Quit = leaveRun(D, AM);  // Exit at once, without its highlight
        break;
    case MenuEdit: {
        static constexpr std::pair<char, int> letters[] = {
            {'E', ItemIndex},     {'T', ItemText},   {'D', ItemAdd},
            {'U', ItemDuplicate}, {'L', ItemDelete}, {'R', ItemRestore},
        };
        for (const auto& [letter, item] : letters)
            if (c1 == letter) choose(MenuEdit, item);
        break;
    }
    case MenuSearch:
        if (c1 == 'G')
            choose(MenuSearch, ItemGoTo);
        else if (c1 == 'I')
            choose(MenuSearch, ItemFindIndex);
        else if (c1 == 'F')
            choose(MenuSearch, ItemFindContent);
        else if (c1 == 'N')
            choose(MenuSearch, ItemFindNext);
        break;
    case MenuHelp:
        if (c1 == 'K')
            choose(MenuHelp, ItemKeys);
        else if (c1 == 'A')
            choose(MenuHelp, ItemAbout);
        break;
    default: break;
    }
    return Quit;
}

// ==== search commands ======================================================

int searchForCard(DeckType* D, AllMenusType* AM, int mode) {
    // One prompt for each kind of search, in their order.
    static const char* const prompts[] = {
        "Please Enter Text for Exact Index Search:",
        "Please Enter Text for Substring Index Search:",
        "Please Enter Text for Substring Content Search:",
    };
    static_assert(SearchIndexExact == 0 && SearchIndexSubstring == 1 && SearchContent == 2);
    Search.Type = mode;
    const bool known = mode >= SearchIndexExact && mode <= SearchContent;
    int rc = inputDialog(prompts[known ? mode : SearchIndexExact], Search.Text, AskSearchText);
    windowToCurrentMenu(AM);
    if (rc == KEY_ENTER && Search.Text[0]) {
        CARDNUM start = -1;
        int found = mode == SearchContent ? findCardText(D, &start, Search.Text, mode)
                                          : findIndexText(D, &start, Search.Text, mode);
        if (found >= 0) {
            D->CurrentCard = found;
            drawSpecialBars(D);
        }
    }
    return 0;
}

int searchAgain(DeckType* D) {
    if (!Search.Text[0]) return 0;
    CARDNUM start = D->CurrentCard;
    int found = Search.Type == SearchContent ? findCardText(D, &start, Search.Text, Search.Type)
                                             : findIndexText(D, &start, Search.Text, Search.Type);
    if (found >= 0) D->CurrentCard = found;
    drawSpecialBars(D);
    return 0;
}

// ==== the main screen ======================================================

namespace {

// Card i's index line as one line of glyphs, never read past its entry; a
// Unicode deck's line in its own characters.
void writeIndexLine(const DeckType* D, CARDNUM i) {
    if (D->Unicode) {
        const std::string_view line = deck::indexLine(D, i);
        cputUtf8Glyphs(line.data(), line.size());
        return;
    }
    const CardIndexType* entry = &D->CI[i];
    cputGlyphs(entry->szIndexText, static_cast<size_t>(indexLineLength(entry)));
}

}  // namespace

int showCard(DeckType* D, int X, int Y) {
    CardInfoType C;
    getCardInfo(D, D->CI[D->CurrentCard].cardOffset, &C);
    // A picture that is drawn takes the placeholder line's place: the text
    // starts on the first row, as Cardfile had it.
    CardPictureType picture;
    const size_t start = makeCardPicture(D, C, picture) ? textAfterPlaceholder(C) : 0;

    window(X, Y, X + 41, Y + 14);
    textcolor(BLACK);
    textbackground(LIGHTGRAY);
    clrscr();
    cardFrame(1, 1, 42, 15);
    window(X + 1, Y + 1, X + 40, Y + 13);
    gotoxy(1, 1);
    textpage(TextPage::Cards);
    writeIndexLine(D, D->CurrentCard);

    // The text ends at its first NUL. The on-card editor's text, while it is
    // open, stands in its place from the first row.
    const EditedTextView* editing = D->Editing && D->Editing->Card == D->CurrentCard ? D->Editing : nullptr;
    const char* text = editing ? editing->Text : C.Data.T.entryText + start;
    const size_t length = editing ? editing->Length : std::strlen(text);
    CardTextCellsType written;
    showCardText(D, text, length, &written, editing ? editing->Rows : 0);
    textpage(TextPage::Program);
    platform::release(C.Data.T.entryText);
    drawCardPicture(picture, D->TextView.Top, written);

    window(1, 1, ScreenWidth, ScreenHeight);
    for (int k = 1; k <= cardsBehind(D); ++k) {
        const ScreenRect r = cardRect(X, Y, k);
        partialCardFrame(r.Left, r.Top, r.Right, r.Bot, 1);
        const ScreenRect line = indexLineRect(r);
        gotoxy(line.Left, line.Top);
        textpage(TextPage::Cards);
        writeIndexLine(D, D->CurrentCard + k);
        textpage(TextPage::Program);
    }
    return 0;
}

int showDeck(DeckType* D) {
    // A deck of no cards has no entry to show.
    if (D->Stream && D->Size > 0) {
        platform::FileOperation operation;
        showCard(D, FrontCardX, FrontCardY);
    }
    return 0;
}

int drawSpecialBars(DeckType* D) {
    MenuType* saveMS[MenuStackSize];
    int saveMSP = MenuStackPos;
    while (MenuStackPos > -1) {
        saveMS[MenuStackPos] = MenuStack[MenuStackPos];
        removeMenu();
    }

    window(TitleBarLeft, TitleBarTop, TitleBarRight, TitleBarBot);
    textcolor(CYAN);
    textbackground(BLACK);
    clrscr();
    gotoxy(1, 1);
    cprintf("%c", SquareBullet);
    char title[FileSpecSize + 16];
    if (D->Stream)
        std::snprintf(title, sizeof title, "SLF - (%s)", names::nameTail(D->FileSpec, 68));
    else
        std::snprintf(title, sizeof title, "SLF");
    center(title, TitleBarTop, ScreenWidth);

    window(InfoBarLeft, InfoBarTop, InfoBarRight, InfoBarBot);
    textcolor(CYAN);
    textbackground(BLACK);
    clrscr();
    for (const auto& [text, place] : {std::pair{"<", PreviousCardButton}, std::pair{">", NextCardButton}})
        drawButton(text, 0, place.Width, place.X, place.Y, 0);
    textcolor(CYAN);
    textbackground(BLACK);
    gotoxy(60, 1);
    cprintf("Cards - %i", static_cast<int>(D->Size));
    if (D->Notice) {
        // Left of the paging buttons.
        textcolor(YELLOW);
        gotoxy(2, 1);
        cprintf("%.35s", D->Notice);
    }

    if (D->CI) {
        window(CardAreaLeft, CardAreaTop, CardAreaRight, CardAreaBot);
        textcolor(YELLOW);
        textbackground(BLUE);
        clrscr();
        showDeck(D);
    }

    while (MenuStackPos < saveMSP) drawMenu(saveMS[MenuStackPos + 1]);
    return 0;
}

// ==== the main loop ========================================================

void setRegions() {
    TitleBarLeft = 1, TitleBarTop = 1, TitleBarRight = 80, TitleBarBot = 1;
    MainMenuLeft = 1, MainMenuTop = 2, MainMenuRight = 80, MainMenuBot = 2;
    InfoBarLeft = 1, InfoBarTop = 3, InfoBarRight = 80, InfoBarBot = 3;
    CardAreaLeft = 1, CardAreaTop = InfoBarTop + 1, CardAreaRight = 80, CardAreaBot = 25;
}

namespace {

// Gives back the cells saved under the menus still open when the run ends,
// however it ends; the screen is not touched.
struct OpenMenusRelease {
    ~OpenMenusRelease() {
        for (int i = 0; i <= MenuStackPos; ++i) {
            platform::release(MenuStack[i]->Under);
            MenuStack[i]->Under = nullptr;
        }
        MenuStackPos = -1;
    }
};

// The pull-down goes, the bar becomes the current menu again.
void closePullDown(AllMenusType* AM) {
    removeMenu();
    AM->Select = MenuBar;
    windowToCurrentMenu(AM);
}

// The run's starting state: the regions placed, the menus set up, no deck yet.
void setUpRun(DeckType* D, AllMenusType* AM) {
    setRegions();
    MenuStackPos = -1;
    AM->Count = MenusInUse;
    AM->Select = MenuBar;
    D->Size = 0;
    setUpMenus(AM);
}

// The first screen: the bar, then the deck named on the command line, or
// the About box when none is.
void showStartScreen(DeckType* D, AllMenusType* AM) {
    window(CardAreaLeft, CardAreaTop, CardAreaRight, CardAreaBot);
    textcolor(YELLOW);
    textbackground(BLUE);
    clrscr();
    drawMenu(&AM->Menu[AM->Select]);

    if (D->FileSpec[0] && openDeck(D) == 0) loadDeckIndex(D);
    Search.Text[0] = '\0';
    drawSpecialBars(D);
    offerRecovery(D, AM);
    if (!D->FileSpec[0]) helpAbout(AM);
}

// A key that gives a character: Esc closes the pull-down, Enter chooses
// the highlighted item, a letter the item it stands for.
int characterKey(DeckType* D, AllMenusType* AM, int ch) {
    if (ch == KEY_ESC) {
        if (AM->Select != MenuBar) closePullDown(AM);
        return 0;
    }
    if (ch == KEY_ENTER) return doMenuOption(D, AM);
    return processKeyAtMenu(D, AM, static_cast<signed char>(ch), 0);
}

// The keys that act only on the bar alone, with no pull-down open.
int barKey(DeckType* D, AllMenusType* AM, int scan) {
    switch (scan) {
    case SCAN_ALT_S:
    case SCAN_ALT_F:
    case SCAN_ALT_H: {
        const int item = scan == SCAN_ALT_F ? ItemBarFile : scan == SCAN_ALT_S ? ItemBarSearch : ItemBarHelp;
        highlightMI(&AM->Menu[MenuBar], item);
        return doMenuOption(D, AM);
    }
    case SCAN_ALT_E:
        if (ReadOnlyRun) break;
        highlightMI(&AM->Menu[MenuBar], ItemBarEdit);
        return doMenuOption(D, AM);
    case SCAN_ALT_X: return leaveRun(D, AM);
    case SCAN_F6:
        if (!ReadOnlyRun) editIndexLine(D, AM);
        break;
    case SCAN_F7:
        if (!ReadOnlyRun) addNewCard(D, AM);
        break;
    case SCAN_F9:
        if (!ReadOnlyRun) editFrontText(D, AM);
        break;
    case SCAN_F3: searchAgain(D); break;
    case SCAN_F4: searchForCard(D, AM, SearchIndexExact); break;
    case SCAN_HOME:
        D->CurrentCard = 0;
        D->TextView = CardTextView{};  // the first card from its top, whichever was in front
        drawSpecialBars(D);
        break;
    case SCAN_PGUP:
        if (D->CurrentCard + 1 < D->Size) {
            ++D->CurrentCard;
            drawSpecialBars(D);
        }
        break;
    case SCAN_END:
        if (D->Size > 0) D->CurrentCard = D->Size - 1;
        D->TextView = CardTextView{};
        drawSpecialBars(D);
        break;
    case SCAN_PGDN:
        if (D->CurrentCard > 0) {
            --D->CurrentCard;
            drawSpecialBars(D);
        }
        break;
    default: break;
    }
    return 0;
}

// An extended key: help and the arrows wherever the menus stand (Up and
// Down move in a pull-down, and on the bar scroll the front card's text),
// the rest on the bar alone.
int extendedKey(DeckType* D, AllMenusType* AM, int scan) {
    MenuType* current = &AM->Menu[AM->Select];
    switch (scan) {
    case SCAN_F1: helpKeys(AM); return 0;
    case SCAN_F2: showPicture(D, AM); return 0;
    case SCAN_UP:
    case SCAN_DOWN: {
        const int direction = scan == SCAN_UP ? -1 : +1;
        if (AM->Select != MenuBar)
            highlightMenuItem(current, direction);
        else if (scrollCardText(D, direction))
            drawSpecialBars(D);  // on the bar alone, the front card's text a row
        return 0;
    }
    case SCAN_LEFT:
    case SCAN_RIGHT: {
        int direction = scan == SCAN_LEFT ? -1 : +1;
        if (AM->Select == MenuBar) {
            highlightMenuItem(&AM->Menu[MenuBar], direction);
            return 0;
        }
        closePullDown(AM);
        highlightMenuItem(&AM->Menu[MenuBar], direction);
        return doMenuOption(D, AM);
    }
    default: break;
    }
    if (AM->Select != MenuBar) return 0;
    return barKey(D, AM, scan);
}

// ---- the mouse --------------------------------------------------------------

// What a click on the main screen lands on, as the screen is drawn now.
struct ClickTarget {
    enum Kind { Nothing, MenuItem, OutsideMenu, PreviousCard, NextCard, CardBehind } What = Nothing;
    int Menu = MenuBar, Item = 0;  // MenuItem: the menu and its item
    int Depth = 0;                 // CardBehind: 1 the nearest
};

// The one hit test of the main screen: the bar's titles, the open
// pull-down (its items, the rest of its rectangle, and what lies outside
// it), the paging buttons and the index lines of the cards behind the front
// one, each where its drawing puts it.
ClickTarget clickTarget(const DeckType* D, const AllMenusType* AM, int col, int row) {
    const MenuType* bar = &AM->Menu[MenuBar];
    for (int i = 0; i < bar->Count; ++i)
        if (menuItemRect(bar, i).holds(col, row)) return {ClickTarget::MenuItem, MenuBar, i};
    if (AM->Select != MenuBar) {
        const MenuType* M = &AM->Menu[AM->Select];
        for (int i = 0; i < M->Count; ++i)
            if (menuItemRect(M, i).holds(col, row)) return {ClickTarget::MenuItem, AM->Select, i};
        return {menuRect(M).holds(col, row) ? ClickTarget::Nothing : ClickTarget::OutsideMenu};
    }
    const ScreenRect infoBar{InfoBarLeft, InfoBarTop, InfoBarRight, InfoBarBot};
    if (buttonRect(infoBar, PreviousCardButton).holds(col, row)) return {ClickTarget::PreviousCard};
    if (buttonRect(infoBar, NextCardButton).holds(col, row)) return {ClickTarget::NextCard};
    for (int k = 1; k <= cardsBehind(D); ++k)
        if (indexLineRect(cardRect(FrontCardX, FrontCardY, k)).holds(col, row)) {
            ClickTarget card{ClickTarget::CardBehind};
            card.Depth = k;
            return card;
        }
    return {};
}

// A title on the bar: it opens its pull-down, as its Alt key does. With a
// pull-down open, its own title closes it and another title opens that
// one instead.
int clickTitle(DeckType* D, AllMenusType* AM, int item) {
    MenuType* bar = &AM->Menu[MenuBar];
    if (AM->Select != MenuBar) {
        const bool own = bar->Select == item;
        closePullDown(AM);
        if (own) return 0;
    }
    highlightMI(bar, item);
    return doMenuOption(D, AM);
}

// A click acts as the key it stands for would; not 0 when the run is to end.
int clickMainScreen(DeckType* D, AllMenusType* AM, int col, int row) {
    const ClickTarget target = clickTarget(D, AM, col, row);
    switch (target.What) {
    case ClickTarget::MenuItem: {
        MenuType* M = &AM->Menu[target.Menu];
        if (!M->Op[target.Item].Enabled) return 0;
        if (target.Menu == MenuBar) return clickTitle(D, AM, target.Item);
        highlightMI(M, target.Item);
        return doMenuOption(D, AM);
    }
    case ClickTarget::OutsideMenu: closePullDown(AM); return 0;
    case ClickTarget::PreviousCard: return barKey(D, AM, SCAN_PGDN);
    case ClickTarget::NextCard: return barKey(D, AM, SCAN_PGUP);
    case ClickTarget::CardBehind:
        D->CurrentCard += target.Depth;
        drawSpecialBars(D);
        return 0;
    case ClickTarget::Nothing: break;
    }
    return 0;
}

// A click, or the wheel turned as PgUp (up) and PgDn (down) are pressed.
int mouseEvent(DeckType* D, AllMenusType* AM, const MouseEvent& mouse) {
    if (mouse.Button == MOUSE_WHEEL_UP) return extendedKey(D, AM, SCAN_PGUP);
    if (mouse.Button == MOUSE_WHEEL_DOWN) return extendedKey(D, AM, SCAN_PGDN);
    return isClick(mouse) ? clickMainScreen(D, AM, mouse.Column, mouse.Row) : 0;
}

// Reads one event and acts on it; not 0 when the run is to end. A paste
// here is dropped whole: nothing in it acts as a key.
int takeKey(DeckType* D, AllMenusType* AM) {
    const Event event = getEvent();
    if (D->Notice) {
        D->Notice = nullptr;
        drawSpecialBars(D);
    }
    switch (event.Kind) {
    case EventKind::Key:
        return event.Key.Extended ? extendedKey(D, AM, event.Key.Code) : characterKey(D, AM, event.Key.Code);
    case EventKind::Mouse: return mouseEvent(D, AM, event.Mouse);
    case EventKind::Paste: break;
    }
    return 0;
}

}  // namespace

int userInterface(DeckType* D) {
    text_info ti;
    AllMenusType AllMenus{};
    OpenMenusRelease releaseMenus;

    setUpRun(D, &AllMenus);
    gettextinfo(&ti);
    showStartScreen(D, &AllMenus);

    int Quit = 0;
    while (!Quit) Quit = takeKey(D, &AllMenus);

    window(1, 1, ScreenWidth, ScreenHeight);
    textattr(ti.attribute);
    clrscr();
    return 0;
}
