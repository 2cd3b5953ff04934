// Searching a Unicode deck's UTF-8 lines and texts, one character at a time
// with a failure table, as the 8-bit scan follows a text from a place.
#include "viewer/unicodefind.h"

#include "platform/platform.h"
#include "text/casefold.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace {

// The folded characters of UTF-8 text, one at a time.
struct Folding {
    std::string_view Text;
    size_t At = 0;

    bool more() const { return At < Text.size(); }
    char32_t next() {
        const text::Utf8Char u = text::fromUtf8(Text.data() + At, Text.size() - At);
        // Moves on by the bytes the decoder took, not by one, so At stays on a character boundary;
        // callers ask more() first.
        At += u.Length;
        return text::foldCase(u.Char);
    }
};

// With *startCard at -1 or at the last card the search begins at card 0. From any other card it
// runs to the deck's end and does not come round to the cards before it. In an empty deck the 0
// returned fails the callers' i < D->Size at once.
CARDNUM firstCardAfter(const DeckType* D, const CARDNUM* startCard) {
    const CARDNUM start = *startCard + 1;
    return (start < 0 || start >= D->Size) ? 0 : start;
}

// A failed search stores -1 here too, so the next one with the same variable begins at card 0.
int found(CARDNUM* startCard, CARDNUM card) {
    *startCard = card;
    return card;
}

}  // namespace

UnicodePattern prepareUnicodeSearch(std::string_view utf8) {
    UnicodePattern p;
    for (Folding f{utf8}; f.more();) p.Folded.push_back(f.next());
    const size_t l = p.Folded.size();
    p.Border.assign(l, 0);
    // Starts at 1 because a border is shorter than its prefix, which leaves Border[0] at 0. For
    // ABAB the table becomes 0, 0, 1, 2.
    for (size_t k = 1, b = 0; k < l; ++k) {
        while (b > 0 && p.Folded[k] != p.Folded[b]) b = p.Border[b - 1];
        if (p.Folded[k] == p.Folded[b]) ++b;
        p.Border[k] = static_cast<uint32_t>(b);
    }
    return p;
}

bool unicodeContains(std::string_view utf8, const UnicodePattern& pattern) {
    const size_t l = pattern.Folded.size();
    if (l == 0) return true;
    size_t k = 0;
    // The text is never backed up. Looking for AAB in AAAB, the third A fails against B at k = 2,
    // k drops to Border[1] = 1, the A matches there, and the B then completes the match.
    for (Folding f{utf8}; f.more();) {
        const char32_t c = f.next();
        while (k > 0 && c != pattern.Folded[k]) k = pattern.Border[k - 1];
        if (c == pattern.Folded[k]) ++k;
        if (k == l) return true;
    }
    return false;
}

// An empty pattern begins every line; a line that runs out before the pattern does not match.
bool unicodeBeginsWith(std::string_view utf8, const UnicodePattern& pattern) {
    Folding f{utf8};
    for (const char32_t c : pattern.Folded)
        if (!f.more() || f.next() != c) return false;
    return true;
}

std::string typedAsUtf8(const char* typed) {
    std::string out;
    for (; *typed; ++typed) {
        // The cast keeps bytes from 0x80 up from becoming negative where char is signed.
        const text::Utf8& u = text::cp437::utf8(static_cast<uint8_t>(*typed));
        out.append(u.Bytes, u.Length);
    }
    return out;
}

int findUnicodeIndexText(DeckType* D, CARDNUM* startCard, std::string_view findText, int mode) {
    if (mode != SearchIndexExact && mode != SearchIndexSubstring) return found(startCard, -1);
    const UnicodePattern pattern = prepareUnicodeSearch(findText);
    const bool exact = mode == SearchIndexExact;
    for (CARDNUM i = firstCardAfter(D, startCard); i < D->Size; ++i) {
        const std::string_view line = deck::indexLine(D, i);
        if (exact ? unicodeBeginsWith(line, pattern) : unicodeContains(line, pattern)) return found(startCard, i);
    }
    return found(startCard, -1);
}

int findUnicodeCardText(DeckType* D, CARDNUM* startCard, std::string_view findText) {
    const UnicodePattern pattern = prepareUnicodeSearch(findText);
    platform::FileOperation operation;
    for (CARDNUM i = firstCardAfter(D, startCard); i < D->Size; ++i) {
        CardInfoType C;
        getCardInfo(D, D->CI[i].cardOffset, &C);
        const bool match =
            unicodeContains({C.Data.T.entryText, static_cast<size_t>(C.Data.T.textLen)}, pattern);
        // The result is already in match, so the text is released on both ways out, before the
        // return or the next card.
        platform::release(C.Data.T.entryText);
        if (match) return found(startCard, i);
    }
    return found(startCard, -1);
}
