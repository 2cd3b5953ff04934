// Pictures into files: what a picture is called, which form it goes out in,
// and the files themselves, made only inside the folder opened for the run.
#include "export/picturefiles.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "export/pngwrite.h"
#include "deck/littleendian.h"
#include "platform/writes.h"

namespace exporting {

// ==== what a picture is ======================================================

PictureSummary summarizePicture(const deck::CardLayoutType& layout) {
    PictureSummary s;
    if (layout.Type != deck::CardPicture) return s;
    const PictureInfoType& p = layout.Picture;
    s.Width = p.Width;
    s.Height = p.Height;
    // The stored kind decides first; only a picture with no kind of its own is described by its
    // object.
    switch (p.Kind) {
    case PictureKind::MonoBitmap:
    case PictureKind::Bitmap16: s.Kind = "bitmap"; break;
    case PictureKind::Dib: s.Kind = "dib"; break;
    case PictureKind::Metafile:
        s.Kind = "metafile";
        s.Metric = true;
        break;
    case PictureKind::Clipboard: s.Kind = "clipboard"; break;
    case PictureKind::None:
        switch (p.Object) {
        // A bitmap whose bytes do not fill it: one all the same, of that size.
        case ObjectKind::MgcBitmap: s.Kind = "bitmap"; break;
        case ObjectKind::Embedded: s.Kind = "object"; break;
        case ObjectKind::Linked: s.Kind = "link"; break;
        default: s.Kind = "unknown"; break;
        }
        // Only an MgcBitmap keeps its stored size here; an object, a link and an unknown one
        // report 0 by 0.
        if (p.Object != ObjectKind::MgcBitmap) s.Width = s.Height = 0;
        break;
    }
    // An unknown object overrides whatever the switch chose, size and Metric included. This
    // matches planFor, which makes no file for one.
    if (p.Object == ObjectKind::Unknown) {
        s = PictureSummary{};
        s.Kind = "unknown";
    }
    return s;
}

// ==== names ==================================================================

std::string pictureBaseName(const char* deckName) {
    const char* last = deckName;
    for (const char* p = deckName; *p; ++p)
        if (*p == '/' || *p == '\\') last = p + 1;
    // Only the last extension is cut, and a dot that begins the name does not count as one:
    // "a/my.deck.crd" gives "my_deck", and ".crd" gives "_crd".
    const char* dot = std::strrchr(last, '.');
    const char* end = dot && dot != last ? dot : last + std::strlen(last);
    std::string base;
    for (const char* p = last; p < end && base.size() < 64; ++p) {
        const char c = *p;
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        base += plain ? c : '_';
    }
    // A path that ends in a separator leaves no name at all.
    if (base.empty()) base = "CARDS";
    return base;
}

std::string cardFileStem(const std::string& base, long number) {
    char digits[24];
    // Five digits are a minimum, not a limit: 7 becomes "-00007" and 123456 becomes "-123456".
    std::snprintf(digits, sizeof digits, "-%05ld", number);
    return base + digits;
}

std::string pictureFileName(const std::string& base, long number, const char* extension) {
    return cardFileStem(base, number) + "." + extension;
}

// ==== which form =============================================================

namespace {

enum class Form { None, Png, Metafile, Bytes };

// The one decision shared by the extension, the file writer and the inline PNG, so that they agree
// on a picture's form. Image is of use only when How is Png; the other forms are copied from
// Source.
struct Plan {
    Form How = Form::None;
    deck::ByteSource Source;
    deck::Image Image;  // Png: the bitmap, open at its first row
};

// A Windows metafile's header: a memory or disk metafile of 9 header words.
bool metafileHeader(const deck::ByteSource& source) {
    unsigned char h[18];
    if (deck::readSource(source, 0, h, sizeof h) != sizeof h) return false;
    const uint16_t type = le16(h);
    // The second word is the header's own length counted in 16-bit words, so 9 stands for the 18
    // bytes read above.
    return (type == 1 || type == 2) && le16(h + 2) == 9;
}

// Bitmaps the deck library decodes go out as PNG; any other, and one it
// cannot decode, as its bytes.
Plan planFor(ExportDeck& deck, const deck::CardLayoutType& layout) {
    Plan plan;
    if (layout.Type != deck::CardPicture) return plan;
    const PictureInfoType& p = layout.Picture;
    platform::CardFile* file = deck.Deck.Stream;
    if (p.Object == ObjectKind::Unknown) return plan;
    plan.Source = deck::inFile(file, p.DataOffset, p.DataLength);
    switch (p.Kind) {
    case PictureKind::MonoBitmap:
    case PictureKind::Bitmap16:
    case PictureKind::Dib:
        // Opening the bitmap is the test of whether it can be decoded. On success plan.Image is
        // ready for the PNG writer; on any other status the stored bytes go out instead.
        plan.How = deck::openPicture(file, p, plan.Image) == deck::ImageStatus::Ok ? Form::Png : Form::Bytes;
        break;
    case PictureKind::Metafile: plan.How = metafileHeader(plan.Source) ? Form::Metafile : Form::Bytes; break;
    case PictureKind::Clipboard: plan.How = Form::Bytes; break;
    case PictureKind::None:
        // Without a picture kind only the object's native data can be written. When there are
        // none, How stays None even if DataLength is not zero, so a link without native data gets
        // no file.
        if (p.NativeLength > 0) {
            plan.Source = deck::inFile(file, p.NativeOffset, p.NativeLength);
            plan.How = Form::Bytes;
        }
        break;
    }
    // Empty data counts as nothing to write: pictureExtension then returns null and
    // writePictureFile fails, instead of an empty file being made.
    if (plan.How == Form::Bytes && plan.Source.Length == 0) plan.How = Form::None;
    return plan;
}

// ==== writing files ==========================================================

bool writeAll(int fd, const void* data, size_t n, std::string& why) {
    const int error = platform::writeAll(fd, data, n);
    if (error != 0) why = std::strerror(error);
    return error == 0;
}

// Copies in pieces of at most 64 KiB, so memory use does not grow with the picture: 150000 bytes
// go as 65536, 65536 and 18928. A short read is an error, since the source's length was promised
// by the deck. The file may be partly written by then; writeNewFile leaves nothing of it when this
// returns false.
bool copyBytes(int fd, const deck::ByteSource& source, std::string& why) {
    std::vector<unsigned char> buffer(size_t{64} << 10);
    for (uint64_t at = 0; at < source.Length;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), source.Length - at));
        if (deck::readSource(source, at, buffer.data(), want) != want) {
            why = "the picture's bytes cannot be read";
            return false;
        }
        if (!writeAll(fd, buffer.data(), want, why)) return false;
        at += want;
    }
    return true;
}

