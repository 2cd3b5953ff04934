// Files and the bytes in them: a temporary folder, whole files, and decks
// laid out byte by byte where the fixture writer would make them too neat.
#pragma once

#include <cstddef>
#include <string>

namespace harness {

// A fresh temporary folder, removed with everything in it at the end. Its
// name holds only letters and digits, so it can be typed into File Open.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const;
    std::string Dir;
};

// Whole files as bytes; writeFile fails the test when it cannot write.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Little-endian fields.
std::string le16(unsigned v);
std::string le32(unsigned long v);

// One index entry: six reserved bytes, the card's offset at byte 6, a flag
// at 10, the line at 11 (cut or filled with NULs to 40 bytes) and its
// closing byte at 51.
std::string entry(unsigned long offset, const std::string& line,
                  const std::string& reserved = std::string(6, '\0'), char flag = '\0', char closing = '\0');
// A text card's data: the word 0, the length, the text.
std::string textCard(const std::string& text);
// Where card n's data begins, read from its index entry in a deck's bytes.
size_t dataOffset(const std::string& deck, size_t n, size_t header = 5);

}  // namespace harness
