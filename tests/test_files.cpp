// The file layer: the DOS path splitter, finding files by DOS names, and
// positioned reads that never serve what an earlier operation read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/syscalls.h"

using namespace platform;
using harness::writeFile;

namespace {

std::string readAll(CardFile* file, size_t limit = 4096) {
    std::string bytes(limit, '\0');
    bytes.resize(readAt(file, 0, bytes.data(), bytes.size()));
    return bytes;
}

// ==== the splitter =========================================================

TEST(Fnsplit, SplitsDosPathsIntoTheirParts) {
    struct Row {
        const char* Path;
        const char *Drive, *Dir, *Name, *Ext;
        int Flags;
    } rows[] = {
        {"CARDS", "", "", "CARDS", "", FILENAME},
        {"CARDS.TXT", "", "", "CARDS", ".TXT", FILENAME | EXTENSION},
        {"CARDS.", "", "", "CARDS", ".", FILENAME | EXTENSION},
        {"..\\CARDS.OLD", "", "..\\", "CARDS", ".OLD", DIRECTORY | FILENAME | EXTENSION},
        {"..\\CARDS", "", "..\\", "CARDS", "", DIRECTORY | FILENAME},
        {"DIR.X\\CARDS", "", "DIR.X\\", "CARDS", "", DIRECTORY | FILENAME},
        {"dir.x/cards", "", "dir.x/", "cards", "", DIRECTORY | FILENAME},
        {"C:\\DECKS\\HOME.CRD", "C:", "\\DECKS\\", "HOME", ".CRD", DRIVE | DIRECTORY | FILENAME | EXTENSION},
        {"C:HOME", "C:", "", "HOME", "", DRIVE | FILENAME},
        {"ARCHIVE.TAR.GZ", "", "", "ARCHIVE.TAR", ".GZ", FILENAME | EXTENSION},
        {".", "", "", ".", "", FILENAME},
        {"..", "", "", "..", "", FILENAME},
        {"A\\..", "", "A\\", "..", "", DIRECTORY | FILENAME},
        {"DECKS\\", "", "DECKS\\", "", "", DIRECTORY},
        {"*.CRD", "", "", "*", ".CRD", WILDCARDS | FILENAME | EXTENSION},
        {"", "", "", "", "", 0},
    };
    for (const auto& row : rows) {
        char drive[3], dir[64], name[64], ext[64];
        int flags = fnsplit(row.Path, drive, dir, name, ext);
        EXPECT_EQ(flags, row.Flags) << row.Path;
        EXPECT_STREQ(drive, row.Drive) << row.Path;
        EXPECT_STREQ(dir, row.Dir) << row.Path;
        EXPECT_STREQ(name, row.Name) << row.Path;
        EXPECT_STREQ(ext, row.Ext) << row.Path;
        EXPECT_EQ(fnsplit(row.Path, nullptr, nullptr, nullptr, nullptr), row.Flags) << row.Path;
    }
}

// ==== finding files ========================================================

class FileNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(Saved, sizeof Saved), nullptr);
        ASSERT_EQ(chdir(Temp.Dir.c_str()), 0);
        // Each file holds its own relative path, so a test sees which one opened.
        for (const char* name : {"home.crd", "Mixed.crd", "mixed.crd", "notes", "dotted", "dotted.",
                                 "C:HOME.CRD", "Decks/Sub Dir/Home.crd", "Decks/Sub Dir/HOME.CRD.bak"}) {
            std::string path = name;
            for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                mkdir(path.substr(0, slash).c_str(), 0755);
            writeFile(path, path);
        }
        ASSERT_EQ(mkfifo("pipe.crd", 0644), 0);
    }
    void TearDown() override {
        closeAllFiles();
        ASSERT_EQ(chdir(Saved), 0);
    }
    // What the file a DOS name opens holds, or Refused.
    static std::string opened(const std::string& dosName) {
        CardFile* file = openCardFile(dosName.c_str());
        if (!file) return Refused;
        std::string bytes = readAll(file);
        closeCardFile(file);
        return bytes;
    }
    static constexpr const char* Refused = "(refused)";
    harness::TempDir Temp;
    char Saved[4096];
};

