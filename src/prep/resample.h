// SPDX-License-Identifier: MIT
// Fit and resample: where the picture goes in the target, and separable
// resampling with premultiplied alpha, in linear light or in display space.
#pragma once

#include <cstdint>
#include <vector>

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

// What the filtered kernels average: linear light (true to a photograph's
// brightness) or the sRGB values themselves (display space), where a thin
// dark line on light stays as dark as it looks: a drawing's strokes.
enum class Light : std::uint8_t { linear, display };

struct Filter {
    Kernel kernel = Kernel::nearest;
    Light light = Light::linear;
    bool operator==(const Filter&) const = default;
};

// Whether the options' size, fit, turn, crop, kernel and kind are ones the
// pipeline knows.
bool valid_geometry(const Options& options);

// For a rotated input of width x height (both at least 1) and valid options.
Placement place(int width, int height, const Options& options);

// The filter that options give a picture of this kind (art or photo) placed
// so. automatic: for art the box in display space where either side
// shrinks (its lines and strokes averaged in, not skipped), else nearest
// (crisp, its own colours); strict art stays nearest, since it allows no
// colour that is not the picture's; lanczos3 in linear light for photos.
Filter kernel_for(Kind kind, const Options& options, const Placement& placement);

// Drawn art made smaller decides its levels on every step-th pixel of every
// step-th row of the picture (width x height, before turning), so that a
// huge flat picture costs what one of a few times the target's size does;
// 1 for a picture within that.
int drawing_step(int width, int height, const Options& options);

// Drawn art made smaller (see prepare), from drawing: every step-th pixel
// of every step-th row of the picture as given, whose size was original.
Result prepare_drawing(const RgbaImage& drawing, int step, Size original, const Options& options);

// source's part of view resampled into the content rectangle of a fully
// transparent picture of the placement's size.
RgbaImage resample_view(const RotatedView& view, const Placement& placement, Filter filter);

// The source pixels and weights of each output pixel along one side.
struct Taps {
    std::vector<std::int32_t> first;  // per output pixel, the first source pixel
    std::vector<std::size_t> start;   // per output pixel and one more, into weights
    std::vector<std::int32_t> weights;
};

// The same from the picture's rows as a decoder gives them, top to bottom:
// each row is narrowed as it comes, so that what is held grows with the
// output's width (and the picture's height), never with the whole picture.
class RowResampler {
public:
    RowResampler(const Placement& placement, Filter filter);
    // Whether row y is used at all; add_row ignores one that is not.
    [[nodiscard]] bool wants_row(int y) const;
    // Row y (in order, from 0) of the picture placed: its whole width, RGBA.
    void add_row(int y, const std::uint8_t* row);
    // The resampled picture, once every wanted row was given.
    [[nodiscard]] RgbaImage finish();

private:
    [[nodiscard]] int nearest_row(int j) const;

    Rect source_;
    Rect content_;
    bool nearest_;
    Kernel kernel_ = Kernel::nearest;
    Light light_ = Light::linear;
    RgbaImage out_;
    // nearest: the source column of each output column, and the next output row.
    std::vector<std::int32_t> columns_;
    int next_output_row_ = 0;
    // filtered: the horizontal passes (an optional box, then the kernel).
    Taps across_box_;
    Taps across_;
    int across_middle_ = 0;  // the boxed width, 0 without a box
    std::vector<std::int32_t> line_;
    std::vector<std::int32_t> boxed_;
    std::vector<std::int32_t> narrowed_;
};

}  // namespace qvk::prep::detail
