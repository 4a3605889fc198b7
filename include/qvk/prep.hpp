// SPDX-License-Identifier: MIT
// qvkprep's picture pipeline: any RGBA picture to five grey levels, and the
// files made from them. Pure functions over memory: no files, no console, no
// globals, the same bytes on every platform (x86-64, WebAssembly).
//
//   RGBA8 -> rotate -> fit and resample (linear light) -> composite alpha
//         -> luminance -> levels (dither, fixed colours, strict, classic)
//
// The band image and the packed image of the levels come from the format
// core (qvk.hpp / qvk.h); this header adds the other outputs (bitmap,
// C header, preview PNG).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::prep {

// The device's screen.
constexpr int screen_width = 100;
constexpr int screen_height = 160;
constexpr int level_count = 5;

// Decoded input: 8-bit RGBA, row-major, top row first, width x height x 4 bytes.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Grey levels 0 (darkest) to 4, row-major, top row first, width x height bytes.
struct LevelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> levels;
};

enum class Fit : std::uint8_t { contain, cover, stretch };
enum class Kernel : std::uint8_t { nearest, box, linear, lanczos3 };
enum class Dither : std::uint8_t { automatic, none, ordered, floyd_steinberg, atkinson };

// The panel's five shades as sRGB values, darkest first.
using Greys = std::array<std::uint8_t, level_count>;
constexpr Greys default_greys = {0, 64, 128, 191, 255};

struct FixedColour {
    std::uint32_t rgb = 0;  // 0xRRGGBB
    std::uint8_t level = 0;
};

// What each option accepts; anything else gives Status::bad_options:
//   width x height   0 x 0, or 1..screen_width x 1..screen_height
//   rotate           0, 90, 180 or 270
//   background       0 to 4
//   greys            strictly increasing
//   map              colours up to 0xFFFFFF, levels 0 to 4; a colour listed
//                    twice must have the same level both times
//   fit, kernel, dither  one of their named values
struct Options {
    // Target size. 0 x 0: a picture that fits the screen keeps its size, a
    // larger one shrinks to fit it with its aspect ratio kept (never enlarged).
    // An explicit size is always the output's size: contain scales the whole
    // picture to fit inside it (up or down) and centres it between bars of
    // the background level, cover scales it to fill it and crops the centre,
    // stretch scales each side on its own.
    int width = 0;
    int height = 0;
    Fit fit = Fit::contain;          // only with an explicit target size
    int rotate = 0;                  // 0, 90, 180 or 270 degrees clockwise, applied first
    Kernel kernel = Kernel::lanczos3;
    int background = 4;              // level under alpha and in letterbox bars
    Greys greys = default_greys;
    // none: the grey nearest in CIE lightness. ordered: 8 x 8 Bayer between
    // the two greys around a pixel's luminance, in linear light.
    // floyd_steinberg, atkinson: serpentine error diffusion in linear light
    // toward the greys' luminance. automatic: none for at most five distinct
    // colours (after compositing), floyd_steinberg otherwise.
    // Under every dither an exact grey (r = g = b = one of greys) takes its
    // own level and a mapped colour its mapped level; such pixels neither
    // take nor pass on diffused error (what would go to them is dropped).
    Dither dither = Dither::automatic;
    std::vector<FixedColour> map;    // these colours take their level exactly, before the exact-grey rule
    bool strict = false;             // any colour neither mapped nor an exact grey is an error
    // Levels by qvkconv's palette formula for every colour but the mapped
    // ones; greys then only give the background's shade, and dither is not used.
    bool classic = false;
};

enum class Status : std::uint8_t {
    ok = 0,
    bad_options,      // an option out of range (see Options)
    empty_picture,    // width or height 0 or less, or fewer than width x height x 4 bytes
    unmapped_colour,  // strict: a colour that is neither mapped nor an exact grey
};

const char* status_text(Status status);

// The first colour that strict mode refused, with how often and where it occurs.
struct UnmappedColour {
    std::uint32_t rgb = 0;
    std::size_t count = 0;
    int x = 0;  // first occurrence, in the picture at its target size
    int y = 0;
};

struct Result {
    Status status = Status::ok;
    LevelImage image;                 // set when status is ok
    Dither dither_used = Dither::none;
    UnmappedColour unmapped;          // set when status is unmapped_colour
};

// The whole pipeline: reduce(resample(input, options), options).
Result prepare(const RgbaImage& input, const Options& options);

// The first half: rotated, fitted and resampled (in linear light) to the
// target size, alpha kept, back in 8-bit sRGB RGBA. Letterbox bars are fully
// transparent, so that they take the background level. Depends only on the
// size, fit, rotate and kernel options, so that a caller (the web page) can
// keep it while the other options change. An empty input, or one of those
// options out of range, gives an empty picture. A picture that is already
// of its target size once turned comes back only turned, under every kernel.
RgbaImage resample(const RgbaImage& input, const Options& options);

// The second half, on a picture already at its target size: alpha composited
// over the background level's grey, luminance, levels. Ignores the size, fit,
// rotate and kernel options.
Result reduce(const RgbaImage& fitted, const Options& options);

// The size of what prepare() makes of a width x height input: width and
// height are the input's as given to prepare(), before options.rotate turns
// it. 0 x 0 for an empty input or a size, fit, rotate or kernel option out
// of range.
struct Size {
    int width = 0;
    int height = 0;
};
Size target_size(int width, int height, const Options& options);

// qvkconv's palette formula: (2B + 4G + R) / 7 * 5 / 256.
constexpr int classic_level(int red, int green, int blue)
{
    return (2 * blue + 4 * green + red) / 7 * 5 / 256;
}

// Outputs made from the levels ------------------------------------------------

// A 4-bit bitmap with a 40-byte information header; palette entries 0 to 4
// hold greys that qvkconv maps to exactly levels 0 to 4, so qvkconv of it
// gives the same packed image as the levels do.
std::vector<std::uint8_t> encode_bitmap(const LevelImage& image);

// A C header defining NAME_WIDTH, NAME_HEIGHT, NAME_SIZE and
// static const unsigned char NAME[NAME_SIZE] holding packed (the .QVK bytes).
std::string encode_c_header(std::string_view name, int width, int height,
                            std::span<const std::uint8_t> packed);

// A C identifier made from a file's base name: other characters become '_'.
std::string c_identifier(std::string_view file_name);

// An 8-bit grey PNG of the levels in greys, each pixel scale x scale (1 to 16).
// Written by the core so that every platform gives the same bytes.
std::vector<std::uint8_t> encode_preview_png(const LevelImage& image, const Greys& greys, int scale);

}  // namespace qvk::prep
