// SPDX-License-Identifier: MIT
// Everything qvkconv asks of its operating system, in one narrow interface:
// files by name and by handle, their identity, and the console's handles.
// platform_posix.cpp and platform_windows.cpp implement it; CMake picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace qvk::platform {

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
// limit (ulimit -f) fails with an error the run reports, instead of a
// signal that ends the process without a word and leaves partial files.
// A platform without such a signal implements this as nothing.
void report_file_size_limit_as_error();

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
};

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

}  // namespace qvk::platform
