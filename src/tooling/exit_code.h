// SPDX-License-Identifier: MIT
// The exit codes of the tools over this unit (qvkprep, qvkview and its
// bmp2png); qvkconv keeps the ones its own contract gives. A run with
// several failures exits with the highest.
#pragma once

#include <algorithm>

namespace qvk::tooling {

enum class ExitCode : int {
    ok = 0,       // everything asked for was done
    invalid = 1,  // some input is not a valid picture, or refused by --strict
    failed = 2,   // a wrong command line, or a file that cannot be opened, read or written
};

inline ExitCode worst(ExitCode a, ExitCode b) { return std::max(a, b); }

}  // namespace qvk::tooling
