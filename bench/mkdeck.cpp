// Writes the benchmark decks with the project's fixture writer: card n has
// the index line "CARD nnnnn" and a word, and a text of 20 to 80 lower-case
// English words in lines of at most 40 columns, broken with CR LF. The same
// count always gives the same bytes.
//
//   stackleaf_mkdeck FILE COUNT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: stackleaf_mkdeck FILE COUNT\n", stderr);
        return 2;
    }
    long count = std::strtol(argv[2], nullptr, 10);
    if (count < 0 || count > 65535) {
        std::fputs("stackleaf_mkdeck: COUNT is 0 to 65535\n", stderr);
        return 2;
    }
    Random random{20240229};
    std::vector<fixture::Card> cards;
    cards.reserve(static_cast<size_t>(count));
    for (long n = 1; n <= count; ++n) {
        char index[48];
        std::snprintf(index, sizeof index, "CARD %05ld %s", n, Words[random.below(WordCount)]);
        cards.push_back({index, cardText(random), false});
    }
    try {
        fixture::writeDeck(argv[1], cards);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stackleaf_mkdeck: %s\n", e.what());
        return 1;
    }
    return 0;
}
