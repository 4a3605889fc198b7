// SPDX-License-Identifier: MIT
// Arbitrary bytes as a file given to qvkview: a packed image when it begins
// with the magic, else a band image. Whatever the reader and the band
// decoder accept must code back to exactly the band image they were given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "qvk/qvk.hpp"

namespace {

using qvk::fuzz::check;

// The band image of a decoded picture, with its two header bytes as stored.
std::vector<std::uint8_t> band_image_of(const qvk::GreyPicture& picture)
{
    std::vector<std::uint8_t> image{static_cast<std::uint8_t>(picture.band_count),
                                    static_cast<std::uint8_t>(picture.band_length)};
    const auto width = static_cast<std::size_t>(picture.width);
    for (int band = 0; band < picture.bands_held; ++band) {
        for (std::size_t x = 0; x < width; ++x) {
            unsigned first = 0;
            unsigned second = 0;
            for (int row = band * qvk::band_rows; row < (band + 1) * qvk::band_rows; ++row) {
                const qvk::CodePair pair = qvk::code_pairs[picture.levels[static_cast<std::size_t>(row) * width + x]];
                first = first << 2 | pair.first;
                second = second << 2 | pair.second;
            }
            image.push_back(static_cast<std::uint8_t>(first));
            image.push_back(static_cast<std::uint8_t>(second));
        }
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    std::vector<std::uint8_t> unpacked;
    std::span<const std::uint8_t> band = file;
    if (qvk::has_packed_magic(file)) {
        if (qvk::unpack(file, unpacked) != qvk::Status::ok) return 0;
        band = unpacked;
    }

    qvk::GreyPicture picture;
    if (qvk::decode_band_image(band, picture) != qvk::Status::ok) {
        check(picture.levels.empty(), "a rejected band image yields no picture");
        return 0;
    }
    check(picture.width * 2 == picture.band_length, "the width is half the band length");
    check(picture.height == qvk::band_rows * picture.bands_held, "the height is 4 rows a band held");
    check(picture.band_count == picture.bands_held || picture.band_count + 1 == picture.bands_held,
          "the band count is the bands held or one less");
    check(picture.levels.size() == static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
          "there is one grey level a pixel");
    for (const std::uint8_t level : picture.levels) check(level < qvk::level_count, "every grey level is 0 to 4");
    const std::vector<std::uint8_t> again = band_image_of(picture);
    check(std::equal(again.begin(), again.end(), band.begin(), band.end()),
          "the picture codes back to the band image it came from");
    // Without a partial last band the height is whole bands, and the
    // encoder gives back the very bytes.
    if (picture.band_count == picture.bands_held && picture.height <= qvk::max_band_height) {
        std::vector<std::uint8_t> encoded(band.size());
        std::size_t written = 0;
        check(qvk::encode_band_image(picture.levels, picture.width, picture.height, encoded, written) ==
                      qvk::Status::ok &&
                  written == band.size() && std::equal(encoded.begin(), encoded.end(), band.begin()),
              "the encoder gives the band image of the decoded levels");
    }
    return 0;
}
