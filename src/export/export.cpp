// The export run: each deck opened in turn, each card's picture written
// first (so that its file can be named), then the card in the chosen form.
#include "export/export.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

#include "export/deckwalk.h"
#include "export/modes.h"
#include "export/picturefiles.h"
#include "platform/files.h"
#include "platform/writes.h"
#include "text/escaped.h"

namespace exporting {

void message(Messages& err, const std::string& what) {
    std::string line = "stackleaf: " + what + "\n";
    if (err.Capture) {
        *err.Capture += line;
        return;
    }
    platform::writeAll(STDERR_FILENO, line.data(), line.size());  // if it fails, nowhere is left to say so
}

namespace {

// A deck's or a folder's name on one line of standard error, spelled as
// the locale spells it.
std::string shown(const char* name) { return text::escapedName(name, text::PastAscii::Kept); }

struct Run {
    const Request& Asked;
    const CodeTable& Table;
    Output& Out;
    Messages& Err;
    PictureFolder Folder;
    bool Failed = false;
    bool DecksWritten = false;  // a deck's JSON object is out

    bool stopped() const { return Out.State != OutputState::Good; }
};

// The card's picture into the folder; its summary names the file written.
PictureSummary pictureOf(Run& run, ExportDeck& deck, const ExportCard& card, const std::string& base) {
    PictureSummary picture = summarizePicture(card.Layout);
    if (run.Folder.Fd < 0 || !picture.Kind) return picture;
    const char* extension = pictureExtension(deck, card.Layout);
    if (!extension) return picture;
    const std::string name = pictureFileName(base, card.Number, extension);
    // The file as the folder was named, so it opens from where the run was.
    const std::string path = (run.Folder.Path == "/" ? "" : run.Folder.Path) + "/" + name;
    std::string why;
    switch (writePictureFile(run.Folder, name, deck, card.Layout, why)) {
    case PictureWrite::Written: picture.File = path; break;
    case PictureWrite::Exists: message(run.Err, shown(path.c_str()) + ": exists, not overwritten"); break;
    case PictureWrite::Failed:
        message(run.Err, shown(path.c_str()) + ": " + why);
        run.Failed = true;
        break;
    }
    return picture;
}

void warnDamage(Run& run, const ExportDeck& deck, const ExportCard& card) {
    if (const char* damage = cardDamage(card))
        message(run.Err, shown(deck.Name) + ": card " + std::to_string(card.Number) + ": " + damage);
    else if (card.Layout.Type == deck::CardPicture && card.Layout.Picture.Object == ObjectKind::Unknown)
        message(run.Err, shown(deck.Name) + ": card " + std::to_string(card.Number) +
                             ": a picture of a layout not known; its text is not read");
}

// --list with no pictures to write needs no more of the index than a piece
// at a time.
bool indexStreamed(const Run& run) { return run.Asked.Form == Mode::List && run.Folder.Fd < 0; }

void writeDeck(Run& run, ExportDeck& deck) {
    const Mode form = run.Asked.Form;
    // A DKO deck's lines and texts come as UTF-8: no code page applies.
    const CodeTable& table = deck.Deck.Unicode ? codeTableUtf8() : run.Table;
    if (indexStreamed(run)) {
        if (!listIndex(run.Out, table, deck)) {
            message(run.Err, shown(deck.Name) + ": cannot read it (a read of the file failed)");
            run.Failed = true;
        }
        return;
    }
    if (form == Mode::List) {
        listDeck(run.Out, table, deck);
        if (run.Folder.Fd < 0) return;
    }
    if (form == Mode::Json) {
        jsonDeckBegin(run.Out, deck, !run.DecksWritten);
        run.DecksWritten = true;
    }
    const std::string base = pictureBaseName(deck.Name);
    for (CARDNUM i = 0; i < deck.Deck.Size && !run.stopped(); ++i) {
        const ExportCard card = exportCard(deck, i);
        // --list warns of nothing: it reads no card.
        if (form != Mode::List) warnDamage(run, deck, card);
        const PictureSummary picture = pictureOf(run, deck, card, base);
        bool whole = true;
        if (form == Mode::Print) whole = printCard(run.Out, table, deck, card, picture);
        if (form == Mode::Json) whole = jsonCard(run.Out, table, deck, card, picture, i == 0);
        // The file failed under the read, which is no fault of the deck's.
        if (!whole) {
            message(run.Err, shown(deck.Name) + ": card " + std::to_string(card.Number) + ": " + UnreadText);
            run.Failed = true;
        }
    }
    if (form == Mode::Json) jsonDeckEnd(run.Out);
}

}  // namespace

int runExport(const Request& request, Output& out, Messages& err) {
    Run run{request, request.Table ? *request.Table : codeTable437(), out, err, {}};
    if (request.PicturesDir) {
        std::string why;
        if (!openPictureFolder(request.PicturesDir, run.Folder, why)) {
            message(err, shown(request.PicturesDir) + ": " + why);
            return 1;
        }
    }
    if (request.Form == Mode::Json) jsonBegin(out);
    for (const char* name : request.Decks) {
        if (run.stopped()) break;
        platform::FileOperation operation;
        ExportDeck deck;
        std::string why;
        if (!openExportDeck(name, deck, why, !indexStreamed(run))) {
            message(err, shown(name) + ": " + why);
            run.Failed = true;
            continue;
        }
        writeDeck(run, deck);
        closeExportDeck(deck);
    }
    if (request.Form == Mode::Json) jsonEnd(out);
    flush(out);
    closePictureFolder(run.Folder);
    if (out.State == OutputState::Failed) {
        message(err, std::string("standard output: ") + std::strerror(out.Error));
        return 1;
    }
    return run.Failed ? 1 : 0;
}

}  // namespace exporting
