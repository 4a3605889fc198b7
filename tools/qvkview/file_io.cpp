// SPDX-License-Identifier: MIT
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qvk::view {
namespace {

std::string reason(const char* what, int error_number)
{
    return std::string(what) + " (" + std::strerror(error_number) + ")";
}

}  // namespace

bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        error = reason("cannot open", errno);
        return false;
    }
    constexpr std::size_t chunk = 1 << 16;
    std::size_t got = 0;
    do {
        bytes.resize(bytes.size() + chunk);
        got = std::fread(bytes.data() + bytes.size() - chunk, 1, chunk, file);
        bytes.resize(bytes.size() - chunk + got);
    } while (got == chunk);
    const int read_error = std::ferror(file) != 0 ? errno : 0;
    std::fclose(file);
    if (read_error != 0) {
        error = reason("cannot read", read_error);
        return false;
    }
    return true;
}

bool write_whole_file(const std::string& name, std::span<const std::uint8_t> bytes, std::string& error)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        error = reason("cannot create", errno);
        return false;
    }
    int write_error = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) write_error = errno;
    if (std::fclose(file) != 0 && write_error == 0) write_error = errno;
    if (write_error == 0) return true;

    error = reason("cannot write", write_error);
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) std::filesystem::remove(name, ec);
    return false;
}

}  // namespace qvk::view
