// SPDX-License-Identifier: MIT
// Files for the tools: reads with a size cap, and outputs written whole or
// not at all, under one policy for links and for names that are no regular
// file. POSIX (files.cpp) and Windows (files_windows.cpp; read_file.cpp,
// over InputFile, serves both), where names are UTF-8 and the reasons are
// the C library's texts for the errors that POSIX would give, so that
// messages read alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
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

// An input file read in steps, as a decoder consumes it. No C stream: each
// fopen and fclose takes the C library's one lock over all its streams,
// which every thread of a batch would queue on.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // A failure "cannot open (reason)" when the file could not be opened.
    [[nodiscard]] const Result<>& opened() const { return opened_; }
    // Its reason as an errno value (0 when opened), for a caller that raises
    // by it (the Python module's OSError).
    [[nodiscard]] int open_error() const { return open_error_; }
    // The size of a regular file, so that one too large is refused unread;
    // nothing for a pipe or a device, whose end shows only when read.
    [[nodiscard]] std::optional<std::uint64_t> regular_file_size() const;
    // Fills out but at the end of the file. A read error is thrown as a
    // ReadError "cannot read (reason)", for a decoder that reads in steps.
    std::size_t operator()(std::span<std::uint8_t> out);

    struct ReadError {
        std::string message;
    };

private:
#ifdef _WIN32
    void* handle_;
    bool folder_ = false;
#else
    int fd_;
#endif
    Result<> opened_;
    int open_error_ = 0;
};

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
    // A name known to stand for nothing, not looked at again.
    static OutputName missing(std::string path);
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

private:
    struct Unlooked {};
    OutputName(std::string name, Unlooked) : path(std::move(name)) {}
};
Result<> write_file_atomically(const OutputName& name, std::span<const std::uint8_t> bytes);

// Output names looked at for a batch: each folder's entries read once, and
// only the names found there looked at one by one. A look at a missing name
// waits on its folder's lock, which every write into the folder takes while
// it names its file; and a batch mostly writes names that are not there yet.
// A name that appears after the listing is replaced as one that was there.
class OutputFolders {
public:
    OutputName look_at(const std::string& path);

private:
    // Nothing for a folder that could not be read: its names are looked at.
    std::map<std::string, std::optional<std::unordered_set<std::string>>> listings_;
};

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary files of writes
// under way before the process ends by the signal. A signal that the process
// was started ignoring stays ignored. Call once, before any write.
void remove_temporaries_on_signals();

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG, for
// the tool's "cannot write" message, instead of killing the process.
void ignore_file_size_signal();

}  // namespace tooling
