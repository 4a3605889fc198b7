// SPDX-License-Identifier: MIT
// qvkprep's picture pipeline: any RGBA picture to five grey levels, and the
// files made from them. Pure functions over memory: no files, no console, no
// globals, the same bytes on every platform (x86-64, WebAssembly).
//
//   RGBA8 -> kind (art or photo) -> rotate, flip -> fit and resample (linear light)
//         -> composite alpha -> luminance -> tone -> levels (dither, spread,
//         fixed colours, strict, classic) -> padding rows to a whole band
//
// The band image and the packed image of the levels come from the format
// core (qvk.hpp / qvk.h); this header adds the other outputs (bitmap,
// C header) and the preview's pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qvk/qvk.hpp"

namespace qvk::prep {

// The device's screen, its levels and its bands of rows are the format's
// own (qvk.hpp); the device stores rows band_rows at a time, and a height
// that is no multiple of it gets rows the device fills with white, so every
// output is padded.
using qvk::band_rows;
using qvk::level_count;
using qvk::screen_height;
using qvk::screen_width;

// Flat art: at most this many distinct colours among the opaque pixels,
// which is what a drawn palette holds and what no photograph keeps.
constexpr int art_max_colours = 16;
// A pixel at least this opaque counts as a colour of the picture.
constexpr int opaque_alpha = 128;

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
// automatic: for art nearest, but box averaged in display space (the sRGB
// values, so that 1-pixel lines and strokes stay dark) where a side shrinks,
// unless strict; lanczos3 for photos. box named: the area average in linear light.
enum class Kernel : std::uint8_t { nearest, box, linear, lanczos3, automatic };
enum class Dither : std::uint8_t {
    automatic,
    none,
    ordered,
    floyd_steinberg,
    atkinson,
    jarvis,
    stucki,
    sierra,
    sierra_lite,
    blue_noise,
};
// Flat art (drawn, few colours) or a photograph; automatic decides by the
// colours of the input (see art_max_colours).
enum class Kind : std::uint8_t { automatic, art, photo };
// How colours become levels without dither. nearest: each colour on its own
// to the grey nearest in lightness. spread: colours stretched apart over all
// five levels (see Options). automatic: for art, the levels a pixel artist
// would choose (see Options), for photos nearest.
enum class LevelRule : std::uint8_t { automatic, nearest, spread };

// Tone, applied to each pixel's CIE lightness L* (0 to 100) after
// resampling and before levels, in the order of the fields.
struct Tone {
    bool auto_level = false;  // the 0.5% and 99.5% percentiles of the opaque pixels stretched to 0 and 100
    int brightness = 0;       // -100 to 100, added to L*
    int contrast = 0;         // -100 to 100: L* moves from 50 by (100 + contrast)%
    double gamma = 1.0;       // 0.25 to 4: L* = 100 (L* / 100)^(1 / gamma), above 1 lighter
    int sharpen = 0;          // 0 to 300 percent: unsharp mask of radius 1 (1-2-1 blur)
    bool invert = false;      // L* = 100 - L*

