// SPDX-License-Identifier: MIT
// A picture file (PNG, JPEG, GIF, BMP) to its Conversion, as qvkprep converts
// it: qvkconv's own path for a classic palette bitmap, else the decoders, the
// tiles or an animation's frames, and the pipeline. Pure: bytes, or a reader
// of them, in; a Conversion out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "convert/conversion.h"
#include "decode/decode.h"

namespace qvk::convert {

// Converts a whole file held in memory; refused when larger than
// prep::max_input_bytes. Never fails for a picture that decodes and that the
// options allow (and, with tiles, that holds a whole tile).
Conversion convert_file(std::span<const std::uint8_t> file, const prep::Options& options, TileSize tile = {},
                        FrameRange frames = {});

// The same for a file read through read (decode_stream): a PNG is read as it
// is decoded, and resampled from its rows as they come. A read error is
// thrown on from read.
Conversion convert_stream(const prep::ReadStep& read, std::optional<std::uint64_t> file_size,
                          const prep::Options& options, TileSize tile = {}, FrameRange frames = {});

}  // namespace qvk::convert
