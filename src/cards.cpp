// One card read from the file, and the frames the card view draws its cards in.
#include <cstdint>
#include <cstring>

#include "littleendian.h"
#include "platform/platform.h"
#include "stackleaf.h"
#include "textscan.h"

using namespace con;

const char GraphicPlaceholder[] = "<Cannot display because of Graphic.>";

namespace {
constexpr size_t PictureTextBlock = 256;  // the block a picture card's placeholder is copied into
}

// ==== reading one card =====================================================

int indexLineLength(const CardIndexType* e) {
    return static_cast<int>(strnlen(e->szIndexText, IndexTextSize));
}

int getCardInfo(DeckType* D, DWORD CO, CardInfoType* C) {
    *C = CardInfoType{};

    // The first two words; past the end of the file they read as zeros, so
    // such a card is an empty text card.
    unsigned char head[4] = {};
    platform::readAt(D->Stream, CO, head, sizeof head);
    UINT first = le16(head);
    UINT second = le16(head + 2);
    C->Data.ANY.flag1 = first;
    C->Data.ANY.bmWidth = second;
    C->Data.T.reserved = first;
    C->Data.T.textLen = static_cast<int16_t>(second);

    if (first == 0) {
        C->Type = 0;
        if (C->Data.T.textLen < 0) C->Data.T.textLen = 0;
        size_t wanted = static_cast<size_t>(C->Data.T.textLen);
        auto* text = static_cast<char*>(
            allocateOrExit(wanted + 5, "Insuficient Memory", "Out of memory loading card contents."));
        // The text is what the file holds: a card cut short by the end of the
        // file is only as long as what is there.
        size_t got = platform::readAt(D->Stream, uint64_t{CO} + 4, text, wanted);
        text[got] = '\0';
        C->Data.T.textLen = static_cast<int16_t>(got);
        C->Data.T.entryText = text;
    } else {
        C->Type = 1;
        auto* text = static_cast<char*>(
            allocateOrExit(PictureTextBlock, "Insuficient Memory", "Out of memory loading the card deck."));
        std::memcpy(text, GraphicPlaceholder, sizeof GraphicPlaceholder);
        C->Data.T.textLen = static_cast<int16_t>(sizeof GraphicPlaceholder - 1);
        C->Data.T.entryText = text;
    }
    return C->Type;
}

// ==== card frames ==========================================================

namespace {

void frameCell(int x, int y, int c) {
    gotoxy(x, y);
    cprintf("%c", c);
}

}  // namespace

int cardFrame(int x1, int y1, int x2, int y2) {
    for (int x = x1 + 1; x <= x2 - 1; ++x) {
        frameCell(x, y1, BoxHorizontal);
        frameCell(x, y1 + 2, BoxHorizontal);  // the separator under the index line
        frameCell(x, y2, BoxHorizontal);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        if (y == y1 + 2) continue;
        frameCell(x1, y, BoxVertical);
        frameCell(x2, y, BoxVertical);
    }
    frameCell(x1, y1, BoxTopLeft);
    frameCell(x2, y1, BoxTopRight);
    frameCell(x1, y1 + 2, BoxTeeRight);
    frameCell(x2, y1 + 2, BoxTeeLeft);
    frameCell(x1, y2, BoxBottomLeft);
    // The window's last cell in the card view, where cprintf would scroll.
    gotoxy(x2, y2);
    putCell(BoxBottomRight);
    return 0;
}

// A card behind the front one: only its top, its index row and the column
// that shows to the right of the card in front.
int partialCardFrame(int x1, int y1, int x2, int y2, int see) {
    for (int x = x1 + 1; x <= x2 - 1; ++x) {
        frameCell(x, y1, BoxHorizontal);
        frameCell(x, y1 + 1, ' ');
    }
    for (int x = x2 - see + 1; x < x2; ++x) {
        frameCell(x, y2, BoxHorizontal);
        frameCell(x, y1 + 2, BoxHorizontal);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        if (y == y1 + 2) continue;
        frameCell(x2, y, BoxVertical);
    }
    frameCell(x1, y1 + 1, BoxVertical);
    frameCell(x1, y1 + 2, BoxTeeUp);
    frameCell(x2 - see, y1 + 2, BoxTeeDown);
    frameCell(x1, y1, BoxTopLeft);
    frameCell(x2, y1, BoxTopRight);
    frameCell(x2, y1 + 2, BoxTeeLeft);
    frameCell(x2, y2, BoxBottomRight);
    frameCell(x2 - see, y2, BoxTeeRight);
    return 0;
}

// ==== finding a card =======================================================

namespace {

// The scan starts after the card named, and at card 0 when that is not a card.
CARDNUM firstCardAfter(const DeckType* D, const CARDNUM* startCard) {
    CARDNUM start = *startCard + 1;
    return (start < 0 || start >= D->Size) ? 0 : start;
}

int found(CARDNUM* startCard, CARDNUM card) {
    *startCard = card;
    return card;
}

}  // namespace

int findIndexText(DeckType* D, CARDNUM* startCard, const char* findText, int mode) {
    const size_t l = std::strlen(findText);
    // No line is longer than its 40 bytes.
    if ((mode != 0 && mode != 1) || l > IndexTextSize) return found(startCard, -1);
    const CARDNUM first = firstCardAfter(D, startCard);
    if (mode == 0) {
        // A line shorter than the text fails at its NUL: the text holds none.
        for (CARDNUM i = first; i < D->Size; ++i)
            if (sameText(D->CI[i].szIndexText, findText, l)) return found(startCard, i);
    } else {
        for (CARDNUM i = first; i < D->Size; ++i)
            if (lineContains(&D->CI[i], findText, l)) return found(startCard, i);
    }
    return found(startCard, -1);
}

int findCardText(DeckType* D, CARDNUM* startCard, const char* findText, int mode) {
    (void)mode;
    size_t l = std::strlen(findText);
    CARDNUM first = firstCardAfter(D, startCard);
    if (first < D->Size) platform::beginFileOperation(D->Stream);
    for (CARDNUM i = first; i < D->Size; ++i) {
        CardInfoType C;
        getCardInfo(D, D->CI[i].cardOffset, &C);
        bool match = containsText(C.Data.T.entryText, static_cast<size_t>(C.Data.T.textLen), findText, l);
        platform::release(C.Data.T.entryText);
        if (match) return found(startCard, i);
    }
    return found(startCard, -1);
}
