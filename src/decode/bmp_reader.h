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
// an RLE stream that stops before its end-of-bitmap escape where the file
// ends as long as its header says (pixels it never reached, like those
// skipped by a delta, take palette entry 0), RLE runs past the end of a row
// (the pixels beyond it are dropped).
// Refused, with a reason: pixel data cut short (uncompressed, or an RLE
// stream in a file shorter than its header's sizes), RLE data below the last
// row or a delta out of the picture, and any size over the limits below
// (checked before anything is allocated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "decode/decode.h"
#include "decode/limits.h"
#include "decode/memory_budget.h"
#include "qvk/prep.hpp"

namespace qvk::decode {

// As decode_image gives a BMP: the reason names the format ("BMP: ...",
// "damaged (BMP: ...)"). max_pixels: a caller's own limit, below the limits'
// (limits.h).
[[nodiscard]] Result<Decoded> read_bmp(std::span<const std::uint8_t> file, MemoryBudget& budget = shared_memory_budget(),
                                       std::size_t max_pixels = max_picture_pixels);

}  // namespace qvk::decode