void putLe16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

// The placeable header's frame: the window that the metafile's own
// SetWindowOrg and SetWindowExt records set, in its logical units, and the
// units an inch from the picture's stored size; failing those, the stored
// size itself in twips.
void metafileFrame(const deck::ByteSource& source, const PictureInfoType& p, int16_t (&box)[4], uint16_t& inch) {
    int32_t orgX = 0, orgY = 0, extX = 0, extY = 0;
    bool haveExt = false;
    // The records start right after the 18-byte header.
    uint64_t at = 18;
    // The search ends after 256 records, which bounds the work on a long metafile that never sets
    // its window extent.
    for (int records = 0; records < 256; ++records) {
        unsigned char r[10];
        if (deck::readSource(source, at, r, sizeof r) < 6) break;
        const uint32_t words = le32(r);
        const uint16_t function = le16(r + 4);
        // A record is at least 3 words, its 32-bit size and its function. A smaller size would
        // barely move the position, and zero would not move it at all; function 0 marks the end of
        // the records.
        if (words < 3 || function == 0) break;
        // Both window records store y before x.
        const auto y = static_cast<int16_t>(le16(r + 6)), x = static_cast<int16_t>(le16(r + 8));
        // Five words are the 3 of the record's head and the 2 coordinates. A later origin replaces
        // an earlier one, but only those before the first extent count, as the extent ends the
        // loop.
        if (function == 0x020B && words >= 5) orgX = x, orgY = y;
        if (function == 0x020C && words >= 5) {
            extX = x, extY = y;
            haveExt = true;
            break;
        }
        // Record sizes count 16-bit words, hence the doubling to bytes.
        at += uint64_t{words} * 2;
    }
    // The frame's corners are 16-bit fields, and origin plus extent can pass that range: 30000 +
    // 10000 is held at 32767 instead of wrapping to a negative number.
    auto clamp16 = [](int64_t v) {
        return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
    };
    const int64_t metricX = p.Width > 0 ? int64_t{p.Width} : (p.XExt > 0 ? int64_t{p.XExt} : 0);
    if (haveExt && extX != 0 && extY != 0) {
        box[0] = clamp16(orgX), box[1] = clamp16(orgY);
        box[2] = clamp16(int64_t{orgX} + extX), box[3] = clamp16(int64_t{orgY} + extY);
        // Units an inch are the extent over the width in inches, with 2540 hundredths of a
        // millimetre to the inch and half the divisor added to round. An extent of 1000 over a
        // width of 5080 (two inches) gives 500. A negative extent, a mirrored axis, counts by its
        // size. The result is held to 1 to 65535 to fit its field and never be zero.
        const int64_t units =
            metricX > 0 ? (int64_t{extX < 0 ? -extX : extX} * 2540 + metricX / 2) / metricX : 1440;
        inch = static_cast<uint16_t>(units < 1 ? 1 : units > 65535 ? 65535 : units);
        return;
    }
    const int64_t metricY = p.Height > 0 ? int64_t{p.Height} : (p.YExt > 0 ? int64_t{p.YExt} : 0);
    box[0] = box[1] = 0;
    // 1440 twips make an inch, so a width of 5080 becomes 2880. A missing measure counts as one
    // inch.
    box[2] = clamp16(metricX > 0 ? metricX * 1440 / 2540 : 1440);
    box[3] = clamp16(metricY > 0 ? metricY * 1440 / 2540 : 1440);
    inch = 1440;
}

