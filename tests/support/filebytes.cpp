/*
 * Makes temporary files for tests and builds deck bytes from little-endian fields. le32 joins two
 * le16 halves, and entry and textCard encode their numbers through these two. dataOffset goes the
 * other way, decoding an offset laid out as entry writes it.
 */
#include "filebytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace harness {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "slfXXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
}

std::string TempDir::path(const std::string& name) const { return Dir + "/" + name; }

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Checked after close, so a failed last flush counts too. The assertion returns only from
    // writeFile; its caller carries on.
    ASSERT_TRUE(file.good()) << path;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(unsigned long v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }

std::string entry(unsigned long offset, const std::string& line, const std::string& reserved, char flag,
                  char closing) {
    std::string e = reserved + le32(offset) + flag + line;
    e.resize(51, '\0');
    return e + closing;
}

std::string textCard(const std::string& text) {
    return le16(0) + le16(static_cast<unsigned>(text.size())) + text;
}

size_t dataOffset(const std::string& deck, size_t n, size_t header) {
    size_t at = header + 52 * n + 6;
    size_t offset = 0;
    // Highest byte first: the bytes 05 01 00 00 give 0, 0, 1, then 261. A deck too short makes
    // at() throw.
    for (size_t i = 4; i-- > 0;) offset = offset << 8 | static_cast<unsigned char>(deck.at(at + i));
    return offset;
}

}  // namespace harness
