// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "decode/bmp_reader.h"
#include "decode/decoders.h"

namespace qvk::prep {
namespace {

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
static_assert(png_signature.size() <= signature_bytes);

Decoded unknown(const std::string& reason)
{
    Decoded decoded;
    decoded.format = "unknown";
    decoded.reason = reason;
    return decoded;
}

Decoded decode_by_signature(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    const std::string format = format_of(file);
    if (format == "PNG") return decode_png(file, hint);
    if (format == "JPEG") return decode_jpeg(file, hint);
    if (format == "GIF") return decode_gif(file, hint);
    if (format == "BMP") return decode_bmp(file, hint);
    return unknown(file.empty() ? "empty file" : "unknown format");
}

// The step in which a file of unknown size is read: the buffer grows by at
// most this much beyond what the file has shown it holds.
constexpr std::size_t read_step = std::size_t{1} << 20;

}  // namespace

const char* format_of(std::span<const std::uint8_t> first_bytes)
{
    if (starts_with(first_bytes, png_signature)) return "PNG";
    if (starts_with(first_bytes, jpeg_signature)) return "JPEG";
    if (starts_with(first_bytes, gif87_signature) || starts_with(first_bytes, gif89_signature)) return "GIF";
    if (starts_with(first_bytes, bmp_signature)) return "BMP";
    return "unknown";
}

std::string too_large_reason()
{
    return "file too large (more than " + std::to_string(max_input_bytes) + " bytes, which a picture of " +
           std::to_string(max_picture_pixels >> 20) + " megapixels never needs)";
}

Decoded decode_bmp(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    BmpResult bmp = read_bmp(file, budget_of(hint), hint.max_pixels);
    if (!bmp.ok) return bmp.damaged ? damaged("BMP", bmp.reason) : decode_failure("BMP", bmp.reason);
    Decoded decoded;
    decoded.ok = true;
    decoded.format = "BMP";
    decoded.image = std::move(bmp.image);
    decoded.reservation = std::move(bmp.reservation);
    return decoded;
}

DecodeHint decode_hint(const Options& options)
{
    constexpr int quarter = 90;
    constexpr int three_quarters = 270;
    DecodeHint hint{options.width, options.height};
    if (hint.target_width == 0 || hint.target_height == 0) hint = {screen_width, screen_height};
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
    if (!decoded.ok) decoded.reservation.reset();
    return decoded;
}

Decoded decode_stream(const ReadStep& read, const DecodeHint& hint, std::optional<std::uint64_t> file_size)
{
    std::vector<std::uint8_t> file(signature_bytes);
    file.resize(read(file));
    if (file.empty()) return unknown("empty file");
    // Every signature is whole in the first bytes, or the format is unknown.
    if (std::strcmp(format_of(file), "unknown") == 0) return unknown("unknown format");
    if (file_size && *file_size > max_input_bytes) return unknown(too_large_reason());
    for (;;) {
        const std::size_t have = file.size();
        const std::size_t want = std::min(std::max(have, signature_bytes), read_step);
        file.resize(have + want);
        const std::size_t got = read(std::span(file).subspan(have));
        file.resize(have + got);
        if (file.size() > max_input_bytes) return unknown(too_large_reason());
        if (got < want) break;
    }
    return decode_image(file, hint);
}

}  // namespace qvk::prep
