// PNG files through libpng: the image's form and palette into the PNG's
// header, then its rows as the deck library decodes them.
#include "export/pngwrite.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "platform/writes.h"

namespace exporting {

namespace {

struct PngTarget {
    int Fd;
    int Error = 0;
};

void writeToFd(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    const int error = platform::writeAll(target->Fd, data, length);
    if (error != 0) {
        target->Error = error;
        png_error(png, "write failed");
    }
}

void flushNothing(png_structp) {}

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

}  // namespace

// libpng reports errors by longjmp back here: nothing in this frame is
// changed after setjmp but through pointers, and every C++ object is made
// before it.
bool writeImagePng(int fd, deck::Image& image, std::string& why) {
    const PngFormat format = formatOf(image);
    PngTarget target{fd};
    deck::ImageStatus rowStatus = deck::ImageStatus::Ok;
    deck::ImageStatus* rowStatusAt = &rowStatus;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        why = "out of memory";
        return false;
    }
    png_set_write_fn(png, &target, writeToFd, flushNothing);
    if (setjmp(png_jmpbuf(png))) {
        const int error = static_cast<const PngTarget*>(png_get_io_ptr(png))->Error;
        png_destroy_write_struct(&png, &info);
        why = error ? std::strerror(error) : "cannot encode the picture";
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

}  // namespace exporting
