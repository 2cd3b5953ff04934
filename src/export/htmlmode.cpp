// --html: one page for every deck named, to read and to print. Each deck is
// a section under its name, each card an article: its number and index line,
// its picture (a bitmap inline, as a PNG in a data: URL), and its text with
// its line breaks. Every text and name is written as text, never as markup
// (utf8write.h), and the page's policy lets nothing run or load.
#include "export/modes.h"

#include <cstring>

namespace exporting {

namespace {

// The cards one under another, looking like index cards on screen and in
// print, each on one page where it fits.
const char PageHead[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="Stackleaf">
<style>
body { margin: 1.5em auto; max-width: 48em; padding: 0 1em; background: #e8ecf0; color: #111;
       font-family: system-ui, sans-serif; }
section.deck > h1 { font-size: 1.3em; margin: 1.5em 0 0.2em; overflow-wrap: anywhere; }
section.deck > p.about { margin: 0 0 1em; color: #444; }
p.error, p.damaged { color: #a00; }
article.card { background: #fff; border: 1px solid #888; margin: 0 0 1em; padding: 0 0 0.6em;
               box-shadow: 2px 2px 4px rgba(0, 0, 0, 0.2); break-inside: avoid; page-break-inside: avoid; }
article.card > h2 { font: inherit; font-weight: bold; margin: 0 0 0.5em; padding: 0.3em 0.6em;
                    border-bottom: 2px solid #c33; overflow-wrap: anywhere; }
article.card > h2 .number { color: #666; font-weight: normal; margin-right: 0.6em; }
article.card > p, article.card > figure, article.card > div.text { margin: 0.3em 0.6em; }
figure img { image-rendering: pixelated; max-width: 100%; height: auto; }
figure figcaption { color: #555; font-size: 0.9em; }
div.text { white-space: pre-wrap; overflow-wrap: anywhere; font-family: ui-monospace, monospace; }
@media print {
  body { background: #fff; margin: 0; max-width: none; }
  article.card { box-shadow: none; border: 1px solid #000; }
}
</style>
)";

// Indexed by a six-bit value, 0 to 63: 0 gives 'A', 26 gives 'a', 52 gives '0' and 63 gives '/'.
constexpr char Base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes as base64, a stretch at a time into the output's buffer.
void putBase64(Output& out, const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // A multiple of three, so that only the last stretch can leave a rest and '=' never lands in
    // the middle of the data. A full stretch of 12288 bytes becomes 16384 characters.
    constexpr size_t Stretch = 3 * 4096;
    for (size_t at = 0; at < n;) {
        const size_t take = n - at < Stretch ? n - at : Stretch;
        // Four characters for each whole group of three, and 8 more that cover the padded group at
        // the end: 5 bytes reserve 12 and write 8.
        char* const begin = reserve(out, take / 3 * 4 + 8);
        char* o = begin;
        size_t i = at;
        for (; i + 3 <= at + take; i += 3) {
            // Three bytes make 24 bits, cut into four indexes of six: "Man" is 0x4D616E, which
            // gives 19, 22, 5, 46 and so "TWFu". The topmost index needs no mask, as nothing lies
            // above bit 23.
            const uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
            o[0] = Base64[v >> 18];
            o[1] = Base64[(v >> 12) & 63];
            o[2] = Base64[(v >> 6) & 63];
            o[3] = Base64[v & 63];
            o += 4;
        }
        // One or two bytes are left over; the missing ones count as zero bits and '=' fills the
        // group to four: "Ma" gives "TWE=" and "M" gives "TQ==".
        if (i < at + take) {
            const bool two = i + 1 < at + take;
            const uint32_t v = uint32_t{p[i]} << 16 | (two ? uint32_t{p[i + 1]} << 8 : 0);
            o[0] = Base64[v >> 18];
            o[1] = Base64[(v >> 12) & 63];
            o[2] = two ? Base64[(v >> 6) & 63] : '=';
            o[3] = '=';
            o += 4;
        }
        // Only what was written counts as used, since the reservation is larger than that.
        out.Used += static_cast<size_t>(o - begin);
        at += take;
    }
}

// What a picture is, in words: "dib, 16x8 pixels".
void putPictureWords(Output& out, const PictureSummary& picture) {
    put(out, picture.Kind);
    // With either side zero the size is left out and the kind stands alone.
    if (picture.Width > 0 && picture.Height > 0) {
        put(out, ", ");
        putNumber(out, picture.Width);
        put(out, 'x');
        putNumber(out, picture.Height);
        put(out, picture.Metric ? " (0.01 mm)" : " pixels");
    }
}

// Continues a caption or object line already begun, so each part brings its own separator. An
// empty name and a sharedWith of 0 each write nothing.
void putFileWords(Output& out, const std::string& file, CARDNUM sharedWith) {
    if (!file.empty()) {
        put(out, ", file ");
        putHtmlName(out, file.c_str());
    }
    if (sharedWith > 0) {
        put(out, " (shared with card ");
        putNumber(out, static_cast<unsigned long long>(sharedWith));
        put(out, ')');
    }
}

// Leaves the section open: htmlDeckEnd closes it after the cards, htmlUnreadDeck closes it itself.
void putDeckHeading(Output& out, const ExportDeck& deck) {
    put(out, "<section class=\"deck\">\n<h1>");
    putHtmlName(out, deck.Name);
    put(out, "</h1>\n");
}

}  // namespace

// PageHead stops inside the head, after the style, so the title goes here before the head is
// closed and the body opened; htmlEnd closes the body and the page. Decks "a" and "b" give the
// title "a, b".
void htmlBegin(Output& out, const std::vector<const char*>& decks) {
    put(out, PageHead);
    put(out, "<title>");
    for (size_t i = 0; i < decks.size(); ++i) {
        if (i > 0) put(out, ", ");
        putHtmlName(out, decks[i]);
    }
    put(out, "</title>\n</head>\n<body>\n");
}

void htmlDeckBegin(Output& out, const ExportDeck& deck) {
    putDeckHeading(out, deck);
    put(out, "<p class=\"about\">");
    put(out, deck.Form ? deck.Form : "");
    put(out, ", ");
    // A negative Count is shown as 0; cast to unsigned as it is, it would become a huge number.
    putNumber(out, static_cast<unsigned long long>(deck.Count > 0 ? deck.Count : 0));
    put(out, deck.Count == 1 ? " card" : " cards");
    // The file is named only where it says more than the heading; the comparison is of the
    // characters, so an equal name is not repeated.
    if (!deck.File.empty() && deck.File != deck.Name) {
        put(out, ", from ");
        putHtmlName(out, deck.File.c_str());
    }
    put(out, "</p>\n");
}

// Writes the whole section, its closing tag included, so htmlDeckEnd must not follow it.
void htmlUnreadDeck(Output& out, const ExportDeck& deck, const DeckProblem& problem) {
    putDeckHeading(out, deck);
    put(out, "<p class=\"error\">");
    putHtmlName(out, problem.Message.c_str());
    put(out, "</p>\n</section>\n");
}

namespace {

// A card's heading up to its index line.
void htmlCardNumber(Output& out, ExportDeck& deck, CARDNUM number) {
    // The article, the h2 and the index span stay open. The caller writes the index line, then
    // HeadingEnd to close the span and the h2, and closes the article after the text.
    put(out, "<article class=\"card\">\n<h2><span class=\"number\">");
    putCardNumber(out, deck.Numbers, static_cast<unsigned long long>(number));
    put(out, "</span><span class=\"index\">");
}

constexpr std::string_view HeadingEnd = "</span></h2>\n";

}  // namespace

void htmlTextCard(Output& out, const CodeTable& table, ExportDeck& deck, const HeldTextCard& card) {
    htmlCardNumber(out, deck, card.Number);
    putEntryLine<Special::Html>(out, table, card.Entry, putHtmlLine);
    put(out, HeadingEnd);
    // No line break between the tag and the text: the style keeps white space (pre-wrap), so one
    // written here could show as part of the card.
    put(out, "<div class=\"text\">");
    putHtmlText(out, table, card.Text, card.Length);
    put(out, "</div>\n</article>\n");
}

// Writes the card in page order: heading, known damage, picture, object, text. The result is false
// only when the text came up short; damage that cardDamage reports is shown but leaves it true.
bool htmlCard(Output& out, const CodeTable& table, ExportDeck& deck, const ExportCard& card,
              const CardFiles& files, const std::string& png, const std::string& shown) {
    htmlCardNumber(out, deck, card.Number);
    putHtmlLine(out, table, card.Line.data(), card.Line.size());
    put(out, HeadingEnd);
    if (const Reason* damage = cardDamage(card)) {
        put(out, "<p class=\"damaged\">damaged: ");
        put(out, damage->Message);
        put(out, "</p>\n");
    }
    const PictureSummary& picture = files.Picture;
    // A null Kind means the card has no picture, and the whole figure is left out. With a Kind but
    // no PNG, the caption is still written.
    if (picture.Kind) {
        put(out, "<figure>");
        if (!png.empty()) {
            put(out, "<img alt=\"");
            putPictureWords(out, picture);
            // A small bitmap shown a whole number of times larger, to about
            // 128 pixels, its pixels kept square.
            const uint32_t side = picture.Width > picture.Height ? picture.Width : picture.Height;
            // The longer side decides. From 64 up, and at 0, which must not reach the division,
            // the scale is 1; from 16 to 63 it is 128 / side rounded down; below 16 it is 8. So
            // 16x8 is shown as 128x64, a side of 40 as 120 and a side of 10 as 80.
            const uint32_t scale = side == 0 || side >= 64 ? 1 : side >= 16 ? 128 / side : 8;
            put(out, "\" width=\"");
            putNumber(out, uint64_t{picture.Width} * scale);
            put(out, "\" height=\"");
            putNumber(out, uint64_t{picture.Height} * scale);
            put(out, "\" src=\"data:image/png;base64,");
            // Base64 has no quote, '&' or '<' in it, so it can stand in the attribute without
            // escaping.
            putBase64(out, png);
            put(out, "\">");
        }
        put(out, "<figcaption>picture: ");
        putPictureWords(out, picture);
        putFileWords(out, picture.File, picture.SharedWith);
        // The reason is given only when there is one: with both png and shown empty, the caption
        // simply ends.
        if (png.empty() && !shown.empty()) {
            put(out, " (not shown: ");
            putHtmlName(out, shown.c_str());
            put(out, ')');
        }
        put(out, "</figcaption></figure>\n");
    }
    const ObjectSummary& object = files.Object;
    if (object.Kind) {
        put(out, "<p class=\"object\">object: ");
        put(out, object.Kind);
        put(out, ' ');
        putHtmlName(out, object.Class.c_str());
        if (!object.Link.empty()) {
            put(out, ", link ");
            // A link may be longer than an index line, so it goes to putHtmlLine in pieces of at
            // most 64 bytes: 150 bytes go as 64, 64 and 22.
            putLongLine(out, table, object.Link, putHtmlLine);
        }
        putFileWords(out, object.File, object.SharedWith);
        put(out, "</p>\n");
    }
    put(out, "<div class=\"text\">");
    // Each chunk is written as it is read, so when a read fails the text before it is already on
    // the page.
    const uint64_t read = forEachTextChunk(
        deck, card, [&](const char* bytes, size_t n) { putHtmlText(out, table, bytes, n); });
    put(out, "</div>\n");
    // Fewer bytes than the layout promises means a failed read: 300 of 500 keeps the 300, adds the
    // notice below them and returns false. A card can thus carry two damage notices, one above its
    // text and one after it.
    const bool whole = read == card.Layout.TextLength;
    if (!whole) {
        put(out, "<p class=\"damaged\">damaged: ");
        put(out, damageReason(CardFault::TextUnread)->Message);
        put(out, "</p>\n");
    }
    put(out, "</article>\n");
    return whole;
}

void htmlDeckEnd(Output& out) { put(out, "</section>\n"); }

void htmlEnd(Output& out) { put(out, "</body>\n</html>\n"); }

}  // namespace exporting
