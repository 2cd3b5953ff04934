// One card read from the file: where its parts lie, and its text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "deck/deck.h"
#include "deck/littleendian.h"
#include "platform/platform.h"

namespace deck {

const char GraphicPlaceholder[] = "<Cannot display because of Graphic.>";
const char DamagePlaceholder[] = "<Cannot display because of damage.>";

namespace {

// The first card offset above CO, or UINT64_MAX when there is none. The
// offsets are sorted once, the first time a card needs them; without
// memory for that, they are looked through one by one, so the block is not
// one whose failure the program reports.
uint64_t nextOffset(Deck* d, DWORD CO) {
    const size_t count = d->CI && d->Size > 0 ? static_cast<size_t>(d->Size) : 0;
    if (!d->SortedOffsets && count > 0) {
        auto* sorted = static_cast<DWORD*>(std::malloc(count * sizeof(DWORD)));
        if (sorted) {
            for (size_t i = 0; i < count; ++i) sorted[i] = d->CI[i].cardOffset;
            std::sort(sorted, sorted + count);
            d->SortedOffsets = sorted;
        }
    }
    if (d->SortedOffsets) {
        const DWORD* next = std::upper_bound(d->SortedOffsets, d->SortedOffsets + count, CO);
        return next == d->SortedOffsets + count ? UINT64_MAX : *next;
    }
    uint64_t next = UINT64_MAX;
    for (size_t i = 0; i < count; ++i)
        if (d->CI[i].cardOffset > CO && d->CI[i].cardOffset < next) next = d->CI[i].cardOffset;
    return next;
}

// Some writers stored a text's length with 0xFF as its high byte and the
// true length in its low byte: taken so only when the stored length runs
// past the card's data and the low byte alone ends exactly at its end.
bool shortLength(UINT stored, uint64_t textAt, uint64_t dataEnd) {
    return (stored >> 8) == 0xFF && textAt + stored > dataEnd && textAt + (stored & 0xFF) == dataEnd;
}

// The placeholder line, a line break, and the text.
constexpr char LineBreak[] = "\r\n";

uint64_t indexEnd(const Deck* d) {
    return uint64_t{d->HeaderSize} +
           uint64_t{IndexEntrySize} * static_cast<uint64_t>(d->Size > 0 ? d->Size : 0);
}

}  // namespace

uint64_t cardDataEnd(Deck* d, DWORD CO) {
    const uint64_t size = platform::fileSize(d->Stream);
    const uint64_t next = nextOffset(d, CO);
    return next < size ? next : size;
}

size_t cardHead(Deck* d, DWORD CO, unsigned char head[4]) {
    const unsigned char* bytes;
    size_t got;
    const bool viewed = platform::viewAt(d->Stream, CO, 4, &bytes, &got);
    if (viewed && got >= 4) {
        std::memcpy(head, bytes, 4);
        return 4;
    }
    std::memset(head, 0, 4);
    if (!viewed) return platform::readAt(d->Stream, CO, head, 4);
    std::memcpy(head, bytes, got);
    return got;
}

bool cardInFile(const Deck* d, DWORD CO, uint64_t size) { return CO >= indexEnd(d) && CO < size; }

bool textCardText(Deck* d, DWORD CO, const unsigned char* head, uint64_t size, uint64_t* textAt,
                  uint32_t* textLength) {
    if (le16(head) != 0) return false;
    const UINT stored = le16(head + 2);
    const uint64_t at = uint64_t{CO} + 4;
    uint64_t length = static_cast<int16_t>(stored) < 0 ? 0 : stored;
    // The data end is worked out only for a length that may need it.
    if ((stored >> 8) == 0xFF && shortLength(stored, at, cardDataEnd(d, CO))) length = stored & 0xFF;
    // A card cut short by the end of the file is only as long as what is there.
    const uint64_t available = at < size ? size - at : 0;
    *textAt = at;
    *textLength = static_cast<uint32_t>(length < available ? length : available);
    return true;
}

CardLayoutType cardLayout(Deck* d, DWORD CO) {
    CardLayoutType L{};
    const uint64_t size = platform::fileSize(d->Stream);
    if (!cardInFile(d, CO, size)) {
        L.Type = CardDamaged;
        L.Damage = CO < indexEnd(d) ? CardDamage::IntoIndex : CardDamage::PastEnd;
        return L;
    }
    unsigned char head[4];
    const size_t held = cardHead(d, CO, head);
    if (textCardText(d, CO, head, size, &L.TextOffset, &L.TextLength)) {
        L.Type = CardText;
        const auto stored = static_cast<int16_t>(le16(head + 2));
        if (held == 4 && stored > 0) L.StoredLength = static_cast<uint32_t>(stored);
        return L;
    }

    L.Type = CardPicture;
    const uint64_t dataEnd = cardDataEnd(d, CO);
    const ByteSource bytes = inFile(d->Stream, CO, dataEnd - CO);
    L.Picture = d->Type == FormMGC ? mgcPicture(bytes) : rrgObject(bytes);
    if (L.Picture.Object == ObjectKind::Unknown) return L;

    // The text after the picture must end within the card's data too, or
    // the walk through the picture is not to be trusted.
    unsigned char word[2] = {};
    if (platform::readAt(d->Stream, L.Picture.TextLenOffset, word, sizeof word) != sizeof word) {
        L.Picture = unknownPicture();
        return L;
    }
    const UINT stored = le16(word);
    const uint64_t textAt = L.Picture.TextLenOffset + 2;
    uint64_t length = stored;
    if (shortLength(stored, textAt, dataEnd))
        length = stored & 0xFF;
    else if (textAt + length > dataEnd) {
        L.Picture = unknownPicture();
        return L;
    }
    L.TextOffset = textAt;
    L.TextLength = static_cast<uint32_t>(length);
    return L;
}

CardRead readCardAt(Deck* d, DWORD CO) {
    const CardLayoutType L = cardLayout(d, CO);
    CardRead card{L.Type, L.Damage, L.Picture, nullptr, 0};

    // What goes before the card's own text: nothing on a text card, the
    // placeholder line on the others.
    const char* line = L.Type == CardPicture   ? GraphicPlaceholder
                       : L.Type == CardDamaged ? DamagePlaceholder
                                               : "";
    const size_t lineLength = std::strlen(line);
    const size_t breakLength = lineLength > 0 && L.TextLength > 0 ? sizeof LineBreak - 1 : 0;
    const size_t wanted = L.TextLength;

    auto* text = static_cast<char*>(platform::allocate(lineLength + breakLength + wanted + 5));
    if (!text) return card;
    std::memcpy(text, line, lineLength);
    std::memcpy(text + lineLength, LineBreak, breakLength);
    size_t got =
        wanted > 0 ? platform::readAt(d->Stream, L.TextOffset, text + lineLength + breakLength, wanted) : 0;
    if (L.Type == CardPicture && got < wanted) {
        // The file no longer holds the picture's text in full: none of it is shown.
        got = 0;
        card.Picture = unknownPicture();
    }
    const size_t length = got > 0 ? lineLength + breakLength + got : lineLength;
    text[length] = '\0';
    card.Text = text;
    card.Length = length;
    return card;
}

CardRead readCard(Deck* d, CARDNUM i) { return readCardAt(d, d->CI[i].cardOffset); }

void releaseCard(CardRead* card) {
    platform::release(card->Text);
    card->Text = nullptr;
    card->Length = 0;
}

}  // namespace deck
