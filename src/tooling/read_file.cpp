// SPDX-License-Identifier: MIT
// read_file over InputFile: one reading of a whole file on POSIX and Windows.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "files.h"

namespace tooling {

Result<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t max_size)
{
    InputFile input(path);
    if (!input.opened()) return Failure{input.opened().message()};
    // The size is only a first guess: pipes have none, files may grow.
    constexpr std::size_t first_chunk = 64 * 1024;
    const std::optional<std::uint64_t> size = input.regular_file_size();
    const std::size_t limit = max_size == SIZE_MAX ? max_size : max_size + 1;
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(limit, size ? *size + 1 : first_chunk)));
    std::size_t used = 0;
    try {
        for (;;) {
            if (used == bytes.size()) {
                if (used == limit) break;
                bytes.resize(std::min(limit, bytes.size() * 2));
            }
            const std::size_t want = bytes.size() - used;
            const std::size_t got = input(std::span<std::uint8_t>(bytes).subspan(used));
            used += got;
            if (got < want) break;  // a step filled but at the end
        }
    } catch (const InputFile::ReadError& error) {
        return Failure{error.message};
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace tooling
