// SPDX-License-Identifier: MIT
// What every decoder promises of any input: it accepts, or names its format
// and a reason; what it accepts is a whole RGBA picture within the limits;
// and a refusal holds none of the memory budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "decode/decode.h"
#include "fuzz_check.h"

namespace qvk::fuzz {

// The picture a fuzzer's decoder may make: its pixels, and the memory every
// decoder needs for them, are the picture's, which the streaming into the
// resampler bounds; the memory limit of .ci/fuzz.sh holds all the rest.
constexpr std::size_t fuzz_max_pixels = std::size_t{1} << 20;

// The file, and the hint: "H" and one byte of hint may come first, so that
// the JPEG decoder's scaling is fuzzed too.
inline std::span<const std::uint8_t> hinted_file(const std::uint8_t* data, std::size_t size,
                                                 qvk::decode::DecodeHint& hint)
{
    hint.max_pixels = fuzz_max_pixels;
    std::span<const std::uint8_t> file(data, size);
    if (size >= 2 && data[0] == 'H') {
        hint.target_width = data[1] % 128;
        hint.target_height = data[1] / 2;
        file = file.subspan(2);
    }
    return file;
}

inline void check_decoded(const qvk::Result<qvk::decode::Decoded>& result, const std::string& format)
{
    if (!result) {
        check(result.message().starts_with(format + ": ") || result.message().starts_with("damaged (" + format + ": "),
              "a refused file has a reason that names the format");
        return;
    }
    check(result->format == format, "the format is the decoder's");
    check(qvk::decode::picture_size_allowed(result->image.width, result->image.height), "the size is within the limits");
    check(result->image.pixels.size() ==
              static_cast<std::size_t>(result->image.width) * static_cast<std::size_t>(result->image.height) * 4,
          "there are four bytes a pixel");
}

}  // namespace qvk::fuzz
