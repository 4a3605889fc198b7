// SPDX-License-Identifier: MIT
#include "tooling/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "os/os.h"
#include "tooling/utf8_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace qvk::tooling {
namespace {

// Levenshtein distance, over the two names' letters.
std::size_t edit_distance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

os::InputFile open_input(const std::string& path)
{
    if (path != standard_stream) return os::InputFile(path);
#ifdef _WIN32
    // Bytes as they come: no end of line translated, no ^Z taken for the end.
    _setmode(_fileno(stdin), _O_BINARY);
    return os::InputFile(os::File(os::Handle{_dup(_fileno(stdin))}));
#else
    // "/dev/stdin" is standard input as a file, a pipe or a terminal alike.
    return os::InputFile("/dev/stdin");
#endif
}

Result<std::vector<std::uint8_t>> read_input(const std::string& path, std::size_t max_size)
{
    if (path != standard_stream) return os::read_file(path, max_size);
#ifdef _WIN32
    // Bytes as they come: no end of line translated, no ^Z taken for the end.
    _setmode(_fileno(stdin), _O_BINARY);
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t chunk = 1 << 16;
    while (bytes.size() <= max_size) {
        const std::size_t at = bytes.size();
        bytes.resize(at + std::min(chunk, max_size + 1 - at));
        const std::size_t got = std::fread(bytes.data() + at, 1, bytes.size() - at, stdin);
        bytes.resize(at + got);
        if (got == 0) break;
    }
    if (std::ferror(stdin)) return Failure{std::string("cannot read (") + std::strerror(errno) + ")"};
    return bytes;
#else
    // "/dev/stdin" is standard input as a file, a pipe or a terminal alike.
    return os::read_file("/dev/stdin", max_size);
#endif
}

Result<> write_standard_output(std::span<const std::uint8_t> bytes)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0) return {};
    return Failure{std::string("cannot write to standard output (") + std::strerror(errno) + ")"};
}

std::string usage_error(std::string_view program, std::string_view reason)
{
    return std::string(program) + ": " + std::string(reason) + "\nTry '" + std::string(program) + " --help'.\n";
}

std::optional<std::string> nearest_option(std::string_view typed, std::span<const std::string> options)
{
    // The value of --name=value is no part of the name.
    typed = typed.substr(0, typed.find('='));
    std::optional<std::string> nearest;
    std::size_t best = 3;  // at most two edits
    for (const std::string& option : options) {
        const std::size_t distance = edit_distance(typed, option);
        if (distance < best && 2 * distance < option.size() - (option.starts_with("--") ? 2 : 1)) {
            best = distance;
            nearest = option;
        }
    }
    return nearest;
}

std::string unknown_option(std::string_view typed, std::span<const std::string> options)
{
    std::string text = "unknown option '" + std::string(typed) + "'";
    if (const auto nearest = nearest_option(typed, options)) text += "; did you mean '" + *nearest + "'?";
    return text;
}

bool exists_already(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::symlink_status(utf8_path(path), ec).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

}  // namespace qvk::tooling
