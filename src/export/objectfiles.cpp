// Objects' own files: which server made the data, and what its file looks
// like. The Packager's native data, as Windows 3.1's Packager writes it for
// an embedded file: the word 2; the label and the file's original path, each
// ended by a NUL; the icon's number and the kind of package (3 for a file of
// its own, 1 for a command line), a word each; a 32-bit length and the
// file's path (ended by a NUL); a 32-bit length and the file's bytes.
#include "export/objectfiles.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "deck/littleendian.h"
#include "platform/files.h"
#include "platform/writes.h"

namespace exporting {

namespace {

// Pieces of a name put together in one block: g++ 12 warns falsely of
// overlapping copies for a string added to a literal, at -O2 and above.
std::string joined(std::initializer_list<std::string_view> pieces) {
    size_t length = 0;
    for (std::string_view piece : pieces) length += piece.size();
    std::string out(length, '\0');
    size_t at = 0;
    for (std::string_view piece : pieces) {
        std::memcpy(out.data() + at, piece.data(), piece.size());
        at += piece.size();
    }
    return out;
}

bool is(const PictureInfoType& p, const char* className) { return std::strcmp(p.ClassName, className) == 0; }

void putLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// ==== Paintbrush ==============================================================

// A bare DIB's file header: its size and where its bits begin, past the
// header, the colour table and, for BI_BITFIELDS behind a 40-byte header,
// the three masks. False when the bytes are no DIB header.
bool bmpHeaderFor(const deck::ByteSource& dib, unsigned char (&h)[14]) {
    unsigned char d[40] = {};
    const size_t got = deck::readSource(dib, 0, d, sizeof d);
    if (got < 12) return false;
    const uint32_t headerSize = le32(d);
    uint64_t colours = 0, entry = 4;
    if (headerSize == 12) {
        const uint16_t bits = le16(d + 10);
        colours = bits <= 8 ? uint64_t{1} << bits : 0;
        entry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && got == sizeof d) {
        const uint16_t bits = le16(d + 14);
        const uint32_t compression = le32(d + 16), used = le32(d + 32);
        colours = used != 0 ? used : bits <= 8 ? uint64_t{1} << bits : 0;
        if (compression == 3 && headerSize == 40) colours += 3;  // the masks, 4 bytes each
    } else {
        return false;
    }
    const uint64_t bits = 14 + uint64_t{headerSize} + colours * entry;
    const uint64_t size = 14 + dib.Length;
    if (bits > size || size > UINT32_MAX) return false;
    h[0] = 'B';
    h[1] = 'M';
    putLe32(h + 2, static_cast<uint32_t>(size));
    putLe32(h + 6, 0);
    putLe32(h + 10, static_cast<uint32_t>(bits));
    return true;
}

// ==== Packager ================================================================

struct Cursor {
    const deck::ByteSource& Source;
    uint64_t At = 0;
    bool Ok = true;

    uint32_t u(size_t n) {
        unsigned char b[4] = {};
        if (!Ok || deck::readSource(Source, At, b, n) != n) {
            Ok = false;
            return 0;
        }
        At += n;
        return n == 2 ? le16(b) : le32(b);
    }
    // A NUL-ended string of at most 260 bytes (a Windows path), its NUL passed.
    std::string text() {
        std::string s;
        char c = 0;
        while (Ok && s.size() <= 260) {
            if (deck::readSource(Source, At, &c, 1) != 1) break;
            ++At;
            if (c == '\0') return s;
            s += c;
        }
        Ok = false;
        return s;
    }
};

// The last part of a Windows path.
std::string lastPart(const std::string& path) {
    const size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a package wraps, and its name; false when it wraps none (a
// command line) or its layout does not hold together.
bool packagedFile(const deck::ByteSource& native, deck::ByteSource& file, std::string& name) {
    Cursor c{native};
    if (c.u(2) != 2) return false;
    const std::string label = c.text();
    const std::string original = c.text();
    c.u(2);  // the icon's number
    if (c.u(2) != 3 || !c.Ok) return false;
    const uint32_t pathLength = c.u(4);
    if (!c.Ok || pathLength > 1024 || pathLength > native.Length - c.At) return false;
    std::string path(pathLength, '\0');
    if (deck::readSource(native, c.At, path.data(), pathLength) != pathLength) return false;
    c.At += pathLength;
    path = path.substr(0, path.find('\0'));
    const uint32_t length = c.u(4);
    if (!c.Ok || length > native.Length - c.At) return false;
    file = deck::partOf(native, c.At, length);
    for (const std::string& candidate : {path, label, original}) {
        name = lastPart(candidate);
        if (!name.empty()) break;
    }
    return true;
}

bool startsWith(const deck::ByteSource& source, const char* bytes, size_t n) {
    char head[8] = {};
    return n <= sizeof head && deck::readSource(source, 0, head, n) == n && std::memcmp(head, bytes, n) == 0;
}

bool copyBytes(int fd, const deck::ByteSource& source, std::string& why) {
    std::vector<unsigned char> buffer(size_t{64} << 10);
    for (uint64_t at = 0; at < source.Length;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), source.Length - at));
        if (deck::readSource(source, at, buffer.data(), want) != want) {
            why = "the object's bytes cannot be read";
            return false;
        }
        const int error = platform::writeAll(fd, buffer.data(), want);
        if (error != 0) {
            why = std::strerror(error);
            return false;
        }
        at += want;
    }
    return true;
}

}  // namespace

