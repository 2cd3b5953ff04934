// The Edit menu's commands, Save and Save As, the recovery file and the
// questions before a deck with changes is left.
#include "viewer/editing.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "deck/decksave.h"
#include "deck/deckwrite.h"
#include "deck/recovery.h"
#include "platform/platform.h"
#include "text/utf8.h"
#include "viewer/cardedit.h"

using namespace con;

namespace {

// ==== the model ================================================================

// A deck is on show with its index: what every edit needs.
bool deckOnShow(const DeckType* D) { return D->Stream && D->CI; }
// An empty deck can be on show too, with Size 0. Adding a card works there, but every command that
// reads CurrentCard has to pass this check first.
bool frontCard(const DeckType* D) { return deckOnShow(D) && D->Size > 0; }

// The message box with the deck's name in its message: "NAME" + after.
void namedBox(const char* title, const DeckType* D, const char* after) {
    char message[FileSpecSize + 128];
    // The name and the text after it are cut at the buffer's end, never written past it.
    std::snprintf(message, sizeof message, "%s%s", D->FileSpec, after);
    errorScreen(title, message, 0);
}

// The model of the deck on show, made at the first edit: the deck read
// whole. Null, after a message box, when it cannot be made.
deck::Edits* model(DeckType* D) {
    // Once made, the same model serves every later command, so edits pile up in it until dropEdits
    // lets it go.
    if (D->Model) return D->Model;
    if (!deckOnShow(D)) return nullptr;
    // A null here becomes NoMemory without loadEdits being called, so both ways of running out of
    // memory reach the same box.
    auto* e = new (std::nothrow) deck::Edits;
    const deck::LoadStatus status = e ? deck::loadEdits(D, e) : deck::LoadStatus::NoMemory;
    if (status == deck::LoadStatus::Loaded) {
        D->Model = e;
        return e;
    }
    // D->Model is set on success only, so after a failure it is still null and the next command
    // tries the load again.
    delete e;
    switch (status) {
    case deck::LoadStatus::NoMemory: errorScreen("Insuficient Memory", "Out of memory reading the deck to edit it.", 0); break;
    case deck::LoadStatus::Changed:
        namedBox("File Changed", D, " has changed since it was opened: open it again to edit it.");
        break;
    case deck::LoadStatus::IndexCut: namedBox("File Structure Error", D, " is cut short in its index: it cannot be edited."); break;
    default: namedBox("File Error", D, " could not be read whole: it cannot be edited."); break;
    }
    return nullptr;
}

// What a change may have to be taken back from: all a change touches.
struct ModelBefore {
    // The whole list is copied, not just the card at hand, so one way back serves adding, deleting
    // and renaming alike.
    std::vector<deck::EditCard> Cards;
    uint32_t HighestObjectId;
    bool Changed;
};

// Must be called before the deck:: call that makes the change; taken after it, the copy would hold
// the very state to be undone.
ModelBefore before(const deck::Edits* e) { return {e->Cards, e->HighestObjectId, e->Changed}; }

// The cards are moved out of b, so a snapshot can be used for one take-back only.
void takeBack(deck::Edits* e, ModelBefore& b) {
    e->Cards = std::move(b.Cards);
    e->HighestObjectId = b.HighestObjectId;
    e->Changed = b.Changed;
}

// The deck on show made the deck as the model would write it, held in
// memory, with card front in front: 0, or the errno of why it cannot be.
int showModel(DeckType* D, CARDNUM front) {
    std::string bytes;
    // Stays ENOMEM when deckBytes throws: the empty catch below lets this value through as the
    // result.
    int error = ENOMEM;
    try {
        error = deck::deckBytes(D->Model, &bytes);
    } catch (const std::bad_alloc&) {}
    // The two returns of an error come before deck::close, so a failure leaves the old deck on
    // show and changed() can simply take the model back.
    if (error != 0) return error;
    platform::CardFile* file = platform::memoryCardFile(std::move(bytes), D->Model->Path.c_str());
    if (!file) return ENOMEM;
    // Set aside before the close and put back at the end, so the front card's text stays scrolled
    // where it was.
    const CardTextView view = D->TextView;
    deck::close(D);
    D->Stream = file;
    {
        platform::FileOperation operation;
        deck::readHeader(D);
    }
    // The old deck is closed by now and there is nothing to fall back to, so this failure ends the
    // program instead of returning an errno.
    if (!readDeckIndex(D)) exitOutOfMemory("Insuficient Memory", "Out of memory loading the card deck.");
    // Brings front into range: with 5 cards, -1 gives 0 and 7 gives 4. With no cards this yields
    // -1, which the next line turns into 0.
    D->CurrentCard = front < 0 ? 0 : front < D->Size ? front : D->Size - 1;
    if (D->CurrentCard < 0) D->CurrentCard = 0;
    D->TextView = view;
    return 0;
}

// The recovery file written after a change; when it cannot be, the user is
// told once for the deck.
void keepRecovery(DeckType* D) {
    const int error = deck::writeRecovery(D->Model);
    // A failed write does not undo the change. The flag holds until dropEdits, so a disk that
    // stays full does not raise a box at each key typed in the editor.
    if (error == 0 || D->RecoveryWarned) return;
    D->RecoveryWarned = true;
    char message[256];
    std::snprintf(message, sizeof message, "No recovery file can be written beside the deck: %s.",
                  std::strerror(error));
    errorScreen("Changes Not Saved", message, 0);
}

// After a change to the model: the deck on show is made from it, card
// front in front, and the recovery file is written. When the deck cannot be
// made the change is taken back and said why, and false returned.
bool changed(DeckType* D, ModelBefore& was, CARDNUM front) {
    // The deck is rebuilt before the recovery file is written, so a change that cannot be shown is
    // not newly recorded here.
    const int error = showModel(D, front);
    if (error != 0) {
        // Has to come before Changed is read below: the test is on the restored flag.
        // editFrontText may already have written the refused text to the recovery file, which is
        // why that file is rewritten or removed.
        takeBack(D->Model, was);
        // The recovery file follows the model back.
        if (D->Model->Changed)
            keepRecovery(D);
        else
            deck::removeRecovery(D->Model->Path);
        // Any errno other than these three is reported as lack of memory, so a new error from
        // deckBytes needs its own line here.
        const char* why = error == EFBIG       ? "The deck would grow past what a card file holds (4 GB)."
                          : error == EOVERFLOW ? "A deck holds 65,535 cards at most."
                          : error == EILSEQ    ? "With its damaged cards the deck would be read wrongly."
                                               : "Out of memory.";
        errorScreen("The Change Is Not Made", why, 0);
    } else {
        keepRecovery(D);
    }
    drawSpecialBars(D);
    return error == 0;
}

// A change the model refused.
void refusedBox(deck::EditStatus status) {
    // A status without a case ends the command with no box.
    switch (status) {
    case deck::EditStatus::Full: errorScreen("Deck Full", "A deck holds 65,535 cards at most.", 0); break;
    case deck::EditStatus::TooLong: errorScreen("Too Long", "The index line or the text is too long.", 0); break;
    case deck::EditStatus::NoMemory: errorScreen("Insuficient Memory", "Out of memory making the change.", 0); break;
    default: break;
    }
}

// ==== lines and names in the dialog ==============================================

bool acceptInLine(const void* context, char32_t c, char32_t* unit) {
    // The context comes untyped through LineRules; it must be the deck::Edits pointer that askLine
    // puts there.
    return unitFor(static_cast<const deck::Edits*>(context), c, unit);
}

bool acceptInPath(const void*, char32_t c, char32_t* unit) {
    // Refuses control characters, DEL and what is no Unicode scalar value, such as a lone
    // surrogate. *unit is left untouched then.
    if (c < 0x20 || c == 0x7F || !text::isScalarValue(c)) return false;
    *unit = c;
    return true;
}

bool unicodeDeck(const deck::Edits* e) {
    return e->Form == deck::DeckForm::DKO || e->Form == deck::DeckForm::DKOShort;
}

// The index line dialog over line; false when it is cancelled.
bool askLine(const deck::Edits* e, AllMenusType* AM, const char* prompt, std::string* line) {
    // The dialog works on a copy in units. *line is written only after Enter, so a cancelled
    // dialog leaves the caller's string as it was.
    std::u32string units = deckUnits(e, *line);
    const LineRules rules{deck::maxLineChars(e), !unicodeDeck(e), acceptInLine, e,
                          unicodeDeck(e) ? "A card cannot hold that character." : "Not in this deck's code page."};
    const int rc = lineDialog(prompt, units, rules);
    // Called before the key is tested, so that a cancelled dialog also gets its window put back.
    windowToCurrentMenu(AM);
    if (rc != KEY_ENTER) return false;
    *line = deckForm(e, units);
    return true;
}

std::u32string fromUtf8(const std::string& s) {
    std::u32string out;
    for (size_t at = 0; at < s.size();) {
        const text::Utf8Char u = text::fromUtf8(s.data() + at, s.size() - at);
        out.push_back(u.Valid ? u.Char : 0xFFFD);
        // A step of at least one byte, so that a length of 0 cannot keep the loop in place.
        at += u.Length ? u.Length : 1;
    }
    return out;
}

std::string toUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        const text::Utf8 u = text::toUtf8(c);
        out.append(u.Bytes, u.Length);
    }
    return out;
}

