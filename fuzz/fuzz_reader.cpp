// Any bytes as a card file: open it, load its index, read every card, run the
// finders and draw the card view, on the headless screen with a key script of
// Enters. Every entry and every card must be what the file's bytes say (the
// zeros of a file that ends early included; a picture's text only from the
// card's data after the picture, never from its bytes); then the file is changed under
// the open deck (cut, or its bytes changed from some point on) and every card
// read again must be what the file holds now, never what it held before.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "console/headless.h"
#include "deck/littleendian.h"
#include "platform/platform.h"
#include "viewer/stackleaf.h"
#include "wholefile.h"

namespace {

struct RunEnded {
    int Status;
};

[[noreturn]] void throwExit(int status) { throw RunEnded{status}; }

void check(bool ok, const char* why) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_reader: %s\n", why);
        std::abort();
    }
}

// One file for the whole session, rewritten for every input.
char DeckPath[] = "/tmp/stackleaf-fuzz-XXXXXX.crd";

void removeDeck() { unlink(DeckPath); }

const char* deckPath() {
    static const bool made = [] {
        int fd = mkstemps(DeckPath, 4);
        if (fd < 0) {
            std::perror("mkstemps");
            std::abort();
        }
        close(fd);
        std::atexit(removeDeck);
        return true;
    }();
    (void)made;
    return DeckPath;
}

void writeDeck(const std::string& bytes) { writeWholeFile(deckPath(), bytes); }

// ==== what the bytes say ===================================================

// A byte of the file; past its end, 0.
unsigned byteAt(const std::string& file, uint64_t at) {
    return at < file.size() ? static_cast<unsigned char>(file[static_cast<size_t>(at)]) : 0u;
}

unsigned word(const std::string& file, uint64_t at) { return byteAt(file, at) | byteAt(file, at + 1) << 8; }

