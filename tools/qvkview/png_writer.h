// SPDX-License-Identifier: MIT
// PNG encoding in memory, so that nothing reaches the disk before the whole
// file is known to be good.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qvk/qvk.hpp"

namespace qvk::view {

// 8-bit sample of grey level 0..4: level x 255 / 4, rounded (0, 64, 128, 191, 255).
constexpr std::uint8_t grey_value(int level)
{
    constexpr int levels_top = 4;
    constexpr int white = 255;
    return static_cast<std::uint8_t>((level * white + levels_top / 2) / levels_top);
}

// samples: width x height pixels of channels bytes each (1 grey, 3 red green
// blue), top row first. Each pixel becomes a scale x scale square. On failure
// returns false with libpng's reason in error.
[[nodiscard]] bool encode_png(int width, int height, int channels, std::span<const std::uint8_t> samples, int scale,
                std::vector<std::uint8_t>& png, std::string& error);

// The preview of a decoded picture: 8-bit grey.
[[nodiscard]] bool encode_grey_preview(const GreyPicture& picture, int scale, std::vector<std::uint8_t>& png, std::string& error);

}  // namespace qvk::view
