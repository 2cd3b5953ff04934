// Any bytes as an edit script and a card file: the first byte says how many
// bytes after it are the script, the rest is the deck. The deck is opened
// and its edit model made; written unchanged, it must be the same cards
// (byte for byte when its data lay in index order); then the script's
// renames, texts, additions, copies, deletions and restorations are made,
// each checked against a list kept here, and the deck written again must
// hold exactly that list: every unedited card's bytes as they were, every
// line and text given, read back through the file layout (rawdeck.h, which
// shares no code with the deck library) and through the deck library. The
// changes' recovery file, applied to a fresh model of the same deck, must
// give the same deck again.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "../tests/support/rawdeck.h"
#include "deck/deck.h"
#include "deck/deckwrite.h"
#include "deck/edits.h"
#include "deck/recovery.h"
#include "platform/files.h"
#include "wholefile.h"

namespace {

void check(bool ok, const char* why) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_edits: %s\n", why);
        std::abort();
    }
}

// Two files for the whole run, rewritten for every input: the deck, and
// the deck written from its model.
char DeckPath[] = "/tmp/stackleaf-edits-XXXXXX.crd";
char OutPath[] = "/tmp/stackleaf-edited-XXXXXX.crd";

void removeFiles() {
    unlink(DeckPath);
    unlink(OutPath);
}

void makeFiles() {
    static const bool made = [] {
        for (char* path : {DeckPath, OutPath}) {
            const int fd = mkstemps(path, 4);
            if (fd < 0) {
                std::perror("mkstemps");
                std::abort();
            }
            close(fd);
        }
        std::atexit(removeFiles);
        return true;
    }();
    (void)made;
}

struct Opened {
    deck::Deck D{};
    deck::Edits E;
    ~Opened() { deck::close(&D); }
};

bool open(const char* path, Opened& o) {
    return deck::setName(&o.D, path) && deck::openFile(&o.D) == deck::Opened::Yes &&
           deck::readHeader(&o.D).CardFile && deck::readIndex(&o.D) != deck::IndexRead::NoMemory &&
           deck::loadEdits(&o.D, &o.E) == deck::LoadStatus::Loaded;
}

rawdeck::Layout layoutOf(deck::DeckForm f) {
    switch (f) {
    case deck::DeckForm::MGC: return rawdeck::Layout::MGC;
    case deck::DeckForm::RRG: return rawdeck::Layout::RRG;
    case deck::DeckForm::DKO: return rawdeck::Layout::DKO;
    case deck::DeckForm::DKOShort: return rawdeck::Layout::DKOShort;
    }
    return rawdeck::Layout::MGC;
}

bool wide(deck::DeckForm f) { return f == deck::DeckForm::DKO || f == deck::DeckForm::DKOShort; }

std::string le16(size_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }

// n bytes at `at`, as many as there are.
std::string bytesAt(const std::string& s, uint64_t at, uint64_t n) {
    return at < s.size() ? s.substr(static_cast<size_t>(at), static_cast<size_t>(n)) : std::string();
}

std::string headAt(const std::string& file, uint64_t at) {
    std::string head = at < file.size() ? file.substr(at, 4) : "";
    head.resize(4, '\0');
    return head;
}

// ==== what the deck must hold ========================================================

// One card as this target expects it.
struct Expected {
    CARDNUM Origin = -1;
    bool Renamed = false, TextGiven = false;
    std::string Line, Text;  // in the deck's form, when renamed or given
    uint32_t ObjectId = 0;   // a copy's own, or 0
};

struct Script {
    const uint8_t* Bytes;
    size_t Size;
    size_t At = 0;
    bool more() const { return At < Size; }
    unsigned next() { return At < Size ? Bytes[At++] : 0u; }
};

// A line or text from the script: bytes as they come, NULs and all.
std::string take(Script& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>(s.next());
    return out;
}

// What renameCard must answer for this line, worked out here.
deck::EditStatus lineStatus(const deck::Edits& e, const std::string& line) {
    const size_t unit = wide(e.Form) ? 2 : 1;
    if (line.size() % unit != 0) return deck::EditStatus::NotText;
    if (line.size() / unit > (e.Form == deck::DeckForm::DKOShort ? 19u : 39u))
        return deck::EditStatus::TooLong;
    for (size_t i = 0; i < line.size(); i += unit)
        if (line[i] == 0 && (unit == 1 || line[i + 1] == 0)) return deck::EditStatus::NotText;
    return deck::EditStatus::Done;
}

