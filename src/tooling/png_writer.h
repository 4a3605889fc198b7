// SPDX-License-Identifier: MIT
// The one PNG writer of the project: libpng, in memory, so that nothing
// reaches the disk before the whole file is known to be good. Every preview
// (qvkprep's .png, qvkview's, the Python module's and the web page's) and
// bmp2png's pictures come from here. libpng's settings are fixed, so that a
// picture gives the same bytes on every platform and in every build (native,
// WebAssembly, Windows).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qvk/prep.hpp"
#include "core/result.h"

namespace qvk::tooling {

constexpr int grey_channels = 1;
constexpr int rgb_channels = 3;

// samples: width x height pixels of channels bytes each (grey_channels or
// rgb_channels: red, green, blue), top row first. A failure carries
// libpng's reason.
Result<std::vector<std::uint8_t>> encode_png(int width, int height, int channels, std::span<const std::uint8_t> samples);

// The preview of levels: qvk::prep::preview_pixels as an 8-bit grey PNG.
Result<std::vector<std::uint8_t>> encode_preview_png(const qvk::prep::LevelImage& levels, const qvk::prep::Greys& greys,
                                                     int scale);

}  // namespace qvk::tooling
