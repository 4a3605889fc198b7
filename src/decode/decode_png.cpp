// SPDX-License-Identifier: MIT
// PNG through libpng, from memory or from a file read as libpng consumes
// it. libpng reports errors by longjmp: the
// frame that calls setjmp holds nothing with a destructor, and its message
// goes into a fixed buffer. The ancillary chunks are skipped unread, and no
// chunk may claim more than the file holds, so that a small file cannot make
// libpng allocate what it claims.
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "decode/decoders.h"

namespace qvk::decode {
namespace {

constexpr std::size_t message_capacity = 200;

// deflate codes at most 1032 bytes in one: a picture needing more rows than
// the rest of the file can inflate to is cut short.
constexpr std::uint64_t deflate_max_ratio = 1032;

// The chunks read: the picture's own. Every other one is skipped unread;
// libpng takes their names as four letters and a NUL each.
constexpr int chunk_name_size = 5;
constexpr png_byte skipped_chunks[] = {
    'b', 'K', 'G', 'D', '\0', 'c', 'H', 'R', 'M', '\0', 'e', 'X', 'I', 'f', '\0', 'g', 'A', 'M', 'A', '\0',
    'h', 'I', 'S', 'T', '\0', 'i', 'C', 'C', 'P', '\0', 'i', 'T', 'X', 't', '\0', 'o', 'F', 'F', 's', '\0',
    'p', 'C', 'A', 'L', '\0', 'p', 'H', 'Y', 's', '\0', 's', 'B', 'I', 'T', '\0', 's', 'C', 'A', 'L', '\0',
    's', 'P', 'L', 'T', '\0', 's', 'R', 'G', 'B', '\0', 't', 'E', 'X', 't', '\0', 't', 'I', 'M', 'E', '\0',
    'z', 'T', 'X', 't', '\0'};
constexpr int skipped_chunk_count = sizeof skipped_chunks / chunk_name_size;

// The bytes read from a file at a time, for a decode that reads as it goes.
constexpr std::size_t stream_step = std::size_t{64} << 10;

struct Source {
    std::span<const std::uint8_t> file;  // the whole file, or what is buffered of a stream
    std::size_t at = 0;
    // A stream: read refills file from buffer; size is the whole file's.
    const ReadStep* read = nullptr;
    std::vector<std::uint8_t> buffer;
    std::uint64_t size = 0;
    std::uint64_t consumed = 0;
    std::exception_ptr read_error;  // thrown by read, passed on once libpng is gone
    bool in_pixels = false;  // past the header: any error now is damaged data
    char message[message_capacity] = {};

