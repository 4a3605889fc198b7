// SPDX-License-Identifier: MIT
// The band image format on its own: grey levels to plane bytes and back.
#include <algorithm>

#include "qvk/qvk.hpp"

namespace qvk {
namespace {

constexpr std::uint8_t no_level = 0xFF;
constexpr int code_bits = 2;
constexpr unsigned code_mask = 0x3;
constexpr int bytes_per_column = 2;

// Grey level of each (first << 2 | second) code pair, or no_level.
constexpr std::array<std::uint8_t, 16> level_of_pair = [] {
    std::array<std::uint8_t, 16> table{};
    table.fill(no_level);
    for (int level = 0; level < level_count; ++level) {
        table[static_cast<std::size_t>(code_pairs[level].first << code_bits | code_pairs[level].second)] =
            static_cast<std::uint8_t>(level);
    }
    return table;
}();

// Each level's code pair in one word, the first plane's code in the low byte
// and the second's in the third: shifting the word builds both plane bytes
// at once, and four rows of codes never carry one plane into the other.
constexpr int second_plane_shift = 16;
constexpr std::array<std::uint32_t, level_count> pair_words = [] {
    std::array<std::uint32_t, level_count> words{};
    for (int level = 0; level < level_count; ++level) {
        words[static_cast<std::size_t>(level)] =
            std::uint32_t{code_pairs[level].first} | std::uint32_t{code_pairs[level].second} << second_plane_shift;
    }
    return words;
}();

}  // namespace

Status encode_band_image(std::span<const std::uint8_t> levels, int width, int height, std::span<std::uint8_t> out,
                         std::size_t& written)
{
    written = 0;
    if (width < 0 || width > max_band_width || height < 0 || height > max_band_height) return Status::bad_argument;
    // A band's codes are read after the bands before it were written.
    if (overlaps(levels, out)) return Status::bad_argument;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (levels.size() < w * h) return Status::bad_argument;
    // The highest level decides, without a branch per level.
    std::uint8_t highest = 0;
    for (const std::uint8_t level : levels.first(w * h)) highest = std::max(highest, level);
    if (highest >= level_count) return Status::bad_argument;
    const std::size_t size = band_image_size(w, h);
    if (out.size() < size) return Status::output_too_small;

    std::size_t at = 0;
    out[at++] = static_cast<std::uint8_t>(h / band_rows);
    out[at++] = static_cast<std::uint8_t>(2 * w);
    for (std::size_t top = 0; top < h; top += band_rows) {
        // Rows below the picture's bottom, in the last band, hold the pair 0/0.
        const std::size_t rows = std::min<std::size_t>(band_rows, h - top);
        const std::uint8_t* band = levels.data() + top * w;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t planes = 0;
            for (std::size_t row = 0; row < band_rows; ++row) {
                planes = planes << code_bits | (row < rows ? pair_words[band[row * w + x]] : 0);
            }
            out[at++] = static_cast<std::uint8_t>(planes);
            out[at++] = static_cast<std::uint8_t>(planes >> second_plane_shift);
        }
    }
    written = at;
    return Status::ok;
}

std::size_t encoded_levels_bound(int width, int height)
{
    if (width < 0 || width > max_band_width || height < 0 || height > max_band_height) return 0;
    return packed_bound(band_image_size(static_cast<std::size_t>(width), static_cast<std::size_t>(height)));
}

Status encode_levels(std::span<const std::uint8_t> levels, int width, int height, std::span<std::uint8_t> out,
                     std::size_t& written)
{
    written = 0;
    if (width < 0 || width > max_band_width || height < 0 || height > max_band_height) return Status::bad_argument;
    std::vector<std::uint8_t> band(band_image_size(static_cast<std::size_t>(width), static_cast<std::size_t>(height)));
    std::size_t band_size = 0;
    const Status status = encode_band_image(levels, width, height, band, band_size);
    if (status != Status::ok) return status;
    return pack(std::span(band).first(band_size), out, written);
}

std::vector<std::uint8_t> encode_levels(std::span<const std::uint8_t> levels, int width, int height)
{
    std::vector<std::uint8_t> out(encoded_levels_bound(width, height));
    std::size_t written = 0;
    if (encode_levels(levels, width, height, out, written) != Status::ok) written = 0;
    out.resize(written);
    return out;
}

Status read_band_image_info(std::span<const std::uint8_t> band_image, BandImageInfo& info)
{
    info = BandImageInfo{};
    if (band_image.size() < band_image_header_size) return Status::too_short;
    info.band_count = band_image[0];
    info.band_length = band_image[1];
    info.width = info.band_length / bytes_per_column;
    if (info.band_length % bytes_per_column != 0) return Status::odd_band_length;

    const std::size_t body = band_image.size() - band_image_header_size;
    const auto band_length = static_cast<std::size_t>(info.band_length);
    std::size_t bands_held = 0;
    if (band_length == 0) {
        // Empty bands take no bytes, so the bytes cannot say how many there
        // are; the header's count is all there is.
        if (body != 0) return Status::bad_length;
        bands_held = static_cast<std::size_t>(info.band_count);
    } else {
        if (body % band_length != 0) return Status::bad_length;
        bands_held = body / band_length;
    }
    // The band count is one byte, so a file of more than 256 bands fails here
    // and the int fields below cannot overflow.
    const auto count = static_cast<std::size_t>(info.band_count);
    if (count != bands_held && count + 1 != bands_held) return Status::bad_band_count;
    info.bands_held = static_cast<int>(bands_held);
    info.height = band_rows * info.bands_held;
    return Status::ok;
}

Status decode_band_image(std::span<const std::uint8_t> band_image, std::span<std::uint8_t> levels,
                         BandImageInfo& info)
{
    if (overlaps(band_image, levels)) {
        // Levels are written over band bytes not yet read.
        info = BandImageInfo{};
        return Status::bad_argument;
    }
    const Status status = read_band_image_info(band_image, info);
    if (status != Status::ok) return status;
    const auto width = static_cast<std::size_t>(info.width);
    const auto band_length = static_cast<std::size_t>(info.band_length);
    if (levels.size() < width * static_cast<std::size_t>(info.height)) return Status::output_too_small;
    for (std::size_t band = 0; band < static_cast<std::size_t>(info.bands_held); ++band) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = band_image_header_size + band * band_length + x * bytes_per_column;
            const unsigned first = band_image[at];
            const unsigned second = band_image[at + 1];
            for (int row = 0; row < band_rows; ++row) {
                const int shift = code_bits * (band_rows - 1 - row);
                const unsigned pair = ((first >> shift) & code_mask) << code_bits | ((second >> shift) & code_mask);
                const std::uint8_t level = level_of_pair[pair];
                if (level == no_level) return Status::bad_code_pair;
                levels[(band * band_rows + static_cast<std::size_t>(row)) * width + x] = level;
            }
        }
    }
    return Status::ok;
}

Status decode_band_image(std::span<const std::uint8_t> band_image, GreyPicture& picture)
{
    // Resetting the picture frees the storage the band image would be read from.
    const bool in_levels = overlaps(band_image, {picture.levels.data(), picture.levels.capacity()});
    picture = GreyPicture{};
    if (in_levels) return Status::bad_argument;
    BandImageInfo& info = picture;
    Status status = read_band_image_info(band_image, info);
    if (status != Status::ok) return status;
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height));
    status = decode_band_image(band_image, levels, info);
    if (status == Status::ok) picture.levels = std::move(levels);
    return status;
}

}  // namespace qvk
