// SPDX-License-Identifier: MIT
// Whole-file reads and writes with the reason of a failure, for messages such
// as "qvkview: F: cannot open (No such file or directory)".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvk::view {

[[nodiscard]] bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& error);

// Creates or empties name and writes bytes into it. A regular file that the
// write left incomplete is removed; devices and pipes are left alone.
[[nodiscard]] bool write_whole_file(const std::string& name, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace qvk::view
