// SPDX-License-Identifier: MIT
// Writes the pipeline fuzzer's seeds into fuzz/corpus/pipeline, in the
// layout of pipeline_layout.h: one seed per stage worth reaching.
// Run: fuzz_make_pipeline_seeds fuzz/corpus
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "pipeline_layout.h"
#include "seed_file.h"

namespace {

namespace fs = std::filesystem;
namespace layout = qvk::fuzz::pipeline;
using Bytes = std::vector<std::uint8_t>;

// The fields are the bytes of the fuzzer's header and not the final options: without raw options a
// target_width of 49 means 50 on a screen wider than 49, and quarter_turns and background carry a
// switch in bit 7. The exceptions are width and height, which are true sides. The pixels may be
// fewer than the picture needs, as the fuzzer repeats them.
struct Seed {
    int width = 1;
    int height = 1;
    std::uint8_t flags = 0;
    std::uint8_t target_width = 0;
    std::uint8_t target_height = 0;
    std::uint8_t fit = 0, kernel = 3, dither = 0, quarter_turns = 0, background = 4;
    std::uint8_t greys[5] = {0, 64, 128, 191, 255};
    std::vector<std::uint32_t> fixed;  // 0xRRGGBBLL
    Bytes pixels;
};

// The order must follow the offsets that the fuzzer reads: sides at 0 to 3, flags at 4, single
// options at 5 to 11, greys at 12 to 16, the count at 17, then the fixed colours and the pixels.
Bytes encode(const Seed& seed)
{
    // The fuzzer adds 1 to a side, so one less is stored, low byte first: 150 becomes 0x95, 0x00.
    Bytes bytes = {static_cast<std::uint8_t>(seed.width - 1), static_cast<std::uint8_t>((seed.width - 1) >> 8),
                   static_cast<std::uint8_t>(seed.height - 1), static_cast<std::uint8_t>((seed.height - 1) >> 8),
                   seed.flags, seed.target_width, seed.target_height, seed.fit, seed.kernel, seed.dither,
                   seed.quarter_turns, seed.background};
    bytes.insert(bytes.end(), std::begin(seed.greys), std::end(seed.greys));
    // The fuzzer reduces this count modulo max_fixed + 1, so a longer list would be cut short and
    // its remaining entries read as pixels.
    bytes.push_back(static_cast<std::uint8_t>(seed.fixed.size()));
    for (const std::uint32_t f : seed.fixed) {
        // Highest byte first, so 0x0000FF01 is stored as 00 00 FF 01: blue at level 1.
        for (const int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<std::uint8_t>(f >> shift));
    }
    bytes.insert(bytes.end(), seed.pixels.begin(), seed.pixels.end());
    return bytes;
}

// width x height RGBA: a gradient with a few flat greys and transparent pixels.
Bytes gradient(int width, int height)
{
    Bytes pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The mean of the way across and the way down: the last pixel of a 12 x 8 picture gets
            // (233 + 223) / 2 = 228.
            const auto v = static_cast<std::uint8_t>((x * 255 / width + y * 255 / height) / 2);
            // Blocks of 4 x 4 pixels, with one in three along a row or column set to flat grey.
            const bool grey = (x / 4 + y / 4) % 3 == 0;
            pixels.insert(pixels.end(), {grey ? std::uint8_t{128} : v, grey ? std::uint8_t{128} : static_cast<std::uint8_t>(255 - v),
                                         grey ? std::uint8_t{128} : static_cast<std::uint8_t>(x * 7),
                                         static_cast<std::uint8_t>(x + y < 4 ? 0 : 255)});
        }
    }
    return pixels;
}

using qvk::fuzz::write_seed;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_pipeline_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "pipeline";
    fs::create_directories(folder);

    Seed small;
    small.width = 12;
    small.height = 8;
    small.pixels = gradient(12, 8);

    // The 30 x 20 gradient has 2400 bytes and the picture needs 72000, so the fuzzer lays it down
    // exactly 30 times.
    Seed shrink = small;  // a larger picture shrunk by default, turned
    shrink.width = 150;
    shrink.height = 120;
    shrink.quarter_turns = 1;
    shrink.dither = 3;
    shrink.pixels = gradient(30, 20);  // repeated to fill the picture

    Seed letterbox = small;
    letterbox.flags = layout::explicit_size;
    letterbox.target_width = 49;
    letterbox.target_height = 29;
    letterbox.kernel = 1;
    letterbox.dither = 2;
    letterbox.background = 1;

    // Copied from letterbox, so the explicit target size and the background carry over.
    Seed cover = letterbox;
    cover.fit = 1;
    cover.kernel = 2;
    cover.dither = 4;
    cover.quarter_turns = 3;

    Seed pixel_art = small;  // nearest, stretched, with fixed colours and strict
    pixel_art.flags = layout::explicit_size | layout::strict;
    pixel_art.target_width = 99;
    pixel_art.target_height = 159;
    pixel_art.fit = 2;
    pixel_art.kernel = 0;
    pixel_art.dither = 1;
    pixel_art.fixed = {0x80808003, 0x0000FF01};
    // Blue, mid grey, white and transparent blue. The width of 12 is a multiple of these 4 pixels,
    // so the repeats line up as columns.
    pixel_art.pixels = {0, 0, 255, 255, 128, 128, 128, 255, 255, 255, 255, 255, 0, 0, 255, 0};

    Seed classic = small;
    classic.flags = layout::classic | layout::own_greys;
    // The greys become 30, 64, 128, 191, 220, which still rise, so the fuzzer keeps them as they
    // are.
    classic.greys[0] = 30;
    classic.greys[4] = 220;
    classic.fixed = {0xFF000002};

    Seed bad = small;
    bad.flags = layout::raw_options | layout::explicit_size;
    bad.target_width = 0;
    // Read as a signed byte in raw mode, 200 becomes -56, next to a width of 0.
    bad.target_height = 200;
    bad.quarter_turns = 2;

    Seed toned = small;  // art by kind, spread, half-strength dither, every tone control
    toned.flags = layout::drawn_and_toned | layout::own_greys;
    // The shared bytes set two options each: 0x10 is fit 0 with kind 1, 0x24 is kernel 4 with
    // level rule 2, 0x80 is no turn with auto_level on, and 0x82 is background 2 with invert on.
    toned.fit = 0x10;
    toned.kernel = 0x24;
    toned.dither = 9;
    toned.quarter_turns = 0x80;
    toned.background = 0x82;
    // These bytes lie where the greys do, and own_greys is set too, so the fuzzer also sorts them
    // into the greys 40, 50, 130, 170, 200.
    const std::uint8_t tone[] = {50, 130, 170, 40, 200};  // strength, brightness, contrast, gamma, sharpen
    std::copy(std::begin(tone), std::end(tone), std::begin(toned.greys));

    Seed one_pixel;
    one_pixel.pixels = {10, 20, 30, 40};

    const std::vector<std::pair<const char*, Seed>> seeds = {
        {"small_automatic.bin", small},     {"shrink_turned_floyd.bin", shrink}, {"letterbox_box_ordered.bin", letterbox},
        {"cover_linear_atkinson.bin", cover}, {"pixel_art_strict.bin", pixel_art}, {"classic_own_greys.bin", classic},
        {"bad_options.bin", bad},           {"one_pixel.bin", one_pixel},       {"drawn_and_toned.bin", toned},
    };
    bool written = true;
    // The write stands before &&, so a failed seed does not stop the later ones from being
    // written.
    for (const auto& [name, seed] : seeds) written = write_seed(folder / name, encode(seed)) && written;
    return written ? 0 : 1;
}
