// SPDX-License-Identifier: MIT
#include "prep/rotate.h"

#include <cstring>

namespace qvk::prep::detail {

// Turns and mirrors a picture without moving its pixels: a view is an origin pointer with two
// signed byte strides, and turning or flipping picks another corner as origin and swaps or negates
// the strides. turned_view chains the two, and copied walks a view to write its pixels out
// contiguously. Views borrow the input's pixels, so the picture must outlive them.
RotatedView rotated_view(const RgbaImage& input, int degrees)
{
    const std::ptrdiff_t pixel = rgba_channels;
    const std::ptrdiff_t row = pixel * input.width;
    const std::uint8_t* const base = input.pixels.data();
    const std::ptrdiff_t last_column = pixel * (input.width - 1);
    const std::ptrdiff_t last_row = row * (input.height - 1);
    switch (degrees) {
    case 90:  // the bottom-left corner comes to the top-left
        // For a 3x2 input the view is 2x3, from base + 12 with steps -12 and 4: at(1, 0) is base,
        // the old top-left now top-right.
        return {base + last_row, input.height, input.width, -row, pixel};
    case 180:
        return {base + last_row + last_column, input.width, input.height, -pixel, -row};
    case 270:  // the top-right corner comes to the top-left
        return {base + last_column, input.height, input.width, row, -pixel};
    default:
        return {base, input.width, input.height, pixel, row};
    }
}

RotatedView flipped(RotatedView view, bool horizontal, bool vertical)
{
    if (horizontal) {
        // The origin moves by the old step, so this must come before the negation.
        view.origin += (view.width - 1) * view.step_x;
        view.step_x = -view.step_x;
    }
    if (vertical) {
        view.origin += (view.height - 1) * view.step_y;
        view.step_y = -view.step_y;
    }
    return view;
}

RotatedView turned_view(const RgbaImage& input, Turn turn)
{
    // The flips act on the turned picture's axes, so the order matters.
    return flipped(rotated_view(input, turn.degrees), turn.flip_h, turn.flip_v);
}

RgbaImage copied(const RotatedView& view)
{
    RgbaImage out{view.width, view.height, {}};
    out.pixels.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * rgba_channels);
    std::uint8_t* to = out.pixels.data();
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x, to += rgba_channels) std::memcpy(to, view.at(x, y), rgba_channels);
    }
    return out;
}

Size rotated_size(int width, int height, int degrees)
{
    if (degrees == 90 || degrees == 270) return {height, width};
    return {width, height};
}

}  // namespace qvk::prep::detail
