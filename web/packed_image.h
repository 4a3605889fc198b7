// SPDX-License-Identifier: MIT
// The .QVK file of a picture of levels, through the format core's C interface;
// shared by the page's bindings and the native program its tests compare with.
#pragma once

#include <cstdint>
#include <vector>

#include "qvk/prep.hpp"
#include "qvk/qvk.h"

namespace qvk::studio {

// The band image (.QVR) of the levels; empty when the format core refuses the
// picture (a size it cannot encode).
inline std::vector<std::uint8_t> band_image(const prep::LevelImage& image)
{
    std::vector<std::uint8_t> band(qvk_band_image_size(image.width, image.height));
    std::size_t band_size = 0;
    if (band.empty() || qvk_encode_band_image(image.levels.data(), image.width, image.height, band.data(),
                                              band.size(), &band_size) != QVK_OK) {
        return {};
    }
    band.resize(band_size);
    return band;
}

// The packed image (.QVK) of the levels; empty when the format core refuses it.
inline std::vector<std::uint8_t> packed_image(const prep::LevelImage& image)
{
    const std::vector<std::uint8_t> band = band_image(image);
    if (band.empty()) return {};
    std::vector<std::uint8_t> packed(qvk_packed_bound(band.size()));
    std::size_t packed_size = 0;
    if (qvk_pack(band.data(), band.size(), packed.data(), packed.size(), &packed_size) != QVK_OK) return {};
    packed.resize(packed_size);
    return packed;
}

}  // namespace qvk::studio