    bool any() const
    {
        return auto_level || brightness != 0 || contrast != 0 || gamma != 1.0 || sharpen != 0 || invert;
    }
};
constexpr int max_tone_step = 100;  // brightness and contrast
constexpr double min_gamma = 0.25;
constexpr double max_gamma = 4.0;
constexpr int max_sharpen = 300;
constexpr int full_strength = 100;  // --dither-strength in percent

// The panel's five shades as sRGB values, darkest first.
using Greys = std::array<std::uint8_t, level_count>;
constexpr Greys default_greys = {0, 64, 128, 191, 255};

struct FixedColour {
    std::uint32_t rgb = 0;  // 0xRRGGBB
    std::uint8_t level = 0;
};

// cover crops the middle unless told otherwise.
constexpr double centre_crop = 0.5;

// What each option accepts; anything else gives Status::bad_options:
//   width x height   0 x 0, or 1..screen_width x 1..screen_height
//   rotate           0, 90, 180 or 270
//   crop_x, crop_y   0 to 1
//   background       0 to 4
//   greys            strictly increasing
//   map              colours up to 0xFFFFFF, levels 0 to 4; a colour listed
//                    twice must have the same level both times
//   fit, kernel, dither, kind, levels  one of their named values
//   tone             within the ranges given at Tone
//   dither_strength  0 to 100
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
    // Mirrored left to right and top to bottom, after rotate: the turned
    // picture as it is seen, flipped.
    bool flip_h = false;
    bool flip_v = false;
    // cover: the share of the overflow cut from the left and from the top,
    // 0 to 1 (0 keeps the left or top edge, 1 the right or bottom edge).
    double crop_x = centre_crop;
    double crop_y = centre_crop;
    Kernel kernel = Kernel::automatic;
    Kind kind = Kind::automatic;
    int background = 4;              // level under alpha and in letterbox bars
    Greys greys = default_greys;
    // none: each colour by levels (below). ordered: 8 x 8 Bayer between the
    // two greys around a pixel's luminance, in linear light. blue_noise: the
    // same with a 64 x 64 void-and-cluster matrix. floyd_steinberg,
    // atkinson, jarvis, stucki, sierra, sierra_lite: serpentine error
    // diffusion in linear light toward the greys' luminance.
    // automatic: none for art, floyd_steinberg for photos.
    // Under every dither an exact grey (r = g = b = one of greys) takes its
    // own level and a mapped colour its mapped level (for art's automatic
    // levels, see levels); such pixels neither
    // take nor pass on diffused error (what would go to them is dropped).
    // With a tone control in effect exact greys are not fixed (they are
    // toned like any colour); mapped colours still are.
    Dither dither = Dither::automatic;
    int dither_strength = full_strength;  // percent of the error diffused or of the threshold's swing; 0 is none
    // spread: the colours in lightness order, each level taking a run of
    // neighbours, the mapped colours and exact greys at their own levels and
    // the others placed around them without reversing lightness order; as
    // many distinct levels as there are colours (up to five), and among
    // those ways the least pixel-weighted squared error in L*.
    // automatic, for art: one level for each colour (its rgb and its toned
    // lightness), over all frames together, by these rules in order:
    // colours less than 3 dE76 apart (CIELAB, chained while the colours are
    // few) share a level; colours 10 dE76 or more apart that a frame shows
    // together take levels of their own where five allow, in lightness order,
    // the closest sharing first; an opaque colour takes the background's
    // level (transparent pixels and bars always take it) or a mapped colour's
    // only where no other level is free; each level's grey is near its
    // colours' toned lightness (the least pixel-weighted squared L* error).
    // Mapped colours and their look-alikes keep their level; exact greys
    // too, but for one that would vanish into the background (strict: always).
    LevelRule levels = LevelRule::automatic;
    Tone tone;
    std::vector<FixedColour> map;    // these colours take their level exactly, before the exact-grey rule
    bool strict = false;             // any colour neither mapped nor an exact grey is an error
    // Levels by qvkconv's palette formula (qvk::grey_level) for every colour
    // but the mapped ones; greys then only give the background's shade, and dither is not used.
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
    // Set when status is ok: the picture and below it, but for classic,
    // rows up to a multiple of band_rows that repeat its last row, but
    // under a pixel of it with alpha below opaque_alpha the background level.
    LevelImage image;
    int picture_height = 0;           // the rows of image that hold the picture
    Kind kind_used = Kind::photo;
    Dither dither_used = Dither::none;
    // The level of every colour of the picture that took one level as a
    // whole (all of them without dither), darkest first: a map that gives
    // the same levels. Transparent pixels at the background level (letterbox
    // bars too) are no colour of the picture: shows_background tells of them.
    std::vector<FixedColour> mapping;
    bool shows_background = false;
    UnmappedColour unmapped;          // set when status is unmapped_colour
};

// The kind of a picture: art for at most art_max_colours distinct colours
// among its pixels of alpha at least opaque_alpha, or for an anti-aliased
// drawing (at most art_max_colours colours covering most of it, the others
// blends of two of them), photo otherwise; options.kind when that is not
// automatic.
Kind picture_kind(const RgbaImage& input, const Options& options);

// The whole pipeline: the kind decided on the input, then
// reduce(resample(input, options), options) with that kind. Drawn art made
// smaller under the automatic kernel is the exception: its levels are
// decided on the drawing as it is, then each level's grey is averaged over
// each target pixel (in display space) and the nearest grey taken, so that
// thin lines keep a grey and every colour keeps its level at any size.
Result prepare(const RgbaImage& input, const Options& options);