// ==== what an object is =======================================================

ObjectSummary summarizeObject(ExportDeck& deck, const deck::CardLayoutType& layout) {
    ObjectSummary s;
    if (layout.Type != deck::CardPicture) return s;
    const PictureInfoType& p = layout.Picture;
    if (p.Object == ObjectKind::Embedded)
        s.Kind = "embedded";
    else if (p.Object == ObjectKind::Linked)
        s.Kind = "linked";
    else
        return s;
    s.Class = p.ClassName;
    if (p.Object == ObjectKind::Linked && p.LinkLength > 0) {
        const size_t n = std::min<size_t>(p.LinkLength, MaxLinkBytes);
        s.Link.resize(n);
        s.Link.resize(platform::readAt(deck.Deck.Stream, p.LinkOffset, s.Link.data(), n));
    }
    return s;
}

std::string safeName(const std::string& name, size_t max) {
    std::string safe;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || (c == '.' && !safe.empty());
        safe += plain ? c : '_';
    }
    if (safe.size() > max) {
        // The extension stays, where there is a short one.
        const size_t dot = safe.rfind('.');
        const std::string extension =
            dot != std::string::npos && safe.size() - dot <= 16 ? safe.substr(dot) : "";
        safe = safe.substr(0, max - extension.size()) + extension;
    }
    return safe;
}

ObjectPlan planObject(ExportDeck& deck, const deck::CardLayoutType& layout) {
    ObjectPlan plan;
    if (layout.Type != deck::CardPicture) return plan;
    const PictureInfoType& p = layout.Picture;
    if (p.Object != ObjectKind::Embedded || p.NativeLength == 0) return plan;
    const deck::ByteSource native = deck::inFile(deck.Deck.Stream, p.NativeOffset, p.NativeLength);
    plan.Source = native;
    if (is(p, "PBrush") && startsWith(native, "BM", 2)) {
        plan.How = ObjectPlan::Form::Bmp;
        plan.Name = ".bmp";
    } else if (is(p, "PBrush") && bmpHeaderFor(native, plan.BmpHeader)) {
        plan.How = ObjectPlan::Form::DibAsBmp;
        plan.Name = ".bmp";
    } else if (is(p, "SoundRec") && startsWith(native, "RIFF", 4)) {
        plan.How = ObjectPlan::Form::Wav;
        plan.Name = ".wav";
    } else if (std::string name; is(p, "Package") && packagedFile(native, plan.Source, name) &&
                                 !(name = safeName(name, 100)).empty()) {
        plan.How = ObjectPlan::Form::Package;
        plan.Name = joined({"-", name});
    }
    if (plan.How == ObjectPlan::Form::None) {
        plan.Source = native;
        plan.How = ObjectPlan::Form::Bytes;
        std::string cls = safeName(p.ClassName, 40);
        plan.Name = joined({".", cls.empty() ? std::string_view("object") : std::string_view(cls), ".bin"});
    }
    return plan;
}

FileWrite writeObjectFile(const OutputFolder& folder, const std::string& name, ExportDeck&,
                          const ObjectPlan& plan, std::string& why) {
    if (plan.How == ObjectPlan::Form::None) {
        why = "nothing to write";
        return FileWrite::Failed;
    }
    return writeNewFile(
        folder, name,
        [&](int fd, std::string& failed) {
            if (plan.How == ObjectPlan::Form::DibAsBmp) {
                const int error = platform::writeAll(fd, plan.BmpHeader, sizeof plan.BmpHeader);
                if (error != 0) {
                    failed = std::strerror(error);
                    return false;
                }
            }
            return copyBytes(fd, plan.Source, failed);
        },
        why);
}

}  // namespace exporting
