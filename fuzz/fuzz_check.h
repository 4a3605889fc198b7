// SPDX-License-Identifier: MIT
// What the fuzz targets share: a broken promise ends the process with
// abort(), so that libFuzzer keeps the input and a seed run fails.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace qvk::fuzz {

inline void check(bool holds, const char* promise)
{
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", promise);
    std::abort();
}

}  // namespace qvk::fuzz
