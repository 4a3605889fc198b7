// SPDX-License-Identifier: MIT
// One input's conversion, in memory: the file's bytes to the levels, the
// band image and the packed image, and from those the bytes of each output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "naming.h"
#include "qvk/prep.hpp"

namespace qvkprep {

// One frame of a sprite sheet (--tile): its levels and their two images.
struct Frame {
    qvk::prep::LevelImage image;
    std::vector<std::uint8_t> band_image;
    std::vector<std::uint8_t> packed;
};

// --tile WxH, 0 x 0 for none.
struct TileSize {
    int width = 0;
    int height = 0;
};

// --frames: an animation's frames from first to last, counted from 0.
struct FrameRange {
    int first = 0;
    int last = std::numeric_limits<int>::max();  // all
};

struct Conversion {
    bool ok = false;
    std::string reason;  // when !ok: why the input is invalid, for "qvkprep: FILE: reason"
    int in_width = 0;    // the picture as the file stores it
    int in_height = 0;
    bool classic_bitmap = false;  // converted by qvkconv's own path
    qvk::prep::Kind kind_used = qvk::prep::Kind::photo;
    qvk::prep::Dither dither_used = qvk::prep::Dither::none;
    std::vector<qvk::prep::FixedColour> mapping;  // the colours' levels, for --print-map
    qvk::prep::LevelImage image;
    std::vector<std::uint8_t> band_image;
    std::vector<std::uint8_t> packed;
    // With tiles or an animation: every frame, the first also in the fields
    // above, and each frame's delay in ms (0 for tiles).
    std::vector<Frame> frames;
    std::vector<int> delays_ms;
};

// Converts the whole input file; never fails for a picture that decodes and
// that the options allow (and, with tiles, that holds a whole tile).
Conversion convert_file(std::span<const std::uint8_t> file, const qvk::prep::Options& options, TileSize tile = {},
                        FrameRange frames = {});
// The same for a file read through read (decode_stream): a PNG is read as it
// is decoded, and resampled from its rows as they come. A read error is
// thrown on from read.
Conversion convert_stream(const qvk::prep::ReadStep& read, std::optional<std::uint64_t> file_size,
                          const qvk::prep::Options& options, TileSize tile = {}, FrameRange frames = {});

// The bytes of one output of a successful conversion; output_path's file
// name gives the C header's identifier.
std::vector<std::uint8_t> output_bytes(const Conversion& conversion, OutputKind kind, const std::string& output_path,
                                       const qvk::prep::Greys& greys, int scale);

// Each file written for one output: with several frames NAME-000.EXT,
// NAME-001.EXT, ... for .QVK, .QVR and .BMP, and the one path with all
// frames for .h and the .png sheet; else the path and its bytes.
struct FileBytes {
    std::string path;
    std::vector<std::uint8_t> bytes;
};
std::vector<FileBytes> output_files(const Conversion& conversion, OutputKind kind, const std::string& output_path,
                                    const qvk::prep::Greys& greys, int scale, int background);

// path with -NNN (three digits at least) before its extension.
std::string numbered_path(const std::string& path, std::size_t number);

// The pixels at each level, 0 to 4.
std::array<std::size_t, qvk::prep::level_count> level_counts(const qvk::prep::LevelImage& image);

}  // namespace qvkprep