std::string trimmed(const std::string& s) {
    // Only blanks are trimmed, not tabs. For "  a b " the first is 2 and the last 4, so 3
    // characters are kept: "a b". A string of blanks alone gives an empty one, which Save As takes
    // as cancelled.
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// ==== saving ===================================================================

void saveFailed(const deck::Edits* e, int error) {
    char message[FileSpecSize + 160];
    // With these three the place refuses the write, not the deck, so another place may accept it
    // and the message says so.
    const bool denied = error == EACCES || error == EPERM || error == EROFS;
    std::snprintf(message, sizeof message, "%s: %s. Nothing is lost%s", e->Path.c_str(), std::strerror(error),
                  denied ? "; Save As can write it elsewhere." : ".");
    errorScreen("Cannot Save", message, 0);
}

// The deck saved at path opened again, the same card in front.
bool openSaved(DeckType* D, const std::string& path, int folderError) {
    // Read before openDeck, which opens the deck into this same D.
    const CARDNUM front = D->CurrentCard;
    const CardTextView view = D->TextView;
    // path is a string of its own even when saveFromMenu passes D->FileSpec, since the call makes
    // a temporary from it. Were it a pointer to FileSpec, this would print the buffer onto itself.
    std::snprintf(D->FileSpec, sizeof D->FileSpec, "%s", path.c_str());
    // The result speaks for the save, which is already done, and not for the opening: hence true
    // here as well.
    if (openDeck(D) != 0) return true;
    loadDeckIndex(D);
    // The file may hold fewer cards than were on show: card 9 of a deck now 8 long becomes 7, and
    // an empty deck gives 0.
    D->CurrentCard = front < D->Size ? front : D->Size > 0 ? D->Size - 1 : 0;
    D->TextView = view;
    drawSpecialBars(D);
    // Comes with a status of Saved, so it is a remark on a save that was made, not a failure.
    if (folderError != 0) {
        char message[160];
        std::snprintf(message, sizeof message, "Saved, but its folder could not be synced: %s.",
                      std::strerror(folderError));
        errorScreen("Saved", message, 0);
    }
    return true;
}

bool overwriteChanged() {
    return askBox("File Changed", "The file has changed on disk since it was opened. Write over it?", false) ==
           Answer::Yes;
}

}  // namespace

