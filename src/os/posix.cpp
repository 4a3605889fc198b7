// SPDX-License-Identifier: MIT
// The OS interface on POSIX systems: file descriptors, stat, pread, flock,
// realpath. The tools' outputs are in posix_output.cpp, so that qvkconv's
// static link takes none of them.
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/os.h"
#include "os/posix_internal.h"

namespace qvk::os {
namespace {

// A name that another process removes or replaces each time this one has
// waited for its lock is given up after this many tries, never looped on.
constexpr int max_open_attempts = 64;

// As the kernel's own limit on links followed in one lookup (Linux: 40).
constexpr int max_links_followed = 40;

int open_retrying(const char* name, int flags)
{
    int native = -1;
    do {
        native = ::open(name, flags | O_CLOEXEC, created_file_mode);
    } while (native < 0 && errno == EINTR);
    return native;
}

// Waits for the exclusive lock. A file system or a file kind without
// advisory locks is written without one: the lock guards against other
// runs, and refusing the file would take away what worked before.
void lock_exclusive(int native)
{
    while (::flock(native, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Locks native and empties a regular file once the lock is held. False when
// the file lost its name while this process waited (a run that held the
// lock deleted it): the name then leads to another file, or to none.
bool lock_and_empty(int native)
{
    lock_exclusive(native);
    struct stat held;
    if (::fstat(native, &held) != 0 || held.st_nlink == 0) return false;
    // Devices and pipes cannot be emptied, nor need it.
    if (S_ISREG(held.st_mode) && held.st_size != 0 && ::ftruncate(native, 0) != 0) return false;
    // Opened non-blocking so that a FIFO without a reader fails instead of
    // waiting for ever; writes to a regular file never block anyway.
    if (!S_ISREG(held.st_mode)) {
        const int flags = ::fcntl(native, F_GETFL);
        if (flags >= 0) (void)::fcntl(native, F_SETFL, flags & ~O_NONBLOCK);
    }
    return true;
}

// The writable file of the name; with follow false a link at the name is
// replaced by a new file.
int open_for_writing(const std::string& name, bool follow)
{
    const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    for (int attempt = 0; attempt < max_open_attempts; ++attempt) {
        const int native = open_retrying(name.c_str(), flags);
        if (native < 0) {
            struct stat link;
            if (follow || errno != ELOOP || ::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return -1;
            // The link goes, never the file behind it.
            if (::unlink(name.c_str()) != 0 && errno != ENOENT) return -1;
            continue;
        }
        if (lock_and_empty(native)) return native;
        ::close(native);
    }
    return -1;
}

std::string real_folder(const std::string& folder)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

FileIdentity identity_from(const struct stat& info)
{
    return {.exists = true,
            .is_folder = S_ISDIR(info.st_mode),
            .is_regular = S_ISREG(info.st_mode),
            .device = static_cast<std::uint64_t>(info.st_dev),
            .inode = static_cast<std::uint64_t>(info.st_ino),
            .size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0};
}

Handle standard_input() { return {STDIN_FILENO}; }
Handle standard_output() { return {STDOUT_FILENO}; }

void open_missing_standard_handles()
{
    // One poll tells of all three: a descriptor that is not open reports
    // POLLNVAL.
    std::array<pollfd, 3> handles = {{{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
    while (::poll(handles.data(), handles.size(), 0) < 0) {
        if (errno != EINTR) return;
    }
    for (const pollfd& handle : handles) {
        if ((handle.revents & POLLNVAL) == 0) continue;
        // open takes the lowest free descriptor, and the missing ones are
        // filled from the lowest up: this one.
        const int native = open_retrying("/dev/null", O_RDWR);
        if (native >= 0 && native != handle.fd) ::close(native);
    }
}

void report_file_size_limit_as_error() { (void)std::signal(SIGXFSZ, SIG_IGN); }

int last_error() { return errno; }

bool File::close()
{
    if (!is_open()) return true;
    const int native = std::exchange(handle_, Handle{}).native;
    return ::close(native) == 0;
}

File open_file(const std::string& name, Access access)
{
    switch (access) {
    case Access::read:
        return File(Handle{open_retrying(name.c_str(), O_RDONLY)});
    case Access::create:
        return File(Handle{open_for_writing(name, true)});
    case Access::replace:
        return File(Handle{open_for_writing(name, false)});
    case Access::create_new:
        break;
    }
    const int native = open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    // New, so there is nothing to empty; the lock keeps out runs that find
    // it existing from here on.
    if (native >= 0) lock_exclusive(native);
    return File(Handle{native});
}

bool lock_shared(const File& file, bool wait)
{
    const int operation = LOCK_SH | (wait ? 0 : LOCK_NB);
    while (::flock(file.handle().native, operation) != 0) {
        if (errno == EWOULDBLOCK) return false;
        if (errno != EINTR) return true;  // no locks here: read without one
    }
    return true;
}

FileIdentity identity_of(const std::string& name)
{
    struct stat info;
    return ::stat(name.c_str(), &info) == 0 ? identity_from(info) : FileIdentity{};
}

FileIdentity identity_of(const File& file)
{
    struct stat info;
    return ::fstat(file.handle().native, &info) == 0 ? identity_from(info) : FileIdentity{};
}

bool same_name(const std::string& a, const std::string& b) { return a == b; }

std::string resolved_path(const std::string& name)
{
    std::string path = name;
    for (int links = 0; links <= max_links_followed; ++links) {
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        // "x/", "x/." and "x/.." name folders, which realpath resolves whole.
        if (last.empty() || last == "." || last == "..") return real_folder(path);
        const std::string real = real_folder(folder);
        if (real.empty()) return {};
        const std::string full = (real == "/" ? "" : real) + "/" + last;
        struct stat info;
        if (::lstat(full.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return full;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(full.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : real + "/" + target;
    }
    return {};  // a loop of links leads nowhere
}

ReadResult read_some(Handle handle, std::span<std::uint8_t> buffer)
{
    ReadResult result;
    while (result.size < buffer.size()) {
        const ssize_t n = ::read(handle.native, buffer.data() + result.size, buffer.size() - result.size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = {result.size, true, errno};
        if (n <= 0) break;
        result.size += static_cast<std::size_t>(n);
    }
    return result;
}

ReadResult read_at(Handle handle, std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    // Offsets come from file headers; one that off_t cannot hold is no
    // place in any file, so nothing is read rather than wrapping.
    constexpr auto max_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    ReadResult result;
    while (result.size < buffer.size() && offset <= max_offset - result.size) {
        const ssize_t n = ::pread(handle.native, buffer.data() + result.size, buffer.size() - result.size,
                                  static_cast<off_t>(offset + result.size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = {result.size, true, errno};
        if (n <= 0) break;
        result.size += static_cast<std::size_t>(n);
    }
    return result;
}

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

}  // namespace qvk::os
