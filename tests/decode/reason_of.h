// SPDX-License-Identifier: MIT
// A decode as the decoders' tests compare it.
#pragma once

#include <string>

#include "core/result.h"
#include "decode/decode.h"

namespace qvk::test {

// The reason, empty when it decoded.
inline std::string reason_of(const qvk::Result<qvk::decode::Decoded>& decoded)
{
    return decoded ? std::string() : decoded.message();
}

}  // namespace qvk::test
