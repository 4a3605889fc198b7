// SPDX-License-Identifier: MIT
#include "prep/blue_noise.h"

#include <cstddef>
#include <cstdint>

namespace qvk::prep::detail {

namespace {

// Looks up precomputed threshold ranks by pixel, wrapping both coordinates so the matrix tiles the
// plane; x and y must not be negative.
constexpr std::uint16_t table[blue_noise_cells] = {
#include "prep/blue_noise_table.inc"
};

}  // namespace

int blue_noise_rank(int x, int y)
{
    return table[static_cast<std::size_t>(y % blue_noise_size) * blue_noise_size + static_cast<std::size_t>(x % blue_noise_size)];
}

}  // namespace qvk::prep::detail
