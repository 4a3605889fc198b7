// SPDX-License-Identifier: MIT
// Flat art stored as JPEG: its colours, blurred into many by the format's
// noise, gathered back into the few the drawing had.
#pragma once

#include <optional>

#include "qvk/prep.hpp"

namespace qvk::prep::detail {

// Clusters of colours, each within cluster_radius (CIE76 delta E) of its
// first and most frequent colour; clusters that touch (centres within two
// radii) make one colour, which must stay within colour_span of its largest
// cluster (a small cluster further off is a colour of its own). The colours
// of at least major_share of the pixels are the drawing's: at most
// art_max_colours, holding all but flat_slack of the opaque pixels. Then
// the picture snapped to their means (every opaque pixel to its own
// colour's, or the nearest; alpha kept). Nothing when its colours form no
// such clusters (a photo, a gradient).
std::optional<RgbaImage> flat_colours(const RgbaImage& picture);

// The noise of a JPEG of a flat colour stays within this of its colour at
// the usual qualities; distinct drawn colours lie further apart.
constexpr double cluster_radius = 6.0;
// The share of pixels that may lie outside the drawing's colours: the edges
// between colours, which ring and mix (chroma is stored at half
// resolution), are several percent of a small drawing; a soft photograph
// leaves more.
constexpr double flat_slack = 0.08;
// How far the noise of one flat colour reaches at most (chroma, at low
// qualities); a gradient's touching clusters reach far further.
constexpr double colour_span = 3 * cluster_radius;
// A cluster this large that reaches past colour_span makes the picture a
// gradient; a smaller one is a mix at a drawing's edge, a colour of its own.
constexpr double major_share = 0.02;

}  // namespace qvk::prep::detail
