// SPDX-License-Identifier: MIT
#include "tooling/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>
#include <utility>

namespace qvk::tooling {
namespace {

// Every setting that decides the bytes is given here rather than left to
// libpng's defaults, which a build of libpng may configure otherwise. One
// zlib, Debian's (the system's, or built from its sources for WebAssembly
// and Windows), gives the same stream for the same settings everywhere.
// The most compression: previews are small, written once and looked at many times.
constexpr int compression_level = Z_BEST_COMPRESSION;
// No filter: a picture of five greys is runs and repeated rows, which
// deflate finds as they are, while a filter turns the edges between greys
// into more distinct bytes; on the examples at the scales a preview is
// looked at, none gave the smallest files. A fixed filter also keeps libpng
// from choosing one row by row.
constexpr int row_filter = PNG_FILTER_NONE;
constexpr int compression_strategy = Z_DEFAULT_STRATEGY;
constexpr int memory_level = 8;   // zlib's default, named so that no build's default decides it
constexpr int window_bits = 15;   // the largest window, so that the row above stays in reach at any width
constexpr int bit_depth = 8;

constexpr std::size_t message_size = 200;  // libpng's reasons are one short line

struct Sink {
    std::vector<std::uint8_t> bytes;
    bool out_of_memory = false;
    std::array<char, message_size> message{};
};

void append(png_structp png, png_bytep data, std::size_t size)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    try {
        sink->bytes.insert(sink->bytes.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        sink->out_of_memory = true;
    }
    // Outside the handler: png_error leaves by longjmp.
    if (sink->out_of_memory) png_error(png, "out of memory");
}

void flush(png_structp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    std::snprintf(sink->message.data(), sink->message.size(), "%s", message);
    png_longjmp(png, 1);
}

// A warning is no failure: the file is still whole.
void on_warning(png_structp, png_const_charp) {}

// Nothing with a destructor lives in this frame or in the callbacks'
// frames when an error leaves by longjmp back to its setjmp.
bool write_rows(png_structp png, png_infop info, int width, int height, int channels, const std::uint8_t* samples)
{
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth,
                 channels == grey_channels ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The samples are sRGB values, as the panel's greys and a bitmap's colours are.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, row_filter);
    png_set_compression_level(png, compression_level);
    png_set_compression_strategy(png, compression_strategy);
    png_set_compression_mem_level(png, memory_level);
    png_set_compression_window_bits(png, window_bits);
    png_write_info(png, info);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y) png_write_row(png, samples + static_cast<std::size_t>(y) * row_bytes);
    png_write_end(png, info);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(int width, int height, int channels, std::span<const std::uint8_t> samples)
{
    if (width <= 0 || height <= 0) return Failure{"a PNG needs at least one pixel"};
    if (channels != grey_channels && channels != rgb_channels) return Failure{"a PNG here is grey or red, green and blue"};
    if (samples.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels)) {
        return Failure{"fewer samples than pixels"};
    }
    Sink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (png == nullptr) return Failure{"out of memory"};
    png_infop info = png_create_info_struct(png);
    bool written = false;
    if (info != nullptr) {
        png_set_write_fn(png, &sink, append, flush);
        written = write_rows(png, info, width, height, channels, samples.data());
    } else {
        sink.out_of_memory = true;
    }
    png_destroy_write_struct(&png, &info);
    if (written) return std::move(sink.bytes);
    return Failure{sink.message[0] != '\0' ? sink.message.data() : "out of memory"};
}

Result<std::vector<std::uint8_t>> encode_preview_png(const qvk::prep::LevelImage& levels, const qvk::prep::Greys& greys,
                                                     int scale)
{
    const qvk::prep::GreyImage preview = qvk::prep::preview_pixels(levels, greys, scale);
    return encode_png(preview.width, preview.height, grey_channels, preview.pixels);
}

}  // namespace qvk::tooling
