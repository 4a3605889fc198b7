// SPDX-License-Identifier: MIT
// PNG encoding in memory, so that nothing reaches the disk before the whole
// file is known to be good.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qvk/prep.hpp"
#include "qvk/qvk.hpp"

namespace qvk::view {

// samples: width x height pixels of channels bytes each (1 grey, 3 red green
// blue), top row first. Each pixel becomes a scale x scale square. On failure
// returns false with libpng's reason in error.
[[nodiscard]] bool encode_png(int width, int height, int channels, std::span<const std::uint8_t> samples, int scale,
                std::vector<std::uint8_t>& png, std::string& error);

// The preview of a decoded picture: 8-bit grey, level i shown as greys[i].
[[nodiscard]] bool encode_grey_preview(const GreyPicture& picture, int scale, const prep::Greys& greys,
                                       std::vector<std::uint8_t>& png, std::string& error);

}  // namespace qvk::view
