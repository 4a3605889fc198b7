// SPDX-License-Identifier: MIT
// Arbitrary bytes as a bitmap for qvkprep's tolerant reader: it accepts or
// gives a reason, never reads past the bytes, and what it accepts is a whole
// RGBA picture within the limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "decode/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qvk::fuzz::check;
    // A picture of a megapixel at most: the memory limit of .ci/fuzz.sh holds
    // all but the picture, whose memory streaming into the resampler bounds.
    constexpr std::size_t max_pixels = std::size_t{1} << 20;
    const qvk::Result<qvk::decode::Decoded> result =
        qvk::decode::read_bmp(std::span<const std::uint8_t>(data, size), qvk::decode::shared_memory_budget(), max_pixels);
    if (!result) {
        check(result.message().starts_with("BMP: ") || result.message().starts_with("damaged (BMP: "),
              "a refused bitmap has a reason that names the format");
        return 0;
    }
    check(qvk::decode::picture_size_allowed(result->image.width, result->image.height), "the size is within the limits");
    check(result->image.pixels.size() ==
              static_cast<std::size_t>(result->image.width) * static_cast<std::size_t>(result->image.height) * 4,
          "there are four bytes a pixel");
    return 0;
}
