// SPDX-License-Identifier: MIT
// The one line qvkview prints for a valid file.
#pragma once

#include <cstddef>
#include <string>

#include "qvk/qvk.hpp"

namespace qvkview {

// Packed size as a whole percentage of the unpacked size, rounded to the
// nearest (halves up): the whole .QVK file, its 4 header bytes included,
// against the whole band image, its 2 header bytes included. A band image is
// never shorter than 2 bytes, so unpacked_size is never 0 here.
int packed_percent(std::size_t packed_size, std::size_t unpacked_size);

// "NAME: band image, W x H pixels, B bands of L bytes"
std::string band_image_summary(const std::string& name, const qvk::GreyPicture& picture);

// "NAME: packed image, W x H pixels, B bands of L bytes, U bytes packed into P (N%)"
std::string packed_image_summary(const std::string& name, const qvk::GreyPicture& picture, std::size_t unpacked_size,
                                 std::size_t packed_size);

}  // namespace qvkview
