// SPDX-License-Identifier: MIT
// One input's conversion, in memory: the file's bytes to the levels, the
// band image and the packed image, and from those the bytes of each output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "naming.h"
#include "qvk/prep.hpp"

namespace qvkprep {

struct Conversion {
    bool ok = false;
    std::string reason;  // when !ok: why the input is invalid, for "qvkprep: FILE: reason"
    int in_width = 0;    // the picture as the file stores it
    int in_height = 0;
    bool classic_bitmap = false;  // converted by qvkconv's own path
    qvk::prep::Dither dither_used = qvk::prep::Dither::none;
    qvk::prep::LevelImage image;
    std::vector<std::uint8_t> band_image;
    std::vector<std::uint8_t> packed;
};

// What the decoders are told of options: the size a JPEG may be scaled down
// to (never below what is written of it). Holds options by reference.
qvk::prep::DecodeHint decode_hint(const qvk::prep::Options& options);

// Converts the whole input file; never fails for a picture that decodes and
// that the options allow.
Conversion convert_file(std::span<const std::uint8_t> file, const qvk::prep::Options& options);
// The same for a file read through read (decode_stream): a PNG is read as it
// is decoded. A read error is thrown on from read.
Conversion convert_stream(const qvk::prep::ReadStep& read, std::optional<std::uint64_t> file_size,
                          const qvk::prep::Options& options);
// The same once decoded.
Conversion convert_decoded(qvk::prep::Decoded decoded, const qvk::prep::Options& options);

// The bytes of one output of a successful conversion; output_path's file
// name gives the C header's identifier.
std::vector<std::uint8_t> output_bytes(const Conversion& conversion, OutputKind kind, const std::string& output_path,
                                       const qvk::prep::Greys& greys, int scale);

// The pixels at each level, 0 to 4.
std::array<std::size_t, qvk::prep::level_count> level_counts(const qvk::prep::LevelImage& image);

}  // namespace qvkprep
