// SPDX-License-Identifier: MIT
// qvkprep's exit codes; a run with several failures exits with the highest.
#pragma once

namespace qvk::prep::cli {

enum ExitCode : int {
    exit_converted = 0,  // every input converted (and written)
    exit_invalid = 1,    // some input invalid or undecodable, or refused by --strict
    exit_failed = 2,     // a wrong command line, or a file that cannot be read or written
};

}  // namespace qvk::prep::cli
