// Builds palette bitmaps in memory: the project's own fixtures for tests,
// examples, benchmarks and fuzz seeds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qvk::fixture {

struct Colour {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
};

struct BmpSpec {
    std::int32_t width = 0;
    std::int32_t height = 0;       // negative: rows stored top row first
    std::uint16_t bit_count = 8;   // 4 or 8 (others only for header tests)
    std::vector<Colour> palette;   // written as given, 4 bytes an entry
    // Palette indices, top row first, width x |height| of them.
    std::vector<std::uint8_t> pixels;
    std::uint32_t info_size = 40;  // 40, 108 or 124 as common tools write
    std::uint32_t compression = 0;
    bool write_clr_used = true;    // biClrUsed = palette entries written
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

inline std::size_t stored_row_bytes(std::int32_t width, std::uint16_t bit_count)
{
    const std::size_t bits = static_cast<std::size_t>(width < 0 ? 0 : width) * bit_count;
    return (bits + 31) / 32 * 4;
}

inline std::vector<std::uint8_t> build_bmp(const BmpSpec& spec)
{
    const std::size_t rows = static_cast<std::size_t>(std::abs(static_cast<long long>(spec.height)));
    const std::size_t width = static_cast<std::size_t>(spec.width < 0 ? 0 : spec.width);
    const std::size_t stride = stored_row_bytes(spec.width, spec.bit_count);
    const std::size_t palette_at = 14 + spec.info_size;
    const std::size_t pixels_at = palette_at + 4 * spec.palette.size();

    std::vector<std::uint8_t> b(pixels_at + stride * rows, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_le32(b, 2, static_cast<std::uint32_t>(b.size()));
    put_le32(b, 10, static_cast<std::uint32_t>(pixels_at));
    put_le32(b, 14, spec.info_size);
    put_le32(b, 18, static_cast<std::uint32_t>(spec.width));
    put_le32(b, 22, static_cast<std::uint32_t>(spec.height));
    put_le16(b, 26, 1);
    put_le16(b, 28, spec.bit_count);
    put_le32(b, 30, spec.compression);
    put_le32(b, 34, static_cast<std::uint32_t>(stride * rows));
    put_le32(b, 38, 2835);  // 72 dpi
    put_le32(b, 42, 2835);
    if (spec.write_clr_used) put_le32(b, 46, static_cast<std::uint32_t>(spec.palette.size()));
    for (std::size_t i = 0; i < spec.palette.size(); ++i) {
        b[palette_at + 4 * i] = spec.palette[i].blue;
        b[palette_at + 4 * i + 1] = spec.palette[i].green;
        b[palette_at + 4 * i + 2] = spec.palette[i].red;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t stored = spec.height < 0 ? row : rows - 1 - row;
        std::uint8_t* out = b.data() + pixels_at + stored * stride;  // a row of width 0 ends the file
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = row * width + x;
            const std::uint8_t index = i < spec.pixels.size() ? spec.pixels[i] : 0;
            if (spec.bit_count == 4) {
                out[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? (index & 0x0F) << 4 : index & 0x0F);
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
