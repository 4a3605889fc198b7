// SPDX-License-Identifier: MIT
// The pipeline's side of a decoder: how small a picture may be decoded for
// what is made of it, and a picture prepared from its rows as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "prep/kind.h"
#include "prep/resample.h"
#include "qvk/prep.hpp"

namespace qvk::prep {

// The size that a width x height picture (as decoded, before any turn)
// must keep at least, in its own orientation, so that the part of it that
// options place is never enlarged from a smaller decode: each side of the
// placement's source scaled to its content, rounded up. A decoder that can
// scale a picture down (a JPEG's DCT scaling) stops there. {} for options
// that target_size refuses.
[[nodiscard]] Size needed_size(int width, int height, const Options& options);

// A picture prepared from its rows as a decoder gives them, top to bottom,
// never held whole: the Result that prepare gives the whole picture. What
// it holds grows with the output and the picture's height, and, for drawn
// art made smaller (whose levels are decided on the drawing as it is, see
// prepare), with the drawing's rows kept while the picture may still be art.
// While the kind is open (automatic, and no more than kind_max_colours
// colours so far: art's blends are told from a photo's colours only once all
// are counted) the picture is fitted for both kinds.
class RowPreparer {
public:
    // Whether a width x height picture is prepared so with these options:
    // valid ones that neither turn nor flip it (a turned picture is read in
    // another order than its rows).
    [[nodiscard]] static bool takes(int width, int height, const Options& options);

    // For a picture that takes says it takes.
    RowPreparer(int width, int height, const Options& options);

    // The bytes the drawing's rows take once all are given, 0 when none are
    // kept: the caller reserves them where memory is shared.
    [[nodiscard]] std::size_t drawing_bytes() const { return drawing_bytes_; }
    // Whether the drawing's rows are still kept (a photo drops them).
    [[nodiscard]] bool keeps_drawing() const { return drawing_.has_value(); }

    // Row y (in order, from 0): width pixels of 8-bit RGBA.
    void add_row(int y, const std::uint8_t* rgba);

    // The prepared picture, once every row was given.
    [[nodiscard]] Result finish();

private:
    [[nodiscard]] Kind kind() const;

    Options options_;
    std::size_t width_ = 0;
    detail::ColourCount count_;
    std::optional<detail::RowResampler> art_;
    std::optional<detail::RowResampler> photo_;
    std::optional<RgbaImage> drawing_;  // every step_-th pixel of every step_-th row
    std::size_t drawing_bytes_ = 0;
    int step_ = 1;
    Size original_;
};

}  // namespace qvk::prep