bool writeWmf(int fd, const deck::ByteSource& source, const PictureInfoType& p, std::string& why) {
    // The zeros matter: the handle at byte 4 and the reserved field at bytes 16 to 19 are not set
    // below and must be 0.
    unsigned char h[22] = {};
    const uint32_t key = 0x9AC6CDD7u;
    putLe16(h, key & 0xFFFF);
    putLe16(h + 2, key >> 16);
    int16_t box[4];
    uint16_t inch;
    metafileFrame(source, p, box, inch);
    // The cast keeps the bit pattern of negative corners: -1 is stored as FF FF.
    for (int i = 0; i < 4; ++i) putLe16(h + 6 + 2 * i, static_cast<uint16_t>(box[i]));
    putLe16(h + 14, inch);
    // The checksum is the XOR of the ten words before it, so it has to come after every other
    // field is in place.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= le16(h + 2 * i);
    putLe16(h + 20, sum);
    return writeAll(fd, h, sizeof h, why) && copyBytes(fd, source, why);
}

const char* extensionOf(Form how) {
    switch (how) {
    case Form::Png: return "png";
    case Form::Metafile: return "wmf";
    case Form::Bytes: return "bin";
    case Form::None: break;
    }
    return nullptr;
}

}  // namespace

const char* pictureExtension(ExportDeck& deck, const deck::CardLayoutType& layout) {
    // Makes the whole plan, opening a bitmap to see whether it decodes, only to learn the form.
    // writePictureFile plans again by the same rules, so a name built with this extension fits the
    // contents. Null means there is no file to make.
    return extensionOf(planFor(deck, layout).How);
}

FileWrite writePictureFile(const OutputFolder& folder, const std::string& name, ExportDeck& deck,
                           const deck::CardLayoutType& layout, std::string& why) {
    Plan plan = planFor(deck, layout);
    // Tested before writeNewFile is called, so that no file is begun for a picture without data.
    if (plan.How == Form::None) {
        why = "nothing to write";
        return FileWrite::Failed;
    }
    return writeNewFile(
        folder, name,
        [&](int fd, std::string& failed) {
            // The lambda refers to this function's plan and layout, so it must run before the
            // function returns. plan is not const because the PNG writer is handed the opened
            // image itself.
            switch (plan.How) {
            case Form::Png: return writeImagePng(fd, plan.Image, failed);
            case Form::Metafile: return writeWmf(fd, plan.Source, layout.Picture, failed);
            case Form::Bytes: return copyBytes(fd, plan.Source, failed);
            case Form::None: break;
            }
            return false;
        },
        why);
}

// A page holds at most this much of one picture.
constexpr size_t MaxInlinePng = size_t{32} << 20;

bool picturePng(ExportDeck& deck, const deck::CardLayoutType& layout, std::string& png, std::string& why) {
    // Cleared first, so that a picture that does not go out as PNG returns false with an empty
    // reason, which a caller can tell from an encoding that failed with one.
    why.clear();
    Plan plan = planFor(deck, layout);
    if (plan.How != Form::Png) return false;
    return imagePngBytes(plan.Image, MaxInlinePng, png, why);
}

}  // namespace exporting
