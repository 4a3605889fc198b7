// SPDX-License-Identifier: MIT
// File names are UTF-8 on every system the tools run on (on Windows through
// the programs' manifest). These make paths of them and names of paths
// without the C library's code page: MinGW's libstdc++ reads a narrow string
// byte by byte but writes one as UTF-8, which would garble any other letter.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qvk::tooling {

inline std::filesystem::path utf8_path(std::string_view name)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return std::filesystem::path(name);
#endif
}

inline std::string utf8_name(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.string();
#endif
}

}  // namespace qvk::tooling
