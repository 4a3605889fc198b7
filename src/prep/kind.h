// SPDX-License-Identifier: MIT
// Art or photo, decided by the colours of a picture: a drawing's few flat
// colours, with the blends that anti-aliasing leaves along its edges, or the
// many colours of a photograph, a gradient or noise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qvk/prep.hpp"

namespace qvk::prep::detail {

// Past this many distinct colours a picture is a photo without a closer
// look: an anti-aliased drawing's blends number some hundreds, and the
// table that counts them stays small.
constexpr std::size_t kind_max_colours = 4096;

// A colour no further than this (8-bit sRGB units, euclidean) from a blend
// of two of the drawing's colours, in sRGB or in linear light, is that
// blend: renderers round each channel (half a unit) and mix in either space.
constexpr double blend_tolerance = 6.0;

// The drawing's colours (at most art_max_colours, the most frequent) cover
// at least this share of the opaque pixels: anti-aliased text leaves a
// tenth or less to its edges, while a photograph or a gradient spreads its
// pixels over far more colours than that.
constexpr double dominant_share = 0.7;

// A blend covers at most this share by itself: an edge's mixes spread
// over many shades, each rare, while the steps of a banded gradient each
// cover as much as its ends (and count as colours of their own).
constexpr double blend_max_share = 0.01;

// Colours that are neither the drawing's nor blends of two of them (where
// three colours meet, a renderer's colour fringes) may cover this share.
constexpr double stray_share = 0.02;

// The opaque colours of pictures and their pixels, counted as they come (a
// decoder's rows, or pictures whole), up to kind_max_colours colours.
class ColourCount {
public:
    ColourCount();
    void add(const std::uint8_t* rgba, std::size_t pixels);
    // More than kind_max_colours colours: a photo, whatever comes next.
    [[nodiscard]] bool past_limit() const { return past_limit_; }
    // art for at most art_max_colours colours, or for an anti-aliased
    // drawing: at most art_max_colours colours covering dominant_share of
    // the pixels, each other colour a rare blend of two of them (within
    // blend_tolerance, at most blend_max_share) but for stray_share of the
    // pixels. Else photo.
    [[nodiscard]] Kind kind() const;

private:
    std::vector<std::uint32_t> keys_;   // open addressing, empty_key where free
    std::vector<std::uint64_t> pixels_;  // each key's pixels
    std::size_t distinct_ = 0;
    bool past_limit_ = false;
    mutable std::optional<Kind> decided_;  // kind(), until more pixels come
};

// Colours with their pixels, (pixels, 0xRRGGBB), the most frequent first
// and ties by colour: the same order on every platform.
void sort_most_frequent_first(std::vector<std::pair<std::uint64_t, std::uint32_t>>& colours);

// Where colour lies from a (0) to b (1) in sRGB when it is a blend of the
// two as the kind counts blends, else nothing.
std::optional<double> blend_position(std::uint32_t colour, std::uint32_t a, std::uint32_t b);

// The kind of all the pictures together (frames, tiles), as ColourCount.
Kind colour_kind(std::span<const RgbaImage> pictures);

}  // namespace qvk::prep::detail
