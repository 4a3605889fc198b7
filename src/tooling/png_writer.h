// SPDX-License-Identifier: MIT
// PNG encoding in memory through libpng, for qvkview's previews and
// bmp2png, so that nothing reaches the disk before the whole file is known
// to be good. qvkprep's .png and the web page's (which has no libpng) come
// from the core's own encoder instead, so that the page downloads qvkprep's
// very bytes; the pixels are the same (tests/tooling_test.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qvk/prep.hpp"
#include "result.h"

namespace tooling {

// samples: width x height pixels of channels bytes each (1 grey, 3 red green
// blue), top row first. Each pixel becomes a scale x scale square. A failure
// carries libpng's reason.
Result<std::vector<std::uint8_t>> encode_png(int width, int height, int channels, std::span<const std::uint8_t> samples,
                                             int scale);

// The preview of a level grid (width x height levels 0 to 4): 8-bit grey,
// level i shown as greys[i].
Result<std::vector<std::uint8_t>> encode_grey_preview(int width, int height, std::span<const std::uint8_t> levels,
                                                      const qvk::prep::Greys& greys, int scale);

}  // namespace tooling
