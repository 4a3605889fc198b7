// SPDX-License-Identifier: MIT
// Writes blue_noise_table.inc on standard output: the matrix that
// void_and_cluster() makes. A test checks the table against it.
#include <cstdio>

#include "prep/blue_noise.h"

int main()
{
    using namespace qvk::prep::detail;
    const auto ranks = void_and_cluster(blue_noise_size);
    std::printf("// SPDX-License-Identifier: MIT\n// Made by qvk_make_blue_noise: %d x %d void-and-cluster ranks, row-major.\n",
                blue_noise_size, blue_noise_size);
    for (int i = 0; i < blue_noise_cells; ++i) {
        std::printf("%d,%s", ranks[static_cast<std::size_t>(i)], (i + 1) % 16 == 0 ? "\n" : " ");
    }
    return 0;
}
