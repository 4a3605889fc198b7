// SPDX-License-Identifier: MIT
// How fuzz_pipeline reads its input, shared with the seed generator:
//
//   0-1   width - 1, little-endian, 9 bits      2-3   height - 1, the same
//   4     flags: 1 explicit size, 2 raw options (may be out of range),
//         4 strict, 8 classic, 16 own greys, 32 kind, levels, dither
//         strength and tone from the high bits of 7-8 and from 10-16
//   5-6   target width, height (modulo the screen, or raw signed bytes)
//   7-11  fit, kernel, dither, rotate (in quarter turns), background
//   12-16 greys (sorted and made distinct unless raw)
//   17    number of fixed colours (0 to 7), then 4 bytes each: r, g, b, level
//   rest  RGBA pixels, repeated as needed to fill the picture
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvk::fuzz::pipeline {

constexpr std::size_t header_size = 18;
constexpr int max_side = 160;  // keeps each run short
constexpr int max_fixed = 7;

constexpr std::uint8_t explicit_size = 1;
constexpr std::uint8_t raw_options = 2;
constexpr std::uint8_t strict = 4;
constexpr std::uint8_t classic = 8;
constexpr std::uint8_t own_greys = 16;
constexpr std::uint8_t drawn_and_toned = 32;

}  // namespace qvk::fuzz::pipeline
