// Writes the benchmark decks with the project's fixture writer: card n has
// the index line "CARD nnnnn" and a word, and a text of 20 to 80 lower-case
// English words in lines of at most 40 columns, broken with CR LF. The same
// count always gives the same bytes.
//
//   stackleaf_mkdeck FILE COUNT [--shuffled | --one-card | --pictures | --photo]
//
// --shuffled: the same cards, their data laid out in a random order (the
// same order every time), so that reading them in index order jumps about.
// --one-card: COUNT index entries that all point at one card of 32,767 A's,
// the content search's worst case.
// --pictures: the same cards, each with the fixture writer's picture above
// its text, for the pictures export.
// --photo: an RRG deck of COUNT cards, each a static picture of a DIB of
// 640 x 480 and 24 bits, rows bottom first (about 900 KB a card): colours
// in gradients, for F2's view.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "deckwriter.h"

namespace {

// Common words, a few with a "q" so that a search for "QXJZ" has first
// letters to reject; no word holds "qxjz".
const char* const Words[] = {
    "the",      "of",      "and",     "to",        "in",        "is",       "you",     "that",      "it",
    "he",       "was",     "for",     "on",        "are",       "as",       "with",    "his",       "they",
    "at",       "be",      "this",    "have",      "from",      "or",       "one",     "had",       "by",
    "word",     "but",     "not",     "what",      "all",       "were",     "we",      "when",      "your",
    "can",      "said",    "there",   "use",       "an",        "each",     "which",   "she",       "do",
    "how",      "their",   "if",      "will",      "up",        "other",    "about",   "out",       "many",
    "then",     "them",    "these",   "so",        "some",      "her",      "would",   "make",      "like",
    "him",      "into",    "time",    "has",       "look",      "two",      "more",    "write",     "go",
    "see",      "number",  "no",      "way",       "could",     "people",   "my",      "than",      "first",
    "water",    "been",    "call",    "who",       "oil",       "its",      "now",     "find",      "long",
    "down",     "day",     "did",     "get",       "come",      "made",     "may",     "part",      "over",
    "new",      "sound",   "take",    "only",      "little",    "work",     "know",    "place",     "year",
    "live",     "me",      "back",    "give",      "most",      "very",     "after",   "thing",     "our",
    "just",     "name",    "good",    "sentence",  "man",       "think",    "say",     "great",     "where",
    "help",     "through", "much",    "before",    "line",      "right",    "too",     "mean",      "old",
    "any",      "same",    "tell",    "boy",       "follow",    "came",     "want",    "show",      "also",
    "around",   "form",    "three",   "small",     "set",       "put",      "end",     "does",      "another",
    "well",     "large",   "must",    "big",       "even",      "such",     "because", "turn",      "here",
    "why",      "ask",     "went",    "men",       "read",      "need",     "land",    "different", "home",
    "us",       "move",    "try",     "kind",      "hand",      "picture",  "again",   "change",    "off",
    "play",     "spell",   "air",     "away",      "animal",    "house",    "point",   "page",      "letter",
    "mother",   "answer",  "found",   "study",     "still",     "learn",    "should",  "world",     "high",
    "every",    "near",    "add",     "food",      "between",   "own",      "below",   "country",   "plant",
    "last",     "school",  "father",  "keep",      "tree",      "never",    "start",   "city",      "earth",
    "eye",      "light",   "thought", "head",      "under",     "story",    "saw",     "left",      "few",
    "while",    "along",   "might",   "close",     "something", "seem",     "next",    "hard",      "open",
    "example",  "begin",   "life",    "always",    "those",     "both",     "paper",   "together",  "got",
    "group",    "often",   "run",     "important", "until",     "children", "side",    "feet",      "car",
    "mile",     "night",   "walk",    "white",     "sea",       "began",    "grow",    "took",      "river",
    "four",     "carry",   "state",   "once",      "book",      "hear",     "stop",    "without",   "second",
    "later",    "miss",    "idea",    "enough",    "eat",       "face",     "watch",   "far",       "really",
    "almost",   "let",     "above",   "girl",      "sometimes", "mountain", "cut",     "young",     "talk",
    "soon",     "list",    "song",    "being",     "leave",     "family",   "quick",   "queen",     "quite",
    "question", "quiet",   "square",  "equal",     "quarter",
};
constexpr size_t WordCount = sizeof Words / sizeof Words[0];

// splitmix64: the same numbers on every platform and library.
struct Random {
    uint64_t State;
    uint64_t next() {
        uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

constexpr size_t LineWidth = 40;

std::string cardText(Random& random) {
    size_t words = 20 + random.below(61);  // 20 to 80
    std::string text, line;
    for (size_t w = 0; w < words; ++w) {
        std::string word = Words[random.below(WordCount)];
        if (!line.empty() && line.size() + 1 + word.size() > LineWidth) {
            text += line + "\r\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    return text + line;
}

// ==== rearranging a written deck ==========================================

// The fixture writer lays the data out in index order; these move it about
// afterwards, touching only the offsets of the MGC index (5-byte header,
// 52-byte entries, the offset at byte 6 of an entry).
constexpr size_t HeaderBytes = 5, EntryBytes = 52, OffsetAt = 6;

uint32_t get32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

void set32(std::string& bytes, size_t at, uint64_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The same deck with each card's data moved to a place in a random order.
std::string shuffled(const std::string& deck, size_t count, Random& random) {
    const size_t dataStart = HeaderBytes + EntryBytes * count;
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    for (size_t i = count; i > 1; --i) std::swap(order[i - 1], order[random.below(i)]);

    auto entry = [&](size_t card) { return HeaderBytes + EntryBytes * card; };
    auto dataOf = [&](size_t card) {
        const size_t from = get32(deck, entry(card) + OffsetAt);
        const size_t to = card + 1 < count ? get32(deck, entry(card + 1) + OffsetAt) : deck.size();
        return deck.substr(from, to - from);
    };
    std::string out = deck.substr(0, dataStart);
    for (size_t card : order) {
        set32(out, entry(card) + OffsetAt, out.size());
        out += dataOf(card);
    }
    return out;
}

// COUNT entries, all pointing at the one card of a one-card deck.
std::string sharingOneCard(const std::string& one, size_t count) {
    const std::string entryBytes = one.substr(HeaderBytes, EntryBytes);
    std::string out = one.substr(0, HeaderBytes);
    out[3] = static_cast<char>(count & 0xFF);
    out[4] = static_cast<char>(count >> 8);
    const size_t data = HeaderBytes + EntryBytes * count;
    for (size_t i = 0; i < count; ++i) {
        out += entryBytes;
        set32(out, out.size() - EntryBytes + OffsetAt, data);
    }
    return out + one.substr(HeaderBytes + EntryBytes);
}

// ==== the photo deck =======================================================

void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint64_t value) {
    put16(out, static_cast<unsigned>(value & 0xFFFF));
    put16(out, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

// An OLE 1.0 string: its length with the NUL, the bytes, the NUL.
void putName(std::string& out, const std::string& name) {
    put32(out, name.size() + 1);
    out += name;
    out += '\0';
}

constexpr unsigned PhotoWidth = 640, PhotoHeight = 480;
constexpr size_t RrgHeaderBytes = 9;

// The DIB: a BITMAPINFOHEADER, then the rows bottom first, blue, green, red.
std::string photoDib() {
    const unsigned stride = PhotoWidth * 3;
    std::string dib;
    put32(dib, 40);
    put32(dib, PhotoWidth);
    put32(dib, PhotoHeight);
    put16(dib, 1);
    put16(dib, 24);
    put32(dib, 0);
    put32(dib, uint64_t{stride} * PhotoHeight);
    for (int i = 0; i < 4; ++i) put32(dib, 0);
    for (unsigned row = PhotoHeight; row-- > 0;)
        for (unsigned x = 0; x < PhotoWidth; ++x) {
            dib += static_cast<char>((x ^ row) & 0xFF);
            dib += static_cast<char>(row * 255 / (PhotoHeight - 1));
            dib += static_cast<char>(x * 255 / (PhotoWidth - 1));
        }
    return dib;
}

// The RRG form, written from the layout: the header, the index, then each
// card's object (its flag, number, the static picture), its character cell,
// rectangle and kind, and a line of text.
std::string photoDeck(size_t count) {
    const std::string dib = photoDib();
    std::string out = "RRG";
    put16(out, static_cast<unsigned>(count));
    put16(out, 0);
    put16(out, static_cast<unsigned>(count));
    std::string data;
    for (size_t n = 0; n < count; ++n) {
        std::string entry(6, '\0');
        put32(entry, RrgHeaderBytes + EntryBytes * count + data.size());
        entry += '\0';
        char index[41] = {};
        std::snprintf(index, sizeof index, "PHOTO %05zu", n + 1);
        entry += std::string(index, 40);
        entry += '\0';
        out += entry;
        put16(data, 1);
        put32(data, n + 1);
        put32(data, 0x0501);
        put32(data, 3);
        putName(data, "DIB");
        put32(data, PhotoWidth);
        put32(data, PhotoHeight);
        put32(data, dib.size());
        data += dib;
        // the character cell, the whole text area of the card, a static picture
        for (unsigned v : {8u, 16u, 0u, 0u, 320u, 176u, 2u}) put16(data, v);
        const std::string text = "A photograph of 640 x 480.";
        put16(data, static_cast<unsigned>(text.size()));
        data += text;
    }
    return out + data;
}

void writeBytes(const char* path, const std::string& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
        throw std::runtime_error(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[3] : "";
    if ((argc != 3 && argc != 4) || (argc == 4 && mode != "--shuffled" && mode != "--one-card" &&
                                     mode != "--pictures" && mode != "--photo")) {
        std::fputs("usage: stackleaf_mkdeck FILE COUNT [--shuffled | --one-card | --pictures | --photo]\n",
                   stderr);
        return 2;
    }
    long count = std::strtol(argv[2], nullptr, 10);
    if (count < 0 || count > 65535) {
        std::fputs("stackleaf_mkdeck: COUNT is 0 to 65535\n", stderr);
        return 2;
    }
    Random random{20240229};
    std::vector<fixture::Card> cards;
    try {
        if (mode == "--photo") {
            writeBytes(argv[1], photoDeck(static_cast<size_t>(count)));
            return 0;
        }
        if (mode == "--one-card") {
            cards.push_back({"CARD OF A", std::string(32767, 'A'), false});
            writeBytes(argv[1], sharingOneCard(fixture::deckBytes(cards), static_cast<size_t>(count)));
            return 0;
        }
        cards.reserve(static_cast<size_t>(count));
        for (long n = 1; n <= count; ++n) {
            char index[48];
            std::snprintf(index, sizeof index, "CARD %05ld %s", n, Words[random.below(WordCount)]);
            cards.push_back({index, cardText(random), mode == "--pictures"});
        }
        std::string deck = fixture::deckBytes(cards);
        if (mode == "--shuffled") deck = shuffled(deck, cards.size(), random);
        writeBytes(argv[1], deck);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stackleaf_mkdeck: %s\n", e.what());
        return 1;
    }
    return 0;
}
