// SPDX-License-Identifier: MIT
#include "classic.h"

#include "qvk/qvk.hpp"

namespace qvkprep {

// Has qvkconv's own library read the file, and returns nothing unless the header was accepted. The
// header's size and a copy of the band image go into the result, which owns its bytes.
std::optional<ClassicBitmap> classic_band_image(std::span<const std::uint8_t> file)
{
    const qvk::BitmapConversion conversion = qvk::bitmap_file_band_image(file);
    if (conversion.status != qvk::HeaderStatus::accepted) return std::nullopt;
    const std::span<const std::uint8_t> band = conversion.image.view();
    return ClassicBitmap{conversion.header.width, conversion.header.height, {band.begin(), band.end()}};
}

}  // namespace qvkprep
