// SPDX-License-Identifier: MIT
// Arbitrary bytes through the JPEG decoder alone, past the choice by
// signature, so that libFuzzer spends its time inside it. The memory and time
// limits of .ci/fuzz.sh are the decoders' goals: a stop on either is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/decoders.h"
#include "decoded_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qvk::decode::DecodeHint hint;
    const std::span<const std::uint8_t> file = qvk::fuzz::hinted_file(data, size, hint);
    qvk::fuzz::check_decoded(qvk::decode::decode_jpeg(file, hint), "JPEG");
    return 0;
}
