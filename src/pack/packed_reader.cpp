/*
 * Checks a packed image held in memory and expands it in one forward pass, appending each block to
 * the caller's vector. The header is tested first, then one cursor steps from block to block. Only
 * an end marker in the last byte gives success.
 */
#include "pack/packed_reader.h"

#include <algorithm>

#include "pack/packed_format.h"

namespace qvk {

const char* unpack_status_text(UnpackStatus status)
{
    switch (status) {
    case UnpackStatus::ok: return "valid packed image";
    case UnpackStatus::bad_magic: return "not a packed image (no \"QVK\" magic)";
    case UnpackStatus::bad_format: return "unknown format byte (only format 1 is known)";
    case UnpackStatus::truncated: return "packed stream ends before its end marker";
    case UnpackStatus::trailing_bytes: return "bytes after the end marker";
    }
    return "unknown error";
}

bool has_packed_magic(std::span<const std::uint8_t> data)
{
    return data.size() >= sizeof packed_magic && std::equal(std::begin(packed_magic), std::end(packed_magic), data.begin());
}

UnpackStatus unpack_packed_image(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& band_image)
{
    // file must not view band_image's own storage, which is cleared here and may move as it grows.
    band_image.clear();
    if (!has_packed_magic(file)) return UnpackStatus::bad_magic;
    // Three bytes can pass the magic test, so this must come before file[3] is read.
    if (file.size() < packed_header_size) return UnpackStatus::truncated;
    if (file[3] != packed_format_version) return UnpackStatus::bad_format;

    std::size_t at = packed_header_size;
    while (at < file.size()) {
        const std::uint8_t code = file[at++];
        if (code == end_marker) {
            return at == file.size() ? UnpackStatus::ok : UnpackStatus::trailing_bytes;
        }
        if (code < first_run_code) {
            // at never passes the size, so the subtraction cannot wrap.
            if (file.size() - at < code) return UnpackStatus::truncated;
            band_image.insert(band_image.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                              file.begin() + static_cast<std::ptrdiff_t>(at + code));
            at += code;
        } else {
            if (at == file.size()) return UnpackStatus::truncated;
            // Code 0x85 gives 133 - 125 = 8 copies.
            band_image.insert(band_image.end(), static_cast<std::size_t>(code - run_code_bias), file[at++]);
        }
    }
    // Reached when the bytes run out between blocks, as with a bare header.
    return UnpackStatus::truncated;
}

}  // namespace qvk
