// The export run: each deck opened in turn, each card's picture and object
// written first (so that their files can be named), then the card in the
// chosen form.
#include "export/export.h"

#include <cstring>
#include <set>
#include <unordered_map>

#include <unistd.h>

#include "export/deckwalk.h"
#include "export/modes.h"
#include "export/newfile.h"
#include "export/objectfiles.h"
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

// The files written for a card's data, for the cards whose index entries
// point at the same data.
struct Written {
    CARDNUM Card = 0;
    std::string Picture, Object;
};

struct Run {
    const Request& Asked;
    const CodeTable& Table;
    Output& Out;
    Messages& Err;
    OutputFolder Pictures = {}, Objects = {};
    bool Failed = false;
    bool DecksWritten = false;           // a deck's JSON object is out
    std::set<std::string> Bases = {};               // the file names' beginnings given to decks so far
    std::unordered_map<DWORD, Written> Shared = {};  // this deck's picture cards, by their data's offset
    std::string ListPrefix = {};                     // --list over several decks: the deck's name and a tab

    bool stopped() const { return Out.State != OutputState::Good; }
    bool writesFiles() const { return Pictures.Fd >= 0 || Objects.Fd >= 0; }
};

// The beginning of a deck's file names, unlike any other deck's in the run:
// a second deck of the same name is BASE.2, then BASE.3 (a "." is never in
// a name made by pictureBaseName, so no deck's own name can be one of these).
std::string uniqueBase(Run& run, const char* deckName) {
    const std::string base = pictureBaseName(deckName);
    std::string unique = base;
    for (unsigned n = 2; run.Bases.count(unique) > 0; ++n) unique = base + "." + std::to_string(n);
    run.Bases.insert(unique);
    return unique;
}

// One file written, and what became of it said; its path when it is whole.
std::string written(Run& run, const OutputFolder& folder, const std::string& name, FileWrite result,
                    const std::string& why) {
    const std::string path = pathIn(folder, name);
    switch (result) {
    case FileWrite::Written: return path;
    case FileWrite::Exists: message(run.Err, shown(path.c_str()) + ": exists, not overwritten"); break;
    case FileWrite::Failed: message(run.Err, shown(path.c_str()) + ": " + why); break;
    }
    run.Failed = true;
    return {};
}

void writeFiles(Run& run, ExportDeck& deck, const ExportCard& card, CardFiles& files) {
    if (run.Pictures.Fd >= 0 && files.Picture.Kind) {
        if (const char* extension = pictureExtension(deck, card.Layout)) {
            const std::string name = pictureFileName(deck.Base, card.Number, extension);
            std::string why;
            const FileWrite result = writePictureFile(run.Pictures, name, deck, card.Layout, why);
            files.Picture.File = written(run, run.Pictures, name, result, why);
        }
    }
    if (run.Objects.Fd >= 0 && files.Object.Kind) {
        const ObjectPlan plan = planObject(deck, card.Layout);
        if (plan.How != ObjectPlan::Form::None) {
            const std::string name = cardFileStem(deck.Base, card.Number) + plan.Name;
            std::string why;
            const FileWrite result = writeObjectFile(run.Objects, name, deck, plan, why);
            files.Object.File = written(run, run.Objects, name, result, why);
        }
    }
}

// A card with no picture has no files: a text card, most of any deck, is
// given these, and nothing is made for it.
const CardFiles NoFiles;

// A picture card's picture and object, their files written, or named again
// when an earlier card holds the same data.
CardFiles filesOf(Run& run, ExportDeck& deck, const ExportCard& card) {
    CardFiles files;
    files.Picture = summarizePicture(card.Layout);
    files.Object = summarizeObject(deck, card.Layout);
    const DWORD offset = card.Entry->cardOffset;  // a copy: the entry is packed
    const auto [at, first] = run.Shared.try_emplace(offset);
    Written& done = at->second;
    if (!first) {
        files.Picture.File = done.Picture;
        files.Picture.SharedWith = done.Card;
        if (files.Object.Kind) {
            files.Object.File = done.Object;
            files.Object.SharedWith = done.Card;
        }
        return files;
    }
    done.Card = card.Number;
    if (run.writesFiles()) writeFiles(run, deck, card, files);
    done.Picture = files.Picture.File;
    done.Object = files.Object.File;
    return files;
}

void warnDamage(Run& run, const ExportDeck& deck, const ExportCard& card) {
    if (const Reason* damage = cardDamage(card))
        message(run.Err, shown(deck.Name) + ": card " + std::to_string(card.Number) + ": " + damage->Message);
    else if (card.Layout.Type == deck::CardPicture && card.Layout.Picture.Object == ObjectKind::Unknown)
        message(run.Err, shown(deck.Name) + ": card " + std::to_string(card.Number) +
                             ": a picture of a layout not known; its text is not read");
}

// --list with nothing to write reads the index alone, not even the cards'
// offsets.
bool indexStreamed(const Run& run) { return run.Asked.Form == Mode::List && !run.writesFiles(); }

bool writeCard(Run& run, const CodeTable& table, ExportDeck& deck, const ExportCard& card, const CardFiles& files,
               bool first) {
    switch (run.Asked.Form) {
    case Mode::Print: return printCard(run.Out, table, deck, card, files);
    case Mode::Json: return jsonCard(run.Out, table, deck, card, files, first);
    case Mode::Csv: return csvCard(run.Out, table, deck, card, files);
    case Mode::Html: {
        // A picture shared with an earlier card is on the page once, there.
        std::string png, why;
        if (files.Picture.Kind && files.Picture.SharedWith == 0) picturePng(deck, card.Layout, png, why);
        return htmlCard(run.Out, table, deck, card, files, png, why);
    }
    case Mode::List:
    case Mode::None: break;
    }
    return true;
}

