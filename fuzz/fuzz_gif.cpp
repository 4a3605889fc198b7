// SPDX-License-Identifier: MIT
// Arbitrary bytes through the GIF decoder alone, past the choice by
// signature, so that libFuzzer spends its time inside it. The memory and time
// limits of .ci/fuzz.sh are the decoders' goals: a stop on either is a finding.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "decode/decoders.h"
#include "decoded_check.h"

// Every frame, so that disposal and the frames' own bounds are reached.
constexpr int every_frame = std::numeric_limits<int>::max();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    qvk::fuzz::check_decoded(qvk::decode::decode_gif(file, {0, 0, nullptr, qvk::fuzz::fuzz_max_pixels, 0, every_frame}), "GIF");
    return 0;
}
