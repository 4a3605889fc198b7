// SPDX-License-Identifier: MIT
// Writes the golden cases' inputs (CASE/in/...) with the project's fixture
// builders: bitmaps from bmp_builder.h, packed images made from them by the
// format core, a PNG of an RGBA picture from prep_picture.h, an animated GIF
// from picture_files.h.
// Run: qvk_case_inputs tests/cases
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "picture_files.h"
#include "tooling/png_writer.h"
#include "prep_picture.h"
#include "qvk/qvk.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

bool written = true;

void write(const fs::path& root, const std::string& case_name, const std::string& file, const Bytes& bytes)
{
    const fs::path path = root / case_name / "in" / file;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        written = false;
    }
}

// width x height pixels of the grey ramp's level (x + 2y) % 5, 4-bit.
Bytes grey_bitmap(int width, int height)
{
    using namespace qvk::fixture;
    BmpLayout layout{.width = width, .height = height, .bit_count = 4, .palette = grey_ramp_palette(), .pixels = {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) layout.pixels.push_back(static_cast<std::uint8_t>((x + 2 * y) % 5));
    }
    return build_bmp(layout);
}

// An 8-bit bitmap of 10 x 6 with all 256 palette entries, as a photograph
// saved so has them (rows padded to 12 bytes, the last band two rows
// short): a palette from blue through green to red, the pixels a diagonal
// sweep through it.
Bytes colour_bitmap()
{
    using namespace qvk::fixture;
    constexpr int colours = 256;
    BmpLayout layout{.width = 10, .height = 6, .bit_count = 8, .palette = {}, .pixels = {}};
    for (int i = 0; i < colours; ++i) {
        const auto rise = static_cast<std::uint8_t>(i);
        const auto fall = static_cast<std::uint8_t>(colours - 1 - i);
        const auto middle = static_cast<std::uint8_t>(i < colours / 2 ? 2 * i : 2 * (colours - 1 - i));
        layout.palette.push_back({.blue = fall, .green = middle, .red = rise});
    }
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) layout.pixels.push_back(static_cast<std::uint8_t>((25 * x + 40 * y) % colours));
    }
    return build_bmp(layout);
}

// A true-colour bitmap of 4 x 2, which qvkconv refuses: no palette.
Bytes true_colour_bitmap()
{
    using namespace qvk::fixture;
    constexpr int bytes_per_pixel = 3;
    BmpLayout layout{.width = 4, .height = 2, .bit_count = 24, .palette = {}, .pixels = {}};
    for (int i = 0; i < layout.width * layout.height * bytes_per_pixel; ++i) {
        layout.stored.push_back(static_cast<std::uint8_t>(30 * i));
    }
    return build_bmp(layout);
}

// The .QVK that qvkconv makes of a bitmap, by the format core.
Bytes packed_of(const Bytes& bitmap)
{
    const qvk::BitmapConversion conversion = qvk::bitmap_file_band_image(bitmap);
    return qvk::pack(conversion.image.view());
}

// Three colours in quarters and a white border: for --map.
Bytes sprite_png()
{
    const qvk::prep::RgbaImage picture = qvk::test::picture(8, 8, [](int x, int y) {
        if (x == 0 || y == 0 || x == 7 || y == 7) return qvk::test::opaque(0xffffff);
        if (y < 4) return qvk::test::opaque(x < 4 ? 0xff0000 : 0x00ff00);
        return qvk::test::opaque(0x0000ff);
    });
    Bytes rgb;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) rgb.insert(rgb.end(), &picture.pixels[i], &picture.pixels[i] + 3);
    const auto png = qvk::tooling::encode_png(picture.width, picture.height, qvk::tooling::rgb_channels, rgb);
    if (!png) {
        std::fprintf(stderr, "cannot make the PNG: %s\n", png.message().c_str());
        written = false;
        return {};
    }
    return *png;
}

// An RGBA picture as an RGBA PNG.
Bytes rgba_png(const qvk::prep::RgbaImage& picture)
{
    qvk::pictures::PngLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.colour_type = qvk::pictures::png_rgba;
    layout.samples.assign(picture.pixels.begin(), picture.pixels.end());
    return qvk::pictures::encode_png(layout);
}

