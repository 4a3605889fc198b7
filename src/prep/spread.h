// SPDX-License-Identifier: MIT
// Levels that keep colours apart: each colour takes one level, in lightness
// order, as many distinct levels as colours (up to five), the least error.
#pragma once

#include <cstdint>
#include <vector>

#include "qvk/prep.hpp"

namespace qvk::prep::detail {

// rgb, luma (linear luminance) and fixed (a level, or -1 where the colour
// is free) per pixel; out gets each pixel's level. A colour's pixels share
// their fixed level; free colours are placed around the fixed ones without
// reversing lightness order, unless the fixed ones reverse it themselves:
// then the free colours keep their order among themselves only.
void spread_levels(const std::vector<std::uint32_t>& rgb, const std::vector<std::int32_t>& luma,
                   const std::vector<std::int8_t>& fixed, const Greys& greys, std::vector<std::uint8_t>& out);

}  // namespace qvk::prep::detail
