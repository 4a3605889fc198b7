// SPDX-License-Identifier: MIT
// Everything qvkconv asks of its operating system, in one narrow interface:
// files by name and by handle, their identity, and the console's handles.
// platform_posix.cpp and platform_windows.cpp implement it; CMake picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qvk::platform {

// A handle the caller does not own: a file's, or the console's.
struct Handle {
    int native = -1;
};

[[nodiscard]] Handle standard_input();
[[nodiscard]] Handle standard_output();

// An open file, closed when it goes.
class File {
public:
    File() = default;
    explicit File(Handle handle) : handle_(handle) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    [[nodiscard]] bool is_open() const { return handle_.native >= 0; }
    [[nodiscard]] Handle handle() const { return handle_; }
    // False when the close failed; a file that holds nothing closes successfully.
    [[nodiscard]] bool close();

private:
    Handle handle_;
};

enum class Access : std::uint8_t {
    read,    // an existing file, for reading
    create,  // for writing, created or emptied
    create_new,  // for writing, created; fails when the name exists
};

// A file that could not be opened is not open.
[[nodiscard]] File open_file(const std::string& name, Access access);

// Which file a name or a handle stands for, so that other spellings and
// links of one file count as that file.
struct FileIdentity {
    bool exists = false;
    bool is_folder = false;
    bool is_regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;  // of a regular file
};

[[nodiscard]] FileIdentity identity_of(const std::string& name);
[[nodiscard]] FileIdentity identity_of(const File& file);

// Whether two names lead to one place, a file being there or not (for names
// of files yet to be made). On POSIX systems that is the same text; on
// Windows case, "/" for "\", "." and ".." steps and trailing dots and spaces
// do not count.
[[nodiscard]] bool same_name(const std::string& a, const std::string& b);

// Reads from where the handle stands until buffer is full or the file ends;
// returns the count. A read error counts as the end.
[[nodiscard]] std::size_t read_some(Handle handle, std::span<std::uint8_t> buffer);

// The same from an absolute offset, without moving the handle's position. An
// offset the platform cannot reach, or a file that cannot seek, gives 0.
[[nodiscard]] std::size_t read_at(Handle handle, std::uint64_t offset, std::span<std::uint8_t> buffer);

// False when not all of bytes were written.
[[nodiscard]] bool write_all(Handle handle, std::span<const std::uint8_t> bytes);

// Deletes the file of that name, never a folder; a failure is not reported.
void remove_file(const std::string& name);

}  // namespace qvk::platform