// A DKO deck's UTF-16LE bytes as UTF-8, written here apart from the
// reader: a pair of surrogates one character, a lone one, a lone last byte
// and a C1 control each U+FFFD.
std::string fromUtf16(const std::string& bytes) {
    std::string out;
    auto put = [&](char32_t c) {
        if ((c >= 0x80 && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    const size_t n = bytes.size() / 2;
    auto unit = [&](size_t k) { return word(bytes, 2 * k); };
    for (size_t k = 0; k < n; ++k) {
        const unsigned u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
            put(0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        } else {
            put(u);
        }
    }
    if (bytes.size() % 2) put(0xFFFD);
    return out;
}

// The text a card shows from these bytes of the file.
std::string shownBytes(const DeckType& D, const std::string& file, uint64_t at, uint64_t n) {
    const std::string bytes = n == 0 ? std::string() : file.substr(static_cast<size_t>(at), static_cast<size_t>(n));
    return D.Unicode ? fromUtf16(bytes) : bytes;
}

// Index entry n: the offset and the line. index is the file from the first
// entry on, with zeros for the entries it does not hold.
void checkEntry(const std::string& index, const DeckType& D, CARDNUM n) {
    const CardIndexType& e = D.CI[n];
    const size_t at = size_t{D.IndexSize} * static_cast<size_t>(n);
    const auto* p = reinterpret_cast<const unsigned char*>(index.data()) + at + 6;
    const DWORD offset = le32(p);
    check(e.cardOffset == offset, "an index entry's offset is not the file's");
    if (!D.Unicode) {
        check(std::memcmp(e.szIndexText, index.data() + at + 11, IndexTextSize) == 0,
              "an index line is not the file's");
        check(indexLineLength(&e) <= IndexTextSize, "an index line runs past its entry");
        return;
    }
    const size_t most = D.IndexSize == 93 ? 40 : 20;
    size_t units = 0;
    while (units < most && word(index, at + 11 + 2 * units) != 0) ++units;
    check(deck::indexLine(&D, n) == fromUtf16(index.substr(at + 11, 2 * units)),
          "a DKO index line is not the file's characters");
    check(indexLineLength(&e) == 0, "a DKO entry's 8-bit line is not empty");
}

// Where the card at this offset ends: the next larger offset of any card,
// or the file's end.
// sorted: every card's offset, in increasing order.
uint64_t dataEnd(const std::vector<DWORD>& sorted, const std::string& file, DWORD offset) {
    auto next = std::upper_bound(sorted.begin(), sorted.end(), offset);
    return next != sorted.end() && *next < file.size() ? *next : file.size();
}

// The end of a picture's part that lies at `at` and holds n bytes; 0 for none.
uint64_t partEnd(uint64_t at, uint64_t n) { return n == 0 ? 0 : at + n; }

// A picture whose size was worked out: every part of it within the card's
// data and before its textLen word; an MGC bitmap exactly where its length
// word says; after it, the text of the stored length (or the low byte of a
// 0xFF length), on the row after the placeholder, or, when that runs past
// the card's data, the damage line and what lies within it. shown: the
// card's whole text.
void checkPictureText(const DeckType& D, const std::string& file, DWORD offset, uint64_t end,
                      const CardInfoType& C, const std::string& shown) {
    const PictureInfoType& p = C.Picture;
    const uint64_t textLen = p.TextLenOffset;
    check(textLen >= offset + 2 && textLen + 2 <= end, "a picture's textLen outside the card's data");
    auto before = [&](uint64_t at, uint64_t length) {
        return length == 0 || (at >= offset && partEnd(at, length) <= textLen);
    };
    check(before(p.DataOffset, p.DataLength) && before(p.NativeOffset, p.NativeLength) &&
              before(p.LinkOffset, p.LinkLength),
          "a picture's parts not before its text");
    if (D.Type == FormMGC) {
        const unsigned length = word(file, offset);
        check(p.Object == ObjectKind::MgcBitmap, "an MGC picture that is no bitmap");
        check(p.DataOffset == uint64_t{offset} + 10 && p.DataLength == length &&
                  textLen == uint64_t{offset} + 10 + length,
              "an MGC bitmap not where its length says");
    } else {
        check(p.Object != ObjectKind::MgcBitmap, "an RRG object read as an MGC bitmap");
    }
    const unsigned stored = word(file, textLen);
    const uint64_t unit = D.CountsCharacters ? 2 : 1;
    const uint64_t at = textLen + 2;
    uint64_t expected = stored * unit;
    if ((stored >> 8) == 0xFF && at + expected > end && at + (stored & 0xFF) * unit == end)
        expected = (stored & 0xFF) * unit;
    std::string line = GraphicPlaceholder;
    if (at + expected > end) {
        check(C.Type == CardDamaged, "a picture's text past the card's data not named damage");
        line = DamagePlaceholder;
        expected = end - at;
    } else {
        check(C.Type == CardPicture, "a picture card read as damaged");
    }
    const std::string text = shownBytes(D, file, at, expected);
    check(shown == (text.empty() ? line : line + "\r\n" + text), "a picture's text is not the file's");
}

// The picture worked out again from a copy of the card's data alone, held in
// a block that ends where the data does, so that any read past the data end
// is caught; it must be the picture read through the file.
void checkPictureFromMemory(const DeckType& D, const std::string& file, DWORD offset, uint64_t end,
                            const PictureInfoType& p) {
    const std::vector<uint8_t> data(file.begin() + static_cast<std::ptrdiff_t>(offset),
                                    file.begin() + static_cast<std::ptrdiff_t>(end));
    const std::span<const uint8_t> bytes(data);
    const PictureInfoType q =
        D.Type == FormMGC ? mgcPicture(deck::inMemory(bytes, offset)) : rrgObject(deck::inMemory(bytes, offset));
    if (q.Object == ObjectKind::Unknown) {
        check(p.Object == ObjectKind::Unknown, "a picture known through the file, not from its bytes");
        return;
    }
    // The file's reader also drops a picture whose text would not fit.
    if (p.Object == ObjectKind::Unknown) return;
    check(q.Object == p.Object && q.Kind == p.Kind && q.Width == p.Width && q.Height == p.Height &&
              q.DataOffset == p.DataOffset && q.DataLength == p.DataLength &&
              q.NativeOffset == p.NativeOffset && q.NativeLength == p.NativeLength &&
              q.LinkOffset == p.LinkOffset && q.LinkLength == p.LinkLength &&
              q.TextLenOffset == p.TextLenOffset && std::strcmp(q.ClassName, p.ClassName) == 0,
          "a picture read from memory is not the one read through the file");
}

// The card at this offset: a damaged card's line (and what lies of its
// text within its data), a picture's placeholder (with the text after the
// picture, from within the card's data and never from the picture's
// bytes), or the text the file holds.
void checkCard(DeckType& D, const std::vector<DWORD>& sorted, const std::string& file, DWORD offset) {
    CardInfoType C;
    int type = getCardInfo(&D, offset, &C);
    check(type == C.Type, "getCardInfo's result is not the card's type");
    const char* text = C.Data.T.entryText;
    check(text != nullptr, "a card without its text");
    check(C.Data.T.textLen >= 0, "a negative text length");
    size_t len = static_cast<size_t>(C.Data.T.textLen);
    check(text[len] == '\0', "a text without its NUL at textLen");
    const std::string shown(text, len);
    check(type == CardDamaged ? C.Damage != CardDamage::None : C.Damage == CardDamage::None,
          "a card's damage and its kind disagree");
    const uint64_t indexEnd = uint64_t{D.HeaderSize} + uint64_t{D.IndexSize} * uint64_t(D.Size);
    const uint64_t end = dataEnd(sorted, file, offset);
    const PictureInfoType& p = C.Picture;
    if (offset < indexEnd || offset >= file.size()) {
        check(type == CardDamaged, "a card outside the data not named damaged");
        check(shown == DamagePlaceholder, "a damaged card without its line");
    } else if (word(file, offset) != 0) {
        check(p.Object != ObjectKind::None, "a picture card without its picture");
        checkPictureFromMemory(D, file, offset, end, p);
        if (p.Object == ObjectKind::Unknown) {
            check(type == CardDamaged && C.Damage == CardDamage::ObjectUnsized,
                  "a picture of no certain size not named damage");
            check(shown == DamagePlaceholder, "text shown for a picture of no certain size");
        } else {
            checkPictureText(D, file, offset, end, C, shown);
        }
    } else {
        const unsigned stored = word(file, uint64_t{offset} + 2);
        const uint64_t unit = D.CountsCharacters ? 2 : 1;
        uint64_t start = uint64_t{offset} + 4;
        uint64_t expected = stored * unit;
        // The length whose high byte is 0xFF and whose low byte alone ends the card's data.
        if ((stored >> 8) == 0xFF && start + expected > end && start + (stored & 0xFF) * unit == end)
            expected = (stored & 0xFF) * unit;
        if (expected > 0 && start + expected > end) {
            check(type == CardDamaged, "a text past its card's data not named damage");
            const std::string within = shownBytes(D, file, start, start < end ? end - start : 0);
            check(shown == (within.empty() ? std::string(DamagePlaceholder)
                                           : std::string(DamagePlaceholder) + "\r\n" + within),
                  "a damaged text is not what lies within its data");
        } else {
            check(type == CardText, "a text card read as a picture");
            if (static_cast<int16_t>(stored) < 0 && expected == stored * unit) expected = 0;
            check(shown == shownBytes(D, file, start, expected), "a text is not the file's bytes");
        }
    }
    platform::release(C.Data.T.entryText);
}

// The cards read one by one: all of a small deck, the two ends of a large
// one (the finders still visit every card).
bool readOne(const DeckType& D, CARDNUM i) { return i < 256 || i >= D.Size - 16; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::setExitHandler(throwExit);
    const std::string file(reinterpret_cast<const char*>(data), size);
    writeDeck(file);
    con::headless::start(std::vector<int>(16, con::KEY_ENTER));
    setRegions();
    MenuStackPos = -1;

    DeckType Deck{};
    std::snprintf(Deck.FileSpec, sizeof Deck.FileSpec, "%s", deckPath());
    try {
        if (openDeck(&Deck) == 0) {
            check(size >= 3 && (file.compare(0, 3, "MGC") == 0 || file.compare(0, 3, "RRG") == 0 ||
                                file.compare(0, 3, "DKO") == 0),
                  "a file without a signature opened");
            check(Deck.Unicode == (file.compare(0, 3, "DKO") == 0), "a DKO deck not read as one");
            CARDNUM count = static_cast<CARDNUM>(word(file, Deck.HeaderSize - 2u));
            check(Deck.Size == count, "the card count is not the file's");
            loadDeckIndex(&Deck);
            std::string index = file.substr(Deck.HeaderSize < size ? Deck.HeaderSize : size);
            index.resize(size_t{Deck.IndexSize} * static_cast<size_t>(Deck.Size) + 93, '\0');
            std::vector<DWORD> sorted;
            for (CARDNUM i = 0; i < Deck.Size; ++i) sorted.push_back(DWORD{Deck.CI[i].cardOffset});
            std::sort(sorted.begin(), sorted.end());
            {
                platform::FileOperation operation;
                for (CARDNUM i = 0; i < Deck.Size; ++i) {
                    checkEntry(index, Deck, i);
                    if (readOne(Deck, i)) checkCard(Deck, sorted, file, Deck.CI[i].cardOffset);
                }
            }
            // A search text from the input's last bytes, so the finders also match.
            char findText[4] = {};
            size_t take = size < 3 ? size : 3;
            std::memcpy(findText, data + size - take, take);
            for (int mode : {SearchIndexExact, SearchIndexSubstring}) {
                CARDNUM start = -1;
                int found = findIndexText(&Deck, &start, findText, mode);
                check(found >= -1 && found < Deck.Size && found == start, "an index search gave no card");
            }
            CARDNUM start = -1;
            int found = findCardText(&Deck, &start, findText, SearchContent);
            check(found >= -1 && found < Deck.Size && found == start, "a content search gave no card");
            if (Deck.Size > 0) {
                Deck.CurrentCard = Deck.Size - 1;
                drawSpecialBars(&Deck);
            }

            // The file changes under the open deck: from a point the input's
            // middle byte picks, cut off, or its bytes changed.
            unsigned pick = size > 0 ? data[size / 2] : 0;
            size_t from = size * (pick >> 1) / 127;
            std::string changed = file;
            if (pick & 1)
                changed.resize(from);
            else
                for (size_t i = from; i < changed.size(); ++i) changed[i] = static_cast<char>(~changed[i]);
            writeDeck(changed);
            {
                platform::FileOperation operation;
                for (CARDNUM i = 0; i < Deck.Size; ++i)
                    if (readOne(Deck, i)) checkCard(Deck, sorted, changed, Deck.CI[i].cardOffset);
            }
            if (Deck.Size > 0) drawSpecialBars(&Deck);
        }
    } catch (const RunEnded&) {
    } catch (const con::headless::ScriptEnd&) {}
    releaseRun(&Deck);
    check(platform::closeAllFiles() == 0, "a file was left open");
    return 0;
}
