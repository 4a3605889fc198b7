// SPDX-License-Identifier: MIT
#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvk::prep::cli {
namespace {

std::string with_reason(const char* what, int error_number)
{
    return std::string(what) + " (" + std::strerror(error_number) + ")";
}

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; false when the close reports an error (a write that failed late).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(done));
    }
    return true;
}

// New files get the permissions that an ordinary create gives (0666 under
// the umask), not mkstemp's 0600. The umask can only be read by setting it,
// so it is read once, at start-up, before any worker thread runs.
const mode_t create_mode = [] {
    constexpr mode_t everyone_read_write = 0666;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return everyone_read_write & ~mask;
}();

bool write_directly(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error)
{
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = with_reason("cannot create", errno);
        return false;
    }
    if (!write_all(fd.get(), bytes) || !fd.close()) {
        error = with_reason("cannot write", errno);
        return false;
    }
    return true;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = with_reason("cannot open", errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "is a folder";
        return false;
    }
    bytes.clear();
    // The size is only a first guess: pipes have none, files may grow.
    constexpr std::size_t min_chunk = 64 * 1024;
    std::size_t used = 0;
    bytes.resize(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : min_chunk);
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = with_reason("cannot read", errno);
            return false;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return true;
}

bool write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = "is a folder";
            return false;
        }
        if (!S_ISREG(info.st_mode)) return write_directly(path, bytes, error);
    }

    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path();
    // A hidden name beside the target, so that the rename stays in one file system.
    std::string temporary_name = target.filename().string();
    temporary_name.insert(0, 1, '.');
    temporary_name.append(".XXXXXX");
    std::string temporary = (folder / temporary_name).string();
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        error = with_reason("cannot create", errno);
        return false;
    }
    const bool written = ::fchmod(fd.get(), create_mode) == 0 && write_all(fd.get(), bytes);
    const int write_error = errno;
    if (!fd.close() || !written) {
        error = with_reason("cannot write", written ? errno : write_error);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = with_reason("cannot create", errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace qvk::prep::cli
