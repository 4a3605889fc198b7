// SPDX-License-Identifier: MIT
// The decoders behind decode_image, one a format, each over a whole file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode.h"

namespace qvk::prep {

[[nodiscard]] Decoded decode_png(std::span<const std::uint8_t> file);
[[nodiscard]] Decoded decode_jpeg(std::span<const std::uint8_t> file, const DecodeHint& hint);
[[nodiscard]] Decoded decode_gif(std::span<const std::uint8_t> file);

// A failed decode: the reason names the format, "PNG: CRC error".
[[nodiscard]] inline Decoded decode_failure(const char* format, const std::string& what)
{
    Decoded decoded;
    decoded.format = format;
    decoded.reason = std::string(format) + ": " + what;
    return decoded;
}

}  // namespace qvk::prep
