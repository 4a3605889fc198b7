// SPDX-License-Identifier: MIT
// Files for qvkprep: whole reads, writes that never leave a half-written
// output, and which names stand for one file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvk::prep::cli {

// A file by identity, so that other spellings and links of one file count as
// that file: device and inode, or on Windows volume serial number and file index.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Nothing for a name that stands for no file.
std::optional<FileIdentity> identity_of(const std::string& path);

// error: "cannot open (reason)", "cannot read (reason)", "is a folder".
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// Writes bytes into a temporary file in path's folder and renames it to path,
// so that path holds either its old content or all of the new. A device or
// a pipe (/dev/null, /dev/stdout) is written directly instead.
// error: "cannot create (reason)", "cannot write (reason)", "is a folder".
bool write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace qvk::prep::cli
