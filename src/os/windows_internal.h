// SPDX-License-Identifier: MIT
// What windows.cpp and windows_output.cpp share beyond os.h.
#pragma once

#include <string>

#include <windows.h>

#include "os/os.h"

namespace qvk::os {

// As POSIX opens them: others may read, write and delete the file while it
// is open.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The name as the file system sees it: made absolute, "/" turned into "\",
// "." and ".." steps resolved and trailing dots and spaces dropped, in the
// UTF-16 that file names are kept in. Empty when Windows cannot make it.
[[nodiscard]] std::wstring full_path(const std::string& name);

// The full path with the prefix that lifts the limit of MAX_PATH (260)
// characters. Device names (NUL, CON) are full paths of their own kind.
[[nodiscard]] std::wstring long_path(const std::string& name);

// The POSIX error that a Windows error stands for, for the C library's text.
[[nodiscard]] int errno_of(DWORD error);

// A C runtime descriptor in binary mode, not inherited, over native (mode
// _O_RDONLY or _O_WRONLY); not open when native is not.
[[nodiscard]] File from_native(HANDLE native, int mode);

}  // namespace qvk::os
