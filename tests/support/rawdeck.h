// A card file split into its parts from the file layout alone, sharing no
// code with the deck library, so that what the writer wrote is read back by
// something that cannot share its misreadings: the header, every entry's
// bytes, and each card's data as the bytes from its offset to the next
// larger offset (or the end of the file). A text card's text is read from
// its two words; other cards' data are left whole. For the tests and the
// fuzz targets, so it reports nothing itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rawdeck {

enum class Layout {
    MGC,       // "MGC", the count, 52-byte entries
    RRG,       // "RRG", the last object's ID, the count, 52-byte entries
    DKO,       // "DKO" as RRG, 93-byte entries, lengths in characters
    DKOShort,  // "DKO" as MGC, 52-byte entries, lengths in bytes
};

struct Entry {
    std::string Bytes;  // the whole entry
    uint32_t Offset = 0;
    std::string Line;  // the line field, without its closing byte
};

struct Card {
    bool InFile = false;  // its offset lies after the index and before the end
    uint64_t Start = 0, End = 0;
    std::string Data;       // [Start, End)
    bool TextCard = false;  // its first word is 0 and its text lies within its data
    std::string Text;       // a text card's text bytes
};

struct Deck {
    bool Ok = false;  // the header and the index are there
    Layout Form = Layout::MGC;
    size_t HeaderSize = 0, EntrySize = 0;
    uint32_t LastObjectId = 0;
    unsigned Count = 0;
    std::vector<Entry> Entries;
    std::vector<Card> Cards;
};

inline unsigned byteAt(const std::string& s, size_t at) { return static_cast<unsigned char>(s[at]); }
inline unsigned word(const std::string& s, size_t at) { return byteAt(s, at) | byteAt(s, at + 1) << 8; }
inline uint32_t dword(const std::string& s, size_t at) {
    return static_cast<uint32_t>(word(s, at)) | static_cast<uint32_t>(word(s, at + 2)) << 16;
}

// The deck in bytes, read in the layout given (a DKO file's two readings
// look alike: the caller says which).
inline Deck parse(const std::string& file, Layout form) {
    Deck d;
    d.Form = form;
    const bool longHeader = form == Layout::RRG || form == Layout::DKO;
    d.HeaderSize = longHeader ? 9 : 5;
    d.EntrySize = form == Layout::DKO ? 93 : 52;
    if (file.size() < d.HeaderSize) return d;
    d.Count = word(file, longHeader ? 7 : 3);
    if (longHeader) d.LastObjectId = dword(file, 3);
    const uint64_t indexEnd = d.HeaderSize + uint64_t{d.EntrySize} * d.Count;
    if (indexEnd > file.size()) return d;
    std::vector<uint32_t> offsets;
    for (unsigned i = 0; i < d.Count; ++i) {
        Entry e;
        e.Bytes = file.substr(d.HeaderSize + size_t{i} * d.EntrySize, d.EntrySize);
        e.Offset = dword(e.Bytes, 6);
        e.Line = e.Bytes.substr(11, d.EntrySize - 12);
        offsets.push_back(e.Offset);
        d.Entries.push_back(e);
    }
    std::vector<uint32_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    const unsigned unit = form == Layout::DKO ? 2 : 1;
    for (const Entry& e : d.Entries) {
        Card c;
        c.InFile = e.Offset >= indexEnd && e.Offset < file.size();
        if (c.InFile) {
            c.Start = e.Offset;
            const auto next = std::upper_bound(sorted.begin(), sorted.end(), e.Offset);
            c.End = next == sorted.end() || *next > file.size() ? file.size() : *next;
            c.Data = file.substr(c.Start, c.End - c.Start);
            if (c.Data.size() >= 4 && word(c.Data, 0) == 0) {
                const size_t length = size_t{word(c.Data, 2)} * unit;
                if (4 + length <= c.Data.size()) {
                    c.TextCard = true;
                    c.Text = c.Data.substr(4, length);
                }
            }
        }
        d.Cards.push_back(c);
    }
    d.Ok = true;
    return d;
}

// A line field's line: up to its first NUL (byte, or 2-byte unit).
inline std::string lineOf(const std::string& field, bool utf16) {
    if (!utf16) return field.substr(0, field.find('\0'));
    size_t n = 0;
    while (n + 1 < field.size() && (field[n] != 0 || field[n + 1] != 0)) n += 2;
    return field.substr(0, n);
}

}  // namespace rawdeck
