/*
 * Checks a band image held in memory and unpacks its plane bytes, two per column of each band,
 * into one grey level per pixel. The header and the total length are tested against each other
 * before any plane byte is read, so the decode loop indexes the input without further bounds
 * checks. A table built at compile time inverts code_pairs, and its unfilled slots serve as the
 * test for invalid pairs.
 */
#include "bitmap/band_decode.h"

#include <array>
#include <cstddef>
#include <utility>

#include "bitmap/band_image.h"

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
    for (int level = 0; level < grey_levels; ++level) {
        // The index must be packed the same way as pair in decode_band_image: codes 2 and 1 land
        // in slot 2 << 2 | 1 = 9.
        table[static_cast<std::size_t>(code_pairs[level].first << code_bits | code_pairs[level].second)] =
            static_cast<std::uint8_t>(level);
    }
    return table;
}();

}  // namespace

const char* band_decode_status_text(BandDecodeStatus status)
{
    switch (status) {
    case BandDecodeStatus::ok: return "valid band image";
    case BandDecodeStatus::too_short: return "too short for a band image (fewer than 2 header bytes)";
    case BandDecodeStatus::odd_band_length: return "band length is odd (every column takes 2 bytes)";
    case BandDecodeStatus::bad_length: return "length is not 2 + bands x band length";
    case BandDecodeStatus::bad_band_count: return "band count is neither the bands held nor one less";
    case BandDecodeStatus::bad_code_pair: return "plane bytes hold a code pair that no grey level has";
    }
    // Reached only when the status holds a value outside the enumerators.
    return "unknown error";
}

BandDecodeStatus decode_band_image(std::span<const std::uint8_t> band_image, GreyPicture& picture)
{
    picture = GreyPicture{};
    if (band_image.size() < band_image_header_size) return BandDecodeStatus::too_short;
    picture.band_count = band_image[0];
    picture.band_length = band_image[1];
    // Set before the parity check, so a band length of 7 is reported as odd_band_length with width
    // 3.
    picture.width = picture.band_length / bytes_per_column;
    if (picture.band_length % bytes_per_column != 0) return BandDecodeStatus::odd_band_length;

    const std::size_t body = band_image.size() - band_image_header_size;
    const auto band_length = static_cast<std::size_t>(picture.band_length);
    std::size_t bands_held = 0;
    if (band_length == 0) {
        // Empty bands take no bytes, so the bytes cannot say how many there
        // are; the header's count is all there is.
        if (body != 0) return BandDecodeStatus::bad_length;
        bands_held = static_cast<std::size_t>(picture.band_count);
    } else {
        if (body % band_length != 0) return BandDecodeStatus::bad_length;
        bands_held = body / band_length;
    }
    // The band count is one byte, so a file of more than 256 bands fails here
    // and the int fields below cannot overflow.
    const auto count = static_cast<std::size_t>(picture.band_count);
    // The encoder stores height / band_rows rounded down: 10 rows give a count of 2 with 3 bands
    // held, hence the allowance of one.
    if (count != bands_held && count + 1 != bands_held) return BandDecodeStatus::bad_band_count;
    picture.bands_held = static_cast<int>(bands_held);
    picture.height = band_rows * picture.bands_held;

    const auto width = static_cast<std::size_t>(picture.width);
    // Filled locally so that a bad pair found midway leaves picture.levels empty, though the sizes
    // are already set.
    std::vector<std::uint8_t> levels(width * static_cast<std::size_t>(picture.height));
    for (std::size_t band = 0; band < bands_held; ++band) {
        for (std::size_t x = 0; x < width; ++x) {
            // With a band length of 6, column 2 of band 1 starts at 2 + 6 + 4 = 12.
            const std::size_t at = band_image_header_size + band * band_length + x * bytes_per_column;
            const unsigned first = band_image[at];
            const unsigned second = band_image[at + 1];
            for (int row = 0; row < band_rows; ++row) {
                // The top row sits in the highest bits: row 0 shifts by 6, row 3 by 0.
                const int shift = code_bits * (band_rows - 1 - row);
                const unsigned pair = ((first >> shift) & code_mask) << code_bits | ((second >> shift) & code_mask);
                const std::uint8_t level = level_of_pair[pair];
                if (level == no_level) return BandDecodeStatus::bad_code_pair;
                levels[(band * band_rows + static_cast<std::size_t>(row)) * width + x] = level;
            }
        }
    }
    picture.levels = std::move(levels);
    return BandDecodeStatus::ok;
}

}  // namespace qvk
