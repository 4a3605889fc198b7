// SPDX-License-Identifier: MIT
// The platform interface on Windows: C runtime file descriptors, always in
// binary mode, over Win32 handles; a file's identity is its volume serial
// number and file index.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "driver/platform.h"

namespace qvk::platform {
namespace {

// _read and _write take an unsigned int count and return an int.
constexpr std::size_t max_transfer = INT_MAX;

std::uint64_t from_halves(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

FileIdentity identity_from(HANDLE native)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (native == INVALID_HANDLE_VALUE || GetFileInformationByHandle(native, &info) == 0) return {};
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool regular = !folder && GetFileType(native) == FILE_TYPE_DISK;
    return {.exists = true,
            .is_folder = folder,
            .is_regular = regular,
            .device = info.dwVolumeSerialNumber,
            .inode = from_halves(info.nFileIndexHigh, info.nFileIndexLow),
            .size = regular ? from_halves(info.nFileSizeHigh, info.nFileSizeLow) : 0};
}

// The name as the file system sees it: made absolute, "/" turned into "\",
// "." and ".." steps resolved and trailing dots and spaces dropped, in the
// UTF-16 that file names are kept in. Empty when Windows cannot make it.
std::wstring full_path(const std::string& name)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), length) != length) return {};
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) return {};
    full.resize(written);
    return full;
}

// The full path with the prefix that lifts the limit of MAX_PATH (260)
// characters. Device names (NUL, CON) are full paths of their own kind.
std::wstring long_path(const std::string& name)
{
    const std::wstring full = full_path(name);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return full.empty() ? full : L"\\\\?\\" + full;
}

// The console passes bytes as they are: no CR added before LF on the way
// out, no CR LF made LF and no end at Ctrl-Z on the way in.
Handle in_binary_mode(int native)
{
    (void)_setmode(native, _O_BINARY);
    return {native};
}

}  // namespace

Handle standard_input() { return in_binary_mode(0); }
Handle standard_output() { return in_binary_mode(1); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}

File& File::operator=(File&& other) noexcept
{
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
    const int native = std::exchange(handle_, Handle{}).native;
    return _close(native) == 0;
}

File open_file(const std::string& name, Access access)
{
    // As POSIX opens them: others may read, write and delete the file while
    // it is open, and a folder opens for reading (its reads then fail, so
    // it reads as an empty file). The descriptor is not inherited by child
    // processes, and a created file gets no read-only attribute.
    constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD desired = GENERIC_WRITE;
    DWORD disposition = CREATE_ALWAYS;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    int mode = _O_WRONLY;
    switch (access) {
    case Access::read:
        desired = GENERIC_READ;
        disposition = OPEN_EXISTING;
        flags = FILE_FLAG_BACKUP_SEMANTICS;
        mode = _O_RDONLY;
        break;
    case Access::create: break;
    case Access::create_new: disposition = CREATE_NEW; break;
    }
    const HANDLE native = CreateFileW(long_path(name).c_str(), desired, share_all, nullptr, disposition, flags, nullptr);
    if (native == INVALID_HANDLE_VALUE) return {};
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(native), mode | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        CloseHandle(native);
        return {};
    }
    return File(Handle{descriptor});
}

FileIdentity identity_of(const std::string& name)
{
    // No access asked, only the file's attributes; backup semantics open
    // folders too.
    const HANDLE native = CreateFileW(long_path(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (native == INVALID_HANDLE_VALUE) return {};
    const FileIdentity identity = identity_from(native);
    CloseHandle(native);
    return identity;
}

FileIdentity identity_of(const File& file)
{
    return identity_from(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle().native)));
}

bool same_name(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    const std::wstring full_a = full_path(a);
    const std::wstring full_b = full_path(b);
    if (full_a.empty() || full_b.empty()) return false;
    // Case does not count, in the file system's own (ordinal) sense.
    return CompareStringOrdinal(full_a.c_str(), static_cast<int>(full_a.size()), full_b.c_str(),
                                static_cast<int>(full_b.size()), TRUE) == CSTR_EQUAL;
}

std::size_t read_some(Handle handle, std::span<std::uint8_t> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        const std::size_t ask = std::min(buffer.size() - got, max_transfer);
        const int n = _read(handle.native, buffer.data() + got, static_cast<unsigned>(ask));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t read_at(Handle handle, std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    // Offsets come from file headers; one beyond a signed 64-bit position is
    // no place in any file.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return 0;
    const __int64 was_at = _lseeki64(handle.native, 0, SEEK_CUR);
    if (was_at < 0 || _lseeki64(handle.native, static_cast<__int64>(offset), SEEK_SET) < 0) return 0;
    const std::size_t got = read_some(handle, buffer);
    (void)_lseeki64(handle.native, was_at, SEEK_SET);
    return got;
}

bool write_all(Handle handle, std::span<const std::uint8_t> bytes)
{
    std::size_t put = 0;
    while (put < bytes.size()) {
        const std::size_t ask = std::min(bytes.size() - put, max_transfer);
        const int n = _write(handle.native, bytes.data() + put, static_cast<unsigned>(ask));
        if (n <= 0) return false;
        put += static_cast<std::size_t>(n);
    }
    return true;
}

// DeleteFile deletes no folder.
void remove_file(const std::string& name) { (void)DeleteFileW(long_path(name).c_str()); }

}  // namespace qvk::platform
