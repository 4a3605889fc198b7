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

using qvk::fixture::BmpSpec;
using qvk::fixture::Colour;

int usage()
{
    std::fprintf(stderr,
                 "usage: bmpgen [--width W] [--height H] [--bpp 4|8] [--pattern scene|gradient|noise] "
                 "[--seed N] OUT.BMP\n");
    return 2;
}

// Sixteen colours: greys, then the hues the scene uses.
std::vector<Colour> scene_palette(std::size_t entries)
{
    std::vector<Colour> palette;
    for (std::size_t i = 0; i < entries; ++i) {
        // Blue, green and red drift apart so that the entries are true colours.
        const double t = static_cast<double>(i) / static_cast<double>(entries - 1);
        palette.push_back({static_cast<std::uint8_t>(255 * t), static_cast<std::uint8_t>(255 * t * t),
                           static_cast<std::uint8_t>(255 * std::sqrt(t))});
    }
    return palette;
}

// A sun over hills under a sky that lightens towards the horizon.
std::uint8_t scene_index(int x, int y, int width, int height, std::size_t entries)
{
    const double u = (x + 0.5) / width;
    const double v = (y + 0.5) / height;
    const double levels = static_cast<double>(entries - 1);
    const double sun = std::hypot(u - 0.68, (v - 0.27) * height / width);
    if (sun < 0.17) return static_cast<std::uint8_t>(levels);
    const double hill = 0.62 + 0.08 * std::sin(u * 7.0) + 0.05 * std::cos(u * 13.0);
    if (v > hill) {
        const bool furrow = (static_cast<int>((v - hill) * height) / 3 + x / 6) % 2 == 0;
        return static_cast<std::uint8_t>(levels * (furrow ? 0.12 : 0.3));
    }
    return static_cast<std::uint8_t>(levels * (0.35 + 0.55 * v));
}

}  // namespace

int main(int argc, char** argv)
{
    BmpSpec spec;
    spec.width = 100;
    spec.height = 160;
    spec.bit_count = 4;
    std::string_view pattern = "scene";
    unsigned seed = 1;
    const char* out_name = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--width" && has_value) {
            spec.width = std::atoi(argv[++i]);
        } else if (arg == "--height" && has_value) {
            spec.height = std::atoi(argv[++i]);
        } else if (arg == "--bpp" && has_value) {
            spec.bit_count = static_cast<std::uint16_t>(std::atoi(argv[++i]));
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
    if (out_name == nullptr || (spec.bit_count != 4 && spec.bit_count != 8) || spec.width <= 0 ||
        spec.height == 0) {
        return usage();
    }

    const std::size_t entries = spec.bit_count == 4 ? 16 : 256;
    spec.palette = scene_palette(entries);
    const int rows = std::abs(spec.height);
    std::mt19937 random(seed);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            std::uint8_t index = 0;
            if (pattern == "scene") {
                index = scene_index(x, y, spec.width, rows, entries);
            } else if (pattern == "gradient") {
                index = static_cast<std::uint8_t>((x + y * spec.width) % entries);
            } else if (pattern == "noise") {
                index = static_cast<std::uint8_t>(random() % entries);
            } else {
                return usage();
            }
            spec.pixels.push_back(index);
        }
    }

    const std::vector<std::uint8_t> bytes = qvk::fixture::build_bmp(spec);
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
