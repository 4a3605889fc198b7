// SPDX-License-Identifier: MIT
#include "png_writer.h"

#include <png.h>

#include <cstddef>
#include <cstring>

namespace tooling {

// Enlarges raw pixels by repeating them and encodes the result as a PNG in memory through libpng's
// simplified API. encode_grey_preview turns levels into grey bytes and hands them to encode_png,
// so both share its enlarging and its error path. The caller must supply width x height x channels
// bytes of samples.
Result<std::vector<std::uint8_t>> encode_png(int width, int height, int channels, std::span<const std::uint8_t> samples,
                                             int scale)
{
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const auto c = static_cast<std::size_t>(channels);
    const auto s = static_cast<std::size_t>(scale);
    const std::size_t scaled_row = w * s * c;

    std::vector<std::uint8_t> scaled(scaled_row * h * s);
    for (std::size_t y = 0; y < h * s; ++y) {
        // Integer division picks the source row: at scale 3, output rows 3, 4 and 5 all copy
        // source row 1.
        const std::uint8_t* from = samples.data() + (y / s) * w * c;
        std::uint8_t* to = scaled.data() + y * scaled_row;
        for (std::size_t x = 0; x < w * s; ++x) std::memcpy(to + x * c, from + (x / s) * c, c);
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w * s);
    image.height = static_cast<png_uint_32>(h * s);
    image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;

    // The first call only measures, the second fills the buffer.
    std::vector<std::uint8_t> png;
    png_alloc_size_t size = 0;
    // A row stride of 0 tells libpng that rows follow each other without padding, as they do in
    // scaled.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, scaled.data(), 0, nullptr) != 0) {
        png.resize(size);
        if (png_image_write_to_memory(&image, png.data(), &size, 0, scaled.data(), 0, nullptr) != 0) {
            png.resize(size);
            return png;
        }
    }
    // The message is stored inside image, so it is copied out before image is released.
    Failure failure{image.message};
    png_image_free(&image);
    return failure;
}

Result<std::vector<std::uint8_t>> encode_grey_preview(int width, int height, std::span<const std::uint8_t> levels,
                                                      const qvk::prep::Greys& greys, int scale)
{
    std::vector<std::uint8_t> samples(levels.size());
    // A level is used as an index, so greys must have an entry for it.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = greys[levels[i]];
    return encode_png(width, height, 1, samples, scale);
}

}  // namespace tooling
