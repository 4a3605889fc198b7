// SPDX-License-Identifier: MIT
// Writes the pictures the decoders are compared on, with the system's
// encoders: JPEG of every sampling the decoder meets (4:4:4, 4:2:2, 4:2:0,
// progressive, arithmetic, grey, CMYK, EXIF-turned), PNG of every colour type
// and depth (16-bit, interlaced and transparent ones among them), an
// interlaced GIF and a BMP, through the tests' picture writers
// (tests/support/picture_files.h). Each is a smooth picture with an edge and
// a speckle in it, so that the IDCT, upsampling and scaling all show.
//
//   decoder_fixtures FOLDER
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "picture_files.h"

namespace {

using namespace qvk::pictures;
constexpr int width = 61;  // neither a multiple of 8 nor of 16: edge blocks at every scale
constexpr int height = 45;

// The test picture's channel c (0 red, 1 green, 2 blue, 3 alpha) at x, y, 0..65535.
unsigned sample(int x, int y, int c)
{
    const unsigned smooth = static_cast<unsigned>((x * 1000 + y * 400 + c * 9000) % 65536);
    const bool edge = x > width / 2 && y > height / 3;
    const unsigned speckle = static_cast<unsigned>((x * 7919 + y * 104729 + c * 31) % 13) * 2500;
    return (edge ? 65535 - smooth : smooth) ^ speckle;
}

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "decoder_fixtures: cannot write " << path << '\n';
        std::exit(1);
    }
}

struct Jpeg {
    const char* name;
    JpegColours colours;
    int h_samp;  // of the first component; the others take 1
    int v_samp;
    bool progressive;
    bool arithmetic;
    int orientation;  // EXIF, 0 for no APP1 segment
};

Bytes encode(const Jpeg& j)
{
    JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colours = j.colours;
    layout.quality = 85;
    layout.h_sampling = j.h_samp;
    layout.v_sampling = j.v_samp;
    layout.progressive = j.progressive;
    layout.arithmetic = j.arithmetic;
    if (j.orientation != 0) layout.app1 = exif_orientation_body(j.orientation);
    const int channels = jpeg_channels(j.colours);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) layout.samples.push_back(static_cast<std::uint8_t>(sample(x, y, c) >> 8));
        }
    }
    return encode_jpeg(layout);
}

struct Png {
    int colour_type;
    int depth;
    bool interlaced;
    bool transparency;  // tRNS: palette alphas or a transparent colour
};

std::string png_name(const Png& p)
{
    const char* type = p.colour_type == png_grey         ? "grey"
                       : p.colour_type == png_grey_alpha ? "grey-alpha"
                       : p.colour_type == png_rgb        ? "rgb"
                       : p.colour_type == png_rgba       ? "rgba"
                                                         : "palette";
    return std::string("png-") + type + std::to_string(p.depth) + (p.interlaced ? "-interlaced" : "") +
           (p.transparency ? "-trns" : "");
}

Bytes encode(const Png& p)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colour_type = p.colour_type;
    layout.depth = p.depth;
    layout.interlaced = p.interlaced;
    const unsigned shift = 16 - static_cast<unsigned>(p.depth);
    if (p.colour_type == png_palette) {
        for (int i = 0; i < 1 << p.depth; ++i) {
            layout.palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11), static_cast<std::uint8_t>(i * 5)});
            if (p.transparency && i <= (1 << p.depth) / 2) layout.palette_alpha.push_back(static_cast<std::uint8_t>(i * 97));
        }
    } else if (p.transparency) {
        layout.transparent_colour = true;
        layout.transparent_grey = sample(3, 0, 0) >> shift;
        layout.transparent_red = sample(3, 0, 0) >> shift;
        layout.transparent_green = sample(3, 0, 1) >> shift;
        layout.transparent_blue = sample(3, 0, 2) >> shift;
    }
    const int channels = png_channels(p.colour_type);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Grey with alpha: the second channel is alpha.
                const int channel = channels == 2 && c == 1 ? 3 : c;
                layout.samples.push_back(sample(x, y, channel) >> shift);
            }
        }
    }
    return encode_png(layout);
}

Bytes encode_interlaced_gif()
{
    GifLayout layout{width, height, 8, {}, {}};
    for (int i = 0; i < 256; ++i) layout.colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3)});
    GifFrame frame{0, 0, width, height, true, false, -1, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) frame.indices.push_back(static_cast<std::uint8_t>(sample(x, y, 0) >> 8));
    }
    layout.frames.push_back(frame);
    return encode_gif(layout);
}

// A 24-bit bottom-up BMP with BITMAPINFOHEADER.
Bytes encode_bmp()
{
    qvk::fixture::BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bit_count = 24;
    const std::size_t stride = qvk::fixture::stored_row_bytes(width, 24);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 2; c >= 0; --c) layout.stored.push_back(static_cast<std::uint8_t>(sample(x, y, c) >> 8));
        }
        layout.stored.resize(layout.stored.size() + stride - width * 3, 0);
    }
    return qvk::fixture::build_bmp(layout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: decoder_fixtures FOLDER\n";
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const Jpeg jpegs[] = {
        {"jpeg-444", JpegColours::rgb, 1, 1, false, false, 0},
        {"jpeg-422", JpegColours::rgb, 2, 1, false, false, 0},
        {"jpeg-420", JpegColours::rgb, 2, 2, false, false, 0},
        {"jpeg-440", JpegColours::rgb, 1, 2, false, false, 0},
        {"jpeg-420-progressive", JpegColours::rgb, 2, 2, true, false, 0},
        {"jpeg-444-progressive", JpegColours::rgb, 1, 1, true, false, 0},
        {"jpeg-420-arithmetic", JpegColours::rgb, 2, 2, false, true, 0},
        {"jpeg-grey", JpegColours::grey, 1, 1, false, false, 0},
        {"jpeg-grey-progressive", JpegColours::grey, 1, 1, true, false, 0},
        {"jpeg-cmyk", JpegColours::cmyk, 1, 1, false, false, 0},
        {"jpeg-420-exif6", JpegColours::rgb, 2, 2, false, false, 6},
        {"jpeg-420-exif3", JpegColours::rgb, 2, 2, true, false, 3},
    };
    for (const Jpeg& j : jpegs) write_file(folder + j.name + ".jpg", encode(j));
    const Png pngs[] = {
        {png_grey, 1, false, false},      {png_grey, 2, false, false},
        {png_grey, 4, false, false},      {png_grey, 8, false, false},
        {png_grey, 16, false, false},     {png_grey, 16, false, true},
        {png_grey, 8, false, true},       {png_grey_alpha, 8, false, false},
        {png_grey_alpha, 16, false, false}, {png_rgb, 8, false, false},
        {png_rgb, 8, false, true},        {png_rgb, 16, false, false},
        {png_rgb, 16, true, false},       {png_rgb, 16, false, true},
        {png_rgba, 8, false, false}, {png_rgba, 8, true, false},
        {png_rgba, 16, false, false}, {png_palette, 1, false, false},
        {png_palette, 2, false, false},   {png_palette, 4, false, true},
        {png_palette, 8, false, false},   {png_palette, 8, true, true},
    };
    for (const Png& p : pngs) write_file(folder + png_name(p) + ".png", encode(p));
    write_file(folder + "gif-interlaced.gif", encode_interlaced_gif());
    write_file(folder + "bmp-24.bmp", encode_bmp());
    return 0;
}
