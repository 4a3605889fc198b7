// SPDX-License-Identifier: MIT
// Everything the programs ask of their operating system, in one narrow
// interface: files by name and by handle, their identity and locks, the
// console's handles, signals, and outputs written whole or not at all.
// posix.cpp or windows.cpp implement it, posix_output.cpp or
// windows_output.cpp the tools' outputs (CMake picks the system's), and
// input.cpp the reading of whole files over it. It links nothing but the
// C++ standard library and the system, so that qvkconv, which links static,
// needs nothing more. On Windows names are in the code page (for the tools
// UTF-8, which their manifest makes it); the reasons in messages are the C
// library's texts for the errors that POSIX would give, so that messages
// read alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace qvk::os {

// A handle the caller does not own: a file's, or the console's.
struct Handle {
    int native = -1;
};

[[nodiscard]] Handle standard_input();
[[nodiscard]] Handle standard_output();

// Called once as the program starts, before any file is opened: each of the
// console's three standard handles that is not open is opened on the null
// device, so that no file the run opens later takes a console handle's
// place and receives console text. A platform whose handles cannot be
// missing implements this as nothing.
void open_missing_standard_handles();

// Called once as the program starts: a write beyond the process's file-size
// limit (ulimit -f) fails with an error (EFBIG) the program reports, instead
// of a signal that ends the process without a word and leaves partial files.
// A platform without such a signal implements this as nothing.
void report_file_size_limit_as_error();

// Right after an open_file that failed, its reason as an errno value
// (Windows' errors as the POSIX ones they stand for).
[[nodiscard]] int last_error();

// An open file, closed when it goes.
class File {
public:
    File() = default;
    explicit File(Handle handle) : handle_(handle) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}
    File& operator=(File&& other) noexcept
    {
        if (this != &other) {
            (void)close();
            handle_ = std::exchange(other.handle_, Handle{});
        }
        return *this;
    }
    ~File() { (void)close(); }

    [[nodiscard]] bool is_open() const { return handle_.native >= 0; }
    [[nodiscard]] Handle handle() const { return handle_; }
    // False when the close failed; a file that holds nothing closes successfully.
    [[nodiscard]] bool close();

private:
    Handle handle_;
};

// Files opened for writing are held under an exclusive advisory lock for as
// long as they stay open (on POSIX flock; where the platform has no such
// lock, or the file system refuses it, the file is opened without one).
// Opening waits while another process holds the lock, and a file is emptied
// only once the lock is held, so that two runs never write one file at once.
// A file that another process deleted while this one waited for its lock is
// let go and the name opened anew (create and replace). Opening for writing
// never blocks on a pipe that has no reader: it fails.
// The driver reopens the work file by name for reading, and deletes it by
// name, while it still holds it open for writing; a platform whose files are
// shared by mode has to allow both.
enum class Access : std::uint8_t {
    read,        // an existing file, for reading
    create,      // for writing, created or emptied; follows links
    create_new,  // for writing, created; fails when the name exists
    // For writing, created or emptied, never through a link: a link at the
    // name (also one that leads nowhere) is removed and a file of the run's
    // own is made in its place, and the file it led to stays untouched.
    replace,
};

// A file that could not be opened is not open.
[[nodiscard]] File open_file(const std::string& name, Access access);

// A shared lock on a file open for reading, held until it is closed: a run
// that opens the file for writing waits until this one is done with it, and
// this one waits for a run that writes it. With wait false the lock is taken
// only when no other process holds the exclusive lock; true when it is held
// (or the file kind or file system has no such locks).
[[nodiscard]] bool lock_shared(const File& file, bool wait);

