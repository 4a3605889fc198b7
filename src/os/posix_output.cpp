// SPDX-License-Identifier: MIT
// The tools' outputs on POSIX systems (os.h): files written whole or not at
// all, the temporary files that signals remove, the looks at output names.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/os.h"
#include "os/posix_internal.h"
#include "os/temporary_name.h"

namespace qvk::os {
namespace {

using qvk::Failure;
using qvk::Result;

// New files get the permissions that an ordinary create gives (0666 under
// the umask), not mkstemp's 0600. The umask can only be read by setting it,
// so it is read once, at start-up, before any worker thread runs (in this
// file only, which qvkconv does not link: it has no such start-up cost).
const mode_t create_mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return created_file_mode & ~mask;
}();

// The names of the temporary files that exist now, for the signal handler.
// A slot holds a name from new[]; whoever takes it out of the slot (the
// writer when done, or the handler) owns it, so the two never race on one
// name. At most one write runs per worker thread, and qvkprep runs at most
// this many.
constexpr std::size_t max_pending = 1024;
std::array<std::atomic<char*>, max_pending> pending{};
static_assert(std::atomic<char*>::is_always_lock_free, "the signal handler reads the slots");

// The handler runs on one thread while writers go on in others: a writer
// may give a file its name just after the handler removed the names it
// found. So the handler first says the end has come, and a writer that
// named a file checks that, removes its own file and waits for the end;
// the handler waits (a bounded time) for the writers that are naming one.
std::atomic<bool> ending{false};
std::atomic<int> naming{0};
constexpr int handler_waits = 200;
constexpr long handler_wait_nanoseconds = 1000 * 1000;

[[noreturn]] void wait_for_the_end()
{
    for (;;) ::pause();
}

// A temporary name in the handler's list for as long as it lives. Between
// the constructor and named(), the caller gives a file that name.
class PendingName {
public:
    explicit PendingName(const std::string& name) : name_(name)
    {
        naming.fetch_add(1);
        if (ending.load()) {
            naming.fetch_sub(1);
            wait_for_the_end();
        }
        char* copy = new char[name.size() + 1];
        std::memcpy(copy, name.c_str(), name.size() + 1);
        for (std::size_t i = 0; i < max_pending; ++i) {
            char* expected = nullptr;
            if (pending[i].compare_exchange_strong(expected, copy)) {
                slot_ = i;
                return;
            }
        }
        delete[] copy;  // more writes at once than threads: left to chance
    }
    PendingName(const PendingName&) = delete;
    PendingName& operator=(const PendingName&) = delete;
    ~PendingName()
    {
        if (!named_) naming.fetch_sub(1);
        if (slot_ < max_pending) delete[] pending[slot_].exchange(nullptr);  // nothing when the handler took it
    }
    // After the attempt to give a file the name: created says whether it did.
    void named(bool created)
    {
        const int saved = errno;
        if (ending.load()) {
            if (created) ::unlink(name_.c_str());
            naming.fetch_sub(1);
            wait_for_the_end();
        }
        named_ = true;
        naming.fetch_sub(1);
        errno = saved;
    }

private:
    const std::string& name_;
    std::size_t slot_ = max_pending;
    bool named_ = false;
};

void remove_pending()
{
    for (std::atomic<char*>& slot : pending) {
        // Left allocated: the process ends, and free is not for handlers.
        if (char* name = slot.exchange(nullptr)) ::unlink(name);
    }
}

extern "C" void remove_pending_and_end(int signal_number)
{
    const int saved = errno;
    ending.store(true);
    remove_pending();
    // The writer this handler interrupted, if any, names nothing more, so
    // the wait is bounded instead.
    for (int i = 0; i < handler_waits && naming.load() > 0; ++i) {
        const timespec pause{0, handler_wait_nanoseconds};
        ::nanosleep(&pause, nullptr);
    }
    remove_pending();
    errno = saved;
    // The handler was reset to the default (SA_RESETHAND): ends the process
    // once this returns, as the signal would have without it.
    ::raise(signal_number);
}

// A hidden name beside path, so that the rename stays in one file system.
std::string temporary_beside(const std::filesystem::path& path)
{
    static std::atomic<std::uint64_t> count{0};
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ static_cast<std::uint64_t>(::getpid());
    }();
    // splitmix64 of seed and count: names that neither repeat nor follow each other.
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * ++count;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(z));
    return (path.parent_path() / temporary_name<char>(path.filename().string(), suffix)).string();
}

// The start of a link's target in the process file system.
constexpr std::string_view proc_folder = "/proc/";

// What is at path now (state, from lstat): the permissions a new file there
// takes, or why nothing may be written there.
Result<mode_t> mode_for(const std::string& path, const OutputName::stat_result& state)
{
    if (!state.exists) return create_mode;
    const auto mode = static_cast<mode_t>(state.mode);
    if (S_ISREG(mode)) return mode & 0777;
    if (S_ISLNK(mode)) {
        // A link to a process's open file, such as /dev/stdout: replacing
        // it would take the stream away from every program on the system.
        std::array<char, proc_folder.size()> target{};
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length > 0 && std::string_view(target.data(), static_cast<std::size_t>(length)) == proc_folder) {
            return Failure{"is a link into /proc, not a regular file"};
        }
        return create_mode;
    }
    if (S_ISDIR(mode)) return with_reason("cannot create", EISDIR);
    if (S_ISFIFO(mode)) return Failure{"is a FIFO, not a regular file"};
    if (S_ISSOCK(mode)) return Failure{"is a socket, not a regular file"};
    return Failure{"is a device, not a regular file"};
}

