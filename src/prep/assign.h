// SPDX-License-Identifier: MIT
// One level for each colour of drawn art, chosen as a pixel artist would:
// look-alike colours are one colour, clearly different colours keep levels
// of their own, a sprite never melts into its background, each level's grey
// stays near its colours' lightness, and --map pins are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qvk/prep.hpp"

namespace qvk::prep::detail {

struct ArtColour {
    double lightness = 0;  // CIE L*, 0 to 100, after tone
    double a = 0;          // CIELAB a* and b* (D65) of the colour's sRGB
    double b = 0;
    std::size_t count = 0;  // pixels
    int pinned = -1;        // a mapped colour's level, else -1
    int exact = -1;         // an exact grey's level (untoned), else -1
    // Semi-transparent pixels mixed with the background: partly the
    // background itself, so free to take its level.
    bool translucent = false;
};

// The colours of one frame (a tile, an animation's frame, or the whole
// picture), as indices into the colours, with their pixel counts; pixels
// counts the frame's background pixels too.
struct ArtFrame {
    std::size_t pixels = 0;
    std::vector<std::pair<std::size_t, std::size_t>> colours;
};

struct ArtBackground {
    bool present = false;  // some pixel shows the background
    int level = 0;
};

// A level for each colour. frames must name every colour at least once.
std::vector<std::uint8_t> assign_art_levels(std::span<const ArtColour> colours, std::span<const ArtFrame> frames,
                                            const Greys& greys, ArtBackground background);

}  // namespace qvk::prep::detail
