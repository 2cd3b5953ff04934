// Any bytes as a card file, written out as a CSV table and as a web page:
// the table must be RFC 4180 (every row ended by CR LF, six fields a row,
// quotes doubled, no CR and no control code but LF and tab inside a field,
// valid UTF-8), one row a card after the header; the page must be valid
// UTF-8 with no control code but LF and tab, every tag one the page writes
// itself and every "&" one of the five references, so that nothing a card
// holds becomes markup. The input's length picks code page 437 or 1252, and
// whether the objects are written too (their names are on the page). A card
// count far beyond what the file holds is cut (see deckbytes.h).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#include "export/export.h"
#include "text/codepage.h"
#include "text/utf8.h"
#include "deckbytes.h"
#include "wholefile.h"

namespace {

void check(bool ok, const char* why, const std::string& detail = "") {
    if (!ok) {
        std::fprintf(stderr, "fuzz_formats: %s%s%s\n", why, detail.empty() ? "" : ": ", detail.c_str());
        std::abort();
    }
}

// Valid UTF-8 with no control code but LF and tab (and CR only where the
// caller allows it).
void checkText(std::string_view text, bool crAllowed, const char* form) {
    for (size_t i = 0; i < text.size();) {
        const text::Utf8Char c = text::fromUtf8(text.data() + i, text.size() - i);
        check(c.Valid, form, "not UTF-8 at byte " + std::to_string(i));
        const bool control = c.Char < 0x20 || (c.Char >= 0x7F && c.Char <= 0x9F);
        check(!control || c.Char == '\n' || c.Char == '\t' || (crAllowed && c.Char == '\r'), form,
              "a control code at byte " + std::to_string(i));
        i += c.Length;
    }
}

// ==== the table =============================================================

// The rows of an RFC 4180 table, each checked to have six fields; -1 when
// it is not one.
long csvRows(std::string_view csv) {
    long rows = 0;
    size_t i = 0;
    while (i < csv.size()) {
        int fields = 0;
        for (;;) {
            ++fields;
            if (i < csv.size() && csv[i] == '"') {
                for (++i;; ++i) {
                    if (i >= csv.size()) return -1;  // an unclosed quote
                    if (csv[i] == '\r') return -1;   // no CR inside a field
                    if (csv[i] != '"') continue;
                    if (i + 1 < csv.size() && csv[i + 1] == '"') {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            } else {
                while (i < csv.size() && csv[i] != ',' && csv[i] != '\r') {
                    if (csv[i] == '"' || csv[i] == '\n') return -1;  // only in a quoted field
                    ++i;
                }
            }
            if (i < csv.size() && csv[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (csv.substr(i, 2) != "\r\n" || fields != 6) return -1;
        i += 2;
        ++rows;
    }
    return rows;
}

// ==== the page ==============================================================

// Every tag the page writes; an image's attributes hold only its words, its
// size and its data.
bool pageTag(std::string_view tag) {
    static const char* const Tags[] = {
        "<!DOCTYPE html>", "<html lang=\"en\">", "<head>", "</head>", "<meta charset=\"utf-8\">",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
        "<meta name=\"generator\" content=\"Stackleaf\">", "<style>", "</style>", "<title>", "</title>", "<body>",
        "</body>", "</html>", "<section class=\"deck\">", "</section>", "<h1>", "</h1>", "<p class=\"about\">",
        "<p class=\"error\">", "<p class=\"damaged\">", "<p class=\"object\">", "</p>", "<article class=\"card\">",
        "</article>", "<h2>", "</h2>", "<span class=\"number\">", "<span class=\"index\">", "</span>", "<figure>",
        "</figure>", "<figcaption>", "</figcaption>", "<div class=\"text\">", "</div>"};
    for (const char* t : Tags)
        if (tag == t) return true;
    if (tag.starts_with("<meta http-equiv=\"Content-Security-Policy\"")) return true;
    if (!tag.starts_with("<img alt=\"")) return false;
    const size_t altEnd = tag.find('"', 10);
    if (altEnd == std::string_view::npos) return false;
    const std::string_view rest = tag.substr(altEnd);
    const size_t src = rest.find("\" src=\"data:image/png;base64,");
    if (!rest.starts_with("\" width=\"") || src == std::string_view::npos) return false;
    for (char c : rest.substr(src + 29, rest.size() - src - 29 - 2))
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
    return rest.ends_with("\">");
}

void checkPage(std::string_view page) {
    checkText(page, false, "the page");
    check(page.starts_with("<!DOCTYPE html>\n") && page.ends_with("</body>\n</html>\n"), "the page is not whole");
    const size_t styleEnd = page.find("</style>");
    check(styleEnd != std::string_view::npos, "the page has no style");
    for (size_t i = styleEnd; i < page.size();) {
        const size_t lt = page.find('<', i);
        const std::string_view text = page.substr(i, (lt == std::string_view::npos ? page.size() : lt) - i);
        check(text.find('>') == std::string_view::npos, "a bare > in the page's text");
        for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
            const std::string_view at = text.substr(amp);
            check(at.starts_with("&amp;") || at.starts_with("&lt;") || at.starts_with("&gt;") ||
                      at.starts_with("&quot;") || at.starts_with("&#39;"),
                  "an & that begins no reference", std::string(at.substr(0, 12)));
        }
        if (lt == std::string_view::npos) break;
        const size_t gt = page.find('>', lt);
        check(gt != std::string_view::npos, "a tag not closed");
        const std::string_view tag = page.substr(lt, gt - lt + 1);
        check(pageTag(tag), "a tag the page does not write", std::string(tag.substr(0, 80)));
        i = gt + 1;
    }
}

// ==== the run ===============================================================

char DeckPath[] = "/tmp/stackleaf-fuzz-formats-XXXXXX.crd";
char ObjectsDir[] = "/tmp/stackleaf-fuzz-formats-objects-XXXXXX";
exporting::CodeTable Table1252;

void removeFiles() {
    unlink(DeckPath);
    emptyFolder(ObjectsDir);
    rmdir(ObjectsDir);
}

int runAs(exporting::Mode form, bool odd, std::string& output) {
    exporting::Request request;
    request.Form = form;
    request.Decks = {DeckPath};
    if (odd) {
        request.Table = &Table1252;
        request.ObjectsDir = ObjectsDir;
    }
    static exporting::Output out;  // its buffer is large for the stack
    out = exporting::Output{};
    out.Capture = &output;
    std::string errors;
    exporting::Messages err{&errors};
    const int status = exporting::runExport(request, out, err);
    emptyFolder(ObjectsDir);
    check(status == 0 || status == 1, "an exit status but 0 or 1");
    check(status == 0 || !errors.empty(), "status 1 and nothing said");
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check(csvRows("a,\"b\"\"\nc\",,\"\",e,f\r\n") == 1 && csvRows("a,b\r\n") == -1 &&
              csvRows("a,\"b\rc\",c,d,e,f\r\n") == -1 && csvRows("a,b\"c,c,d,e,f\r\n") == -1,
          "the table reader is wrong");
    check(pageTag("<h1>") && !pageTag("<h1 onclick=\"x\">") && !pageTag("<script>") &&
              !pageTag("<img alt=\"x\" onerror=\"y\" width=\"1\" src=\"data:image/png;base64,AA\">"),
          "the tag reader is wrong");
    int fd = mkstemps(DeckPath, 4);
    check(fd >= 0 && mkdtemp(ObjectsDir) != nullptr, "no temporary files");
    close(fd);
    std::atexit(removeFiles);
    check(text::codepage::choose("1252") == text::codepage::Choice::Chosen, "no code page 1252");
    exporting::buildCodeTable(Table1252, text::codepage::decode);
    text::codepage::chooseDefault();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeWholeFile(DeckPath, deckBytes(data, size));
    const bool odd = size % 2 == 1;

    std::string csv;
    const int csvStatus = runAs(exporting::Mode::Csv, odd, csv);
    checkText(csv, true, "the table");
    const long rows = csvRows(csv);
    check(rows >= 1, "not an RFC 4180 table of six fields a row", csv.substr(0, 200));
    check(csv.starts_with("deck,number,index,text,picture file,damaged\r\n"), "no header row");

    std::string page;
    const int pageStatus = runAs(exporting::Mode::Html, odd, page);
    checkPage(page);
    // One article a card, as many as the table's rows.
    long articles = 0;
    for (size_t at = page.find("<article "); at != std::string::npos; at = page.find("<article ", at + 1))
        ++articles;
    check(csvStatus != 0 || pageStatus != 0 || articles == rows - 1, "the page and the table disagree");
    return 0;
}
