// SPDX-License-Identifier: MIT
#include "classic.h"

#include "qvk/qvk.hpp"

namespace qvk::prep::cli {

std::optional<ClassicBitmap> classic_band_image(std::span<const std::uint8_t> file)
{
    const BitmapConversion conversion = bitmap_file_band_image(file);
    if (conversion.status != HeaderStatus::accepted) return std::nullopt;
    const std::span<const std::uint8_t> band = conversion.image.view();
    return ClassicBitmap{conversion.header.width, conversion.header.height, {band.begin(), band.end()}};
}

}  // namespace qvk::prep::cli
