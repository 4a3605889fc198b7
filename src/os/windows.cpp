// SPDX-License-Identifier: MIT
// The OS interface on Windows: C runtime file descriptors, always in binary
// mode, over Win32 handles; a file's identity is its volume serial number
// and file index. The tools' outputs are in windows_output.cpp.
//
// Where Windows differs from POSIX, and what stands in:
// - The lock is LockFileEx, exclusive, on one byte far beyond any data
//   (lock_offset) rather than on the whole file. Windows' locks are
//   mandatory: a lock on the data would fail the driver's own read-back
//   through its second handle, and any reader's. Only other lockers (other
//   runs) wait for that byte, which makes it the advisory lock POSIX's flock
//   is. Share modes are not used for exclusion: they would fail a second run
//   at once instead of letting it wait, and the driver needs to reopen and
//   delete a file it holds open.
// - A file deleted while another handle holds it open may keep its name until
//   that handle closes ("delete pending"), or lose it at once (POSIX
//   semantics, NTFS on newer Windows); a locked file in either state is let
//   go and the name opened anew.
// - replace never opens through a reparse point (a symbolic link or a
//   junction): one at the name is removed (the link, never its target) and a
//   file of the run's own is opened in its place, the open itself not
//   following a link that appears meanwhile.
// - The C runtime always keeps descriptors 0 to 2 for the console, open or
//   not, and never gives them to a file, so no console handle is missing in
//   the sense of open_missing_standard_handles.
// - Opening a pipe never waits for its other end (CreateFile fails when no
//   pipe server is listening), so no open needs a non-blocking mode.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "os/os.h"
#include "os/windows_internal.h"

