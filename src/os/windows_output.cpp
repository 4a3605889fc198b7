// SPDX-License-Identifier: MIT
// The tools' outputs on Windows (os.h). The output policy is the POSIX one:
// a link (a reparse point) at an output name is replaced, a folder or
// anything that is no file on a disk (NUL, CON, a pipe) is refused.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <io.h>

#include "os/os.h"
#include "os/temporary_name.h"
#include "os/windows_internal.h"

namespace qvk::os {
namespace {

using qvk::Failure;
using qvk::Result;

Failure with_reason(const char* what, DWORD error) { return os::with_reason(what, errno_of(error)); }

// What is at path now, as the POSIX policy sees it: nothing, a file or a link
// (written over), or why nothing may be written there.
Result<> may_write_over(const std::wstring& path)
{
    // The link itself, not its target; folders too (backup semantics).
    const HANDLE existing = CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (existing == INVALID_HANDLE_VALUE) return {};  // nothing there, or the write says why
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(existing, &info) != 0;
    const DWORD type = GetFileType(existing);
    CloseHandle(existing);
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return {};
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return os::with_reason("cannot create", EISDIR);
    switch (type) {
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
    const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(count++);
    return (target.parent_path() / temporary_name<wchar_t>(target.filename().wstring(), unique)).wstring();
}

constexpr int max_name_attempts = 100;

}  // namespace

Result<> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const std::wstring wide = long_path(path);
    if (wide.empty()) return os::with_reason("cannot create", ENOENT);
    if (Result<> allowed = may_write_over(wide); !allowed) return allowed;
    const std::filesystem::path target(wide);
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        const PendingName temporary(temporary_beside(target));
        File file = from_native(CreateFileW(temporary.name().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr),
                                _O_WRONLY);
        if (!file.is_open()) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return with_reason("cannot create", GetLastError());
        }
        const bool written = write_all(file.handle(), bytes);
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
    return os::with_reason("cannot create", EEXIST);
}

void remove_temporaries_on_signals() { SetConsoleCtrlHandler(remove_pending, TRUE); }

OutputName::OutputName(std::string name) : path(std::move(name)) {}

bool OutputName::is_one_of(const std::vector<FileIdentity>& files) const
{
    const FileIdentity identity = identity_of(path);
    return std::any_of(files.begin(), files.end(), [&](const FileIdentity& file) { return same_file(file, identity); });
}

Result<> write_file_atomically(const OutputName& name, std::span<const std::uint8_t> bytes)
{
    return write_file_atomically(name.path, bytes);
}

}  // namespace qvk::os