TEST_F(FileNames, AreFoundAsDosWouldFindThem) {
    struct Row {
        std::string Name;
        const char* Opens;
    } rows[] = {
        {"home.crd", "home.crd"},
        {"HOME.CRD", "home.crd"},
        {"HoMe.CrD", "home.crd"},
        // The exact spelling wins; otherwise the first match in byte order.
        {"mixed.crd", "mixed.crd"},
        {"Mixed.crd", "Mixed.crd"},
        {"MIXED.CRD", "Mixed.crd"},
        // A trailing "." means no extension, unless the name exists with it.
        {"NOTES.", "notes"},
        {"DOTTED.", "dotted."},
        {"NOTES", "notes"},
        // Either separator, any case in every component, doubled separators.
        {"DECKS\\SUB DIR\\HOME.CRD", "Decks/Sub Dir/Home.crd"},
        {"decks/sub dir/home.crd", "Decks/Sub Dir/Home.crd"},
        {"Decks\\Sub Dir/home.CRD", "Decks/Sub Dir/Home.crd"},
        {"DECKS\\\\SUB DIR\\HOME.CRD", "Decks/Sub Dir/Home.crd"},
        {".\\DECKS\\..\\HOME.CRD", "home.crd"},
        {"DECKS\\SUB DIR\\HOME.CRD.BAK", "Decks/Sub Dir/HOME.CRD.bak"},
        // Refused: missing, not a regular file, a drive, a file used as a folder.
        {"missing.crd", Refused},
        {"NOPE\\HOME.CRD", Refused},
        {"HOME.CRD\\X", Refused},
        {"DECKS", Refused},
        {"DECKS\\", Refused},
        {"..", Refused},
        {"pipe.crd", Refused},
        {"/dev/null", Refused},
        {"C:HOME.CRD", Refused},
        {"C:\\HOME.CRD", Refused},
        {"", Refused},
        {std::string(300, 'A') + ".CRD", Refused},
        {std::string(300, 'A') + "\\HOME.CRD", Refused},
    };
    for (const auto& row : rows) EXPECT_EQ(opened(row.Name), row.Opens) << row.Name;
}

TEST_F(FileNames, AbsolutePathsMatchEveryComponentIgnoringCase) {
    std::string upper = Temp.Dir + "/DECKS/SUB DIR/HOME.CRD";
    platform::strupr(upper.data());
    EXPECT_EQ(opened(upper), "Decks/Sub Dir/Home.crd");
    std::string backslashed = upper;
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    EXPECT_EQ(opened(backslashed), "Decks/Sub Dir/Home.crd");
}

// ==== reading ==============================================================

class Reads : public ::testing::Test {
protected:
    void SetUp() override {
        Path = Temp.path("big.crd");
        Bytes.resize(FileSize);
        for (size_t i = 0; i < FileSize; ++i) Bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
        writeFile(Path, Bytes);
        File = openCardFile(Path.c_str());
        ASSERT_NE(File, nullptr);
    }
    void TearDown() override { closeAllFiles(); }
    std::string read(uint64_t offset, size_t n) {
        std::string out(n, '\x55');
        out.resize(readAt(File, offset, out.data(), n));
        return out;
    }
    static constexpr size_t FileSize = (size_t{3} << 20) + 123;
    harness::TempDir Temp;
    std::string Path, Bytes;
    CardFile* File = nullptr;
};

