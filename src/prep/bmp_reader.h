// SPDX-License-Identifier: MIT
// A tolerant Windows bitmap reader: a whole file in memory to 8-bit RGBA.
//
// Reads the 12-byte core header and the 40, 52, 56, 108 and 124-byte
// information headers; 1, 2, 4 and 8-bit palettes, 16, 24 and 32-bit true
// colour, RLE8 and RLE4 (with delta, end-of-line and end-of-bitmap escapes),
// BITFIELDS and ALPHABITFIELDS masks (after the 40-byte header or inside the
// larger ones; an alpha mask is honoured when the header holds one), and
// top-down rows.
//
// Tolerated: a palette shorter than the bit count allows (missing entries and
// indices past the end are black), a missing row padding after the last row,
// an RLE stream that stops before its end-of-bitmap escape (pixels it never
// reached, like those skipped by a delta, take palette entry 0), RLE runs
// past the end of a row (the pixels beyond it are dropped).
// Refused, with a reason: uncompressed pixel data cut short, RLE data below
// the last row or a delta out of the picture, and any size over the limits
// below (checked before anything is allocated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "qvk/prep.hpp"

namespace qvk::prep {

// The largest picture any decoder accepts, checked against the header before
// allocating, so that a hostile header cannot ask for gigabytes: 16384 a side
// is more than any camera takes, and 64 megapixels are 256 MB of RGBA.
constexpr int max_picture_side = 16384;
constexpr std::size_t max_picture_pixels = std::size_t{64} << 20;

struct BmpResult {
    bool ok = false;
    std::string reason;  // what is wrong, when !ok ("unsupported compression 4")
    RgbaImage image;
};

[[nodiscard]] BmpResult read_bmp(std::span<const std::uint8_t> file);

// Whether width x height is within the limits above (both at least 1).
[[nodiscard]] constexpr bool picture_size_allowed(std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1 && width <= max_picture_side && height <= max_picture_side &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= max_picture_pixels;
}

}  // namespace qvk::prep
