// SPDX-License-Identifier: MIT
#include "file_io.h"
#include "utf8_path.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace qvk::view {
namespace {

namespace fs = std::filesystem;

// Reads and writes files as a whole and reports a failure as false with a text made from the error
// number. Reading collects the content chunk by chunk up to a limit. Writing first finds out what
// the name leads to: something that exists and is no regular file is written in place, the rest
// goes to a temporary file that is then renamed over the target. Both ways end in write_and_close.
constexpr std::size_t read_chunk = 1 << 16;

// Temporary names tried before the folder is taken for one that cannot
// hold a new file.
constexpr int max_temporary_attempts = 100;

std::string reason(const char* what, int error_number)
{
    return std::string(what) + " (" + std::strerror(error_number) + ")";
}

// Writes and closes file; 0, or the errno of the first failure.
int write_and_close(std::FILE* file, std::span<const std::uint8_t> bytes)
{
    int write_error = 0;
    // The flush brings out errors of bytes still in the buffer. The close below runs even after a
    // failure, so the handle is not leaked, and the first error is kept.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) write_error = errno;
    if (std::fclose(file) != 0 && write_error == 0) write_error = errno;
    return write_error;
}

bool write_in_place(const std::string& name, std::span<const std::uint8_t> bytes, std::string& error)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        error = reason("cannot create", errno);
        return false;
    }
    const int write_error = write_and_close(file, bytes);
    if (write_error == 0) return true;
    error = reason("cannot write", write_error);
    return false;
}

}  // namespace

bool read_whole_file(const std::string& name, std::size_t max_size, std::vector<std::uint8_t>& bytes,
                     std::string& error)
{
    bytes.clear();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        error = reason("cannot open", errno);
        return false;
    }
    std::size_t got = 0;
    do {
        // Asks for at most one byte beyond max_size, and never for 0 bytes, since the loop goes on
        // only while the size is within the limit. With max_size 10 the first chunk is 11; if all
        // 11 arrive, the loop ends and the size shows the excess.
        const std::size_t chunk = std::min(read_chunk, max_size + 1 - bytes.size());
        bytes.resize(bytes.size() + chunk);
        got = std::fread(bytes.data() + bytes.size() - chunk, 1, chunk, file);
        bytes.resize(bytes.size() - chunk + got);
        if (got < chunk) break;
    } while (bytes.size() <= max_size);
    // errno is taken before fclose, which may change it.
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
    std::error_code ec;
    fs::path target = tools::utf8_path(name);
    // Renaming over a link would replace the link itself, so the file it leads to becomes the
    // target. If it cannot be resolved, the link's own path stays.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }
    const fs::file_status status = fs::status(target, ec);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status)) return write_in_place(name, bytes, error);

    // A name of the same folder that no one else uses: the process's id and
    // a count, created only where nothing is ("x").
    static std::atomic<unsigned> count{0};
    std::string temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < max_temporary_attempts && file == nullptr; ++attempt) {
        temporary = tools::utf8_name(target) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
        file = std::fopen(temporary.c_str(), "wbx");
        // Only a name already in use is worth another try, with the next count; any other error
        // ends the search.
        if (file == nullptr && errno != EEXIST) break;
    }
    if (file == nullptr) {
        error = reason("cannot create", errno);
        return false;
    }
    int write_error = write_and_close(file, bytes);
    // A file written over keeps its permissions.
    if (write_error == 0 && exists) fs::permissions(tools::utf8_path(temporary), status.permissions(), ec);
    if (write_error == 0) {
        fs::rename(tools::utf8_path(temporary), target, ec);
        if (!ec) return true;
        write_error = ec.value();
    }
    error = reason("cannot write", write_error);
    // The error code is already in write_error and error, so this call may overwrite ec.
    fs::remove(tools::utf8_path(temporary), ec);
    return false;
}

}  // namespace qvk::view