TEST_F(Reads, DeliverTheFileBytesAndStopAtItsEnd) {
    struct Row {
        uint64_t Offset;
        size_t Length, Delivered;
    } rows[] = {
        {0, 0, 0},
        {0, 10, 10},
        {(64 << 10) - 2, 4, 4},       // across a stretch already read
        {(1 << 20) - 3, 10, 10},      // across a full window
        {5, FileSize, FileSize - 5},  // larger than any window
        {FileSize - 5, 10, 5},
        {FileSize, 1, 0},
        {FileSize + 100, 1, 0},
        {uint64_t{1} << 40, 16, 0},
    };
    for (const auto& row : rows) {
        std::string got = read(row.Offset, row.Length);
        ASSERT_EQ(got.size(), row.Delivered) << row.Offset << "+" << row.Length;
        if (row.Delivered) {
            EXPECT_TRUE(got == Bytes.substr(row.Offset, row.Delivered)) << row.Offset;
        }
    }
}

TEST_F(Reads, ManySmallReadsInOneOperationAllMatch) {
    FileOperation operation;
    for (uint64_t offset = 0; offset < FileSize; offset += 997 * 13) {
        std::string got = read(offset, 1000);
        size_t expected = std::min<size_t>(1000, FileSize - offset);
        ASSERT_EQ(got.size(), expected) << offset;
        ASSERT_TRUE(got == Bytes.substr(offset, expected)) << offset;
        // now and then a step back, into what the window already holds
        if (offset > 5000) {
            ASSERT_TRUE(read(offset - 5000, 8) == Bytes.substr(offset - 5000, 8)) << offset;
        }
    }
}

// One operation reads about the bytes it asks for, in few system calls,
// whatever their order: in file order the window grows, so that a call
// brings in many pieces and nothing is read twice; out of order each piece
// costs one call, taking what it asks for or a card's worth when that is
// more; a piece larger than the window is read straight, after its first
// bytes.
TEST_F(Reads, AnOperationReadsAboutWhatItAsksFor) {
    struct Row {
        const char* Order;
        size_t Chunk;
        bool Shuffled;
        double Bytes;  // bytes read, as a multiple of the bytes asked for
        double Calls;  // read calls, at most this many a piece
    } rows[] = {
        {"in order, small pieces", 300, false, 1.0, 1.0 / 64},
        {"in order, large pieces", 200000, false, 1.0, 1.5},
        {"shuffled, small pieces", 300, true, 2.0, 1.0},
        {"shuffled, pieces as large as the window", 1 << 20, true, 1.1, 2.0},
    };
    std::mt19937 rng(3);
    for (const Row& row : rows) {
        std::vector<uint64_t> offsets;
        for (uint64_t at = 0; at < FileSize; at += row.Chunk) offsets.push_back(at);
        if (row.Shuffled) std::shuffle(offsets.begin(), offsets.end(), rng);
        FileOperation operation;
        const uint64_t before = bytesRead(File);
        const long callsBefore = readCalls();
        uint64_t asked = 0;
        for (uint64_t at : offsets) {
            // a card's way: its first bytes, then the rest
            const size_t n = std::min<size_t>(row.Chunk, FileSize - at);
            ASSERT_TRUE(read(at, 4) == Bytes.substr(at, std::min<size_t>(4, n))) << row.Order;
            if (n > 4) {
                ASSERT_TRUE(read(at + 4, n - 4) == Bytes.substr(at + 4, n - 4)) << row.Order;
            }
            asked += n;
        }
        EXPECT_EQ(asked, FileSize);
        EXPECT_LE(static_cast<double>(bytesRead(File) - before), row.Bytes * static_cast<double>(asked))
            << row.Order;
        EXPECT_LE(static_cast<double>(readCalls() - callsBefore),
                  row.Calls * static_cast<double>(offsets.size()))
            << row.Order;
    }
}

