// SPDX-License-Identifier: MIT
// bmpgen: writes the project's sample bitmaps.
//
//   bmpgen [--width W] [--height H] [--bpp 4|8] [--pattern scene|gradient|noise]
//          [--seed N] OUT.BMP
//
// "scene" is the bundled example picture, "gradient" a ramp over every
// palette entry, "noise" random indices (seeded, so runs repeat).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "bmp_builder.h"

namespace {

using qvk::fixture::BmpLayout;
using qvk::fixture::Colour;

int usage()
{
    std::fprintf(stderr,
                 "usage: bmpgen [--width W] [--height H] [--bpp 4|8] [--pattern scene|gradient|noise] "
                 "[--seed N] OUT.BMP\n");
    return 2;
}

constexpr Colour rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { return {blue, green, red}; }

// The scene's colours, chosen so that their grey levels cover all five.
enum SceneColour : std::uint8_t {
    sky_first = 1,  // six sky colours, deep blue at the top to pale at the horizon
    sky_last = 6,
    sun_rim = 7,
    sun_core = 8,
    grass_dark = 9,
    grass = 10,
    grass_light = 11,
    furrow = 12,
    soil = 13,
};

std::vector<Colour> scene_palette(std::size_t entries)
{
    std::vector<Colour> palette = {
        rgb(0, 0, 0),       rgb(30, 60, 150),   rgb(50, 90, 180),   rgb(80, 130, 210),
        rgb(120, 170, 230), rgb(160, 200, 240), rgb(200, 225, 250), rgb(255, 230, 90),
        rgb(255, 255, 220), rgb(20, 80, 30),    rgb(60, 140, 50),   rgb(120, 190, 80),
        rgb(100, 70, 40),   rgb(60, 40, 20),    rgb(128, 128, 128), rgb(255, 255, 255),
    };
    // An 8-bit picture uses the same colours; the rest of its palette is a grey ramp.
    for (std::size_t i = palette.size(); i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        palette.push_back(rgb(v, v, v));
    }
    palette.resize(entries);
    return palette;
}

// A sun in a sky that pales towards rolling hills with ploughed fields.
std::uint8_t scene_index(int x, int y, int width, int height)
{
    const double u = (x + 0.5) / width;
    const double v = (y + 0.5) / height;
    const double sun = std::hypot(u - 0.68, (v - 0.22) * height / width);
    if (sun < 0.12) return sun_core;
    if (sun < 0.17) return sun_rim;
    const double hill = 0.58 + 0.08 * std::sin(u * 7.0) + 0.05 * std::cos(u * 13.0);
    if (v > hill) {
        const double depth = (v - hill) * height;
        if (depth < 4) return grass_light;
        if (v > 0.85) return (static_cast<int>(depth) / 3 + x / 8) % 2 == 0 ? furrow : soil;
        return (x / 5 + static_cast<int>(depth) / 5) % 2 == 0 ? grass : grass_dark;
    }
    const int band = static_cast<int>(v / hill * (sky_last - sky_first + 1));
    return static_cast<std::uint8_t>(sky_first + (band > sky_last - sky_first ? sky_last - sky_first : band));
}

}  // namespace

int main(int argc, char** argv)
{
    BmpLayout layout;
    layout.width = 100;
    layout.height = 160;
    layout.bit_count = 4;
    std::string_view pattern = "scene";
    unsigned seed = 1;
    const char* out_name = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--width" && has_value) {
            layout.width = std::atoi(argv[++i]);
        } else if (arg == "--height" && has_value) {
            layout.height = std::atoi(argv[++i]);
        } else if (arg == "--bpp" && has_value) {
            layout.bit_count = static_cast<std::uint16_t>(std::atoi(argv[++i]));
        } else if (arg == "--pattern" && has_value) {
            pattern = argv[++i];
        } else if (arg == "--seed" && has_value) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!arg.empty() && arg[0] != '-' && out_name == nullptr) {
            out_name = argv[i];
        } else {
            return usage();
        }
    }
    if (out_name == nullptr || (layout.bit_count != 4 && layout.bit_count != 8) || layout.width <= 0 ||
        layout.height == 0) {
        return usage();
    }

    const std::size_t entries = layout.bit_count == 4 ? 16 : 256;
    layout.palette = scene_palette(entries);
    const int rows = std::abs(layout.height);
    std::mt19937 random(seed);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            std::uint8_t index = 0;
            if (pattern == "scene") {
                index = scene_index(x, y, layout.width, rows);
            } else if (pattern == "gradient") {
                index = static_cast<std::uint8_t>((x + y * layout.width) % entries);
            } else if (pattern == "noise") {
                index = static_cast<std::uint8_t>(random() % entries);
            } else {
                return usage();
            }
            layout.pixels.push_back(index);
        }
    }

    const std::vector<std::uint8_t> bytes = qvk::fixture::build_bmp(layout);
    std::FILE* out = std::fopen(out_name, "wb");
    if (out == nullptr) {
        std::perror(out_name);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(out_name);
        return 1;
    }
    return 0;
}
