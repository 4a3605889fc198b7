// SPDX-License-Identifier: MIT
// Tone controls on each pixel's lightness, after resampling, before levels.
#pragma once

#include <cstdint>
#include <vector>

#include "qvk/prep.hpp"

namespace qvk::prep::detail {

// luma holds a linear luminance per pixel of fitted (width x height); each
// becomes the luminance of its lightness after tone, in Tone's order.
void apply_tone(const Tone& tone, const RgbaImage& fitted, std::vector<std::int32_t>& luma);

}  // namespace qvk::prep::detail