// A text card the read window holds, in the run's form: --list writes no card.
void writeTextCard(Run& run, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card) {
    switch (run.Asked.Form) {
    case Mode::Print: printTextCard(run.Out, table, deck, card); break;
    case Mode::Json: jsonTextCard(run.Out, table, deck, card); break;
    case Mode::Csv: csvTextCard(run.Out, table, deck, card); break;
    case Mode::Html: htmlTextCard(run.Out, table, deck, card); break;
    case Mode::List:
    case Mode::None: break;
    }
}

// The card written, and a read that failed under it told (the file's
// fault, not the deck's).
void putCard(Run& run, const CodeTable& table, ExportDeck& deck, const ExportCard& card, const CardFiles& files) {
    if (writeCard(run, table, deck, card, files, card.Number == 1)) return;
    message(run.Err, shown(deck.Name) + ": card " + std::to_string(card.Number) + ": " +
                         damageReason(CardFault::TextUnread)->Message);
    run.Failed = true;
}

void writeDeck(Run& run, ExportDeck& deck) {
    const Mode form = run.Asked.Form;
    // A DKO deck's lines and texts come as UTF-8: no code page applies.
    const CodeTable& table = deck.Deck.Unicode ? codeTableUtf8() : run.Table;
    if (form == Mode::List) {
        if (!listIndex(run.Out, table, deck, run.ListPrefix)) {
            message(run.Err, shown(deck.Name) + ": " + deckFaultReason(DeckFault::ReadFailed).Message);
            run.Failed = true;
            return;
        }
        if (!run.writesFiles()) return;
    }
    if (form == Mode::Json) {
        jsonDeckBegin(run.Out, deck, !run.DecksWritten);
        run.DecksWritten = true;
    }
    if (form == Mode::Html) htmlDeckBegin(run.Out, deck);
    if (run.writesFiles()) deck.Base = uniqueBase(run, deck.Name);
    run.Shared.clear();
    auto anyCard = [&](const ExportCard& card) {
        if (run.stopped()) return false;
        // --list warns of nothing: it reads no card. A text card has
        // nothing to warn of.
        if (form != Mode::List && card.Layout.Type != deck::CardText) warnDamage(run, deck, card);
        if (card.Layout.Type == deck::CardPicture)
            putCard(run, table, deck, card, filesOf(run, deck, card));
        else
            putCard(run, table, deck, card, NoFiles);
        return true;
    };
    auto textCard = [&](const HeldTextCard& card) {
        if (run.stopped()) return false;
        writeTextCard(run, table, deck, card);
        return true;
    };
    const bool indexRead = forEachCard(deck, textCard, anyCard);
    if (!indexRead) {
        message(run.Err, shown(deck.Name) + ": " + deckFaultReason(DeckFault::ReadFailed).Message);
        run.Failed = true;
    }
    if (form == Mode::Json) jsonDeckEnd(run.Out);
    if (form == Mode::Html) htmlDeckEnd(run.Out);
}

void unreadDeck(Run& run, const ExportDeck& deck, const DeckProblem& problem) {
    message(run.Err, shown(deck.Name) + ": " + problem.Message);
    run.Failed = true;
    if (run.Asked.Form == Mode::Json) {
        jsonUnreadDeck(run.Out, deck, problem, !run.DecksWritten);
        run.DecksWritten = true;
    }
    if (run.Asked.Form == Mode::Html) htmlUnreadDeck(run.Out, deck, problem);
}

bool openFolders(Run& run) {
    const std::pair<const char*, OutputFolder*> folders[] = {{run.Asked.PicturesDir, &run.Pictures},
                                                             {run.Asked.ObjectsDir, &run.Objects}};
    for (const auto& [path, folder] : folders) {
        if (!path) continue;
        std::string why;
        if (!openFolder(path, *folder, why)) {
            message(run.Err, shown(path) + ": " + why);
            return false;
        }
    }
    return true;
}

}  // namespace

int runExport(const Request& request, Output& out, Messages& err) {
    Run run{request, request.Table ? *request.Table : codeTable437(), out, err};
    const TemporaryFileGuard guard;
    if (!openFolders(run)) {
        closeFolder(run.Pictures);
        closeFolder(run.Objects);
        return 1;
    }
    switch (request.Form) {
    case Mode::Json: jsonBegin(out); break;
    case Mode::Csv: csvBegin(out); break;
    case Mode::Html: htmlBegin(out, request.Decks); break;
    default: break;
    }
    for (const char* name : request.Decks) {
        if (run.stopped()) break;
        if (request.Form == Mode::List && request.Decks.size() > 1) run.ListPrefix = printedName(name) + "\t";
        platform::FileOperation operation;
        ExportDeck deck;
        DeckProblem problem;
        if (!openExportDeck(name, deck, problem, !indexStreamed(run))) {
            unreadDeck(run, deck, problem);
            continue;
        }
        writeDeck(run, deck);
        closeExportDeck(deck);
    }
    if (request.Form == Mode::Json) jsonEnd(out);
    if (request.Form == Mode::Html) htmlEnd(out);
    flush(out);
    closeFolder(run.Pictures);
    closeFolder(run.Objects);
    if (out.State == OutputState::Failed) {
        message(err, std::string("standard output: ") + std::strerror(out.Error));
        return 1;
    }
    return run.Failed ? 1 : 0;
}

}  // namespace exporting
