// SPDX-License-Identifier: MIT
#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files.h"

namespace tooling {
namespace {

// Levenshtein distance, over the two names' letters.
std::size_t edit_distance(std::string_view a, std::string_view b)
{
    // One row of the distance table is enough: after pass i, row[j] is the distance from a's first
    // i letters to b's first j.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The previous pass's value one column to the left, kept because row[j - 1] is overwritten
        // before it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of dropping a's letter, inserting b's, or matching or replacing. For
            // "ab" and "b" the passes leave row[1] at 1, then 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "/dev/stdin" is standard input as a file, a pipe or a terminal alike.
constexpr const char* standard_input_file = "/dev/stdin";

}  // namespace

Result<std::vector<std::uint8_t>> read_input(const std::string& path, std::size_t max_size)
{
    return read_file(path == standard_stream ? standard_input_file : path, max_size);
}

Result<> write_standard_output(std::span<const std::uint8_t> bytes)
{
    // The flush belongs to the test: fwrite may only have filled the buffer, and a full disk can
    // show first here.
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
        // Strictly less, so the first option wins a tie. Leading dashes don't count as letters:
        // one edit from "--color" passes (2 < 5), one from "--ab" does not (2 < 2).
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
    // The message quotes typed whole, with any =value, though the search ignores that part.
    if (const auto nearest = nearest_option(typed, options)) text += "; did you mean '" + *nearest + "'?";
    return text;
}

bool exists_already(const std::string& path)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling one counts as existing; with ec, a
    // failed lookup gives a type instead of throwing.
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, ec).type();
    // none is the type after a failed lookup, which counts as not existing.
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

}  // namespace tooling
