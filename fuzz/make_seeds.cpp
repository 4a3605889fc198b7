// Writes the fuzz seeds into fuzz/corpus: bitmaps from the project's fixture
// builder, work files and packed images that the converter's own code makes
// from them, and a few damaged ones. Run: fuzz_make_seeds fuzz/corpus
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "qvk/qvk.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qvk::fixture;
using Bytes = std::vector<std::uint8_t>;

bool write(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out.flush()) return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

// Pixel indices that walk through the first `colours` palette entries.
std::vector<std::uint8_t> pattern(std::int32_t width, std::int32_t height, int colours)
{
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(std::abs(height));
    std::vector<std::uint8_t> pixels(count);
    for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 / 3 + i / 11) % colours);
    return pixels;
}

BmpLayout picture(std::int32_t width, std::int32_t height, std::uint16_t bit_count)
{
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bit_count = bit_count;
    layout.palette = qvk::fixture::grey_ramp_palette();
    layout.pixels = pattern(width, height, static_cast<int>(layout.palette.size()));
    return layout;
}

// The band image that the converter makes of an accepted bitmap.
Bytes band_image_of(const Bytes& bmp)
{
    const qvk::BitmapConversion c = qvk::bitmap_file_band_image(bmp);
    if (c.status != qvk::HeaderStatus::accepted) std::abort();
    return Bytes(c.image.view().begin(), c.image.view().end());
}

// The whole packed image file of a band image.
Bytes packed_image_of(const Bytes& band) { return qvk::pack(band); }

Bytes distinct(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? i / 2 : 255 - i / 2);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* sub : {"convert", "reader", "pack"}) fs::create_directories(root / sub);

    BmpLayout info124 = picture(8, 8, 4);
    info124.info_size = 124;
    BmpLayout info108 = picture(3, 3, 8);
    info108.info_size = 108;
    BmpLayout two_colours = picture(4, 4, 8);
    two_colours.palette.resize(2);
    two_colours.pixels = pattern(4, 4, 2);
    BmpLayout compressed = picture(4, 4, 8);
    compressed.compression = 1;

    const Bytes ramp4 = build_bmp(picture(5, 4, 4));
    const Bytes ramp8 = build_bmp(picture(7, 5, 8));
    const Bytes full = build_bmp(picture(100, 160, 4));
    const Bytes top_down = build_bmp(picture(6, -9, 8));
    const Bytes width0 = build_bmp(picture(0, 8, 8));
    const Bytes cut_pixels = build_bmp(picture(8, 8, 8));
    const std::vector<std::pair<const char*, Bytes>> bitmaps = {
        {"ramp_4bit_5x4.bmp", ramp4},
        {"ramp_8bit_7x5.bmp", ramp8},
        {"pattern_4bit_100x160.bmp", full},
        {"top_down_8bit_6x9.bmp", top_down},
        {"info124_4bit_8x8.bmp", build_bmp(info124)},
        {"info108_8bit_3x3.bmp", build_bmp(info108)},
        {"width0_8bit.bmp", width0},
        {"height0_4bit.bmp", build_bmp(picture(8, 0, 4))},
        {"two_colours_8bit_4x4.bmp", build_bmp(two_colours)},
        {"cut_in_palette_4bit.bmp", cut(ramp4, qvk::bitmap_header_size + 4 * 3 + 2)},
        {"cut_in_pixels_8bit.bmp", cut(cut_pixels, cut_pixels.size() - 29)},
        {"header_only_100x160.bmp", cut(full, qvk::bitmap_header_size)},
        {"off_bits_past_end.bmp", with_le32(ramp8, off_bits_at, 0xFFFFFFFF)},
        {"info_size_max.bmp", with_le32(ramp8, info_size_at, 0xFFFFFFFF)},
        {"compressed.bmp", build_bmp(compressed)},
        {"bit_count_24.bmp", build_bmp(picture(4, 4, 24))},
        {"width_101.bmp", build_bmp(picture(101, 1, 8))},
        {"width_negative.bmp", with_le32(ramp8, width_at, static_cast<std::uint32_t>(-7))},
        {"height_minus_161.bmp", with_le32(ramp8, height_at, static_cast<std::uint32_t>(-161))},
        {"bm_only.bin", Bytes{'B', 'M'}},
    };
    bool written = true;
    for (const auto& [name, bytes] : bitmaps) written = write(root / "convert" / name, bytes) && written;

    const Bytes pixels = band_image_of(full);
    const std::vector<std::pair<const char*, Bytes>> work_files = {
        {"empty.bin", {}},
        {"one_byte.bin", {0x41}},
        {"run_130.bin", repeated(130, 0x00)},
        {"run_131.bin", repeated(131, 0xFF)},
        {"run_261.bin", repeated(261, 0x41)},
        {"distinct_128.bin", distinct(128)},
        {"distinct_255.bin", distinct(255)},
        {"distinct_127_then_run.bin", joined({distinct(127), repeated(3, 0x99)})},
        {"pairs.bin", Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 3, 2}},
        {"band_100x160.qvr", pixels},
    };
    for (const auto& [name, bytes] : work_files) written = write(root / "pack" / name, bytes) && written;

    const Bytes band4 = band_image_of(ramp4);
    const Bytes band8 = band_image_of(ramp8);
    const Bytes packed8 = packed_image_of(band8);
    Bytes bad_pair = band4;
    bad_pair[2] = 0x00;  // first plane 00 with second plane 11: no grey level
    bad_pair[3] = 0xC0;
    Bytes bad_count = band8;
    bad_count[0] = 3;  // two bands held
    Bytes bad_format = packed8;
    bad_format[3] = 2;
    const std::vector<std::pair<const char*, Bytes>> views = {
        {"ramp_4bit.qvr", band4},
        {"ramp_8bit_partial_band.qvr", band8},
        {"width0.qvr", band_image_of(width0)},
        {"ramp_4bit.qvk", packed_image_of(band4)},
        {"ramp_8bit.qvk", packed8},
        {"top_down.qvk", packed_image_of(band_image_of(top_down))},
        {"pattern_100x160.qvk", packed_image_of(pixels)},
        {"bad_code_pair.qvr", bad_pair},
        {"bad_band_count.qvr", bad_count},
        {"bad_length.qvr", cut(band8, band8.size() - 1)},
        {"bad_format.qvk", bad_format},
        {"no_end_marker.qvk", cut(packed8, packed8.size() - 1)},
        {"after_end_marker.qvk", joined({packed8, Bytes{0x00}})},
    };
    for (const auto& [name, bytes] : views) written = write(root / "reader" / name, bytes) && written;
    return written ? 0 : 1;
}