// ==== the Edit menu ================================================================

void editIndexLine(DeckType* D, AllMenusType* AM) {
    if (!frontCard(D)) return;
    deck::Edits* e = model(D);
    if (!e) return;
    const CARDNUM i = D->CurrentCard;
    std::string line{deck::cardLine(e, i)};
    // A line left as it was ends here, so that no snapshot is taken, the deck is not marked
    // changed and no recovery file is written.
    if (!askLine(e, AM, "Please enter the card's Index line:", &line) || line == deck::cardLine(e, i)) return;
    ModelBefore was = before(e);
    const deck::EditResult r = deck::renameCard(e, i, line);
    // Nothing is taken back on a refusal: this relies on a refused edit leaving the model as it
    // was. The other commands rely on it too.
    if (r.Status != deck::EditStatus::Done) return refusedBox(r.Status);
    // The front card is the one the result names, not i, so nothing here assumes that the card
    // kept its place.
    changed(D, was, r.Card);
}

void editFrontText(DeckType* D, AllMenusType* AM) {
    if (!frontCard(D)) return;
    deck::Edits* e = model(D);
    if (!e) return;
    const CARDNUM i = D->CurrentCard;
    // Taken once, before the editor opens: if the deck cannot be made afterwards, everything typed
    // in this session goes back together.
    ModelBefore was = before(e);
    TextEditor ed = editorFor(e, i);
    // Each change goes into the model and the recovery file as it is made:
    // the program killed with the editor open loses nothing typed.
    bool changedText = false;
    // Updates the model and the recovery file only. The deck on show is rebuilt once, by changed()
    // after the editor closes, since showModel closes and reopens the whole deck.
    auto keep = [&](const TextEditor& now) {
        const deck::EditResult r = deck::setCardText(e, i, deckText(e, now));
        // A refused text leaves changedText alone, so texts kept earlier in the session still
        // reach the deck on show.
        if (r.Status != deck::EditStatus::Done) return refusedBox(r.Status);
        changedText = true;
        keepRecovery(D);
    };
    editCardText(D, AM, ed, e, keep);
    if (!changedText) {
        drawSpecialBars(D);
        return;
    }
    changed(D, was, i);
}