// The model's cards are the expected ones, line by line.
void checkLines(const deck::Edits& e, const std::vector<Expected>& cards, const rawdeck::Deck& original) {
    check(deck::editCount(&e) == static_cast<CARDNUM>(cards.size()),
          "the model's count is not the one expected");
    for (size_t k = 0; k < cards.size(); ++k) {
        const Expected& c = cards[k];
        const std::string line =
            c.Renamed ? c.Line
                      : rawdeck::lineOf(original.Entries[static_cast<size_t>(c.Origin)].Line, wide(e.Form));
        check(deck::cardLine(&e, static_cast<CARDNUM>(k)) == line, "a card's line is not the one expected");
    }
}

// One edit from the script, made on the model and on the list.
void edit(deck::Edits& e, std::vector<Expected>& cards, Script& s) {
    const unsigned op = s.next() % 6;
    const auto n = static_cast<CARDNUM>(cards.size());
    const CARDNUM i = static_cast<CARDNUM>(s.next() % static_cast<unsigned>(n + 1));  // n: no card
    const bool isCard = i < n;
    const size_t unit = wide(e.Form) ? 2 : 1;
    switch (op) {
    case 0: {
        const std::string line = take(s, s.next() % 50 * unit + (s.next() & 1));
        const deck::EditResult r = deck::renameCard(&e, i, line);
        const deck::EditStatus want = isCard ? lineStatus(e, line) : deck::EditStatus::NoCard;
        check(r.Status == want, "a rename not answered as it should be");
        if (r.Status != deck::EditStatus::Done) return;
        Expected c = cards[static_cast<size_t>(i)];
        c.Renamed = true;
        c.Line = line;
        cards.erase(cards.begin() + i);
        check(r.Card >= 0 && r.Card <= n - 1, "a card renamed went nowhere");
        cards.insert(cards.begin() + r.Card, c);
        break;
    }
    case 1: {
        const std::string text = take(s, s.next() * 4 + (wide(e.Form) ? s.next() & 1 : 0));
        const deck::EditResult r = deck::setCardText(&e, i, text);
        const deck::EditStatus want = !isCard                   ? deck::EditStatus::NoCard
                                      : text.size() % unit != 0 ? deck::EditStatus::NotText
                                                                : deck::EditStatus::Done;
        check(r.Status == want, "a text not taken as it should be");
        if (r.Status != deck::EditStatus::Done) return;
        check(r.Card == i, "a card given a text moved");
        cards[static_cast<size_t>(i)].TextGiven = true;
        cards[static_cast<size_t>(i)].Text = text;
        break;
    }
    case 2: {
        const std::string line = take(s, s.next() % 42 * unit);
        const std::string text = take(s, s.next() * unit);
        const deck::EditResult r = deck::addCard(&e, line, text);
        check(r.Status == lineStatus(e, line), "a card added not answered as it should be");
        if (r.Status != deck::EditStatus::Done) return;
        check(r.Card >= 0 && r.Card <= n, "a card added went nowhere");
        Expected c;
        c.Renamed = c.TextGiven = true;
        c.Line = line;
        c.Text = text;
        cards.insert(cards.begin() + r.Card, c);
        break;
    }
    case 3: {
        const deck::EditResult r = deck::duplicateCard(&e, i);
        check(r.Status == (isCard ? deck::EditStatus::Done : deck::EditStatus::NoCard), "a copy refused");
        if (r.Status != deck::EditStatus::Done) return;
        check(r.Card == i + 1, "a copy not just after its card");
        Expected c = cards[static_cast<size_t>(i)];
        c.ObjectId = e.Cards[static_cast<size_t>(i) + 1].ObjectId;
        cards.insert(cards.begin() + i + 1, c);
        break;
    }
    case 4: {
        const deck::EditResult r = deck::deleteCard(&e, i);
        check(r.Status == (isCard ? deck::EditStatus::Done : deck::EditStatus::NoCard), "a deletion refused");
        if (r.Status != deck::EditStatus::Done) return;
        cards.erase(cards.begin() + i);
        check(r.Card == (i < n - 1 ? i : n - 2), "the card after a deletion is not the one in its place");
        break;
    }
    default: {
        const deck::EditResult r = deck::restoreCard(&e, i);
        check(r.Status == (isCard ? deck::EditStatus::Done : deck::EditStatus::NoCard),
              "a restoration refused");
        if (r.Status != deck::EditStatus::Done) return;
        Expected c = cards[static_cast<size_t>(i)];
        if (c.Origin >= 0) {
            c.Renamed = c.TextGiven = false;
            c.Line.clear();
            c.Text.clear();
        }
        cards.erase(cards.begin() + i);
        cards.insert(cards.begin() + r.Card, c);
        break;
    }
    }
}