// A card's two words looked at see the window's every byte from them on; a
// read beside the window (the index's pieces beside the cards) takes its
// own bytes and leaves the window where it was, so the next look needs no
// read at all.
TEST_F(Reads, ALookAheadSeesTheWholeWindowAndAReadBesideItMovesNothing) {
    FileOperation operation;
    const unsigned char* bytes = nullptr;
    size_t got = 0;
    ASSERT_TRUE(viewAhead(File, 1000, 4, &bytes, &got));
    ASSERT_GE(got, 4u);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(bytes), got) == Bytes.substr(1000, got));
    const unsigned char* first = bytes;
    ASSERT_TRUE(viewAt(File, 1000, 4, &bytes, &got));
    EXPECT_EQ(got, 4u) << "viewAt gives no more than it is asked";
    EXPECT_EQ(bytes, first);

    const long calls = readCalls();
    std::string beside(100, '\x55');
    EXPECT_EQ(readBeside(File, FileSize - 50, beside.data(), beside.size()), 50u);
    EXPECT_TRUE(beside.substr(0, 50) == Bytes.substr(FileSize - 50));
    EXPECT_EQ(readCalls(), calls + 1);
    ASSERT_TRUE(viewAhead(File, 1004, 4, &bytes, &got));
    EXPECT_EQ(bytes, first + 4) << "the window is where it was";
    EXPECT_EQ(readCalls(), calls + 1);

    // At the end of the file, what it holds; past it, nothing; more than
    // the window holds, not held (readAt still reads it).
    ASSERT_TRUE(viewAhead(File, FileSize - 3, 4, &bytes, &got));
    EXPECT_EQ(got, 3u);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(bytes), got) == Bytes.substr(FileSize - 3));
    ASSERT_TRUE(viewAhead(File, FileSize, 4, &bytes, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(viewAhead(File, 0, size_t{1} << 20, &bytes, &got));
    EXPECT_EQ(readBeside(File, FileSize, beside.data(), 1), 0u);
}

TEST_F(Reads, AnOperationTakesTheFileAsItIsNow) {
    int fd = open(Path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    {
        FileOperation operation;
        EXPECT_EQ(read(0, 4), Bytes.substr(0, 4));
        ASSERT_EQ(pwrite(fd, "WXYZ", 4, 0), 4);
        ASSERT_EQ(pwrite(fd, "MORE", 4, static_cast<off_t>(FileSize)), 4);
        // The size taken at the operation's first read bounds every read in it,
        // and what it read is served again.
        EXPECT_EQ(read(FileSize, 4), "");
        EXPECT_EQ(fileSize(File), FileSize);
        EXPECT_EQ(read(0, 4), Bytes.substr(0, 4));
        {
            // One begun inside it starts afresh.
            FileOperation inner;
            EXPECT_EQ(read(0, 4), "WXYZ");
            EXPECT_EQ(read(FileSize, 10), "MORE");
        }
    }
    {
        FileOperation operation;
        EXPECT_EQ(read(0, 4), "WXYZ");
        EXPECT_EQ(read(FileSize, 10), "MORE");
    }

    // Outside any operation each read takes the file as it is.
    ASSERT_EQ(ftruncate(fd, 6), 0);
    EXPECT_EQ(fileSize(File), 6u);
    EXPECT_EQ(read(0, 100), "WXYZ" + Bytes.substr(4, 2));
    ASSERT_EQ(pwrite(fd, "Q", 1, 1), 1);
    EXPECT_EQ(read(0, 100), "WQYZ" + Bytes.substr(4, 2));
    EXPECT_EQ(read(1000, 4), "");
    close(fd);
}

TEST(OpenFiles, AreAllClosedAtTheEnd) {
    harness::TempDir temp;
    writeFile(temp.path("a.crd"), "MGC");
    CardFile* files[3];
    for (auto& file : files) {
        file = openCardFile(temp.path("a.crd").c_str());
        ASSERT_NE(file, nullptr);
    }
    closeCardFile(files[1]);
    EXPECT_EQ(closeAllFiles(), 2);
    EXPECT_EQ(closeAllFiles(), 0);
    closeCardFile(nullptr);
    char byte;
    EXPECT_EQ(readAt(nullptr, 0, &byte, 1), 0u);
}

}  // namespace
