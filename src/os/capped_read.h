// SPDX-License-Identifier: MIT
// The one reading of a whole source up to a cap: the tools' files (read_file,
// qvkprep, qvkview, the Python module) and the decoders' input
// (read_stream). qvkconv needs none: it reads the pieces of its bitmap,
// whose sizes the header bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qvk::os {

// A source whose size is not known is read in steps as large as what it has
// shown it holds, within these: the buffer of a pipe of a few bytes stays
// small, a large one costs few reads.
constexpr std::size_t min_read_step = 256;
constexpr std::size_t max_read_step = std::size_t{1} << 20;

// Appends to bytes what read gives, step by step, until the source ends or
// bytes holds max_size + 1 bytes: more than max_size then says the source is
// larger than that, however large it is (a device such as /dev/zero has no
// end). read fills its span from where the source stands and returns how
// many bytes it got, fewer only at the end. A known size (a regular file's)
// is read in one step, and one byte past it shows the end (a file may grow
// while it is read). Bytes is a growable buffer of bytes (data, size,
// resize).
template <typename Bytes, typename Read>
void read_capped(Bytes& bytes, Read&& read, std::size_t max_size, std::optional<std::uint64_t> known_size = {})
{
    const std::size_t limit = max_size == SIZE_MAX ? max_size : max_size + 1;
    std::size_t next_step = 0;
    if (known_size && *known_size < limit && *known_size >= bytes.size()) {
        next_step = static_cast<std::size_t>(*known_size) + 1 - bytes.size();
    }
    while (bytes.size() < limit) {
        const std::size_t have = bytes.size();
        const std::size_t step = next_step != 0 ? next_step : std::min(std::max(have, min_read_step), max_read_step);
        next_step = 0;
        const std::size_t want = std::min(step, limit - have);
        bytes.resize(have + want);
        const std::size_t got = read(std::span<std::uint8_t>(bytes.data() + have, want));
        bytes.resize(have + got);
        if (got < want) break;
    }
}

}  // namespace qvk::os