void addNewCard(DeckType* D, AllMenusType* AM) {
    // deckOnShow and not frontCard, so that an empty deck can get its first card.
    if (!deckOnShow(D)) return;
    deck::Edits* e = model(D);
    if (!e) return;
    std::string line;
    if (!askLine(e, AM, "Please enter the new card's Index line:", &line)) return;
    ModelBefore was = before(e);
    const deck::EditResult r = deck::addCard(e, line, {});
    if (r.Status != deck::EditStatus::Done) return refusedBox(r.Status);
    // changed() has put the new card in front, and editFrontText works on the front card. It takes
    // its own snapshot, so a failure there takes back the text but keeps the card.
    if (changed(D, was, r.Card)) editFrontText(D, AM);
}

void duplicateFrontCard(DeckType* D, AllMenusType*) {
    if (!frontCard(D)) return;
    deck::Edits* e = model(D);
    if (!e) return;
    ModelBefore was = before(e);
    const deck::EditResult r = deck::duplicateCard(e, D->CurrentCard);
    if (r.Status != deck::EditStatus::Done) return refusedBox(r.Status);
    changed(D, was, r.Card);
}

void deleteFrontCard(DeckType* D, AllMenusType*) {
    if (!frontCard(D)) return;
    deck::Edits* e = model(D);
    if (!e) return;
    const std::string line = deck::decodeText(e, deck::cardLine(e, D->CurrentCard));
    char question[160];
    std::snprintf(question, sizeof question, "Delete the card \"%s\"?", line.c_str());
    if (askBox("Delete Card", question, false) != Answer::Yes) return;
    // Taken after the question, so that a No costs no copy of the cards.
    ModelBefore was = before(e);
    const deck::EditResult r = deck::deleteCard(e, D->CurrentCard);
    if (r.Status != deck::EditStatus::Done) return refusedBox(r.Status);
    // showModel brings the number into range, also when the deleted card was the only one and the
    // deck is now empty.
    changed(D, was, r.Card);
}

