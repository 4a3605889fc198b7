// SPDX-License-Identifier: MIT
// files.h on Windows. Names are UTF-8 (the programs' manifest makes UTF-8
// their code page, so their arguments arrive so) and go to the wide-character
// API; the reasons are the C library's texts for the errors that POSIX would
// give, so that messages read as on Linux. The output policy is the POSIX
// one: a link (a reparse point) at an output name is replaced, a folder or
// anything that is no file on a disk (NUL, CON, a pipe) is refused.
#include "files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "utf8_path.h"

namespace tooling {
namespace {

std::wstring wide(const std::string& utf8) { return utf8_path(utf8).wstring(); }

int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
    }
}

Failure with_reason(const char* what, int error_number)
{
    return {std::string(what) + " (" + std::strerror(error_number) + ")"};
}

Failure with_reason(const char* what, DWORD error) { return with_reason(what, errno_of(error)); }

// Closes a handle when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // Closes now; false when the close reports an error (a write that failed late).
    bool close()
    {
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens an existing name; folders too (backup semantics), so that they can be
// told. flags FILE_FLAG_OPEN_REPARSE_POINT: the link itself, not its target.
Handle open_existing(const std::string& path, DWORD access, DWORD flags = 0)
{
    return Handle(CreateFileW(wide(path).c_str(), access, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

bool write_all(const Handle& file, std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t max_write = std::size_t{1} << 30;  // WriteFile takes a DWORD
    while (!bytes.empty()) {
        DWORD done = 0;
        const auto ask = static_cast<DWORD>(std::min(bytes.size(), max_write));
        if (WriteFile(file.get(), bytes.data(), ask, &done, nullptr) == 0) return false;
        bytes = bytes.subspan(done);
    }
    return true;
}

// What is at path now, as the POSIX policy sees it: nothing, a file or a link
// (written over), or why nothing may be written there.
Result<> may_write_over(const std::string& path)
{
    const Handle existing = open_existing(path, 0, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!existing.valid()) return {};  // nothing there, or the write says why
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(existing.get(), &info) != 0;
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return {};
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return with_reason("cannot create", EISDIR);
    switch (GetFileType(existing.get())) {
    case FILE_TYPE_DISK: return {};
    case FILE_TYPE_PIPE: return Failure{"is a FIFO, not a regular file"};
    default: return Failure{"is a device, not a regular file"};
    }
}

// The temporary files that exist now, removed by the console's Ctrl+C or
// close (the handler runs on a thread of its own, so a lock suffices).
std::mutex pending_lock;
std::set<std::wstring>& pending()
{
    static std::set<std::wstring> names;
    return names;
}

class PendingName {
public:
    explicit PendingName(std::wstring name) : name_(std::move(name))
    {
        const std::lock_guard lock(pending_lock);
        pending().insert(name_);
    }
    PendingName(const PendingName&) = delete;
    PendingName& operator=(const PendingName&) = delete;
    ~PendingName()
    {
        const std::lock_guard lock(pending_lock);
        pending().erase(name_);
    }
    const std::wstring& name() const { return name_; }

private:
    std::wstring name_;
};

BOOL WINAPI remove_pending(DWORD)
{
    const std::lock_guard lock(pending_lock);
    for (const std::wstring& name : pending()) DeleteFileW(name.c_str());
    pending().clear();
    return FALSE;  // and on to the default handler, which ends the process
}

// A hidden name beside path (this process's id and a count), so that the
// move stays on one volume.
std::wstring temporary_beside(const std::filesystem::path& target)
{
    static std::atomic<unsigned> count{0};
    const std::wstring name = L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(count++);
    return (target.parent_path() / name).wstring();
}

constexpr int max_name_attempts = 100;

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path)
{
    const Handle file = open_existing(path, 0);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || GetFileInformationByHandle(file.get(), &info) == 0) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

InputFile::InputFile(const std::string& path) : handle_(open_existing(path, GENERIC_READ).release())
{
    if (handle_ == INVALID_HANDLE_VALUE) {
        open_error_ = errno_of(GetLastError());
        opened_ = with_reason("cannot open", open_error_);
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    folder_ = GetFileInformationByHandle(handle_, &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

InputFile::~InputFile()
{
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

std::optional<std::uint64_t> InputFile::regular_file_size() const
{
    LARGE_INTEGER size{};
    if (folder_ || GetFileType(handle_) != FILE_TYPE_DISK || GetFileSizeEx(handle_, &size) == 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t InputFile::operator()(std::span<std::uint8_t> out)
{
    // As read_file says it, and as POSIX read() says it of a folder.
    if (folder_) throw ReadError{with_reason("cannot read", EISDIR).message};
    constexpr std::size_t max_read = std::size_t{1} << 30;  // ReadFile takes a DWORD
    std::size_t used = 0;
    while (used < out.size()) {
        DWORD got = 0;
        const auto ask = static_cast<DWORD>(std::min(out.size() - used, max_read));
        if (ReadFile(handle_, out.data() + used, ask, &got, nullptr) == 0) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // a pipe's end
            throw ReadError{with_reason("cannot read", GetLastError()).message};
        }
        if (got == 0) break;
        used += got;
    }
    return used;
}

Result<> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    if (Result<> allowed = may_write_over(path); !allowed) return allowed;
    const std::filesystem::path target = utf8_path(path);
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        const PendingName temporary(temporary_beside(target));
        Handle file(CreateFileW(temporary.name().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        if (!file.valid()) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return with_reason("cannot create", GetLastError());
        }
        const bool written = write_all(file, bytes);
        const DWORD write_error = GetLastError();
        if (!file.close() || !written) {
            const Failure failure = with_reason("cannot write", written ? GetLastError() : write_error);
            DeleteFileW(temporary.name().c_str());
            return failure;
        }
        // The replacing move of the file system: a link at path is replaced
        // itself, whatever it led to stays as it was.
        if (MoveFileExW(temporary.name().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
            const Failure failure = with_reason("cannot create", GetLastError());
            DeleteFileW(temporary.name().c_str());
            return failure;
        }
        return {};
    }
    return with_reason("cannot create", EEXIST);
}

void remove_temporaries_on_signals() { SetConsoleCtrlHandler(remove_pending, TRUE); }

// Windows has no file-size signal: a write beyond a quota fails by itself.
void ignore_file_size_signal() {}

OutputName::OutputName(std::string name) : path(std::move(name)) {}

OutputName OutputName::missing(std::string path) { return {std::move(path), Unlooked{}}; }

// Windows looks at a name only when it writes: nothing to list.
OutputName OutputFolders::look_at(const std::string& path) { return OutputName(path); }

bool OutputName::is_one_of(const std::vector<FileIdentity>& files) const
{
    const std::optional<FileIdentity> identity = identity_of(path);
    return identity && std::find(files.begin(), files.end(), *identity) != files.end();
}

Result<> write_file_atomically(const OutputName& name, std::span<const std::uint8_t> bytes)
{
    return write_file_atomically(name.path, bytes);
}

}  // namespace tooling
