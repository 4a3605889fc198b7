// SPDX-License-Identifier: MIT
// The bitmap side of the core: header test, palette to grey levels, and the
// band image of the pixel rows.
#include <algorithm>
#include <bit>
#include <cstring>

#include "qvk/qvk.hpp"

namespace qvk {
namespace {

constexpr std::uint16_t bmp_magic = 0x4D42;    // "BM"
constexpr std::uint32_t core_info_size = 40;   // BITMAPINFOHEADER; larger ones (108, 124) extend it
constexpr std::size_t file_header_size = 14;   // the information header follows it

constexpr std::size_t type_at = 0;
constexpr std::size_t off_bits_at = 10;
constexpr std::size_t info_size_at = 14;
constexpr std::size_t width_at = 18;
constexpr std::size_t height_at = 22;
constexpr std::size_t bit_count_at = 28;
constexpr std::size_t compression_at = 30;

using HeaderBytes = std::array<std::uint8_t, bitmap_header_size>;

std::uint16_t le16(const HeaderBytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(const HeaderBytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The bytes of file from offset on, at most length of them.
std::span<const std::uint8_t> clip(std::span<const std::uint8_t> file, std::uint64_t offset, std::size_t length)
{
    if (offset >= file.size()) return {};
    const auto at = static_cast<std::size_t>(offset);
    return file.subspan(at, std::min(length, file.size() - at));
}

// The top row's codes sit in bits 7-6 of each plane byte; row k's are
// those shifted right by 2k, which moves no bit across a byte.
constexpr int top_shift = 2 * (band_rows - 1);

// The plane bytes of one pixel at each row position of a band (0 the top
// row): the first plane byte low, the second high.
using PixelPlanes = std::array<std::uint16_t, band_rows>;

constexpr std::array<PixelPlanes, grey_levels> level_planes = [] {
    std::array<PixelPlanes, grey_levels> planes{};
    for (int level = 0; level < grey_levels; ++level) {
        const CodePair pair = code_pairs[level];
        const unsigned top = pair.first << top_shift | pair.second << top_shift << 8;
        for (int k = 0; k < band_rows; ++k) planes[level][k] = static_cast<std::uint16_t>(top >> (2 * k));
    }
    return planes;
}();

// At 8 bits, the planes of each palette entry, all row positions side by
// side. At 4 bits, per row position, the planes of each pixel byte's two
// pixels (the left pixel's two bytes low, the right's high).
using PlaneTable8 = std::array<PixelPlanes, palette_size_8bit>;
using PlaneTable4 = std::array<std::array<std::uint32_t, 256>, band_rows>;

// A band's plane bytes go out as one word: the table values hold them in
// file order from the low byte up.
void put_le16(std::uint8_t* out, std::uint16_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, sizeof v);
    } else {
        out[0] = static_cast<std::uint8_t>(v);
        out[1] = static_cast<std::uint8_t>(v >> 8);
    }
}

void put_le32(std::uint8_t* out, std::uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, sizeof v);
    } else {
        for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The bits of a plane byte that hold the first rows of a band.
constexpr std::uint8_t rows_mask(int rows)
{
    unsigned mask = 0;
    for (int k = 0; k < rows; ++k) mask |= 0xC0u >> (2 * k);
    return static_cast<std::uint8_t>(mask);
}

// A stored row wholly held by the file is read where it is; one that the
// file cuts short is copied into a row of zeros, whose missing pixels are
// then palette entry 0.
const std::uint8_t* stored_row(const BitmapHeader& h, std::span<const std::uint8_t> pixels, std::int32_t row,
                               std::size_t row_bytes, std::uint8_t* padded)
{
    const std::int32_t stored = h.top_down ? row : h.height - 1 - row;
    const std::size_t start = static_cast<std::size_t>(stored) * h.row_stride;
    if (start + row_bytes <= pixels.size()) return pixels.data() + start;
    std::memset(padded, 0, row_bytes);
    if (start < pixels.size()) std::memcpy(padded, pixels.data() + start, pixels.size() - start);
    return padded;
}

}  // namespace

std::size_t BitmapHeader::pixel_bytes() const
{
    if (width <= 0 || height <= 0) return 0;
    const std::size_t row_bytes = bits_per_pixel == 4 ? (static_cast<std::size_t>(width) + 1) / 2 : width;
    return std::size_t{row_stride} * static_cast<std::size_t>(height - 1) + row_bytes;
}

std::uint16_t row_stride_for(std::int32_t width, std::uint16_t bits_per_pixel)
{
    // Only called with widths the size tests let through (0 to 100), so the
    // 32-bit arithmetic cannot overflow.
    const std::int32_t stride = bits_per_pixel == 4 ? (width % 8 == 0 ? width / 2 : (width / 8 + 1) * 4)
                                                    : (width % 4 == 0 ? width : (width / 4 + 1) * 4);
    return static_cast<std::uint16_t>(stride);
}

HeaderResult parse_bitmap_header(std::span<const std::uint8_t> bytes)
{
    HeaderBytes b{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());

    const auto width = static_cast<std::int32_t>(le32(b, width_at));
    const auto height = static_cast<std::int32_t>(le32(b, height_at));
    const std::uint16_t bit_count = le16(b, bit_count_at);
    if (le16(b, type_at) != bmp_magic) return {HeaderStatus::not_bitmap, {}};
    if (width > max_width) return {HeaderStatus::too_large, {}};
    // A negative height is a picture stored top row first, |height| rows.
    if (height > max_height || height < -max_height) return {HeaderStatus::too_large, {}};
    if (width < 0) return {HeaderStatus::negative_width, {}};
    if (bit_count != 4 && bit_count != 8) return {HeaderStatus::bad_bit_count, {}};
    if (le32(b, compression_at) != 0) return {HeaderStatus::compressed, {}};

    const std::uint32_t info_size = le32(b, info_size_at);
    return {HeaderStatus::accepted,
            BitmapHeader{
                .width = width,
                .height = height < 0 ? -height : height,
                .top_down = height < 0,
                .bits_per_pixel = bit_count,
                .palette_offset = info_size >= core_info_size ? file_header_size + std::uint64_t{info_size}
                                                              : std::uint64_t{bitmap_header_size},
                .palette_size = bit_count == 4 ? palette_size_4bit : palette_size_8bit,
                .pixel_offset = le32(b, off_bits_at),
                .row_stride = row_stride_for(width, bit_count),
            }};
}

LevelTable level_table(std::span<const std::uint8_t> palette, std::size_t entries)
{
    // A component the file does not hold reads as -1, as a byte read past
    // the end of a file did in the converter's first version.
    constexpr int missing = -1;
    LevelTable levels{};
    entries = std::min(entries, levels.size());
    const std::size_t whole = std::min(entries, palette.size() / palette_entry_size);
    for (std::size_t i = 0; i < whole; ++i) {
        const std::uint8_t* entry = palette.data() + i * palette_entry_size;
        levels[i] = static_cast<std::uint8_t>(grey_level(entry[0], entry[1], entry[2]));
    }
    // The entries the file cuts short.
    auto component = [&](std::size_t at) { return at < palette.size() ? int{palette[at]} : missing; };
    for (std::size_t i = whole; i < entries; ++i) {
        const std::size_t at = i * palette_entry_size;
        levels[i] = static_cast<std::uint8_t>(grey_level(component(at), component(at + 1), component(at + 2)));
    }
    return levels;
}

BandImageBuffer bitmap_band_image(const BitmapHeader& h, std::span<const std::uint8_t> palette,
                                  std::span<const std::uint8_t> pixels)
{
    BandImageBuffer image;
    image.bytes[0] = static_cast<std::uint8_t>(h.height / band_rows);
    image.bytes[1] = static_cast<std::uint8_t>(2 * h.width);
    image.size = band_image_header_size;
    // No rows, or rows of no pixels: the header alone.
    if (h.width <= 0 || h.height <= 0) return image;
    const LevelTable levels = level_table(palette, h.palette_size);
    const bool four_bit = h.bits_per_pixel == 4;
    const auto width = static_cast<std::size_t>(h.width);
    const std::size_t row_bytes = four_bit ? (width + 1) / 2 : width;

    const std::size_t entries = four_bit ? palette_size_4bit : palette_size_8bit;
    PlaneTable8 table8;
    for (std::size_t i = 0; i < entries; ++i) table8[i] = level_planes[levels[i]];
    PlaneTable4 table4;
    if (four_bit) {
        for (std::size_t left = 0; left < palette_size_4bit; ++left) {
            for (std::size_t right = 0; right < palette_size_4bit; ++right) {
                const std::size_t b = left << 4 | right;
                for (int k = 0; k < band_rows; ++k) {
                    table4[k][b] = std::uint32_t{table8[left][k]} | std::uint32_t{table8[right][k]} << 16;
                }
            }
        }
    }

    std::array<std::array<std::uint8_t, static_cast<std::size_t>(max_width)>, band_rows> padded;
    std::uint8_t* out = image.bytes.data() + band_image_header_size;
    for (std::int32_t top = 0; top < h.height; top += band_rows) {
        // Below the bottom the top row stands in; its codes are cleared
        // after (the pair 0/0).
        const int inside = std::min(band_rows, h.height - top);
        const std::uint8_t* rows[band_rows];
        for (int k = 0; k < band_rows; ++k) {
            rows[k] = stored_row(h, pixels, k < inside ? top + k : top, row_bytes, padded[k].data());
        }
        const std::uint8_t* const r0 = rows[0];
        const std::uint8_t* const r1 = rows[1];
        const std::uint8_t* const r2 = rows[2];
        const std::uint8_t* const r3 = rows[3];
        std::uint8_t* const band = out;
        if (four_bit) {
            const auto& t0 = table4[0];
            const auto& t1 = table4[1];
            const auto& t2 = table4[2];
            const auto& t3 = table4[3];
            const std::size_t pairs = width / 2;
            for (std::size_t i = 0; i < pairs; ++i) {
                put_le32(out + 4 * i, t0[r0[i]] | t1[r1[i]] | t2[r2[i]] | t3[r3[i]]);
            }
            out += 4 * pairs;
            if (width % 2 != 0) {  // the last byte's left pixel alone
                const std::size_t i = pairs;
                put_le16(out, static_cast<std::uint16_t>(t0[r0[i]] | t1[r1[i]] | t2[r2[i]] | t3[r3[i]]));
                out += 2;
            }
        } else {
            for (std::size_t x = 0; x < width; ++x) {
                put_le16(out + 2 * x, static_cast<std::uint16_t>(table8[r0[x]][0] | table8[r1[x]][1] |
                                                                 table8[r2[x]][2] | table8[r3[x]][3]));
            }
            out += 2 * width;
        }
        if (inside < band_rows) {
            for (std::uint8_t* byte = band; byte < out; ++byte) *byte &= rows_mask(inside);
        }
    }
    image.size = static_cast<std::size_t>(out - image.bytes.data());
    return image;
}

BitmapConversion bitmap_file_band_image(std::span<const std::uint8_t> file)
{
    BitmapConversion result;
    const HeaderResult parsed = parse_bitmap_header(file);
    result.status = parsed.status;
    result.header = parsed.header;
    if (parsed.status != HeaderStatus::accepted) return result;
    const BitmapHeader& h = parsed.header;
    result.image = bitmap_band_image(h, clip(file, h.palette_offset, h.palette_bytes()),
                                     clip(file, h.pixel_offset, h.pixel_bytes()));
    return result;
}

}  // namespace qvk
