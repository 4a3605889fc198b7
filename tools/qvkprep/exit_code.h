// SPDX-License-Identifier: MIT
// qvkprep's exit codes; a run with several failures exits with the highest.
#pragma once

#include <algorithm>

namespace qvkprep {

enum class ExitCode : int {
    converted = 0,  // every input converted (and written)
    invalid = 1,    // some input invalid or undecodable, or refused by --strict
    failed = 2,     // a wrong command line, or a file that cannot be read or written
};

inline ExitCode worst(ExitCode a, ExitCode b) { return std::max(a, b); }

}  // namespace qvkprep
