// SPDX-License-Identifier: MIT
// The platform interface on POSIX systems: file descriptors, stat, pread.
#include <cerrno>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/platform.h"

namespace qvk::platform {
namespace {

// Created files get every permission the umask leaves, as fopen gives them.
constexpr mode_t created_file_mode = 0666;

// Device and inode together tell whether two names lead to one file. The size is given as 0 unless
// the file is regular, because st_size says nothing useful about a pipe or terminal.
FileIdentity identity_from(const struct stat& info)
{
    return {.exists = true,
            .is_folder = S_ISDIR(info.st_mode),
            .is_regular = S_ISREG(info.st_mode),
            .device = static_cast<std::uint64_t>(info.st_dev),
            .inode = static_cast<std::uint64_t>(info.st_ino),
            .size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0};
}

}  // namespace

Handle standard_input() { return {STDIN_FILENO}; }
Handle standard_output() { return {STDOUT_FILENO}; }

// The source is left with an empty handle, so each descriptor has one owner and is closed once.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}

File& File::operator=(File&& other) noexcept
{
    // Without this test, a move onto itself would close the very descriptor it is meant to keep.
    if (this != &other) {
        (void)close();
        handle_ = std::exchange(other.handle_, Handle{});
    }
    return *this;
}

File::~File() { (void)close(); }

bool File::close()
{
    if (!is_open()) return true;
    // The handle is emptied before the close, even one that fails: the system may soon give the
    // same number to another file, which a second close from the destructor would then hit.
    const int native = std::exchange(handle_, Handle{}).native;
    return ::close(native) == 0;
}

File open_file(const std::string& name, Access access)
{
    // O_TRUNC empties an existing file as it opens; O_EXCL instead makes the open fail when the
    // name exists, with no gap between check and creation.
    const int flags = access == Access::read     ? O_RDONLY
                      : access == Access::create ? O_WRONLY | O_CREAT | O_TRUNC
                                                 : O_WRONLY | O_CREAT | O_EXCL;
    int native = -1;
    do {
        native = ::open(name.c_str(), flags | O_CLOEXEC, created_file_mode);
    } while (native < 0 && errno == EINTR);
    return File(Handle{native});
}

FileIdentity identity_of(const std::string& name)
{
    struct stat info;
    // stat follows symbolic links, so a link and its target share one identity. Any failure, not
    // just a missing file, gives the default identity.
    return ::stat(name.c_str(), &info) == 0 ? identity_from(info) : FileIdentity{};
}

FileIdentity identity_of(const File& file)
{
    struct stat info;
    return ::fstat(file.handle().native, &info) == 0 ? identity_from(info) : FileIdentity{};
}

bool same_name(const std::string& a, const std::string& b) { return a == b; }

// A pipe or terminal may deliver less than asked, so reading goes on until the buffer is full. A
// short count means the end or an error, which the caller can't tell apart.
std::size_t read_some(Handle handle, std::span<std::uint8_t> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(handle.native, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t read_at(Handle handle, std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    // Offsets come from file headers; one that off_t cannot hold is no
    // place in any file, so nothing is read rather than wrapping.
    constexpr auto max_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    std::size_t got = 0;
    // Compared by subtraction, since offset + got could wrap. pread leaves the descriptor's own
    // position alone, so read_some carries on where it was.
    while (got < buffer.size() && offset <= max_offset - got) {
        const ssize_t n = ::pread(handle.native, buffer.data() + got, buffer.size() - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// A write may take only part: if 4096 of 10000 bytes go out, the next call starts at byte 4096.
// After false, some bytes may already be written.
bool write_all(Handle handle, std::span<const std::uint8_t> bytes)
{
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(handle.native, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += static_cast<std::size_t>(n);
    }
    return true;
}

void remove_file(const std::string& name) { (void)::unlink(name.c_str()); }

}  // namespace qvk::platform