// Gives the unnamed file fd the name path, which must not exist; errno on failure.
bool give_name(int fd, const std::string& path)
{
    char proc_name[64];
    std::snprintf(proc_name, sizeof proc_name, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc_name, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
    // Without /proc: the same through the descriptor, which needs the right to
    // find any file (root has it).
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

constexpr int max_name_attempts = 100;

// A file of the write's own; its descriptor is never a console handle's.
File opened(int fd) { return File(Handle{fd}); }

// The new file's permissions and its bytes.
bool fill(const File& file, mode_t mode, std::span<const std::uint8_t> bytes)
{
    return ::fchmod(file.handle().native, mode) == 0 && write_all(file.handle(), bytes);
}

enum class Unnamed { written, failed, unsupported };

// The write through a file without a name (O_TMPFILE), named once complete:
// until then no signal, SIGKILL included, leaves it behind. A name that
// exists is replaced through a temporary name, which SIGKILL can leave.
Unnamed write_unnamed(const std::string& path, const std::string& folder, mode_t mode, bool exists,
                      std::span<const std::uint8_t> bytes, Result<>& result)
{
    File file = opened(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    const int fd = file.handle().native;
    if (!file.is_open()) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return Unnamed::unsupported;
        result = with_reason("cannot create", errno);
        return Unnamed::failed;
    }
    if (!fill(file, mode, bytes)) {
        result = with_reason("cannot write", errno);
        return Unnamed::failed;
    }
    if (!exists && give_name(fd, path)) {
        if (file.close()) return Unnamed::written;
        result = with_reason("cannot write", errno);
        ::unlink(path.c_str());
        return Unnamed::failed;
    }
    if (errno != EEXIST && !exists) return Unnamed::unsupported;
    // A name that exists is replaced in one rename, from a name of our own.
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        const std::string temporary = temporary_beside(path);
        PendingName listed(temporary);
        const bool given = give_name(fd, temporary);
        listed.named(given);
        if (!given) {
            if (errno == EEXIST) continue;
            return Unnamed::unsupported;
        }
        if (!file.close()) {
            result = with_reason("cannot write", errno);
            ::unlink(temporary.c_str());
            return Unnamed::failed;
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            result = with_reason("cannot create", errno);
            ::unlink(temporary.c_str());
            return Unnamed::failed;
        }
        return Unnamed::written;
    }
    result = with_reason("cannot create", EEXIST);
    return Unnamed::failed;
}

// The write through a named temporary file, for file systems without unnamed
// files: the signal handler removes it.
Result<> write_named(const std::string& path, mode_t mode, std::span<const std::uint8_t> bytes)
{
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        const std::string temporary = temporary_beside(path);
        PendingName listed(temporary);
        File file = opened(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        listed.named(file.is_open());
        if (!file.is_open()) {
            if (errno == EEXIST) continue;
            return with_reason("cannot create", errno);
        }
        const bool written = fill(file, mode, bytes);
        const int write_error = errno;
        if (!file.close() || !written) {
            const Failure failure = with_reason("cannot write", written ? errno : write_error);
            ::unlink(temporary.c_str());
            return failure;
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            const Failure failure = with_reason("cannot create", errno);
            ::unlink(temporary.c_str());
            return failure;
        }
        return {};
    }
    return with_reason("cannot create", EEXIST);
}

}  // namespace

OutputName::OutputName(std::string name) : path(std::move(name))
{
    struct stat info {};
    state.exists = ::lstat(path.c_str(), &info) == 0;
    if (state.exists) {
        state.mode = info.st_mode;
        state.identity = identity_from(info);
    }
}

bool OutputName::is_one_of(const std::vector<FileIdentity>& files) const
{
    if (!state.exists) return false;
    const FileIdentity identity = S_ISLNK(static_cast<mode_t>(state.mode)) ? identity_of(path) : state.identity;
    return std::any_of(files.begin(), files.end(), [&](const FileIdentity& file) { return same_file(file, identity); });
}

Result<> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    return write_file_atomically(OutputName(path), bytes);
}

Result<> write_file_atomically(const OutputName& name, std::span<const std::uint8_t> bytes)
{
    const std::string& path = name.path;
    const bool exists = name.state.exists;
    const Result<mode_t> mode = mode_for(path, name.state);
    if (!mode) return Failure{mode.message()};
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = (parent.empty() ? std::filesystem::path(".") : parent).string();

    Result<> result;
    if (write_unnamed(path, folder, *mode, exists, bytes, result) != Unnamed::unsupported) return result;
    return write_named(path, *mode, bytes);
}

void remove_temporaries_on_signals()
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (::sigaction(signal_number, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_pending_and_end;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace qvk::os
