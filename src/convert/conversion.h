// SPDX-License-Identifier: MIT
// A picture's conversion, in memory: decoded pixels (a picture, its tiles or
// an animation's frames) to the levels, the band image and the packed image,
// as qvkprep converts them. Pure: no files, no console. picture_file.h reads
// a whole picture file into the same Conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/limits.h"
#include "qvk/prep.hpp"

namespace qvk::convert {

// One frame of a sprite sheet (tiles) or of an animation: its levels and their two images.
struct Frame {
    prep::LevelImage image;
    std::vector<std::uint8_t> band_image;
    std::vector<std::uint8_t> packed;
};

// The tiles a sheet is cut into, 0 x 0 for none.
struct TileSize {
    int width = 0;
    int height = 0;
};

// Every tile of a sheet is a picture of its own in the conversion, with
// buffers whatever its size, all held until the last is written: this many
// of the smallest stay within a small input's memory, and more than a
// sprite sheet or a font ever needs.
constexpr std::size_t max_tiles = 4096;
// And each tile's pixels cost the conversion about this many bytes (the
// tile's copy, its resampled and dithered forms, its images), all held at
// once: a sheet's tiles together keep within a small input's memory.
constexpr std::size_t tile_conversion_bytes_per_pixel = 48;
constexpr std::size_t max_tiled_pixels = decode::small_input_memory / tile_conversion_bytes_per_pixel;

// An animation's frames from first to last, counted from 0.
struct FrameRange {
    int first = 0;
    int last = std::numeric_limits<int>::max();  // all
};

struct Conversion {
    bool ok = false;
    // When !ok: why the input is refused, in qvkprep's words ("qvkprep: FILE: reason").
    std::string reason;
    // When the pipeline refused the picture: why, and for an unmapped colour
    // which, so that a caller with other option names words it its own way.
    prep::Status pipeline_status = prep::Status::ok;
    prep::UnmappedColour unmapped;
    int in_width = 0;  // the picture as given (or as its file stores it)
    int in_height = 0;
    bool classic_bitmap = false;  // converted by qvkconv's own path
    prep::Kind kind_used = prep::Kind::photo;
    prep::Dither dither_used = prep::Dither::none;
    std::vector<prep::FixedColour> mapping;  // the colours' levels, for --print-map
    bool shows_background = false;           // transparent pixels took the background level
    prep::LevelImage image;  // with its padding rows
    int picture_height = 0;  // the rows of image that hold the picture
    std::vector<std::uint8_t> band_image;
    std::vector<std::uint8_t> packed;
    // With tiles or an animation: every frame, the first also in the fields
    // above, and each frame's delay in ms (0 for tiles).
    std::vector<Frame> frames;
    std::vector<int> delays_ms;
    // Converted, but worth a word to the user: the pixels that tiles leave
    // over ("tiles of 16x16 leave 4 columns and 2 rows over"); else empty.
    std::string warning;
};

// A picture through the pipeline; with tile, its whole tiles through it with
// one decision (none: refused).
Conversion convert_picture(const prep::RgbaImage& picture, const prep::Options& options, TileSize tile = {});

// Frames (an animation's or a sheet's tiles) through the pipeline with one
// decision: the kind, the kernel and the colours' levels shared. None: refused.
Conversion convert_frames(std::span<const prep::RgbaImage> pictures, const prep::Options& options);

// What the pipeline made of one picture, or its refusal, with the band image
// and the packed image of its levels.
Conversion converted(prep::Result result);

// The reason for a colour that strict mode refused, naming the option that
// maps colours as the caller spells it ("--map").
std::string unmapped_reason(const prep::UnmappedColour& colour, std::string_view map_option);

// Why the pipeline refused a picture, in qvkprep's words.
std::string refused_reason(prep::Status status, const prep::UnmappedColour& colour);

// Why a sheet too small for one tile gives nothing to convert.
std::string no_whole_tile_reason(TileSize tile);

// Why a sheet of more than max_tiles tiles, or of more than max_tiled_pixels
// in its tiles at their target size for options, is refused; empty when it
// is not.
std::string too_many_tiles_reason(const prep::RgbaImage& sheet, TileSize tile, const prep::Options& options);

// A colour 0xRRGGBB as "#rrggbb".
std::string colour_text(std::uint32_t rgb);

// The pixels at each level, 0 to 4.
std::array<std::size_t, prep::level_count> level_counts(const prep::LevelImage& image);

}  // namespace qvk::convert
