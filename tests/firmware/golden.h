// SPDX-License-Identifier: MIT
// The golden .QVK files of the firmware decoder's tests: pictures from the
// project's bitmap builder, made into packed images by the host library
// exactly as qvkconv makes them. The same set feeds the host tests, the
// firmware images and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "qvk/qvk.hpp"

namespace qvk::tiny_test {

struct Golden {
    std::string name;
    int width;
    int height;
    std::vector<std::uint8_t> qvk;
};

// Palette indices 0 to 4 (the grey ramp's levels) of a picture.
template <typename Level>
std::vector<std::uint8_t> picture_bmp(int width, int height, Level level)
{
    fixture::BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bit_count = 4;
    layout.palette = fixture::grey_ramp_palette();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) layout.pixels.push_back(static_cast<std::uint8_t>(level(x, y)));
    }
    return fixture::build_bmp(layout);
}

inline std::vector<std::uint8_t> packed_of(const std::vector<std::uint8_t>& bmp)
{
    const BitmapConversion conversion = bitmap_file_band_image(bmp);
    return pack(conversion.image.view());
}

// Flat areas (long runs), edges and a noisy corner: what a drawn picture holds.
inline int scene_level(int x, int y)
{
    if (y < 40) return 4;
    if ((x - 50) * (x - 50) + (y - 80) * (y - 80) < 900) return (x + y) % 3;
    if (y > 130) return static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) >> 3) % 5);
    return x / 20;
}

inline int noise_level(int x, int y)
{
    std::uint32_t h = static_cast<std::uint32_t>(y * 100 + x) * 2654435761u;
    return static_cast<int>((h >> 13) % 5);
}

inline std::vector<Golden> golden_files()
{
    std::vector<Golden> all;
    auto add = [&](const char* name, int width, int height, auto level) {
        all.push_back({name, width, height, packed_of(picture_bmp(width, height, level))});
    };
    add("scene_100x160", 100, 160, scene_level);
    add("noise_100x160", 100, 160, noise_level);
    add("partial_band_100x10", 100, 10, [](int x, int y) { return (x / 3 + y) % 5; });
    add("white_4x4", 4, 4, [](int, int) { return 4; });
    add("black_3x8", 3, 8, [](int, int) { return 0; });
    add("ramp_7x5", 7, 5, [](int x, int y) { return (x + y) % 5; });
    add("dot_1x1", 1, 1, [](int, int) { return 2; });
    add("no_columns_0x8", 0, 8, [](int, int) { return 0; });
    add("no_rows_100x0", 100, 0, [](int, int) { return 0; });
    return all;
}

}  // namespace qvk::tiny_test
