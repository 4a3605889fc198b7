// SPDX-License-Identifier: MIT
// GIF files made with giflib's encoder, for the tests and the golden cases:
// frames with their place, transparency, disposal and delay.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qvk::fixture {

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int transparent = -1;               // the index shown as transparent, -1 for none
    std::vector<std::uint8_t> indices;  // width x height, row-major
    int disposal = 0;                   // 0 or 1: kept, 2: background, 3: previous
    int delay = 0;                      // hundredths of a second
};

using GifColour = std::array<std::uint8_t, 3>;

// A GIF89a of the frames on a screen_width x screen_height screen, with
// colours (2 to 256 of them, padded to a power of two) as its global map.
std::vector<std::uint8_t> encode_gif(int screen_width, int screen_height, const std::vector<GifColour>& colours,
                                     const std::vector<GifFrame>& frames);

}  // namespace qvk::fixture
