// SPDX-License-Identifier: MIT
// PNG through libpng, from memory. libpng reports errors by longjmp: the
// frame that calls setjmp holds nothing with a destructor, and its message
// goes into a fixed buffer.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "decoders.h"
#include "prep/bmp_reader.h"

namespace qvk::prep {
namespace {

constexpr std::size_t message_capacity = 200;

struct Source {
    std::span<const std::uint8_t> file;
    std::size_t at = 0;
    char message[message_capacity] = {};
};

void on_error(png_structp png, png_const_charp message)
{
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    std::strncpy(source->message, message, message_capacity - 1);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->file.size() - source->at < length) png_error(png, "file cut short");
    std::memcpy(out, source->file.data() + source->at, length);
    source->at += length;
}

enum class Step { done, too_large, failed };

// Reads the header, sets the transforms that give 8-bit RGBA, then, once the
// size has passed the limits, the rows into pixels.
Step read(png_structp png, png_infop info, RgbaImage& image, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png))) return Step::failed;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!picture_size_allowed(width, height)) return Step::too_large;

    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(std::size_t{width} * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + std::size_t{y} * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return Step::done;
}

}  // namespace

Decoded decode_png(std::span<const std::uint8_t> file)
{
    Source source;
    source.file = file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
    if (png == nullptr) return decode_failure("PNG", "out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return decode_failure("PNG", "out of memory");
    }
    png_set_read_fn(png, &source, on_read);

    Decoded decoded;
    decoded.format = "PNG";
    std::vector<png_bytep> rows;
    const Step step = read(png, info, decoded.image, rows);
    const std::size_t width = png_get_image_width(png, info);
    const std::size_t height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    switch (step) {
    case Step::done:
        decoded.ok = true;
        return decoded;
    case Step::too_large:
        return decode_failure("PNG", "unsupported size " + std::to_string(width) + " x " + std::to_string(height));
    case Step::failed:
        break;
    }
    return decode_failure("PNG", source.message);
}

}  // namespace qvk::prep
