// SPDX-License-Identifier: MIT
// The limits every decoder keeps, named once. A header's claim is checked
// against them before anything is allocated for it, so that memory and time
// follow what the file holds, never what it says.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qvk::decode {

// The largest picture any decoder accepts: 16384 a side is more than any
// camera takes, and 64 megapixels are 256 MB of RGBA.
constexpr int max_picture_side = 16384;
constexpr std::size_t max_picture_pixels = std::size_t{64} << 20;

// Whether width x height is within the limits above (both at least 1).
[[nodiscard]] constexpr bool picture_size_allowed(std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1 && width <= max_picture_side && height <= max_picture_side &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= max_picture_pixels;
}

// The largest input file read: a picture at the pixel limit stored the least
// compactly any format allows (16-bit RGBA, deflate's stored blocks), with
// room for its metadata. Anything larger cannot be a picture we take.
constexpr std::size_t max_stored_bytes_per_pixel = 8;
constexpr std::size_t metadata_allowance = std::size_t{16} << 20;
constexpr std::size_t max_input_bytes = max_picture_pixels * max_stored_bytes_per_pixel + metadata_allowance;

// The bytes read before the format is chosen: the longest signature (PNG's).
constexpr std::size_t signature_bytes = 8;

// A picture that its file cannot hold in its format's densest coding is
// refused as damaged; within that, a decoder may still grow a picture past
// what its data covers (a GIF screen larger than its frame, an RLE bitmap's
// skipped rows) only up to this many pixels (16 MB of RGBA).
constexpr std::size_t unbacked_pixels = std::size_t{4} << 20;

// An animation's frames are each a whole screen: all frames decoded
// together hold no more pixels than the largest picture.
constexpr std::size_t max_animation_pixels = max_picture_pixels;
// The conversion holds every frame of an animation (and every tile of a
// sheet), resampled to at most the screen, with its outputs until the last
// is written: this many stay within a small input's memory (bench/hostile
// measures a conversion of this many).
constexpr int max_animation_frames = 64;
// A GIF's delays are in hundredths of a second.
constexpr int gif_delay_ms = 10;

// The most scans a progressive JPEG may have, as libjpeg-turbo's own tools
// allow; the usual progressions have about ten. Each scan is a pass over the
// blocks of its components, so their sum is bounded too: at most the blocks
// of 50 scans over a 16-megapixel picture, well within the time goal, and
// more than the usual ten scans of a 64-megapixel colour photo visit.
constexpr int max_jpeg_scans = 500;
constexpr int max_jpeg_scans_of_the_largest = 50;
constexpr std::size_t largest_scanned_pixels = std::size_t{16} << 20;
constexpr std::uint64_t max_jpeg_scan_blocks =
    std::uint64_t{max_jpeg_scans_of_the_largest} * (largest_scanned_pixels / 64);

// The memory that one input may take while it is decoded, refused before
// it is allocated: a file of at most small_input_bytes gets what a
// screen-sized picture and its working copies need, and a larger file more,
// by what its own bytes can code (never by what its header claims), so that
// a valid photo of a few MB, progressive or not, still converts.
constexpr std::size_t small_input_bytes = std::size_t{1} << 20;
constexpr std::size_t small_input_memory = std::size_t{32} << 20;
constexpr std::uint64_t memory_per_input_byte = 32;

[[nodiscard]] constexpr std::size_t input_memory_limit(std::uint64_t file_size)
{
    if (file_size <= small_input_bytes) return small_input_memory;
    const std::uint64_t limit = small_input_memory + (file_size - small_input_bytes) * memory_per_input_byte;
    return static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
}

// What libjpeg and libpng may allocate besides the picture itself (a
// progressive JPEG's coefficients, libpng's chunk buffers): beyond it the
// decode fails, as libjpeg has no backing store here.
constexpr std::size_t max_library_memory = std::size_t{512} << 20;
constexpr std::size_t max_png_chunk_bytes = std::size_t{8} << 20;

}  // namespace qvk::decode