// A dark opaque picture of 10 x 6, two rows short of a whole band: a navy
// ground, an amber bar along its last row but for its ends.
Bytes dark_png()
{
    return rgba_png(qvk::test::picture(10, 6, [](int x, int y) {
        return qvk::test::opaque(y == 5 && x > 1 && x < 8 ? 0xd08020 : 0x101830);
    }));
}

// A sprite of 7 x 5 whose last row is half transparent: a red body on
// clear ground, its feet (the last row's middle) opaque.
Bytes sprite_with_clear_feet_png()
{
    return rgba_png(qvk::test::picture(7, 5, [](int x, int y) {
        if (y == 4) return x >= 2 && x <= 4 ? qvk::test::opaque(0x202020) : qvk::test::Rgba{0, 0, 0, 0};
        return x > 0 && x < 6 ? qvk::test::opaque(0xc03020) : qvk::test::Rgba{0, 0, 0, 0};
    }));
}

// A sheet of 20 x 14 for tiles of 8 x 6: 4 columns and 2 rows over.
Bytes sheet_png()
{
    return rgba_png(qvk::test::picture(20, 14, [](int x, int y) {
        return qvk::test::opaque((x / 8 + y / 6) % 2 == 0 ? 0x3040a0 : 0xe0d0b0);
    }));
}

// Random colours: a photograph by its colour count.
Bytes noise_png() { return rgba_png(qvk::test::noise(12, 8, 7)); }

// Two drawings that share their ground colour and one colour more.
Bytes first_drawing_png()
{
    return rgba_png(qvk::test::picture(8, 4, [](int x, int) { return qvk::test::opaque(x < 4 ? 0x204060 : 0xa0c0e0); }));
}
Bytes second_drawing_png()
{
    return rgba_png(qvk::test::picture(6, 8, [](int, int y) {
        return qvk::test::opaque(y < 3 ? 0x204060 : y < 6 ? 0x806020 : 0xf0f0d0);
    }));
}

// Flat art saved as a JPEG (quality 85, chroma at half resolution): a
// navy bar, a red disc, a green block on cream.
Bytes flat_art_jpeg()
{
    const qvk::prep::RgbaImage picture = qvk::test::picture(80, 60, [](int x, int y) {
        if (x >= 5 && x <= 40 && y >= 5 && y <= 30) return qvk::test::opaque(0x203060);
        if ((x - 60) * (x - 60) + (y - 40) * (y - 40) <= 196) return qvk::test::opaque(0xc04020);
        if (x >= 10 && x <= 30 && y >= 40 && y <= 55) return qvk::test::opaque(0x40a040);
        return qvk::test::opaque(0xf0e8d0);
    });
    qvk::pictures::JpegLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.quality = 85;
    for (std::size_t at = 0; at < picture.pixels.size(); at += 4) {
        layout.samples.insert(layout.samples.end(), &picture.pixels[at], &picture.pixels[at] + 3);
    }
    return qvk::pictures::encode_jpeg(layout);
}

}  // namespace