// Which file a name or a handle stands for, so that other spellings and
// links of one file count as that file.
struct FileIdentity {
    bool exists = false;
    bool is_folder = false;
    // A regular file, which read_at reads at any offset. Pipes, FIFOs and
    // devices are read front to back, with read_some.
    bool is_regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;  // of a regular file
    // Every field alike: one look at one file; same_file asks for one file.
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Whether both stand for one existing file.
[[nodiscard]] inline bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

[[nodiscard]] FileIdentity identity_of(const std::string& name);
[[nodiscard]] FileIdentity identity_of(const File& file);

// The place a name leads to, as one absolute spelling, also for a file that
// does not exist yet: its folder part is resolved to the folder's own
// spelling (".." and "." taken out, links followed), and a link at the name
// itself is followed to where it leads, even where nothing is there yet.
// Two names with the same result would write one file. Empty when the
// folder part leads to no folder (no file can then be made by the name).
// A platform without links resolves the spelling alone.
[[nodiscard]] std::string resolved_path(const std::string& name);

// Whether two names lead to one place, a file being there or not (for names
// of files yet to be made). On POSIX systems that is the same text; on
// Windows case, "/" for "\", "." and ".." steps and trailing dots and spaces
// do not count.
[[nodiscard]] bool same_name(const std::string& a, const std::string& b);

struct ReadResult {
    std::size_t size = 0;  // bytes read into the buffer's front
    bool failed = false;   // a read error stopped it; the end of the file is none
    int error = 0;         // its errno value
};

// Reads from where the handle stands until buffer is full or the file ends.
[[nodiscard]] ReadResult read_some(Handle handle, std::span<std::uint8_t> buffer);

// The same from an absolute offset, without moving the handle's position. An
// offset the platform cannot reach counts as the end of the file.
[[nodiscard]] ReadResult read_at(Handle handle, std::uint64_t offset, std::span<std::uint8_t> buffer);

// False when not all of bytes were written.
[[nodiscard]] bool write_all(Handle handle, std::span<const std::uint8_t> bytes);

// Deletes the file of that name, never a folder; a failure is not reported.
// A link at the name is deleted, never the file it leads to.
void remove_file(const std::string& name);

// ------------------------------------------------- the tools' whole files

// The failure "what (reason)", its reason the C library's text for
// error_number, as the tools word it.
[[nodiscard]] qvk::Failure with_reason(const char* what, int error_number);

// Reads path from its start, at most max_size + 1 bytes: more than max_size
// in the result says the file is larger than that, however large it is (a
// device such as /dev/zero has no end). Failures: "cannot open (reason)",
// "cannot read (reason)".
qvk::Result<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t max_size);

// An input file read in steps, as a decoder consumes it. No C stream: each
// fopen and fclose takes the C library's one lock over all its streams,
// which every thread of a batch would queue on.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    // A file already open (standard input's own handle, duplicated), read
    // from where it stands.
    explicit InputFile(File file);

    // A failure "cannot open (reason)" when the file could not be opened.
    [[nodiscard]] const qvk::Result<>& opened() const { return opened_; }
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
    File file_;
    FileIdentity identity_;
    qvk::Result<> opened_;
    int open_error_ = 0;
};

// Writes bytes as the whole content of path, so that path holds either what
// it held or all of the new bytes, and a temporary file never outlives the
// call, nor SIGINT or SIGTERM (after remove_temporaries_on_signals). SIGKILL
// cannot be answered: where the file system has unnamed files (O_TMPFILE) a
// new name is given to the file once complete and nothing is left, but a
// name that exists is replaced by a rename from a temporary name, which
// SIGKILL between the two leaves behind (".NAME.*" beside path), as it does
// on other file systems, and on Windows (TerminateProcess), where every
// write goes through a temporary name. A temporary name is never longer than
// path's own name where that is long, so that every name a file system takes
// can be replaced.
// - Nothing at path, or a regular file: replaced by the new file (which keeps
//   a replaced file's permissions).
// - A symbolic link (on Windows a reparse point): the link is replaced by the
//   new file; whatever it led to is left as it was. A link into /proc
//   (/dev/stdout) is refused: "is a link into /proc, not a regular file".
// - A folder, FIFO, device or socket (on Windows NUL, CON or a pipe):
//   nothing is written, "cannot create (Is a directory)" or "is a FIFO, not
//   a regular file" (device, socket).
// Other failures: "cannot create (reason)", "cannot write (reason)".
qvk::Result<> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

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
qvk::Result<> write_file_atomically(const OutputName& name, std::span<const std::uint8_t> bytes);

// From now on SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl+C
// and close) remove the temporary files of writes under way before the
// process ends by the signal. A signal that the process was started
// ignoring stays ignored. Call once, before any write.
void remove_temporaries_on_signals();

}  // namespace qvk::os
