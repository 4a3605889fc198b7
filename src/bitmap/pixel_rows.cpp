// SPDX-License-Identifier: MIT
// The pixel rows of an uncompressed palette bitmap, read once for every
// program: qvkconv's band loop, qvkprep's BMP decoder and bmp2png. Apart from
// the rest of the core, so that a build of the decoders alone takes it too.
#include <algorithm>

#include "qvk/qvk.hpp"

namespace qvk {
namespace {

constexpr unsigned bits_per_byte = 8;

// Any bit count, a row the file may cut short: a pixel at a time.
void read_any_row(std::span<const std::uint8_t> row, std::size_t width, unsigned bits, const IndexTable& table,
                  std::uint8_t* out)
{
    const unsigned mask = (1u << bits) - 1;
    for (std::size_t x = 0; x < width; ++x) {
        const std::size_t bit = x * bits;
        const std::size_t at = bit / bits_per_byte;
        const unsigned shift = bits_per_byte - bits - static_cast<unsigned>(bit % bits_per_byte);
        out[x] = table[at < row.size() ? (row[at] >> shift) & mask : 0];
    }
}

}  // namespace

void read_pixel_row(const PixelRows& rows, std::span<const std::uint8_t> pixels, std::size_t y,
                    const IndexTable& table, std::uint8_t* out)
{
    const std::size_t stored = rows.top_down ? y : rows.height - 1 - y;
    const std::size_t start = stored * rows.stride;
    const std::size_t width = rows.width;
    const std::size_t row_bytes = (width * rows.bits_per_pixel + bits_per_byte - 1) / bits_per_byte;
    const std::span<const std::uint8_t> row =
        start < pixels.size() ? pixels.subspan(start, std::min(row_bytes, pixels.size() - start))
                              : std::span<const std::uint8_t>{};
    // Whole rows of the depths qvkconv reads: its budget of instructions a
    // run rests on these two loops, which take a few pixels a step so that
    // the loop's own counting costs less a pixel.
    if (row.size() == row_bytes && rows.bits_per_pixel == 8) {
        const auto pixel = [&](std::size_t x) { out[x] = table[row[x]]; };
        std::size_t x = 0;
        for (; x + 4 <= width; x += 4) {
            pixel(x);
            pixel(x + 1);
            pixel(x + 2);
            pixel(x + 3);
        }
        for (; x < width; ++x) pixel(x);
        return;
    }
    if (row.size() == row_bytes && rows.bits_per_pixel == 4) {
        // The left pixel of a byte is its high half.
        const auto pair = [&](std::size_t i) {
            const unsigned byte = row[i];
            out[2 * i] = table[byte >> 4];
            out[2 * i + 1] = table[byte & 0x0Fu];
        };
        const std::size_t pairs = width / 2;
        std::size_t i = 0;
        for (; i + 2 <= pairs; i += 2) {
            pair(i);
            pair(i + 1);
        }
        for (; i < pairs; ++i) pair(i);
        if (width % 2 != 0) out[width - 1] = table[row[pairs] >> 4];
        return;
    }
    read_any_row(row, width, rows.bits_per_pixel, table, out);
}

}  // namespace qvk
