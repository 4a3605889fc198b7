// SPDX-License-Identifier: MIT
// Fit and resample: where the picture goes in the target, and separable
// resampling in linear light with premultiplied alpha.
#pragma once

#include "prep/rotate.h"
#include "qvk/prep.hpp"

namespace qvk::prep::detail {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Placement {
    Size size;     // the output picture
    Rect content;  // where the picture lies in it; the rest is letterbox bars
    Rect source;   // the part of the rotated input that fills content
};

// For a rotated input of width x height (both at least 1) and valid options.
Placement place(int width, int height, const Options& options);

// source's part of view resampled into the content rectangle of a fully
// transparent picture of the placement's size.
RgbaImage resample_view(const RotatedView& view, const Placement& placement, Kernel kernel);

}  // namespace qvk::prep::detail
