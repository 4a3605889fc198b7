// SPDX-License-Identifier: MIT
// Arbitrary bytes as an input file for qvkprep: every decoder (PNG, JPEG,
// GIF, BMP) accepts or names the format and a reason, and what it accepts is
// a whole RGBA picture within the limits. The first two bytes choose the
// size hint, so that the JPEG decoder's scaling is fuzzed too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "decode/decode.h"
#include "decoded_check.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qvk::fuzz::check;
    qvk::decode::DecodeHint hint;
    const std::span<const std::uint8_t> file = qvk::fuzz::hinted_file(data, size, hint);
    const qvk::Result<qvk::decode::Decoded> result = qvk::decode::decode_image(file, hint);
    // The decoder the signature picks names itself in a refusal; no decoder, no name.
    const std::string format = qvk::decode::format_of(file);
    if (!result) {
        check(!result.message().empty(), "a refused file has a reason");
        check(format == "unknown" || result.message().starts_with(format + ": ") ||
                  result.message().starts_with("damaged (" + format + ": "),
              "the reason names the format");
        return 0;
    }
    check(result->format == format, "an accepted file has the format of its signature");
    check(qvk::decode::picture_size_allowed(result->image.width, result->image.height), "the size is within the limits");
    check(result->image.pixels.size() ==
              static_cast<std::size_t>(result->image.width) * static_cast<std::size_t>(result->image.height) * 4,
          "there are four bytes a pixel");
    return 0;
}