// The first half: rotated, fitted and resampled (see Kernel) to the
// target size, alpha kept, back in 8-bit sRGB RGBA. Letterbox bars are fully
// transparent, so that they take the background level. Depends only on the
// size, fit, rotate, flip, crop and kernel options (and, for the automatic kernel, the
// kind: options.kind, or the input's), so that a caller (the web page) can
// keep it while the other options change. An empty input, or one of those
// options out of range, gives an empty picture. A picture that is already
// of its target size once turned comes back only turned, under every kernel.
RgbaImage resample(const RgbaImage& input, const Options& options);

// The second half, on a picture already at its target size: alpha composited
// over the background level's grey, luminance, tone, levels, padding rows.
// Ignores the size, fit, rotate and kernel options; an automatic kind is
// decided on fitted, which for a photograph shrunk to a few pixels may say
// art: give options.kind = picture_kind(input, options) for what prepare()
// does.
Result reduce(const RgbaImage& fitted, const Options& options);

// Frames: sprite sheets and animations -----------------------------------------

// The tiles of a sheet, tile_width x tile_height each, left to right, top to
// bottom; a partial tile at the right or bottom edge is left out. Empty when
// the sheet holds no whole tile.
std::vector<RgbaImage> cut_tiles(const RgbaImage& sheet, int tile_width, int tile_height);

struct FramesResult {
    Status status = Status::ok;
    std::vector<LevelImage> frames;  // padded like Result::image
    int picture_height = 0;
    Kind kind_used = Kind::photo;
    Dither dither_used = Dither::none;
    std::vector<FixedColour> mapping;  // shared by every frame
    bool shows_background = false;     // in any frame
    UnmappedColour unmapped;
};

// Every frame through the pipeline with one decision: the kind (over all
// frames' colours), the kernel and, for art, the level of each colour, so a
// colour has the same level in every frame. An automatic dither for photo
// frames is blue_noise, so that still areas stay still.
FramesResult prepare_frames(std::span<const RgbaImage> inputs, const Options& options);

// The size of the picture that prepare() makes of a width x height input,
// before its padding rows: width and height are the input's as given to
// prepare(), before options.rotate turns it. 0 x 0 for an empty input or a
// size, fit, rotate or kernel option out of range.
struct Size {
    int width = 0;
    int height = 0;
};
Size target_size(int width, int height, const Options& options);

// A height with its padding rows: the next multiple of band_rows.
constexpr int padded_height(int height) { return (height + band_rows - 1) / band_rows * band_rows; }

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

// 8-bit grey pixels, row-major, top row first, width x height bytes.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The preview of the levels: level i shown as greys[i], each level a
// scale x scale square (a scale outside 1 to 16 is taken as the nearer end).
// These are the pixels of the preview PNG of qvkprep, qvkview, the Python
// module and the web page, which one libpng writer outside this library
// encodes (the same bytes everywhere); written as an 8-bit grey PNG by any
// encoder, they show the same picture.
constexpr int min_preview_scale = 1;
constexpr int max_preview_scale = 16;  // each pixel plain to see on any monitor, the picture still of a modest size
GreyImage preview_pixels(const LevelImage& image, const Greys& greys, int scale);

// One C header for the frames of an animation or a sprite sheet, each frame
// width x height and packed[i] its .QVK bytes: NAME_WIDTH, NAME_HEIGHT,
// NAME_frame_count, NAME_frames[] (pointers to each frame's bytes),
// NAME_frame_sizes[] and NAME_frame_delays_ms[] (0 for tiles).
std::string encode_frames_c_header(std::string_view name, int width, int height,
                                   std::span<const std::vector<std::uint8_t>> packed,
                                   std::span<const int> delays_ms);

// The frames in a row, left to right, frame_gap pixels of gap_level apart:
// the picture for a preview of them all. Frames of other heights are
// filled below with gap_level.
constexpr int frame_gap = 1;
LevelImage frame_sheet(std::span<const LevelImage> frames, int gap_level);

// The mapping as a --map string: #rrggbb=L, comma separated.
std::string map_text(std::span<const FixedColour> mapping);

}  // namespace qvk::prep
