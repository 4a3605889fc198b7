// SPDX-License-Identifier: MIT
// Files for the tools: reads with a size cap, and outputs written whole or
// not at all, under one policy for links and for names that are no regular
// file. POSIX (files.cpp) and Windows (files_windows.cpp), where names are
// UTF-8 and the reasons are the C library's texts for the errors that POSIX
// would give, so that messages read alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace tooling {

// A file by identity, so that other spellings and links of one file count as
// that file: device and inode, or on Windows volume serial number and file index.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Nothing for a name that stands for no file.
std::optional<FileIdentity> identity_of(const std::string& path);

// Reads path from its start, at most max_size + 1 bytes: more than max_size
// in the result says the file is larger than that, however large it is (a
// device such as /dev/zero has no end). Failures: "cannot open (reason)",
// "cannot read (reason)".
Result<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t max_size);

// Writes bytes as the whole content of path, so that path holds either what
// it held or all of the new bytes, and a temporary file never outlives the
// call, nor SIGINT or SIGTERM (after remove_temporaries_on_signals), nor,
// where the file system has unnamed files (O_TMPFILE), SIGKILL.
// - Nothing at path, or a regular file: replaced by the new file (which keeps
//   a replaced file's permissions).
// - A symbolic link: the link is replaced by the new file; whatever it led
//   to is left as it was. A link into /proc (/dev/stdout) is refused: "is a
//   link into /proc, not a regular file".
// - A folder, FIFO, device or socket: nothing is written, "cannot create (Is
//   a directory)" or "is a FIFO, not a regular file" (device, socket).
// Other failures: "cannot create (reason)", "cannot write (reason)".
Result<> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

// An output name as it is now, looked at once (lstat) for both the check
// that it is no input and the write: a batch costs one look per output.
struct OutputName {
    explicit OutputName(std::string path);
    // Whether the file at the name is one of files (by identity); a symbolic
    // link counts as what it leads to.
    [[nodiscard]] bool is_one_of(const std::vector<FileIdentity>& files) const;

    std::string path;
    // What lstat showed (POSIX; Windows looks at the name when it writes).
    struct stat_result {
        bool exists = false;
        std::uint32_t mode = 0;
        FileIdentity identity;
    } state;
};
Result<> write_file_atomically(const OutputName& name, std::span<const std::uint8_t> bytes);

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary files of writes
// under way before the process ends by the signal. A signal that the process
// was started ignoring stays ignored. Call once, before any write.
void remove_temporaries_on_signals();

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG, for
// the tool's "cannot write" message, instead of killing the process.
void ignore_file_size_signal();

}  // namespace tooling
