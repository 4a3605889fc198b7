// SPDX-License-Identifier: MIT
// file_io.h on Windows. Names are UTF-8 (the program's manifest makes UTF-8
// its code page, so its arguments arrive so) and go to the wide-character
// API; the reasons are the C library's texts for the errors that POSIX
// would give, so that messages read as on Linux.
#include "file_io.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qvk::prep::cli {
namespace {

std::wstring wide(const std::string& utf8)
{
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
    return out;
}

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
    default: return EIO;
    }
}

std::string with_reason(const char* what, DWORD error)
{
    return std::string(what) + " (" + std::strerror(errno_of(error)) + ")";
}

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
    // Closes now; false when the close reports an error.
    bool close()
    {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens for reading; folders too (backup semantics), so that they can be told.
Handle open_existing(const std::string& path, DWORD access)
{
    return Handle(CreateFileW(wide(path).c_str(), access, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr));
}

bool is_folder(const Handle& file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file.get(), &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool write_all(const Handle& file, std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t max_write = 1u << 30;  // WriteFile takes a DWORD
    while (!bytes.empty()) {
        DWORD done = 0;
        const DWORD ask = static_cast<DWORD>(std::min(bytes.size(), max_write));
        if (WriteFile(file.get(), bytes.data(), ask, &done, nullptr) == 0) return false;
        bytes = bytes.subspan(done);
    }
    return true;
}

bool write_directly(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error)
{
    Handle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) {
        error = with_reason("cannot create", GetLastError());
        return false;
    }
    if (!write_all(file, bytes) || !file.close()) {
        error = with_reason("cannot write", GetLastError());
        return false;
    }
    return true;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path)
{
    const Handle file = open_existing(path, 0);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || GetFileInformationByHandle(file.get(), &info) == 0) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    const Handle file = open_existing(path, GENERIC_READ);
    if (!file.valid()) {
        error = with_reason("cannot open", GetLastError());
        return false;
    }
    if (is_folder(file)) {
        error = "is a folder";
        return false;
    }
    // The size is only a first guess: pipes have none, files may grow.
    constexpr std::size_t min_chunk = 64 * 1024;
    constexpr std::size_t max_read = 1u << 30;  // ReadFile takes a DWORD
    LARGE_INTEGER size{};
    bytes.assign(GetFileSizeEx(file.get(), &size) != 0 ? static_cast<std::size_t>(size.QuadPart) + 1 : min_chunk, 0);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min(bytes.size() - used, max_read));
        if (ReadFile(file.get(), bytes.data() + used, ask, &got, nullptr) == 0) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // a pipe's end
            error = with_reason("cannot read", GetLastError());
            return false;
        }
        if (got == 0) break;
        used += got;
    }
    bytes.resize(used);
    return true;
}

bool write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error)
{
    if (const Handle existing = open_existing(path, 0); existing.valid()) {
        if (is_folder(existing)) {
            error = "is a folder";
            return false;
        }
        // NUL, CON and the like are written directly.
        if (GetFileType(existing.get()) != FILE_TYPE_DISK) return write_directly(path, bytes, error);
    }

    // A name beside the target that no one else uses (this process's id and
    // a count), so that the rename stays on one volume.
    static std::atomic<unsigned> count{0};
    const std::filesystem::path target(wide(path));
    const std::wstring temporary =
        (target.parent_path() / (L"." + target.filename().wstring() + L".tmp-" + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(count++)))
            .wstring();
    Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = with_reason("cannot create", GetLastError());
        return false;
    }
    const bool written = write_all(file, bytes);
    const DWORD write_error = GetLastError();
    if (!file.close() || !written) {
        error = with_reason("cannot write", written ? GetLastError() : write_error);
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (MoveFileExW(temporary.c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        error = with_reason("cannot create", GetLastError());
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace qvk::prep::cli
