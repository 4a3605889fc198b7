// SPDX-License-Identifier: MIT
// Rotation as a view: the rotated picture is read in place through two
// strides, so that a large input is never copied just to turn it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvk/prep.hpp"

namespace qvk::prep::detail {

constexpr int rgba_channels = 4;

struct RotatedView {
    const std::uint8_t* origin = nullptr;  // the rotated picture's top-left pixel
    int width = 0;                         // of the rotated picture
    int height = 0;
    std::ptrdiff_t step_x = 0;  // bytes from a pixel to its right neighbour
    std::ptrdiff_t step_y = 0;  // bytes from a pixel to the one below it

    const std::uint8_t* at(int x, int y) const { return origin + x * step_x + y * step_y; }
};

// input turned clockwise by degrees (0, 90, 180 or 270); input must hold
// width x height x 4 bytes, width and height at least 1.
RotatedView rotated_view(const RgbaImage& input, int degrees);

// view mirrored left to right (horizontal) and top to bottom (vertical).
RotatedView flipped(RotatedView view, bool horizontal, bool vertical);

// A turn: clockwise by degrees, then mirrored. The options' rotation and
// flips are one, and so is each EXIF orientation.
struct Turn {
    int degrees = 0;
    bool flip_h = false;
    bool flip_v = false;
};

// input seen turned (rotated_view, then flipped).
RotatedView turned_view(const RgbaImage& input, Turn turn);

// The pixels of view as a picture of its own, for a picture that must be
// handed on turned (a photo upright by its EXIF orientation).
RgbaImage copied(const RotatedView& view);

// The size of a width x height picture turned by degrees.
Size rotated_size(int width, int height, int degrees);

}  // namespace qvk::prep::detail
