// SPDX-License-Identifier: MIT
// qvkview's exit codes (bmp2png, its helper, uses the same).
#pragma once

namespace qvkview {

enum class ExitCode : int {
    success = 0,
    invalid = 1,     // the file's content is not a valid image
    file_error = 2,  // a file cannot be opened, read or written, or a wrong command line
};

}  // namespace qvkview
