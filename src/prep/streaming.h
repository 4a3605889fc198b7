// SPDX-License-Identifier: MIT
// The pipeline's side of a decoder: how small a picture may be decoded for
// what is made of it.
#pragma once

#include "qvk/prep.hpp"

namespace qvk::prep {

// The size that a width x height picture (as decoded, before any turn)
// must keep at least, in its own orientation, so that the part of it that
// options place is never enlarged from a smaller decode: each side of the
// placement's source scaled to its content, rounded up. A decoder that can
// scale a picture down (a JPEG's DCT scaling) stops there. {} for options
// that target_size refuses.
[[nodiscard]] Size needed_size(int width, int height, const Options& options);

}  // namespace qvk::prep
