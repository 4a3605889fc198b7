// Band image (.QVR): the picture in five grey levels, in bands of four rows.
//
//   offset  size  field
//   0       1     band count   |height| / 4, low 8 bits (a last partial band is not counted)
//   1       1     band length  2 x width, low 8 bits
//   2       ...   bands, top of the picture first: (|height| + 3) / 4 of them
//
// A band is one column pair per column, leftmost first: the first plane byte,
// then the second. Each plane byte holds one 2-bit code per row of the band:
//   bits 7-6 row 4b (top), 5-4 row 4b+1, 3-2 row 4b+2, 1-0 row 4b+3 (bottom)
// Rows below the picture's bottom, in the last band, hold the pair 0/0.
//
//   grey level   first plane  second plane
//   0 darkest    11           11
//   1            11           10
//   2            10           01
//   3            01           00
//   4 lightest   00           00
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bitmap/bitmap_header.h"

namespace qvk {

constexpr int grey_levels = 5;
constexpr int band_rows = 4;
constexpr std::size_t band_image_header_size = 2;

struct CodePair {
    std::uint8_t first;
    std::uint8_t second;
};

constexpr CodePair code_pairs[grey_levels] = {{3, 3}, {3, 2}, {2, 1}, {1, 0}, {0, 0}};

// The largest band image: 100 x 160 pixels, 40 bands of 200 bytes.
constexpr std::size_t max_band_image_size = band_image_header_size + 2 * max_width * (max_height / band_rows);
using BandImageBuffer = std::array<std::uint8_t, max_band_image_size>;

// Bands a picture of the given height needs, the last one possibly partial.
constexpr std::int64_t band_count_for(std::int64_t height)
{
    return height <= 0 ? 0 : (height + band_rows - 1) / band_rows;
}

// Length of the band image of a width x height picture (width, height >= 0).
constexpr std::int64_t band_image_length(std::int64_t width, std::int64_t height)
{
    return static_cast<std::int64_t>(band_image_header_size) + 2 * width * band_count_for(height);
}

}  // namespace qvk
