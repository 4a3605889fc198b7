// SPDX-License-Identifier: MIT
// The one reading of a source up to a cap, for every program: qvkconv's
// in-file that cannot seek, the tools' whole files, the decoders' input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace qvk::platform {

// A source whose size is not known is read in steps as large as what it has
// shown it holds, within these: the buffer of a pipe of a few bytes stays
// small, a large one costs few reads.
constexpr std::size_t min_read_step = 256;
constexpr std::size_t max_read_step = std::size_t{1} << 20;

// Appends to bytes what read gives, step by step, until the source ends or
// bytes holds limit bytes. read fills its span from where the source stands
// and returns how many bytes it got, fewer only at the end. A known size (a
// regular file's) is read in one step, and one byte past it shows the end
// (a file may grow while it is read). Bytes is a growable buffer of bytes
// (data, size, resize).
template <typename Bytes, typename Read>
void read_up_to(Bytes& bytes, Read&& read, std::size_t limit, std::optional<std::uint64_t> known_size = {})
{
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

// The same up to one byte past max_size: more than max_size in bytes then
// says the source is larger than that, however large it is (a device such
// as /dev/zero has no end).
template <typename Bytes, typename Read>
void read_capped(Bytes& bytes, Read&& read, std::size_t max_size, std::optional<std::uint64_t> known_size = {})
{
    read_up_to(bytes, std::forward<Read>(read), max_size == SIZE_MAX ? max_size : max_size + 1, known_size);
}

}  // namespace qvk::platform
