// SPDX-License-Identifier: MIT
// Whole-file reads and writes with the reason of a failure, for messages such
// as "qvkview: F: cannot open (No such file or directory)".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvk::view {

// Reads name from its start, at most max_size + 1 bytes: more than max_size
// in bytes says the file is larger than that, however large it is (a device
// such as /dev/zero has no end).
[[nodiscard]] bool read_whole_file(const std::string& name, std::size_t max_size, std::vector<std::uint8_t>& bytes,
                                   std::string& error);

// Writes bytes as the whole content of name. A regular file (or a name where
// there is none yet) gets them through a new file in the same folder, renamed
// over it once complete: a failure leaves an existing file as it was and
// no partial one behind. A link to a regular file keeps leading there; the
// file it leads to is replaced. Devices and pipes (/dev/stdout) are written
// in place.
[[nodiscard]] bool write_whole_file(const std::string& name, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace qvk::view