    [[nodiscard]] std::uint64_t remaining() const
    {
        if (read == nullptr) return file.size() - at;
        return consumed < size ? size - consumed : 0;  // a file may grow while it is read
    }
};

void on_error(png_structp png, png_const_charp message)
{
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    std::strncpy(source->message, message, message_capacity - 1);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Refills a stream's buffer; false at the end of the file or on a read
// error, which is kept for the caller (no exception may cross libpng).
bool refill(Source& source)
{
    try {
        source.buffer.resize(stream_step);
        source.buffer.resize((*source.read)(source.buffer));
    } catch (...) {
        source.read_error = std::current_exception();
        return false;
    }
    source.file = source.buffer;
    source.at = 0;
    return !source.buffer.empty();
}

void on_read(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    while (length > 0) {
        if (source->at == source->file.size() && (source->read == nullptr || !refill(*source))) {
            png_error(png, source->read_error ? "read error" : "file cut short");
        }
        const std::size_t count = std::min(length, source->file.size() - source->at);
        std::memcpy(out, source->file.data() + source->at, count);
        source->at += count;
        source->consumed += count;
        out += count;
        length -= count;
    }
}

enum class Step { done, too_large, over_memory, cut_short, index_past_palette, failed };

// A palette picture's colours, expanded here rather than by libpng, which
// gives an index past PLTE as black and lets it pass with no more than a
// warning: the picture would be wrong.
struct Palette {
    static constexpr std::size_t most_entries = 256;  // 8-bit indices
    std::array<std::array<std::uint8_t, 4>, most_entries> colours{};
    int entries = 0;
    int index_past = 0;  // an index found past the entries, if any

    // PLTE and tRNS: entries tRNS leaves out are opaque.
    void read(png_structp png, png_infop info)
    {
        png_colorp plte = nullptr;
        png_get_PLTE(png, info, &plte, &entries);
        png_bytep alphas = nullptr;
        int alpha_count = 0;
        png_get_tRNS(png, info, &alphas, &alpha_count, nullptr);
        for (int i = 0; i < entries; ++i) {
            const std::uint8_t alpha = i < alpha_count ? alphas[i] : std::uint8_t{0xFF};
            colours[static_cast<std::size_t>(i)] = {plte[i].red, plte[i].green, plte[i].blue, alpha};
        }
    }

    // A row of width indices, a byte each, to RGBA in place (from its end, so
    // that no index is overwritten before it is read); false at an index past
    // the entries.
    bool expand(std::uint8_t* row, std::size_t width)
    {
        for (std::size_t x = width; x-- > 0;) {
            const std::uint8_t index = row[x];
            if (index >= entries) {
                index_past = index;
                return false;
            }
            std::copy_n(colours[index].begin(), 4, row + x * 4);
        }
        return true;
    }
};

// Reads the header, sets the transforms that give 8-bit RGBA, then, once the
// size has passed the limits, the rows into pixels.
Step read(png_structp png, png_infop info, Source& source, const DecodeHint& hint, Decoded& decoded,
          std::vector<png_bytep>& rows, std::vector<std::uint8_t>& row, Palette& palette)
{
    RgbaImage& image = decoded.image;
    if (setjmp(png_jmpbuf(png))) return Step::failed;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!size_allowed(hint, width, height)) return Step::too_large;
    const unsigned bits_per_pixel = unsigned{png_get_channels(png, info)} * png_get_bit_depth(png, info);
    if (!file_can_hold(width, height, source.remaining(), deflate_max_ratio * 8 / bits_per_pixel)) {
        return Step::cut_short;
    }

    const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        palette.read(png, info);
        png_set_packing(png);  // an index a byte
    } else {
        png_set_expand(png);  // grey below 8 bits to 8, tRNS to alpha
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    source.in_pixels = true;
    // Row by row where the picture has no interlace passes and the sink takes rows.
    if (hint.rows != nullptr && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE &&
        hint.rows->begin(static_cast<int>(width), static_cast<int>(height))) {
        decoded.reservation = budget_of(hint).reserve(std::size_t{width} * 4);
        decoded.streamed = true;
        decoded.stored_width = static_cast<int>(width);
        decoded.stored_height = static_cast<int>(height);
        row.resize(std::size_t{width} * 4);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            if (indexed && !palette.expand(row.data(), width)) return Step::index_past_palette;
            hint.rows->row(static_cast<int>(y), row.data());
        }
        png_read_end(png, nullptr);
        return Step::done;
    }
    // Whole (interlaced, or for a caller that takes no rows): refused where
    // the picture passes what its file may take.
    const std::uint64_t file_size = source.read == nullptr ? source.file.size() : source.size;
    if (std::uint64_t{width} * height * 4 > input_memory_limit(file_size)) return Step::over_memory;
    decoded.reservation = budget_of(hint).reserve(std::size_t{width} * height * 4);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(std::size_t{width} * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + std::size_t{y} * width * 4;
    png_read_image(png, rows.data());
    for (png_uint_32 y = 0; y < height && indexed; ++y) {
        if (!palette.expand(rows[y], width)) return Step::index_past_palette;
    }
    png_read_end(png, nullptr);
    return Step::done;
}

Result<Decoded> decode_png_from(Source& source, const DecodeHint& hint)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
    if (png == nullptr) return decode_failure("PNG", "out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return decode_failure("PNG", "out of memory");
    }
    png_set_read_fn(png, &source, on_read);
    png_set_user_limits(png, max_picture_side, max_picture_side);
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(std::min<std::uint64_t>(source.remaining(), max_png_chunk_bytes)));
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped_chunks, skipped_chunk_count);

    Decoded decoded;
    decoded.format = "PNG";
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> row;
    Palette palette;
    const Step step = read(png, info, source, hint, decoded, rows, row, palette);
    const std::size_t width = png_get_image_width(png, info);
    const std::size_t height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (source.read_error) std::rethrow_exception(source.read_error);
    switch (step) {
    case Step::done:
        return decoded;
    case Step::too_large:
        return decode_failure("PNG", "unsupported size " + std::to_string(width) + " x " + std::to_string(height));
    case Step::over_memory:
        return too_large_to_convert("PNG", source.read == nullptr ? source.file.size() : source.size);
    case Step::cut_short:
        return damaged("PNG", "file too short for " + std::to_string(width) + " x " + std::to_string(height));
    case Step::index_past_palette:
        return damaged("PNG", "palette index " + std::to_string(palette.index_past) + " past the end of PLTE");
    case Step::failed:
        break;
    }
    const std::string message = source.message;
    const bool corrupt = source.in_pixels || message.find("CRC") != std::string::npos || message == "file cut short";
    return corrupt ? damaged("PNG", message) : decode_failure("PNG", message);
}

}  // namespace

Result<Decoded> decode_png(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    Source source;
    source.file = file;
    return decode_png_from(source, hint);
}

Result<Decoded> decode_png_stream(std::span<const std::uint8_t> first, const ReadStep& read, std::uint64_t file_size,
                          const DecodeHint& hint)
{
    Source source;
    source.buffer.assign(first.begin(), first.end());
    source.file = source.buffer;
    source.read = &read;
    source.size = file_size;
    return decode_png_from(source, hint);
}

}  // namespace qvk::decode