// ==== what the written deck holds ======================================================

// The written deck is the list: through the file layout, every entry and
// every card's data as expected; through the deck library, every card of
// its kind, a given text where the file layout has it, an unedited card
// read as it was.
void checkWritten(Opened& before, const std::string& file, const std::string& out,
                  const std::vector<Expected>& cards) {
    const deck::Edits& e = before.E;
    const rawdeck::Layout layout = layoutOf(e.Form);
    const rawdeck::Deck a = rawdeck::parse(file, layout), b = rawdeck::parse(out, layout);
    check(a.Ok && b.Ok, "a deck written that its layout does not read");
    check(b.Count == cards.size(), "the deck written does not hold its cards");
    check(out.compare(0, 3, file, 0, 3) == 0, "the deck written changed its form");
    const bool units = e.Form == deck::DeckForm::DKO;
    uint32_t lastId = a.LastObjectId;
    const uint64_t indexEnd = b.HeaderSize + uint64_t{b.EntrySize} * b.Count;
    uint64_t at = indexEnd + (e.PreambleEnd - (a.HeaderSize + uint64_t{a.EntrySize} * a.Count));

    // The deck written, through the deck library.
    writeWholeFile(OutPath, out);
    deck::Deck d{};
    check(deck::setName(&d, OutPath) && deck::openFile(&d) == deck::Opened::Yes,
          "the deck written does not open");
    check(deck::readHeader(&d).CardFile && deck::readIndex(&d) == deck::IndexRead::Read,
          "the deck written does not read");
    check(deck::count(&d) == static_cast<CARDNUM>(cards.size()), "the deck library counts other cards");
    check(std::string(deck::formName(&d)) == std::string(out, 0, 3), "the deck written read in another form");
    check(d.HeaderSize == b.HeaderSize && d.IndexSize == b.EntrySize,
          "the deck written read in another layout");

    for (size_t k = 0; k < cards.size(); ++k) {
        const Expected& c = cards[k];
        const rawdeck::Entry& entry = b.Entries[k];
        const rawdeck::Card& card = b.Cards[k];
        const rawdeck::Entry* was = c.Origin >= 0 ? &a.Entries[static_cast<size_t>(c.Origin)] : nullptr;
        const rawdeck::Card* wasCard = c.Origin >= 0 ? &a.Cards[static_cast<size_t>(c.Origin)] : nullptr;
        const deck::OriginalCard* original =
            c.Origin >= 0 ? &e.Originals[static_cast<size_t>(c.Origin)] : nullptr;
        if (c.ObjectId > lastId) lastId = c.ObjectId;

        // The entry.
        if (was)
            check(entry.Bytes.substr(0, 6) == was->Bytes.substr(0, 6) && entry.Bytes[10] == was->Bytes[10],
                  "an entry's reserved bytes or flag lost");
        if (c.Renamed) {
            std::string field = c.Line;
            field.resize(entry.Line.size() + 1, '\0');
            check(entry.Bytes.substr(11) == field, "a line given is not in its entry");
        } else {
            check(entry.Bytes.substr(11) == was->Bytes.substr(11), "an unedited entry's line changed");
        }

        // The data.
        const bool damagedAway = original && !c.TextGiven && original->Type == deck::CardDamaged &&
                                 original->DataEnd == original->Offset;
        if (damagedAway) {
            check(!card.InFile, "a damaged card without data given data");
            continue;
        }
        check(card.InFile && card.Start == at, "a card's data not after the one before");
        at = card.End;
        const bool picture = original && original->Type == deck::CardPicture;
        std::string kept;
        if (original && original->DataEnd > original->Offset)
            kept = file.substr(original->Offset, original->DataEnd - original->Offset);
        if (c.ObjectId != 0 && kept.size() >= 6) kept.replace(2, 4, std::string(out, card.Start + 2, 4));
        if (!c.TextGiven) {
            if (kept.size() >= 4) {
                check(card.Data == kept, "an unedited card's bytes changed");
            } else {
                check(card.Data.compare(0, kept.size(), kept) == 0, "a short card's bytes changed");
                check(headAt(out, card.Start) == headAt(file, wasCard->Start),
                      "a short card's two words changed");
            }
            if (c.ObjectId != 0) {
                check(picture &&
                          std::string(out, card.Start + 2, 4) != std::string(file, original->Offset + 2, 4),
                      "a copy's object without an ID of its own");
            }
        } else if (picture) {
            const std::string front = kept.substr(0, original->PictureEnd - original->Offset);
            check(card.Data == front + le16(units ? c.Text.size() / 2 : c.Text.size()) + c.Text,
                  "a picture given a text is not its picture and the text");
        } else {
            check(card.TextCard && card.Text == c.Text && card.Data.size() == 4 + c.Text.size(),
                  "a text given is not its card's text");
        }

        // Through the deck library: a text where the layout has it, an
        // unedited card read as the deck opened read it.
        const deck::CardLayoutType L = deck::cardLayout(&d, entry.Offset);
        if (c.TextGiven) {
            check(L.Type == (picture ? deck::CardPicture : deck::CardText),
                  "a card given a text is not of its kind");
            check(L.TextLength == c.Text.size() && bytesAt(out, L.TextOffset, L.TextLength) == c.Text,
                  "the deck library does not read a text given");
        } else {
            const deck::CardLayoutType M = deck::cardLayout(&before.D, original->Offset);
            auto same = [](deck::CardDamage x) {
                return x == deck::CardDamage::TextPastEnd ? deck::CardDamage::TextPastData : x;
            };
            check(L.Type == M.Type && same(L.Damage) == same(M.Damage),
                  "an unedited card read as another kind");
            check(L.TextLength == M.TextLength &&
                      bytesAt(out, L.TextOffset, L.TextLength) == bytesAt(file, M.TextOffset, M.TextLength),
                  "an unedited card's text read otherwise");
        }
    }
    check(at == out.size(), "bytes after the last card");
    if (layout == rawdeck::Layout::RRG || layout == rawdeck::Layout::DKO)
        check(b.LastObjectId == lastId, "the header's last object ID is not the highest");
    deck::close(&d);
}

