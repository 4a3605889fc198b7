// SPDX-License-Identifier: MIT
// The decoders behind decode_image, one a format, each over a whole file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/decode.h"

namespace qvk::decode {

[[nodiscard]] Result<Decoded> decode_png(std::span<const std::uint8_t> file, const DecodeHint& hint);
// A PNG read as libpng consumes it: first holds the bytes already read of
// a file_size bytes long file, read gives the rest. A read error is thrown
// on, once libpng is done with the file.
[[nodiscard]] Result<Decoded> decode_png_stream(std::span<const std::uint8_t> first, const ReadStep& read,
                                        std::uint64_t file_size, const DecodeHint& hint);
[[nodiscard]] Result<Decoded> decode_jpeg(std::span<const std::uint8_t> file, const DecodeHint& hint);
// A JPEG read as libjpeg consumes it, as decode_png_stream reads a PNG.
[[nodiscard]] Result<Decoded> decode_jpeg_stream(std::span<const std::uint8_t> first, const ReadStep& read,
                                         std::uint64_t file_size, const DecodeHint& hint);
[[nodiscard]] Result<Decoded> decode_gif(std::span<const std::uint8_t> file, const DecodeHint& hint);
[[nodiscard]] Result<Decoded> decode_bmp(std::span<const std::uint8_t> file, const DecodeHint& hint);

// A failed decode: the reason names the format, "PNG: CRC error".
[[nodiscard]] inline Failure decode_failure(const char* format, const std::string& what)
{
    return {std::string(format) + ": " + what};
}

// Data that is corrupt or ends early: "damaged (GIF: file cut short)".
[[nodiscard]] inline Failure damaged(const char* format, const std::string& what)
{
    return {"damaged (" + std::string(format) + ": " + what + ")"};
}

// A picture that needs more memory than its file's input_memory_limit.
[[nodiscard]] inline Failure too_large_to_convert(const char* format, std::uint64_t file_size)
{
    return decode_failure(format,
                          "too large to convert within " + std::to_string(input_memory_limit(file_size) >> 20) + " MB");
}

// Whether the limits, and the hint's own, allow a width x height picture.
[[nodiscard]] constexpr bool size_allowed(const DecodeHint& hint, std::int64_t width, std::int64_t height)
{
    return picture_size_allowed(width, height) && static_cast<std::uint64_t>(width * height) <= hint.max_pixels;
}

// The budget a hint names, or the shared one.
[[nodiscard]] inline MemoryBudget& budget_of(const DecodeHint& hint)
{
    return hint.budget != nullptr ? *hint.budget : shared_memory_budget();
}

// Whether a width x height picture may be allocated for a file of which
// data_bytes remain, when each byte codes at most pixels_per_byte pixels:
// what the data can cover, or up to unbacked_pixels beyond it.
[[nodiscard]] constexpr bool file_can_hold(std::uint64_t width, std::uint64_t height, std::uint64_t data_bytes,
                                           std::uint64_t pixels_per_byte)
{
    const std::uint64_t covered = data_bytes > max_picture_pixels / pixels_per_byte ? max_picture_pixels
                                                                                     : data_bytes * pixels_per_byte;
    return width * height <= covered + unbacked_pixels;
}

}  // namespace qvk::decode
