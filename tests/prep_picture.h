// SPDX-License-Identifier: MIT
// RGBA pictures for the pipeline's tests, made from a colour per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "qvk/prep.hpp"

namespace qvk::test {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

constexpr Rgba grey(std::uint8_t value, std::uint8_t alpha = 255) { return {value, value, value, alpha}; }
constexpr Rgba opaque(std::uint32_t rgb)
{
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb), 255};
}

inline prep::RgbaImage picture(int width, int height, const std::function<Rgba(int x, int y)>& colour)
{
    prep::RgbaImage image{width, height, {}};
    image.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return image;
}

inline prep::RgbaImage flat(int width, int height, Rgba colour)
{
    return picture(width, height, [colour](int, int) { return colour; });
}

// Opaque random colours, the same for the same seed.
inline prep::RgbaImage noise(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    return picture(width, height, [&random](int, int) {
        return Rgba{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                    static_cast<std::uint8_t>(random()), 255};
    });
}

inline Rgba pixel(const prep::RgbaImage& image, int x, int y)
{
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

inline int level_at(const prep::LevelImage& image, int x, int y)
{
    return image.levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
}

// The levels as one digit each, a row per line: a whole picture in a failure message.
inline std::string level_text(const prep::LevelImage& image)
{
    std::string text;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) text += static_cast<char>('0' + level_at(image, x, y));
        text += '\n';
    }
    return text;
}

// The picture's rows of a result as level_text gives them, without the
// padding rows below.
inline std::string picture_text(const prep::Result& result)
{
    prep::LevelImage rows = result.image;
    rows.height = result.picture_height;
    return level_text(rows);
}

}  // namespace qvk::test