// One input: the deck's model, unchanged, then edited.
void run(Script script, const std::string& file) {
    writeWholeFile(DeckPath, file);
    Opened o;
    if (!open(DeckPath, o)) return;
    deck::Edits& e = o.E;
    const rawdeck::Deck original = rawdeck::parse(file, layoutOf(e.Form));
    check(original.Ok, "a deck the library made a model of is no deck by its layout");

    std::vector<Expected> cards(e.Cards.size());
    for (size_t i = 0; i < cards.size(); ++i) cards[i].Origin = static_cast<CARDNUM>(i);

    // Unchanged: the same cards, and in index order the same bytes. A DKO
    // deck whose entries, put in order, would hold together in its other
    // layout is not written.
    std::string out;
    const int unchanged = deck::deckBytes(&e, &out);
    if (unchanged == EILSEQ && wide(e.Form)) return;
    check(unchanged == 0, "an unchanged deck not written");
    checkWritten(o, file, out, cards);
    bool inOrder = true;
    uint64_t last = 0;
    for (const rawdeck::Card& c : original.Cards) {
        if (!c.InFile) continue;
        if (c.Start <= last) inOrder = false;
        last = c.Start;
    }
    if (inOrder) check(out == file, "a deck in index order not written byte for byte");

    while (script.more()) {
        edit(e, cards, script);
        checkLines(e, cards, original);
    }
    const int edited = deck::deckBytes(&e, &out);
    if (edited == EILSEQ && wide(e.Form)) return;
    check(edited == 0, "an edited deck not written");
    checkWritten(o, file, out, cards);

    // The recovery file, applied to a fresh model of the same deck.
    std::string recovery;
    check(deck::recoveryBytes(&e, &recovery), "no recovery file made");
    Opened fresh;
    check(open(DeckPath, fresh), "the deck does not open again");
    check(deck::applyRecovery(&fresh.E, recovery) == deck::RecoveryStatus::Applied,
          "a recovery file refused");
    std::string again;
    check(deck::deckBytes(&fresh.E, &again) == 0 && again == out, "a recovery file gives another deck");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    makeFiles();
    const size_t scriptBytes = data[0] < size - 1 ? data[0] : size - 1;
    const std::string file(reinterpret_cast<const char*>(data + 1 + scriptBytes), size - 1 - scriptBytes);
    run(Script{data + 1, scriptBytes}, file);
    check(platform::closeAllFiles() == 0, "a file was left open");
    return 0;
}
