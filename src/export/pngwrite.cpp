// PNG files through libpng: the image's form and palette into the PNG's
// header, then its rows as the deck library decodes them.
#include "export/pngwrite.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "platform/writes.h"

namespace exporting {

namespace {

// Where the bytes go: a file, or memory up to a limit.
struct PngTarget {
    int Fd = -1;
    std::string* Bytes = nullptr;
    size_t Limit = 0;
    int Error = 0;          // errno of the failed write
    char Problem[96] = {};  // libpng's own words for any other failure
};

void writeToTarget(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    if (target->Bytes) {
        if (length > target->Limit - target->Bytes->size()) {
            target->Error = EFBIG;
            png_error(png, "too large");
        }
        target->Bytes->append(reinterpret_cast<const char*>(data), length);
        return;
    }
    const int error = platform::writeAll(target->Fd, data, length);
    if (error != 0) {
        target->Error = error;
        png_error(png, "write failed");
    }
}

void flushNothing(png_structp) {}

// libpng's errors come here instead of its own line on standard error: the
// words are kept for our message, and the write is left as libpng wants.
[[noreturn]] void keepError(png_structp png, png_const_charp what) {
    auto* target = static_cast<PngTarget*>(png_get_error_ptr(png));
    if (target && what) {
        std::strncpy(target->Problem, what, sizeof target->Problem - 1);
        target->Problem[sizeof target->Problem - 1] = '\0';
    }
    png_longjmp(png, 1);
}

void quietWarning(png_structp, png_const_charp) {}

struct PngFormat {
    int ColourType = PNG_COLOR_TYPE_RGB, BitDepth = 8;
    png_color Palette[256] = {};
};

PngFormat formatOf(const deck::Image& image) {
    PngFormat f;
    if (image.Form == deck::PixelForm::Mono) {
        f.ColourType = PNG_COLOR_TYPE_GRAY;
        f.BitDepth = 1;
    } else if (image.Form == deck::PixelForm::Indexed) {
        f.ColourType = PNG_COLOR_TYPE_PALETTE;
        f.BitDepth = image.Bits;
        for (size_t i = 0; i < 256; ++i)
            f.Palette[i] = png_color{image.Palette[i].R, image.Palette[i].G, image.Palette[i].B};
    }
    return f;
}

// libpng reports errors by longjmp back here: nothing in this frame is
// changed after setjmp but through pointers, and every C++ object is made
// before it.
bool writePng(PngTarget& target, deck::Image& image, std::string& why) {
    const PngFormat format = formatOf(image);
    deck::ImageStatus rowStatus = deck::ImageStatus::Ok;
    deck::ImageStatus* rowStatusAt = &rowStatus;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, keepError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        why = "out of memory";
        return false;
    }
    png_set_write_fn(png, &target, writeToTarget, flushNothing);
    if (setjmp(png_jmpbuf(png))) {
        const auto* failed = static_cast<const PngTarget*>(png_get_error_ptr(png));
        const int error = failed->Error;
        const std::string problem = failed->Problem;
        png_destroy_write_struct(&png, &info);
        why = error ? std::string(std::strerror(error))
                    : "cannot encode the picture" + (problem.empty() ? std::string() : " (" + problem + ")");
        return false;
    }
    png_set_IHDR(png, info, image.Width, image.Height, format.BitDepth, format.ColourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (format.ColourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, format.Palette, 1 << format.BitDepth);
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.Height; ++y) {
        const uint8_t* row = nullptr;
        *rowStatusAt = deck::nextRow(image, &row);
        if (*rowStatusAt != deck::ImageStatus::Ok) break;
        png_write_row(png, row);
    }
    if (*rowStatusAt == deck::ImageStatus::Ok) png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (*rowStatusAt != deck::ImageStatus::Ok) {
        why = deck::imageStatusText(*rowStatusAt);
        return false;
    }
    return true;
}

}  // namespace

bool writeImagePng(int fd, deck::Image& image, std::string& why) {
    PngTarget target;
    target.Fd = fd;
    return writePng(target, image, why);
}

bool imagePngBytes(deck::Image& image, size_t limit, std::string& bytes, std::string& why) {
    PngTarget target;
    target.Bytes = &bytes;
    target.Limit = limit;
    bytes.clear();
    if (writePng(target, image, why)) return true;
    if (target.Error == EFBIG) why = "too large to show";
    return false;
}

}  // namespace exporting