void restoreFrontCard(DeckType* D, AllMenusType*) {
    if (!frontCard(D)) return;
    deck::Edits* e = model(D);
    if (!e) return;
    const CARDNUM i = D->CurrentCard;
    // A negative Origin marks a card with no saved state to go back to. These two cases change
    // nothing, so they only set a notice and redraw.
    if (!deck::cardEdited(e, i)) {
        D->Notice = "The card is as it was saved";
    } else if (e->Cards[static_cast<size_t>(i)].Origin < 0) {
        D->Notice = "A card added has nothing to restore";
    } else {
        ModelBefore was = before(e);
        const deck::EditResult r = deck::restoreCard(e, i);
        if (r.Status != deck::EditStatus::Done) return refusedBox(r.Status);
        changed(D, was, r.Card);
        // changed() has drawn the bars already.
        return;
    }
    drawSpecialBars(D);
}

// ==== saving =====================================================================

bool saveFromMenu(DeckType* D, AllMenusType* AM) {
    if (!deckOnShow(D)) return false;
    deck::Edits* e = model(D);
    if (!e) return false;
    // Declared outside the loop so that a Yes is remembered: the next try carries it and the same
    // question does not come up again.
    deck::SaveOptions options;
    for (;;) {
        const deck::SaveResult r = deck::saveDeck(e, options);
        switch (r.Status) {
        case deck::SaveStatus::Saved: return openSaved(D, D->FileSpec, r.Error);
        case deck::SaveStatus::ChangedOnDisk:
            if (!overwriteChanged()) return false;
            options.OverwriteChanged = true;
            // Goes round the for loop, not the switch, and saves again with the new option.
            continue;
        case deck::SaveStatus::Damaged:
            errorScreen("Damaged Cards", "Damaged cards: this deck is saved under a new name only.", 0);
            return saveAsFromMenu(D, AM);
        case deck::SaveStatus::Failed: saveFailed(e, r.Error); return false;
        case deck::SaveStatus::Exists:
        case deck::SaveStatus::Spent: return false;
        }
    }
}

bool saveAsFromMenu(DeckType* D, AllMenusType* AM) {
    if (!deckOnShow(D)) return false;
    deck::Edits* e = model(D);
    if (!e) return false;
    std::u32string name = fromUtf8(e->Path);
    // The 5 are the four characters of ".CRD" and the closing NUL. The limit counts characters
    // while FileSpec holds bytes, and a character can take up to 4 in UTF-8, so the size is
    // checked again below.
    const LineRules rules{FileSpecSize - 5, false, acceptInPath, nullptr, "Not a character of a file name."};
    const int rc = lineDialog(e->Damaged ? "Damaged cards are kept as index lines alone. Save the Card File as:"
                                         : "Save the Card File as:",
                              name, rules);
    windowToCurrentMenu(AM);
    std::string path = trimmed(toUtf8(name));
    if (rc != KEY_ENTER || path.empty()) return false;
    // A name without an extension gets .CRD, as File Open looks for it.
    if (!deck::hasExtension(path.c_str())) path += ".CRD";
    if (path.size() >= static_cast<size_t>(FileSpecSize)) {
        errorScreen("File Error", "The name is too long.", 0);
        return false;
    }
    deck::SaveOptions options;
    for (;;) {
        const deck::SaveResult r = deck::saveDeckAs(e, path, options);
        switch (r.Status) {
        case deck::SaveStatus::Saved: return openSaved(D, path, r.Error);
        case deck::SaveStatus::Exists: {
            // A string rather than a fixed buffer, so a long path is not cut in the question.
            const std::string question = path + " is there already. Replace it?";
            if (askBox("Replace File", question.c_str(), false) != Answer::Yes) return false;
            options.ReplaceExisting = true;
            continue;
        }
        case deck::SaveStatus::ChangedOnDisk:
            if (!overwriteChanged()) return false;
            options.OverwriteChanged = true;
            continue;
        case deck::SaveStatus::Damaged:
            errorScreen("Damaged Cards", "Damaged cards: save this deck under a new name.", 0);
            // Ends here instead of asking for a name again; saveFromMenu sends its damaged decks
            // to this function.
            return false;
        case deck::SaveStatus::Failed: {
            char message[FileSpecSize + 160];
            std::snprintf(message, sizeof message, "%s: %s. Nothing is lost.", path.c_str(), std::strerror(r.Error));
            errorScreen("Cannot Save", message, 0);
            return false;
        }
        case deck::SaveStatus::Spent: return false;
        }
    }
}

