// SPDX-License-Identifier: MIT
// The packed image format: the run-length packer and its reader.
#include <algorithm>
#include <cstring>

#include "qvk/qvk.hpp"

namespace qvk {
namespace {

// Equal bytes from band[at] on, at most a run block's worth.
std::size_t run_at(std::span<const std::uint8_t> band, std::size_t at)
{
    const std::size_t end = std::min(band.size(), at + static_cast<std::size_t>(max_run_length));
    std::size_t next = at + 1;
    while (next < end && band[next] == band[at]) ++next;
    return next - at;
}

// Bytes from band[at] on before the first that begins three equal bytes.
// Three equal bytes from n or from n + 1 on both need band[n + 1] equal to
// band[n + 2], so a pair that differs rules out two places at once.
std::size_t literal_at(std::span<const std::uint8_t> band, std::size_t at)
{
    std::size_t n = at;
    const std::size_t end = band.size() < 2 ? 0 : band.size() - 2;  // three bytes no longer fit from here
    while (n < end) {
        if (band[n + 1] != band[n + 2]) {
            n += 2;
        } else if (band[n] == band[n + 1]) {
            return n - at;
        } else {
            ++n;
        }
    }
    // The last two bytes can begin no run.
    return band.size() - at;
}

// Walks the blocks of a packed stream and hands each to the sink:
// literal(bytes) or run(count, byte). Stops at the end marker.
template <typename Sink>
Status walk_packed(std::span<const std::uint8_t> qvk, Sink&& sink)
{
    if (!has_packed_magic(qvk)) return Status::bad_magic;
    if (qvk.size() < packed_header_size) return Status::truncated;
    if (qvk[3] != packed_format_version) return Status::bad_format;

    std::size_t at = packed_header_size;
    while (at < qvk.size()) {
        const std::uint8_t code = qvk[at++];
        if (code == end_marker) return at == qvk.size() ? Status::ok : Status::trailing_bytes;
        Status status = Status::ok;
        if (code < first_run_code) {
            if (qvk.size() - at < code) return Status::truncated;
            status = sink.literal(qvk.subspan(at, code));
            at += code;
        } else {
            if (at == qvk.size()) return Status::truncated;
            status = sink.run(static_cast<std::size_t>(code - run_code_bias), qvk[at++]);
        }
        if (status != Status::ok) return status;
    }
    return Status::truncated;
}

}  // namespace

Status pack(std::span<const std::uint8_t> band, std::span<std::uint8_t> out, std::size_t& written)
{
    written = 0;
    // The packer reads the band after it has written over the bytes before it.
    if (overlaps(band, out)) return Status::bad_argument;
    std::size_t put = 0;
    auto room = [&](std::size_t bytes) { return out.size() - put >= bytes; };
    if (!room(packed_header_size)) return Status::output_too_small;
    std::copy(std::begin(packed_magic), std::end(packed_magic), out.begin());
    out[3] = packed_format_version;
    put = packed_header_size;

    std::size_t at = 0;
    while (at < band.size()) {
        const std::size_t run = run_at(band, at);
        if (run >= static_cast<std::size_t>(min_run_length)) {
            if (!room(2)) return Status::output_too_small;
            out[put++] = static_cast<std::uint8_t>(run + run_code_bias);
            out[put++] = band[at];
            at += run;
            continue;
        }
        // Every byte up to the next three equal ones goes into literal
        // blocks, cut after 127 bytes.
        for (std::size_t literal = literal_at(band, at); literal > 0;) {
            const std::size_t take = std::min(literal, static_cast<std::size_t>(max_literal_length));
            if (!room(1 + take)) return Status::output_too_small;
            out[put++] = static_cast<std::uint8_t>(take);
            std::memcpy(out.data() + put, band.data() + at, take);
            put += take;
            at += take;
            literal -= take;
        }
    }
    if (!room(1)) return Status::output_too_small;
    out[put++] = end_marker;
    written = put;
    return Status::ok;
}

std::vector<std::uint8_t> pack(std::span<const std::uint8_t> band)
{
    std::vector<std::uint8_t> out(packed_bound(band.size()));
    std::size_t written = 0;
    // packed_bound is room enough for any input.
    if (pack(band, out, written) != Status::ok) written = 0;
    out.resize(written);
    return out;
}

bool has_packed_magic(std::span<const std::uint8_t> data)
{
    return data.size() >= sizeof packed_magic &&
           std::equal(std::begin(packed_magic), std::end(packed_magic), data.begin());
}

Status unpack(std::span<const std::uint8_t> qvk, std::span<std::uint8_t> out, std::size_t& written)
{
    written = 0;
    // A block's bytes may lie where an earlier block was written.
    if (overlaps(qvk, out)) return Status::bad_argument;
    struct Writer {
        std::span<std::uint8_t> out;
        std::size_t put = 0;
        Status literal(std::span<const std::uint8_t> bytes)
        {
            if (out.size() - put < bytes.size()) return Status::output_too_small;
            std::memcpy(out.data() + put, bytes.data(), bytes.size());
            put += bytes.size();
            return Status::ok;
        }
        Status run(std::size_t count, std::uint8_t byte)
        {
            if (out.size() - put < count) return Status::output_too_small;
            std::memset(out.data() + put, byte, count);
            put += count;
            return Status::ok;
        }
    } writer{out};
    const Status status = walk_packed(qvk, writer);
    if (status == Status::ok) written = writer.put;
    return status;
}

Status unpack(std::span<const std::uint8_t> qvk, std::vector<std::uint8_t>& band, UnpackLimit limit)
{
    // The bytes appended go where the file lies, or it moves when band grows.
    const bool in_band = overlaps(qvk, {band.data(), band.capacity()});
    band.clear();
    if (in_band) return Status::bad_argument;
    struct Appender {
        std::vector<std::uint8_t>& band;
        std::size_t limit;
        Status literal(std::span<const std::uint8_t> bytes)
        {
            if (limit - band.size() < bytes.size()) return Status::output_too_small;
            band.insert(band.end(), bytes.begin(), bytes.end());
            return Status::ok;
        }
        Status run(std::size_t count, std::uint8_t byte)
        {
            if (limit - band.size() < count) return Status::output_too_small;
            band.insert(band.end(), count, byte);
            return Status::ok;
        }
    } appender{band, limit.bytes};
    return walk_packed(qvk, appender);
}

}  // namespace qvk
