// SPDX-License-Identifier: MIT
// Builds palette bitmaps in memory: the project's own fixtures for tests,
// examples, benchmarks and fuzz seeds.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace qvk::fixture {

struct Colour {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
};

struct BmpLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;       // negative: rows stored top row first
    std::uint16_t bit_count = 8;   // 1, 2, 4 or 8 from pixels; any with stored
    std::vector<Colour> palette;   // written as given, 4 bytes an entry
    // Palette indices, top row first, width x |height| of them.
    std::vector<std::uint8_t> pixels;
    std::uint32_t info_size = 40;  // 40, 108 or 124 as common tools write
    std::uint32_t compression = 0;
    bool write_clr_used = true;    // biClrUsed = palette entries written
    // Colour masks (BITFIELDS): behind a 40-byte header, else inside it at offset 54.
    std::vector<std::uint32_t> masks{};
    // Pixel data written as it is instead of pixels: RLE streams, true colour.
    std::vector<std::uint8_t> stored{};
};

inline void put_le16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_le32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    put_le16(b, at, v & 0xFFFF);
    put_le16(b, at + 2, v >> 16);
}

// Where each header field stands: the 14-byte file header, then the
// information header. Tests and seeds patch fields here to make the files
// that no tool writes.
constexpr std::size_t file_header_size = 14;
constexpr std::size_t file_size_at = 2;
constexpr std::size_t off_bits_at = 10;
constexpr std::size_t info_size_at = 14;
constexpr std::size_t width_at = 18;
constexpr std::size_t height_at = 22;
constexpr std::size_t planes_at = 26;
constexpr std::size_t bit_count_at = 28;
constexpr std::size_t compression_at = 30;
constexpr std::size_t image_size_at = 34;
constexpr std::size_t x_pixels_per_metre_at = 38;
constexpr std::size_t y_pixels_per_metre_at = 42;
constexpr std::size_t clr_used_at = 46;
constexpr std::uint32_t pixels_per_metre_72_dpi = 2835;

// Copies with one field changed or the end cut off, so that a table of
// cases can name each file in one expression.
inline std::vector<std::uint8_t> with_le16(std::vector<std::uint8_t> file, std::size_t at, std::uint16_t v)
{
    put_le16(file, at, v);
    return file;
}

inline std::vector<std::uint8_t> with_le32(std::vector<std::uint8_t> file, std::size_t at, std::uint32_t v)
{
    put_le32(file, at, v);
    return file;
}

inline std::vector<std::uint8_t> cut(std::vector<std::uint8_t> file, std::size_t length)
{
    file.resize(length);
    return file;
}

// Byte sequences for work files and packed streams.
inline std::vector<std::uint8_t> repeated(std::size_t count, std::uint8_t value)
{
    return std::vector<std::uint8_t>(count, value);
}

inline std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline std::size_t stored_row_bytes(std::int32_t width, std::uint16_t bit_count)
{
    const std::size_t bits = static_cast<std::size_t>(width < 0 ? 0 : width) * bit_count;
    return (bits + 31) / 32 * 4;
}

inline std::vector<std::uint8_t> build_bmp(const BmpLayout& layout)
{
    const std::size_t rows = static_cast<std::size_t>(std::abs(static_cast<long long>(layout.height)));
    const std::size_t width = static_cast<std::size_t>(layout.width < 0 ? 0 : layout.width);
    const std::size_t stride = stored_row_bytes(layout.width, layout.bit_count);
    const std::size_t masks_behind = layout.info_size < 52 ? 4 * layout.masks.size() : 0;
    const std::size_t palette_at = file_header_size + layout.info_size + masks_behind;
    const std::size_t pixels_at = palette_at + 4 * layout.palette.size();
    const bool as_stored = !layout.stored.empty();
    const std::size_t image_size = as_stored ? layout.stored.size() : stride * rows;

    std::vector<std::uint8_t> b(pixels_at + image_size, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_le32(b, file_size_at, static_cast<std::uint32_t>(b.size()));
    put_le32(b, off_bits_at, static_cast<std::uint32_t>(pixels_at));
    put_le32(b, info_size_at, layout.info_size);
    put_le32(b, width_at, static_cast<std::uint32_t>(layout.width));
    put_le32(b, height_at, static_cast<std::uint32_t>(layout.height));
    put_le16(b, planes_at, 1);
    put_le16(b, bit_count_at, layout.bit_count);
    put_le32(b, compression_at, layout.compression);
    put_le32(b, image_size_at, static_cast<std::uint32_t>(image_size));
    put_le32(b, x_pixels_per_metre_at, pixels_per_metre_72_dpi);
    put_le32(b, y_pixels_per_metre_at, pixels_per_metre_72_dpi);
    if (layout.write_clr_used) put_le32(b, clr_used_at, static_cast<std::uint32_t>(layout.palette.size()));
    for (std::size_t i = 0; i < layout.palette.size(); ++i) {
        b[palette_at + 4 * i] = layout.palette[i].blue;
        b[palette_at + 4 * i + 1] = layout.palette[i].green;
        b[palette_at + 4 * i + 2] = layout.palette[i].red;
    }
    for (std::size_t i = 0; i < layout.masks.size(); ++i) put_le32(b, file_header_size + 40 + 4 * i, layout.masks[i]);
    if (as_stored) {
        std::copy(layout.stored.begin(), layout.stored.end(), b.begin() + static_cast<std::ptrdiff_t>(pixels_at));
        return b;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t stored = layout.height < 0 ? row : rows - 1 - row;
        std::uint8_t* out = b.data() + pixels_at + stored * stride;  // a row of width 0 ends the file
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = row * width + x;
            const std::uint8_t index = i < layout.pixels.size() ? layout.pixels[i] : 0;
            if (layout.bit_count == 1 || layout.bit_count == 2 || layout.bit_count == 4) {
                const std::size_t per_byte = 8 / layout.bit_count;
                const unsigned shift = static_cast<unsigned>(8 - layout.bit_count * (x % per_byte + 1));
                out[x / per_byte] |= static_cast<std::uint8_t>((index & ((1u << layout.bit_count) - 1)) << shift);
            } else {
                out[x] = index;
            }
        }
    }
    return b;
}

// Five palette colours whose grey levels are 0, 1, 2, 3 and 4 in that order.
inline std::vector<Colour> grey_ramp_palette()
{
    return {{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};
}

}  // namespace qvk::fixture