// ==== leaving a deck, and coming back to one ==========================================

bool mayLeaveDeck(DeckType* D, AllMenusType* AM) {
    if (!D->Model || !D->Model->Changed) return true;
    char question[FileSpecSize + 32];
    std::snprintf(question, sizeof question, "Save changes to %s?", D->FileSpec);
    switch (askBox("Save Changes", question, true)) {
    // Leaving depends on the save: if it fails, or Save As is cancelled on the way, the deck
    // stays.
    case Answer::Yes: return saveFromMenu(D, AM);
    // Without this removal offerRecovery would find the file and offer the discarded changes at
    // the next opening.
    case Answer::No: deck::removeRecovery(D->Model->Path); return true;
    case Answer::Cancel: break;
    }
    return false;
}

void offerRecovery(DeckType* D, AllMenusType*) {
    // With a model already there, the recovery file may be this session's own, so nothing is
    // offered.
    if (ReadOnlyRun || !deckOnShow(D) || D->Model) return;
    // With a null buffer realpath allocates the result, which is freed here once copied. Links are
    // resolved, so the recovery file is looked for beside the real deck.
    char* real = realpath(platform::cardFilePath(D->Stream), nullptr);
    if (!real) return;
    const std::string path = real;
    std::free(real);
    struct stat st;
    if (stat(deck::recoveryPath(path).c_str(), &st) != 0) return;

    char question[FileSpecSize + 64];
    std::snprintf(question, sizeof question, "Bring back the changes to %s not saved?", D->FileSpec);
    if (askBox("Changes Not Saved", question, false) != Answer::Yes) {
        // Giving the changes up takes a second Yes. Otherwise the file stays and is offered again
        // next time.
        if (askBox("Changes Not Saved", "Give those changes up for good?", false) == Answer::Yes)
            deck::removeRecovery(path);
        return;
    }
    // The deck is loaded first, because readRecovery applies the changes to a model that is
    // already filled.
    deck::Edits* e = model(D);
    if (!e) return;
    const deck::RecoveryRead r = deck::readRecovery(e);
    switch (r.Status) {
    case deck::RecoveryStatus::Applied: {
        if (showModel(D, D->CurrentCard) != 0) {
            // The model now holds changes that the deck on show lacks, so it is dropped; the next
            // edit starts from a fresh load.
            dropEdits(D);
            errorScreen("Changes Not Saved", "The deck with the changes cannot be made; they stay in the file.", 0);
        }
        drawSpecialBars(D);
        break;
    }
    case deck::RecoveryStatus::None: break;
    case deck::RecoveryStatus::Torn:
        errorScreen("Changes Not Saved", "The recovery file is not whole: it is left as it is.", 0);
        break;
    case deck::RecoveryStatus::Stale:
        errorScreen("Changes Not Saved", "Made to the deck before it changed, they stay in their file.", 0);
        break;
    case deck::RecoveryStatus::NoMemory: errorScreen("Insuficient Memory", "Out of memory reading the changes.", 0); break;
    case deck::RecoveryStatus::Failed: {
        char message[160];
        std::snprintf(message, sizeof message, "The recovery file cannot be read: %s.", std::strerror(r.Error));
        errorScreen("Changes Not Saved", message, 0);
        break;
    }
    }
}

void dropEdits(DeckType* D) {
    // Leaves the recovery file alone: callers that want it gone remove it themselves. Clearing the
    // pointer makes model() load anew, and clearing the flag lets the next deck give its own
    // warning.
    delete D->Model;
    D->Model = nullptr;
    D->RecoveryWarned = false;
}
