// SPDX-License-Identifier: MIT
// qvkconv's own reading of a bitmap, for --classic: a file that its header
// check accepts becomes the band image that qvkconv builds, byte for byte
// (cut-short files, top-down rows and larger information headers included).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qvkprep {

struct ClassicBitmap {
    int width = 0;
    int height = 0;  // rows, whichever way they are stored
    std::vector<std::uint8_t> band_image;
};

// Nothing when file is no bitmap that qvkconv accepts.
std::optional<ClassicBitmap> classic_band_image(std::span<const std::uint8_t> file);

}  // namespace qvkprep
