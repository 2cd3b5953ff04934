// The Edit menu's commands, saving and the recovery file, over the deck
// library's edit model (deck/edits.h). The model is made at the first edit;
// after each change the recovery file is written and the deck on show
// becomes the deck as the changes would write it, held in memory, so that
// the card view, the searches and the pictures show the edited deck
// unchanged. Nothing writes the deck but Save and Save As.
#pragma once

#include "viewer/stackleaf.h"

// The Edit menu: the front card's index line (F6), its text on the card
// (F9), a card added (F7), the front card duplicated, deleted (asked
// first) or restored as the deck last saved holds it.
void editIndexLine(DeckType* D, AllMenusType* AM);
void editFrontText(DeckType* D, AllMenusType* AM);
void addNewCard(DeckType* D, AllMenusType* AM);
void duplicateFrontCard(DeckType* D, AllMenusType* AM);
void deleteFrontCard(DeckType* D, AllMenusType* AM);
void restoreFrontCard(DeckType* D, AllMenusType* AM);

// File Save and Save As, with their questions; true when the deck was
// saved (and opened again, the same card in front).
bool saveFromMenu(DeckType* D, AllMenusType* AM);
bool saveAsFromMenu(DeckType* D, AllMenusType* AM);

// Before the deck on show is left (Exit, Alt-X, File Open): with changes
// not saved, "Save changes?" Yes saves, No gives them up (the recovery
// file goes), Cancel stays. True when the deck may be left.
bool mayLeaveDeck(DeckType* D, AllMenusType* AM);

// After a deck is opened: when a recovery file is beside it, the offer to
// bring its changes back. No asks again whether to give them up for good;
// otherwise the file stays for the next time.
void offerRecovery(DeckType* D, AllMenusType* AM);

// The model given back (the deck on show is not touched).
void dropEdits(DeckType* D);
