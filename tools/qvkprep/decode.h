// SPDX-License-Identifier: MIT
// qvkprep's decoders: a whole file in memory to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "qvk/prep.hpp"

namespace qvk::prep {

struct DecodeHint {
    // The size the picture will be reduced to, when known (0 = unknown). A
    // JPEG much larger than it is scaled down in the decoder (DCT scaling),
    // never below it.
    int target_width = 0;
    int target_height = 0;
};

struct Decoded {
    bool ok = false;
    std::string format;  // "PNG", "JPEG", "GIF", "BMP", or "unknown"
    std::string reason;  // what is wrong, when !ok, format first: "PNG: IHDR: CRC error",
                         // printed as "qvkprep: FILE: <reason>"; "unknown format" or
                         // "empty file" when no signature matched
    RgbaImage image;     // EXIF orientation already applied
    // The picture's size as the file stores it, turned upright: larger than
    // image when the decoder scaled it down (a JPEG photo).
    int stored_width = 0;
    int stored_height = 0;
};

// The size the decoder may scale a large picture down to for these options:
// the target, or the screen when the target follows the picture, in the
// picture's own orientation (rotation comes after decoding). qvkprep and the
// web page ask for the same, so that both decode a JPEG at the same scale.
DecodeHint decode_hint(const Options& options);

// Picks the format by its signature, not by the file name.
Decoded decode_image(std::span<const std::uint8_t> file, const DecodeHint& hint);

}  // namespace qvk::prep
