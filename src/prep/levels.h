// SPDX-License-Identifier: MIT
// Alpha, luminance and levels: a picture at its target size to five grey
// levels, with fixed colours, strict and classic modes and the dithers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "qvk/prep.hpp"

namespace qvk::prep::detail {

// fitted holds width x height x 4 bytes, both at least 1; the options that
// reduce() reads are valid; kind is art or photo. frame_heights, when not
// empty, cuts fitted into frames stacked top to bottom (their sum is its
// height): art's levels then keep each frame's sprite off its background.
Result reduce_levels(const RgbaImage& fitted, const Options& options, Kind kind,
                     std::span<const int> frame_heights = {});

// A picture of the levels' greys (each pixel's rgb one of options.greys,
// or alpha 0 where it shows the background), made smaller in display space,
// to levels: each pixel the grey nearest to its average, padded to whole
// bands as reduce_levels pads. The mapping is the caller's.
Result nearest_greys(const RgbaImage& fitted, const Options& options);

// The 8 x 8 Bayer matrix, 0 to 63.
int bayer_rank(int x, int y);

}  // namespace qvk::prep::detail
