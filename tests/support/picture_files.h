// SPDX-License-Identifier: MIT
// Encoded test pictures, one writer a format: PNG through libpng, JPEG
// through libjpeg, GIF through giflib (BMP is tools/bmpgen/bmp_builder.h),
// and the byte helpers that the hand-made and hostile pictures are built
// with (the files no encoder writes). Shared by the tests, the decoders'
// equality fixtures and the fuzz seeds, so that a fixture is written one way.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qvk::pictures {

using Bytes = std::vector<std::uint8_t>;

// Bytes one by one ----------------------------------------------------------------

void put_be32(Bytes& out, std::uint32_t value);
void put_le16(Bytes& out, std::uint32_t value);
void put_le32(Bytes& out, std::uint32_t value);
void append(Bytes& out, std::string_view text);
// A PNG chunk: length, type, data and the CRC of type and data.
void put_png_chunk(Bytes& out, std::string_view type, const Bytes& data);
// The chunk at chunk_at (its length field) with its CRC made right for its data.
Bytes with_png_chunk_crc(Bytes file, std::size_t chunk_at);

// PNG -------------------------------------------------------------------------------

// PNG colour types, as the file holds them.
constexpr int png_grey = 0;
constexpr int png_rgb = 2;
constexpr int png_palette = 3;
constexpr int png_grey_alpha = 4;
constexpr int png_rgba = 6;

struct Rgb {
    std::uint8_t red, green, blue;
};

struct PngLayout {
    int width = 0;
    int height = 0;
    int colour_type = png_rgb;
    int depth = 8;
    bool interlaced = false;
    std::vector<unsigned> samples;  // channel values at the depth, row-major
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> palette_alpha;  // tRNS of a palette picture
    bool transparent_colour = false;          // tRNS of the others
    unsigned transparent_grey = 0;
    unsigned transparent_red = 0, transparent_green = 0, transparent_blue = 0;
};

int png_channels(int colour_type);
Bytes encode_png(const PngLayout& layout);

// JPEG ------------------------------------------------------------------------------

enum class JpegColours { grey, rgb, cmyk };

// One progressive scan of a script that replaces libjpeg's (grey pictures).
struct JpegScan {
    int first_coefficient, last_coefficient, high_bit, low_bit;
    int component = 0;  // the one component the scan codes
};

struct JpegLayout {
    int width = 0;
    int height = 0;
    JpegColours colours = JpegColours::rgb;
    Bytes samples;  // interleaved, one byte a channel, top row first
    int quality = 75;
    // Sampling of the first component, the others taking 1 x 1; 0 leaves libjpeg's.
    int h_sampling = 0;
    int v_sampling = 0;
    bool progressive = false;
    bool arithmetic = false;
    std::vector<JpegScan> scans;
    Bytes app1;  // the body of an APP1 segment that libjpeg writes after its APP0
};

int jpeg_channels(JpegColours colours);
Bytes encode_jpeg(const JpegLayout& layout);
// A JPEG with a whole segment (marker included) put right after its SOI.
Bytes with_segment_after_soi(const Bytes& jpeg, const Bytes& segment);
// The body of an APP1 segment: EXIF, little-endian, one IFD entry (Orientation).
Bytes exif_orientation_body(int orientation);

// GIF -------------------------------------------------------------------------------

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool control = true;   // a graphic control extension before the frame
    int transparent = -1;  // its transparent index, -1 for none
    std::vector<std::uint8_t> indices;  // top row first, whatever the interlace
    int disposal = 0;  // 0 or 1: kept, 2: background, 3: the screen before it
    int delay = 0;     // hundredths of a second
};

struct GifLayout {
    int screen_width = 0;
    int screen_height = 0;
    int colour_resolution = 8;
    std::vector<Rgb> colours;  // the global map, a power of two of them
    std::vector<GifFrame> frames;
};

Bytes encode_gif(const GifLayout& layout);
// A layout of 2 to 256 colours, padded with black to a power of two, the
// colour resolution the bits of that count.
GifLayout gif_layout(int screen_width, int screen_height, const std::vector<Rgb>& colours,
                     std::vector<GifFrame> frames);

}  // namespace qvk::pictures
