// SPDX-License-Identifier: MIT
// The bitmap side of the core: header test, palette to grey levels, and the
// band image of the pixel rows.
#include <algorithm>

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
    if (le16(b, type_at) != bmp_magic) return {Status::not_bitmap, {}};
    if (width > max_width) return {Status::too_large, {}};
    // A negative height is a picture stored top row first, |height| rows.
    if (height > max_height || height < -max_height) return {Status::too_large, {}};
    if (width < 0) return {Status::negative_width, {}};
    if (bit_count != 4 && bit_count != 8) return {Status::bad_bit_count, {}};
    if (le32(b, compression_at) != 0) return {Status::compressed, {}};

    const std::uint32_t info_size = le32(b, info_size_at);
    return {Status::ok,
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
    const LevelTable levels = level_table(palette, h.palette_size);
    const auto width = static_cast<std::size_t>(h.width);
    const PixelRows rows{.width = width,
                         .height = static_cast<std::size_t>(h.height),
                         .bits_per_pixel = h.bits_per_pixel,
                         .top_down = h.top_down,
                         .stride = h.row_stride};

    // The picture's grey levels, top row first, then their band image.
    std::array<std::uint8_t, max_pixel_count> grid;
    for (std::size_t y = 0; y < rows.height; ++y) read_pixel_row(rows, pixels, y, levels, grid.data() + y * width);
    BandImageBuffer image;
    // An accepted header's picture always fits the band image and its grid.
    const std::size_t count = width * static_cast<std::size_t>(h.height);
    if (encode_band_image(std::span(grid).first(count), h.width, h.height, image.bytes, image.size) != Status::ok) {
        image.size = 0;
    }
    return image;
}

BitmapConversion bitmap_file_band_image(std::span<const std::uint8_t> file)
{
    BitmapConversion result;
    const HeaderResult parsed = parse_bitmap_header(file);
    result.status = parsed.status;
    result.header = parsed.header;
    if (parsed.status != Status::ok) return result;
    const BitmapHeader& h = parsed.header;
    result.image = bitmap_band_image(h, clip(file, h.palette_offset, h.palette_bytes()),
                                     clip(file, h.pixel_offset, h.pixel_bytes()));
    return result;
}

Status convert_bitmap(std::span<const std::uint8_t> file, std::span<std::uint8_t> out, std::size_t& written)
{
    written = 0;
    const BitmapConversion conversion = bitmap_file_band_image(file);
    if (conversion.status != Status::ok) return conversion.status;
    return pack(conversion.image.view(), out, written);
}

}  // namespace qvk
