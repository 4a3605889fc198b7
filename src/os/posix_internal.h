// SPDX-License-Identifier: MIT
// What posix.cpp and posix_output.cpp share beyond os.h.
#pragma once

#include <sys/stat.h>

#include "os/os.h"

namespace qvk::os {

// Created files get every permission the umask leaves, as fopen gives them.
constexpr mode_t created_file_mode = 0666;

// The identity of what a stat, fstat or lstat showed.
[[nodiscard]] FileIdentity identity_from(const struct stat& info);

}  // namespace qvk::os
