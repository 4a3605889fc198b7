// SPDX-License-Identifier: MIT
// A picture file (PNG, JPEG, GIF, BMP) to its Conversion, as qvkprep converts
// it: qvkconv's own path for a classic palette bitmap, else the decoders, the
// tiles or an animation's frames, and the pipeline. Pure: bytes, or a reader
// of them, in; a Conversion out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "decode/decode.h"

namespace qvk::convert {

// Converts a whole file held in memory; refused when larger than
// decode::max_input_bytes. Never fails for a picture that decodes and that the
// options allow (and, with tiles, that holds a whole tile).
Conversion convert_file(std::span<const std::uint8_t> file, const prep::Options& options, TileSize tile = {},
                        FrameRange frames = {});

// The same for a file read through read (decode_stream): a PNG is read as it
// is decoded, and resampled from its rows as they come. A read error is
// thrown on from read.
Conversion convert_stream(const decode::ReadStep& read, std::optional<std::uint64_t> file_size,
                          const prep::Options& options, TileSize tile = {}, FrameRange frames = {});

// The pictures a file gives the pipeline: its picture, its whole tiles or
// its frames; none, with the reason, when it gives none.
struct FilePictures {
    bool ok = false;
    std::string reason;
    std::vector<prep::RgbaImage> pictures;
};
FilePictures file_pictures(std::span<const std::uint8_t> file, const prep::Options& options, TileSize tile = {},
                           FrameRange frames = {});

// One decision for the pictures of several files (--shared-map), as an
// animation's frames share one: the kind over all their colours and, without
// dither, the level of every colour. The options that give it each file,
// or the pipeline's refusal (a strict map) in reason.
struct SharedDecision {
    bool ok = false;
    std::string reason;
    prep::Options options;
};
SharedDecision shared_decision(std::span<const prep::RgbaImage> pictures, const prep::Options& options);

}  // namespace qvk::convert
