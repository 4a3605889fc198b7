// SPDX-License-Identifier: MIT
// The blue-noise threshold matrix: ranks 0 to blue_noise_cells - 1, made by
// void-and-cluster, so that any share of the cells lit is evenly spread
// without the cross-hatch of a Bayer matrix.
#pragma once

#include <cstdint>
#include <vector>

namespace qvk::prep::detail {

constexpr int blue_noise_size = 64;  // large enough that its tiling does not show on a 100 x 160 screen
constexpr int blue_noise_cells = blue_noise_size * blue_noise_size;

// The matrix as the project's void-and-cluster code makes it, row-major, in
// integer arithmetic (the same ranks on every platform). Slow: the pipeline
// reads the table that blue_noise_table.inc holds, which this makes.
std::vector<std::uint16_t> void_and_cluster(int size);

// The rank of a pixel, from the table.
int blue_noise_rank(int x, int y);

}  // namespace qvk::prep::detail
