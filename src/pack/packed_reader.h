// Reader of the packed image format: checks a whole file and unpacks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qvk {

enum class UnpackStatus : std::uint8_t {
    ok = 0,
    bad_magic,        // the file does not begin with "QVK"
    bad_format,       // the format byte is not 1
    truncated,        // the stream ends before its end marker (or inside a block)
    trailing_bytes,   // bytes follow the end marker
};

// A short reason for the status, for messages such as "qvkview: F: reason".
const char* unpack_status_text(UnpackStatus status);

// True when data begins with the magic, whatever follows it.
bool has_packed_magic(std::span<const std::uint8_t> data);

// Unpacks a whole .QVK file into band_image (cleared first). On an error
// band_image holds what was unpacked before it.
UnpackStatus unpack_packed_image(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& band_image);

}  // namespace qvk
