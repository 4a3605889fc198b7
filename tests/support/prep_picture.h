// SPDX-License-Identifier: MIT
// RGBA pictures for the pipeline's tests, made from a colour per pixel.
#pragma once

#include <algorithm>
#include <cmath>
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
// The other way: a colour's 0xRRGGBB, its alpha left out.
constexpr std::uint32_t rgb_of(Rgba c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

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

// How a renderer mixes an edge's colours: the sRGB codes (most do) or linear light.
enum class Blending : std::uint8_t { srgb, linear };

// a and b mixed, share of b, in sRGB codes or in linear light.
inline Rgba mixed(Rgba a, Rgba b, double share, Blending blending)
{
    const auto channel = [&](std::uint8_t p, std::uint8_t q) {
        if (blending == Blending::srgb) return static_cast<std::uint8_t>(std::lround(p + share * (q - p)));
        const auto linear = [](double v) { v /= 255; return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const double l = linear(p) + share * (linear(q) - linear(p));
        const double v = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), 255};
}

// A drawing as a renderer anti-aliases it: on a flat background a filled
// disc, a ring and two slanted lines, apart, each edge pixel its shape's
// colour mixed with the background by the share of 8 x 8 samples it
// covers. Some hundred colours, each but the four drawn ones rare.
inline prep::RgbaImage antialiased_drawing(int width, int height, Blending blending)
{
    constexpr int samples = 8;
    constexpr Rgba background{0x3a, 0x6e, 0xa5, 255};
    constexpr Rgba disc{0xf1, 0xc4, 0x0f, 255};
    constexpr Rgba ring{0xff, 0xff, 0xff, 255};
    constexpr Rgba line{0x20, 0x20, 0x20, 255};
    const double w = width;
    const double h = height;
    // The shape under a point, 0 for none: the disc and the ring on the
    // left half, the lines on the right.
    const auto shape_at = [&](double x, double y) {
        const double dx = x - 0.25 * w;
        const double dy = y - 0.3 * h;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r < 0.15 * std::min(w, h)) return 1;
        const double ex = x - 0.25 * w;
        const double ey = y - 0.75 * h;
        const double e = std::sqrt(ex * ex + ey * ey);
        if (std::abs(e - 0.15 * std::min(w, h)) < 0.012 * std::min(w, h) + 0.6) return 2;
        if (x > 0.55 * w && x < 0.95 * w) {
            if (std::abs((y - 0.1 * h) - 0.9 * (x - 0.55 * w)) < 0.9) return 3;
            if (std::abs((y - 0.5 * h) - 0.35 * (x - 0.55 * w)) < 1.3) return 3;
        }
        return 0;
    };
    return picture(width, height, [&](int x, int y) {
        int covered[4] = {0, 0, 0, 0};
        for (int sy = 0; sy < samples; ++sy) {
            for (int sx = 0; sx < samples; ++sx) {
                ++covered[shape_at(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)];
            }
        }
        const int shape = std::max({covered[1], covered[2], covered[3]}) == covered[1] ? 1
                          : covered[2] >= covered[3]                                  ? 2
                                                                                      : 3;
        const Rgba colour = shape == 1 ? disc : shape == 2 ? ring : line;
        return mixed(background, colour, covered[shape] / double{samples * samples}, blending);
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
