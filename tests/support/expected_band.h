// SPDX-License-Identifier: MIT
// The band image a picture must give, worked out here from the picture's
// grey levels alone, so that the tests do not check the converter against
// its own band code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvk::test {

// First and second plane code of grey levels 0 (darkest) to 4.
constexpr std::uint8_t expected_first_code[] = {0b11, 0b11, 0b10, 0b01, 0b00};
constexpr std::uint8_t expected_second_code[] = {0b11, 0b10, 0b01, 0b00, 0b00};

// levels: one grey level per pixel, top row first, width x rows of them
// (rows = |height|). Rows below the picture in the last band stay 0/0.
inline std::vector<std::uint8_t> expected_band_image(int width, int height, const std::vector<std::uint8_t>& levels)
{
    const int rows = height < 0 ? -height : height;
    std::vector<std::uint8_t> image;
    image.push_back(static_cast<std::uint8_t>(rows / 4));
    image.push_back(static_cast<std::uint8_t>(2 * width));
    for (int top = 0; top < rows; top += 4) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t first = 0;
            std::uint8_t second = 0;
            for (int j = 0; j < 4 && top + j < rows; ++j) {
                const int level = levels[static_cast<std::size_t>((top + j) * width + x)];
                const int shift = 6 - 2 * j;  // the band's top row in bits 7-6
                first = static_cast<std::uint8_t>(first | expected_first_code[level] << shift);
                second = static_cast<std::uint8_t>(second | expected_second_code[level] << shift);
            }
            image.push_back(first);
            image.push_back(second);
        }
    }
    return image;
}

}  // namespace qvk::test