// Three frames on an 8 x 6 screen: a red block on white, the block moved
// right, then a blue row with holes (transparent) that the next frame would
// take away again (disposal to the previous screen), at 100, 100 and 250 ms.
Bytes moving_block_gif()
{
    using qvk::pictures::GifFrame;
    constexpr int kept = 1;
    constexpr int previous = 3;
    constexpr int transparent = 3;
    std::vector<std::uint8_t> first(8 * 6, 0);
    for (const int at : {2 * 8 + 1, 2 * 8 + 2, 3 * 8 + 1, 3 * 8 + 2}) first[static_cast<std::size_t>(at)] = 1;
    const GifFrame block{0, 0, 8, 6, false, true, -1, first, kept, 10};
    const GifFrame moved{1, 2, 4, 2, false, true, -1, {0, 0, 1, 1, 0, 0, 1, 1}, kept, 10};
    const GifFrame row{0, 0, 8, 1, false, true, transparent, {2, 3, 2, 3, 2, 3, 2, 3}, previous, 25};
    return qvk::pictures::encode_gif(
        qvk::pictures::gif_layout(8, 6, {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}}, {block, moved, row}));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvk_case_inputs CASES_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    const Bytes ramp = grey_bitmap(12, 9);
    const Bytes packed = packed_of(grey_bitmap(20, 10));

    write(root, "qvkprep-every-output", "PIC.BMP", ramp);
    write(root, "qvkprep-unknown-word", "PIC.BMP", ramp);
    write(root, "qvkprep-depfile", "my pic#1.BMP", ramp);
    write(root, "qvkprep-depfile-refused", "a;b.BMP", ramp);
    write(root, "qvkprep-map-sprite", "sprite.png", sprite_png());
    write(root, "qvkprep-batch-folder", "A.BMP", ramp);
    write(root, "qvkprep-batch-folder", "B.BMP", grey_bitmap(5, 14));
    write(root, "qvkprep-classic", "PIC.BMP", grey_bitmap(9, 7));
    write(root, "qvkprep-gif-frames", "anim.gif", moving_block_gif());
    write(root, "qvkprep-padding", "dark.png", dark_png());
    write(root, "qvkprep-padding", "sprite.png", sprite_with_clear_feet_png());
    write(root, "qvkprep-tile-leftover", "sheet.png", sheet_png());
    write(root, "qvkprep-print-map-photo", "noise.png", noise_png());
    write(root, "qvkprep-shared-map", "first.png", first_drawing_png());
    write(root, "qvkprep-shared-map", "second.png", second_drawing_png());
    write(root, "qvkprep-map-file-missing", "sprite.png", sprite_with_clear_feet_png());
    write(root, "qvkprep-flat-jpeg", "flat.jpg", flat_art_jpeg());
    for (const char* name : {"qvkview-summary", "qvkview-preview", "qvkview-bitmap", "qvkview-unpack"}) {
        write(root, name, "PIC.QVK", packed);
    }
    write(root, "qvkview-not-an-image", "NOTES.QVR", qvk::fixture::repeated(5, 'x'));

    // qvkconv: an odd width of 4-bit pixels (a half-used last byte), an
    // earlier picture of another bitmap where an out-file exists.
    const Bytes classic = grey_bitmap(13, 6);
    const Bytes earlier = packed_of(grey_bitmap(4, 4));
    const Bytes notes = {'s', 'h', 'o', 'p', 'p', 'i', 'n', 'g', '\n'};
    write(root, "qvkconv-4bit", "PIC.BMP", classic);
    write(root, "qvkconv-8bit", "PHOTO.BMP", colour_bitmap());
    write(root, "qvkconv-keep-work", "PIC.BMP", classic);
    write(root, "qvkconv-name-before-first-dot", "pics.v2/PIC.BMP", classic);
    for (const char* name : {"qvkconv-overwrite-yes", "qvkconv-overwrite-no", "qvkconv-overwrite-end-of-input"}) {
        write(root, name, "PIC.BMP", classic);
        write(root, name, "PIC.QVK", earlier);
    }
    write(root, "qvkconv-true-colour-refused", "PIC.BMP", true_colour_bitmap());
    write(root, "qvkconv-too-large", "WIDE.BMP", grey_bitmap(101, 4));
    write(root, "qvkconv-not-a-bitmap-overwritten", "NOTES.TXT", notes);
    write(root, "qvkconv-not-a-bitmap-overwritten", "NOTES.QVK", earlier);
    write(root, "qvkconv-same-file", "PIC.BMP", classic);
    write(root, "qvkconv-work-same-file", "PIC.QVR", classic);
    write(root, "qvkview-output-link", "PIC.QVK", packed);
    write(root, "qvkview-output-link", "kept.txt", Bytes{'k', 'e', 'p', 't', '\n'});
    const fs::path link = root / "qvkview-output-link" / "in" / "OUT.png";
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_symlink("kept.txt", link);
    return written ? 0 : 1;
}
