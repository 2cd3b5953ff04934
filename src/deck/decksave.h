// Saving a deck: its edit model written whole (deck/deckwrite.h) to a new
// file beside the one it replaces, which is put in place only once every
// byte is written and on the disk (platform/safewrite.h). Before anything is
// written the checks are made: a deck changed on disk since it was opened,
// a name already taken, a damaged deck saved over itself each come back as
// a status, for the caller to ask about and try again with an option set.
// After any failure the file is as it was and no temporary file is left.
#pragma once

#include <string>

#include "deck/edits.h"

namespace deck {

struct SaveOptions {
    bool OverwriteChanged = false;  // write over the deck's file though it changed since it was opened
    bool ReplaceExisting = false;   // saveDeckAs: replace a file that already has the name
};

enum class SaveStatus {
    Saved,          // the model is Spent: open the saved deck again to go on
    ChangedOnDisk,  // the deck's file changed, or went, since it was opened: nothing written
    Exists,         // saveDeckAs: a file already has the name: nothing written
    Damaged,        // a deck with damaged cards is saved under another name only
    Spent,          // the model was saved already
    Failed,         // Error says why
};

struct SaveResult {
    SaveStatus Status;
    // Failed: the errno of what failed. Saved: 0, or the errno of the
    // folder's fsync (the file is in place, its name perhaps not yet on the disk).
    int Error;
};

// The deck's file as it is now on disk, beside what the model was read
// from: the same file (device and inode), size and time of change, and the
// same bytes.
enum class DiskState { Same, Changed, Unreadable };
DiskState checkDisk(const Edits* e, int* error = nullptr);

// Over the deck's own file (Edits::Path), keeping its permissions. The
// changes' recovery file is removed once it is saved.
SaveResult saveDeck(Edits* e, SaveOptions options = {});
// Under a new name: a path of this system (no DOS name), whose folder
// exists. A file already there is replaced only with ReplaceExisting, and
// keeps its permissions; a new one gets those of any new file. A name that
// is the deck's own file is saveDeck. The deck's recovery file is removed
// once it is saved.
SaveResult saveDeckAs(Edits* e, const std::string& path, SaveOptions options = {});

}  // namespace deck
