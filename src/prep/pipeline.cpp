// SPDX-License-Identifier: MIT
// The pipeline's entry points: option checks, then the stages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "prep/levels.h"
#include "prep/resample.h"
#include "prep/rotate.h"
#include "qvk/prep.hpp"

namespace qvk::prep {

namespace {

constexpr std::uint32_t max_rgb = 0xFFFFFF;

bool valid_picture(const RgbaImage& picture)
{
    if (picture.width <= 0 || picture.height <= 0) return false;
    // Divided rather than multiplied: no overflow where size_t has 32 bits.
    return picture.pixels.size() / 4 / static_cast<std::size_t>(picture.width) >= static_cast<std::size_t>(picture.height);
}

bool valid_geometry(const Options& options)
{
    const bool default_size = options.width == 0 && options.height == 0;
    const bool explicit_size = options.width >= 1 && options.width <= screen_width && options.height >= 1 &&
                               options.height <= screen_height;
    const bool rotation = options.rotate == 0 || options.rotate == 90 || options.rotate == 180 || options.rotate == 270;
    return (default_size || explicit_size) && rotation && options.fit <= Fit::stretch &&
           options.kernel <= Kernel::lanczos3;
}

bool valid_levels(const Options& options)
{
    if (options.background < 0 || options.background >= level_count) return false;
    if (options.dither > Dither::atkinson) return false;
    for (std::size_t k = 1; k < options.greys.size(); ++k) {
        if (options.greys[k - 1] >= options.greys[k]) return false;
    }
    for (std::size_t i = 0; i < options.map.size(); ++i) {
        const FixedColour& fixed = options.map[i];
        if (fixed.rgb > max_rgb || fixed.level >= level_count) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (options.map[j].rgb == fixed.rgb && options.map[j].level != fixed.level) return false;
        }
    }
    return true;
}

}  // namespace

const char* status_text(Status status)
{
    switch (status) {
    case Status::ok: return "ok";
    case Status::bad_options: return "an option is out of range";
    case Status::empty_picture: return "the picture is empty";
    case Status::unmapped_colour: return "a colour is neither mapped nor an exact grey";
    }
    return "unknown status";
}

Size target_size(int width, int height, const Options& options)
{
    if (width <= 0 || height <= 0 || !valid_geometry(options)) return {};
    const Size turned = detail::rotated_size(width, height, options.rotate);
    return detail::place(turned.width, turned.height, options).size;
}

RgbaImage resample(const RgbaImage& input, const Options& options)
{
    if (!valid_picture(input) || !valid_geometry(options)) return {};
    const detail::RotatedView view = detail::rotated_view(input, options.rotate);
    return detail::resample_view(view, detail::place(view.width, view.height, options), options.kernel);
}

Result reduce(const RgbaImage& fitted, const Options& options)
{
    Result result;
    if (!valid_levels(options)) {
        result.status = Status::bad_options;
    } else if (!valid_picture(fitted)) {
        result.status = Status::empty_picture;
    } else {
        result = detail::reduce_levels(fitted, options);
    }
    return result;
}

Result prepare(const RgbaImage& input, const Options& options)
{
    Result result;
    if (!valid_geometry(options) || !valid_levels(options)) {
        result.status = Status::bad_options;
        return result;
    }
    if (!valid_picture(input)) {
        result.status = Status::empty_picture;
        return result;
    }
    return detail::reduce_levels(resample(input, options), options);
}

}  // namespace qvk::prep
