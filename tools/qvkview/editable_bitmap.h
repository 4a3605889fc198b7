// SPDX-License-Identifier: MIT
// A packed picture back as an editable bitmap: the levels that qvkconv turns
// into the same band image again.
#pragma once

#include "qvk/qvk.hpp"
#include "qvk/prep.hpp"

namespace qvkview {

// The picture's levels at the height that gives its band image back. A band
// image holds whole bands; when its count says the last one is partial, the
// picture had 1 to 3 of its rows, and the rows below them are the white
// padding (level 4) that qvkconv writes. The bitmap keeps the rows down to
// the last one that holds anything but white, and at least one, so that its
// band count and its bands come out as stored.
qvk::prep::LevelImage editable_levels(const qvk::GreyPicture& picture);

}  // namespace qvkview