namespace qvk::os {
namespace {

// _read and _write take an unsigned int count and return an int.
constexpr std::size_t max_transfer = INT_MAX;

// The byte that stands for a whole file's lock: beyond every offset a file
// reaches (2^62 bytes), and below 2^63, the end of every lock range that
// Windows, and Wine over POSIX locks, accept.
constexpr std::uint64_t lock_offset = std::uint64_t{1} << 62;

// A name that another process removes or replaces each time this one has
// waited for its lock is given up after this many tries, never looped on;
// a name whose file is still delete pending is tried again after a pause.
constexpr int max_open_attempts = 64;
constexpr DWORD delete_pending_pause_ms = 1;

// As POSIX's limit on links followed in one lookup (Linux: 40), and
// Windows' own limit on reparse points in one path (63) stays above it.
constexpr int max_links_followed = 40;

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

// Empty when the text has a character the code page cannot hold: a name
// spelled with a stand-in would lead elsewhere.
std::string to_narrow(const std::wstring& wide)
{
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, text.data(), length, nullptr, &lossy) != length ||
        lossy) {
        return {};
    }
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

// Waits for the lock. A file or file system without locks (a device, a
// pipe, some network shares) is written without one, as on POSIX: the lock
// guards against other runs, and refusing the file would take away what
// worked before.
void lock_exclusive(HANDLE native)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(lock_offset);
    at.OffsetHigh = static_cast<DWORD>(lock_offset >> 32);
    (void)LockFileEx(native, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
}

// Whether the file that native holds has lost its name, or is about to.
bool lost_its_name(HANDLE native)
{
    FILE_STANDARD_INFO info{};
    if (GetFileInformationByHandleEx(native, FileStandardInfo, &info, sizeof info) == 0) return false;
    return info.DeletePending != FALSE || info.NumberOfLinks == 0;
}

// Locks native and empties a file on disk once the lock is held. False when
// the file lost its name while this process waited.
bool lock_and_empty(HANDLE native)
{
    lock_exclusive(native);
    if (lost_its_name(native)) return false;
    if (GetFileType(native) != FILE_TYPE_DISK) return true;  // devices and pipes cannot be emptied
    LARGE_INTEGER start{};
    return SetFilePointerEx(native, start, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(native) != 0;
}

bool is_link(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes the link itself: a link to a folder (or a junction) is a folder
// entry and goes with RemoveDirectory, which never touches what it leads to.
bool remove_link(const std::wstring& path, DWORD attributes)
{
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    return removed != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The writable file of the name, locked and emptied; with follow false a
// reparse point at the name is replaced by a new file.
HANDLE open_for_writing(const std::string& name, bool follow)
{
    const std::wstring path = long_path(name);
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    for (int attempt = 0; attempt < max_open_attempts; ++attempt) {
        if (!follow) {
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (is_link(attributes)) {
                if (!remove_link(path, attributes)) return INVALID_HANDLE_VALUE;
                continue;
            }
        }
        // OPEN_ALWAYS, not CREATE_ALWAYS: the file is emptied only once it
        // is locked, and a hidden or system file is not refused.
        const HANDLE native = CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS, flags, nullptr);
        if (native == INVALID_HANDLE_VALUE) {
            // A file deleted by a run that still holds it keeps its name
            // for a moment and refuses every open; a folder or a read-only
            // file refuses it for good.
            const DWORD error = GetLastError();
            const DWORD attributes = GetFileAttributesW(path.c_str());
            const bool for_good = attributes != INVALID_FILE_ATTRIBUTES &&
                                  (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
            if (error != ERROR_ACCESS_DENIED || for_good || attempt + 1 == max_open_attempts) return INVALID_HANDLE_VALUE;
            Sleep(delete_pending_pause_ms);
            continue;
        }
        BY_HANDLE_FILE_INFORMATION info;
        // A link made at the name between the test and the open was opened
        // as the link: it is never written through.
        const bool opened_link =
            !follow && GetFileInformationByHandle(native, &info) != 0 && is_link(info.dwFileAttributes);
        if (!opened_link && lock_and_empty(native)) return native;
        CloseHandle(native);
    }
    return INVALID_HANDLE_VALUE;
}

// Where a symbolic link or a junction leads, as written in it; empty for
// any other reparse point or a link that cannot be read.
std::wstring link_target(const std::wstring& path)
{
    const HANDLE native = CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (native == INVALID_HANDLE_VALUE) return {};
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const BOOL read = DeviceIoControl(native, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(native);
    // The reparse data: a tag, a length and a reserved field (8 bytes), the
    // offsets and lengths of the substitute and the print name (4 x 2
    // bytes), a symbolic link's flags (4 bytes), then the names in UTF-16.
    constexpr std::size_t names_at = 8;
    if (read == 0 || got < names_at + 8) return {};
    auto field = [&](std::size_t at) {
        std::uint16_t value = 0;
        std::memcpy(&value, data.data() + at, sizeof value);
        return std::size_t{value};
    };
    std::uint32_t tag = 0;
    std::memcpy(&tag, data.data(), sizeof tag);
    std::size_t buffer_at = 0;
    bool relative = false;
    if (tag == IO_REPARSE_TAG_SYMLINK) {
        if (got < names_at + 12) return {};
        std::uint32_t link_flags = 0;
        std::memcpy(&link_flags, data.data() + names_at + 8, sizeof link_flags);
        relative = (link_flags & 1) != 0;  // SYMLINK_FLAG_RELATIVE
        buffer_at = names_at + 12;
    } else if (tag == IO_REPARSE_TAG_MOUNT_POINT) {
        buffer_at = names_at + 8;
    } else {
        return {};
    }
    const std::size_t name_at = buffer_at + field(names_at);
    const std::size_t name_bytes = field(names_at + 2);
    if (name_at + name_bytes > got) return {};
    std::wstring target(name_bytes / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), data.data() + name_at, target.size() * sizeof(wchar_t));
    // "\??\C:\x" is the NT spelling of "\\?\C:\x".
    if (!relative && target.starts_with(L"\\??\\")) target[1] = L'\\';
    (void)relative;  // a relative target is taken from the link's folder by the caller
    return target;
}

// A folder's own spelling: links followed, the case as stored. Empty when it
// is no folder.
std::wstring real_folder(const std::wstring& folder)
{
    const HANDLE native = CreateFileW(folder.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (native == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info;
    std::wstring real(MAX_PATH, L'\0');
    DWORD length = 0;
    if (GetFileInformationByHandle(native, &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        length = GetFinalPathNameByHandleW(native, real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
        if (length >= real.size()) {
            real.resize(length + 1);
            length = GetFinalPathNameByHandleW(native, real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
        }
    }
    CloseHandle(native);
    if (length == 0 || length >= real.size()) return {};
    real.resize(length);
    // Without the long-path prefix, so that ".." after it still resolves and
    // the result reads as the names the user gives.
    if (real.starts_with(L"\\\\?\\UNC\\")) return L"\\" + real.substr(7);
    if (real.starts_with(L"\\\\?\\")) return real.substr(4);
    return real;
}

// The console passes bytes as they are: no CR added before LF on the way
// out, no CR LF made LF and no end at Ctrl-Z on the way in.
Handle in_binary_mode(int native)
{
    (void)_setmode(native, _O_BINARY);
    return {native};
}

}  // namespace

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

std::wstring long_path(const std::string& name)
{
    const std::wstring full = full_path(name);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return full.empty() ? full : L"\\\\?\\" + full;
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
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
    }
}

File from_native(HANDLE native, int mode)
{
    if (native == INVALID_HANDLE_VALUE) return {};
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(native), mode | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        CloseHandle(native);
        return {};
    }
    return File(Handle{descriptor});
}

Handle standard_input() { return in_binary_mode(0); }
Handle standard_output() { return in_binary_mode(1); }

// The C runtime keeps descriptors 0 to 2 for the console whether or not a
// handle is behind them, so no file ever takes their place.
void open_missing_standard_handles() {}

// Windows has no file-size limit signal: a write beyond a quota fails by itself.
void report_file_size_limit_as_error() {}

// The last open's error is Windows', a read's the C runtime's errno.
int last_error() { return errno_of(GetLastError()); }

bool File::close()
{
    if (!is_open()) return true;
    const int native = std::exchange(handle_, Handle{}).native;
    return _close(native) == 0;
}

File open_file(const std::string& name, Access access)
{
    // A folder opens for reading (its reads then fail, so it reads as an
    // empty file). The descriptor is not inherited by child processes, and
    // a created file gets no read-only attribute.
    HANDLE native = INVALID_HANDLE_VALUE;
    int mode = _O_WRONLY;
    switch (access) {
    case Access::read:
        native = CreateFileW(long_path(name).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        mode = _O_RDONLY;
        break;
    case Access::create: native = open_for_writing(name, true); break;
    case Access::replace: native = open_for_writing(name, false); break;
    case Access::create_new:
        native = CreateFileW(long_path(name).c_str(), GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        // New, so there is nothing to empty; the lock keeps out runs that
        // find it existing from here on.
        if (native != INVALID_HANDLE_VALUE) lock_exclusive(native);
        break;
    }
    return from_native(native, mode);
}

bool lock_shared(const File& file, bool wait)
{
    const auto native = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle().native));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(lock_offset);
    at.OffsetHigh = static_cast<DWORD>(lock_offset >> 32);
    if (LockFileEx(native, wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0) return true;
    // A file or file system without locks is read without one.
    return GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING;
}

FileIdentity identity_of(const std::string& name)
{
    // No access asked, only the file's attributes; backup semantics open
    // folders too.
    const HANDLE native = CreateFileW(long_path(name).c_str(), 0, share_all, nullptr,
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

std::string resolved_path(const std::string& name)
{
    std::wstring path = full_path(name);
    for (int links = 0; links <= max_links_followed; ++links) {
        if (path.empty()) return {};
        const std::size_t slash = path.find_last_of(L'\\');
        // "C:\" and "\\server\share\" name folders, which resolve whole.
        if (slash == std::wstring::npos || slash + 1 == path.size()) return to_narrow(real_folder(path));
        const std::wstring real = real_folder(path.substr(0, slash + 1));
        if (real.empty()) return {};
        const std::wstring full = real + (real.ends_with(L'\\') ? L"" : L"\\") + path.substr(slash + 1);
        if (!is_link(GetFileAttributesW(full.c_str()))) return to_narrow(full);
        const std::wstring target = link_target(full);
        if (target.empty()) return to_narrow(full);  // a reparse point that is no link is a file of its own
        // An absolute target starts with a drive, "\\" or "\"; any other
        // is taken from the link's folder.
        const bool absolute = target.starts_with(L"\\") || (target.size() >= 2 && target[1] == L':');
        path = absolute ? full_path(to_narrow(target)) : full_path(to_narrow(real + L"\\" + target));
    }
    return {};  // a loop of links leads nowhere
}

ReadResult read_some(Handle handle, std::span<std::uint8_t> buffer)
{
    ReadResult result;
    while (result.size < buffer.size()) {
        const std::size_t ask = std::min(buffer.size() - result.size, max_transfer);
        // The C runtime reports a pipe whose writer has gone as its end (0).
        const int n = _read(handle.native, buffer.data() + result.size, static_cast<unsigned>(ask));
        if (n < 0) result = {result.size, true, errno};
        if (n <= 0) break;
        result.size += static_cast<std::size_t>(n);
    }
    return result;
}

ReadResult read_at(Handle handle, std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    // Offsets come from file headers; one beyond a signed 64-bit position is
    // no place in any file, so nothing is read.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return {};
    const __int64 was_at = _lseeki64(handle.native, 0, SEEK_CUR);
    if (was_at < 0 || _lseeki64(handle.native, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return {.size = 0, .failed = true, .error = errno};
    }
    const ReadResult result = read_some(handle, buffer);
    (void)_lseeki64(handle.native, was_at, SEEK_SET);
    return result;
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

}  // namespace qvk::os
