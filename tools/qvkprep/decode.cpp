// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <utility>

#include "decoders.h"
#include "prep/bmp_reader.h"

namespace qvk::prep {
namespace {

// Decodes a file held in memory, choosing the decoder by the bytes it begins with. decode_image is
// the entry: decode_by_signature tries the signatures through starts_with, and afterwards a stored
// size left at zero is filled in from the decoded image. decode_hint prepares the target size,
// which is passed on to the JPEG decoder alone. A file shorter than a signature does not match it,
// since the length is tested before any byte is compared.
template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> file, const std::array<std::uint8_t, N>& signature)
{
    return file.size() >= N && std::equal(signature.begin(), signature.end(), file.begin());
}

constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 3> jpeg_signature = {0xFF, 0xD8, 0xFF};  // SOI, then any marker
constexpr std::array<std::uint8_t, 6> gif87_signature = {'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<std::uint8_t, 6> gif89_signature = {'G', 'I', 'F', '8', '9', 'a'};
constexpr std::array<std::uint8_t, 2> bmp_signature = {'B', 'M'};

Decoded decode_bmp(std::span<const std::uint8_t> file)
{
    BmpResult bmp = read_bmp(file);
    if (!bmp.ok) return decode_failure("BMP", bmp.reason);
    Decoded decoded;
    decoded.ok = true;
    decoded.format = "BMP";
    decoded.image = std::move(bmp.image);
    return decoded;
}

}  // namespace

namespace {

// No file can match two formats, so the order of the tests is free. Without a match ok stays
// false.
Decoded decode_by_signature(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    if (starts_with(file, png_signature)) return decode_png(file);
    if (starts_with(file, jpeg_signature)) return decode_jpeg(file, hint);
    if (starts_with(file, gif87_signature) || starts_with(file, gif89_signature)) return decode_gif(file);
    if (starts_with(file, bmp_signature)) return decode_bmp(file);
    Decoded decoded;
    decoded.format = "unknown";
    decoded.reason = file.empty() ? "empty file" : "unknown format";
    return decoded;
}

}  // namespace

DecodeHint decode_hint(const Options& options)
{
    constexpr int quarter = 90;
    constexpr int three_quarters = 270;
    DecodeHint hint{options.width, options.height};
    // One missing side discards both: 50 x 0 becomes the whole screen.
    if (hint.target_width == 0 || hint.target_height == 0) hint = {screen_width, screen_height};
    // Comes after the fallback so that the screen's size is turned too: 100 x 160 becomes 160 x
    // 100.
    if (options.rotate == quarter || options.rotate == three_quarters) std::swap(hint.target_width, hint.target_height);
    return hint;
}

Decoded decode_image(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    Decoded decoded = decode_by_signature(file, hint);
    // Only the JPEG decoder scales; the others decode at the stored size.
    if (decoded.ok && decoded.stored_width == 0) {
        decoded.stored_width = decoded.image.width;
        decoded.stored_height = decoded.image.height;
    }
    return decoded;
}

}  // namespace qvk::prep
