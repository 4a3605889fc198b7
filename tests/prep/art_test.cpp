// SPDX-License-Identifier: MIT
// Drawn art without flags: kind, kernel, spread levels, padding rows, tone,
// the new dithers and their strength, the blue-noise matrix, tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "prep/blue_noise.h"
#include "prep/colour.h"
#include "prep_picture.h"
#include "qvk/prep.hpp"

namespace {

using namespace qvk::prep;
using qvk::test::flat;
using qvk::test::grey;
using qvk::test::level_at;
using qvk::test::opaque;
using qvk::test::picture;
using qvk::test::picture_text;
using qvk::test::pixel;
using qvk::test::rgb_of;
using qvk::test::Rgba;

// Sixteen drawn colours of many hues, in no order of lightness.
constexpr std::uint32_t palette[art_max_colours] = {0x2B1D3A, 0xC0392B, 0x2E86C1, 0xF1C40F, 0x27AE60, 0x8E44AD,
                                                    0xE67E22, 0x1ABC9C, 0x7F8C8D, 0xF5CBA7, 0x154360, 0xD98880,
                                                    0x6E2C00, 0xA9DFBF, 0xFDFEFE, 0x512E5F};

// A 12 x 9 drawing of colours 2 x 3 blocks, with, when asked, transparent holes.
RgbaImage drawing(int colours, bool holes)
{
    return picture(12, 9, [=](int x, int y) {
        if (holes && (x + y) % 7 == 0) return Rgba{0x12, 0x34, 0x56, 0};
        return opaque(palette[(x / 2 + y / 3 * 6) % colours]);
    });
}

std::int32_t lightness_of(std::uint32_t rgb)
{
    using namespace qvk::prep::detail;
    return lightness_of_linear(luminance(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                         static_cast<std::uint8_t>(rgb)));
}

TEST(PrepArt, EveryColourOnOneLevelInLightnessOrderAsApartAsFiveLevelsAllow)
{
    struct Scale {
        const char* what;
        int width;
        int height;
        bool shrinks;  // averaged by area: colours between the drawn ones, edges partly transparent
    };
    const Scale scales[] = {{"1:1", 0, 0, false}, {"3 times", 36, 27, false}, {"1.4 times", 17, 13, false}, {"0.7 times", 8, 6, true}};
    for (int colours = 2; colours <= art_max_colours; ++colours) {
        for (const bool holes : {false, true}) {
            for (const Scale& scale : scales) {
                const std::string what = std::to_string(colours) + (holes ? " colours and holes, " : " colours, ") + scale.what;
                Options options;
                options.width = scale.width;
                options.height = scale.height;
                options.fit = Fit::stretch;
                const RgbaImage input = drawing(colours, holes);
                const RgbaImage fitted = resample(input, options);
                const Result result = prepare(input, options);
                ASSERT_EQ(result.status, Status::ok) << what;
                EXPECT_EQ(result.kind_used, Kind::art) << what;
                EXPECT_EQ(result.dither_used, Dither::none) << what;
                ASSERT_EQ(result.picture_height, fitted.height) << what;
                // Each colour of the fitted picture (enlarged, only the
                // palette's: nearest makes none) takes one level; holes the background's.
                std::map<std::int32_t, std::set<int>> levels;  // by lightness, the background as 101 L*
                const std::set<std::uint32_t> drawn(std::begin(palette), std::begin(palette) + colours);
                for (int y = 0; y < fitted.height; ++y) {
                    for (int x = 0; x < fitted.width; ++x) {
                        const Rgba c = pixel(fitted, x, y);
                        if (c.a == 0) {
                            EXPECT_EQ(level_at(result.image, x, y), options.background) << what;
                            levels[detail::lightness_max + 100].insert(level_at(result.image, x, y));
                            continue;
                        }
                        if (c.a != 255) continue;  // its colour is its mix with the background
                        if (!scale.shrinks) {
                            EXPECT_TRUE(drawn.contains(rgb_of(c))) << what << ": a new colour " << std::hex << rgb_of(c);
                        } else if (!drawn.contains(rgb_of(c))) {
                            continue;  // a mix of the drawn colours' greys, checked below
                        }
                        levels[lightness_of(rgb_of(c))].insert(level_at(result.image, x, y));
                    }
                }
                std::set<int> used;
                int previous = 0;
                for (const auto& [lightness, taken] : levels) {
                    ASSERT_EQ(taken.size(), 1u) << what << ": a colour on several levels";
                    EXPECT_GE(*taken.begin(), previous) << what << ": lightness order reversed";
                    previous = *taken.begin();
                    used.insert(previous);
                }
                // Shrunk, the mixes of partly clear edges take levels too,
                // and the drawn colours keep the levels of the drawing as it is.
                if (!scale.shrinks) {
                    EXPECT_EQ(used.size(), std::min<std::size_t>(levels.size(), level_count)) << what;
                } else {
                    Options own = options;
                    own.width = input.width;
                    own.height = input.height;
                    EXPECT_EQ(map_text(result.mapping), map_text(prepare(input, own).mapping)) << what;
                }
                // Padding rows below, up to whole bands: the last row again
                // where it is opaque, the background under its holes.
                EXPECT_EQ(result.image.height, padded_height(fitted.height)) << what;
                const int last = fitted.height - 1;
                for (int y = fitted.height; y < result.image.height; ++y) {
                    for (int x = 0; x < result.image.width; ++x) {
                        const int want = pixel(fitted, x, last).a >= opaque_alpha ? level_at(result.image, x, last) : options.background;
                        EXPECT_EQ(level_at(result.image, x, y), want) << what << ": " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(PrepArt, SpreadKeepsApartWhatNearestMerges)
{
    // Red hair and a blue shirt are both mid grey by nearest lightness.
    const RgbaImage sprite = picture(4, 4, [](int x, int y) {
        if (y < 2) return opaque(0xB03020);
        return x < 2 ? opaque(0x3050C0) : opaque(0x000000);
    });
    Options nearest;
    nearest.levels = LevelRule::nearest;
    EXPECT_EQ(picture_text(prepare(sprite, nearest)), "1111\n1111\n1100\n1100\n");
    const Result spread = prepare(sprite, Options{});
    EXPECT_EQ(picture_text(spread), "2222\n2222\n1100\n1100\n");
    EXPECT_EQ(map_text(spread.mapping), "#000000=0,#3050c0=1,#b03020=2");
    // The printed map passed back gives the same levels, as a photo too.
    Options back;
    back.map = spread.mapping;
    back.kind = Kind::photo;
    back.dither = Dither::none;
    EXPECT_EQ(prepare(sprite, back).image.levels, spread.image.levels);
}

TEST(PrepArt, MappedColoursKeepTheirLevelsAndTheOthersSpreadAroundThem)
{
    // Six greys of rising lightness, one of them mapped.
    const std::uint8_t values[] = {10, 50, 90, 130, 170, 210};
    const RgbaImage steps = picture(6, 1, [&](int x, int) { return grey(values[x]); });
    struct Case {
        std::vector<FixedColour> map;
        const char* levels;
    };
    const Case cases[] = {
        {{}, "011234\n"},                      // all five used, the least error
        {{{0x5A5A5A, 4}}, "014444\n"},         // darker ones below it, lighter ones at or above it
        {{{0x0A0A0A, 3}}, "333334\n"},
        {{{0x828282, 1}, {0x323232, 3}}, "031123\n"},  // a reversed map: the free ones keep their own order
    };
    for (const Case& c : cases) {
        Options options;
        options.map = c.map;
        options.kind = Kind::art;
        options.levels = LevelRule::spread;
        EXPECT_EQ(picture_text(prepare(steps, options)), c.levels) << map_text(c.map);
    }
    // Without --levels the six, all clearly apart, share only where five
    // levels leave no other way: the closest pair first, whether two free
    // colours or a free one and a pinned one; the free ones in their own order.
    const Case automatic[] = {
        {{}, "012344\n"},
        {{{0x5A5A5A, 4}}, "014233\n"},
        {{{0x0A0A0A, 3}}, "301244\n"},
        {{{0x828282, 1}, {0x323232, 3}}, "032144\n"},
    };
    for (const Case& c : automatic) {
        Options options;
        options.map = c.map;
        options.kind = Kind::art;
        EXPECT_EQ(picture_text(prepare(steps, options)), c.levels) << map_text(c.map);
    }
}

// The mean lightness (L*) of columns from to to of a result's picture rows, through its greys.
double mean_lightness(const Result& result, int from = 0, int to = -1)
{
    if (to < 0) to = result.image.width;
    double sum = 0;
    for (int y = 0; y < result.picture_height; ++y) {
        for (int x = from; x < to; ++x) {
            sum += detail::lightness_of_linear(detail::linear_of_srgb[default_greys[static_cast<std::size_t>(level_at(result.image, x, y))]]);
        }
    }
    return sum / (to - from) / result.picture_height / 100.0;
}

// Lightness from the left quarter to the right quarter.
double rise(const Result& result)
{
    const int quarter = result.image.width / 4;
    return mean_lightness(result, 3 * quarter, 4 * quarter) - mean_lightness(result, 0, quarter);
}

TEST(PrepArt, ToneControlsMoveTheLightnessTheDocumentedWay)
{
    // A dim, flat photograph: lightness about 25 to 45 L*, left to right, noisy.
    std::mt19937 random(4);
    const RgbaImage dusk = picture(60, 40, [&](int x, int) {
        const int v = 45 + x / 2 + static_cast<int>(random() % 9);
        return Rgba{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v + 3), static_cast<std::uint8_t>(v + 9), 255};
    });
    const Result plain = prepare(dusk, Options{});
    ASSERT_EQ(plain.kind_used, Kind::photo);
    const double mean = mean_lightness(plain);
    const auto toned = [&](void (*change)(Tone&)) {
        Options options;
        change(options.tone);
        return prepare(dusk, options);
    };
    EXPECT_GT(mean_lightness(toned([](Tone& t) { t.brightness = 20; })), mean + 15);
    EXPECT_LT(mean_lightness(toned([](Tone& t) { t.brightness = -20; })), mean - 15);
    EXPECT_GT(mean_lightness(toned([](Tone& t) { t.gamma = 2; })), mean + 10);
    EXPECT_LT(mean_lightness(toned([](Tone& t) { t.gamma = 0.5; })), mean - 10);
    EXPECT_NEAR(mean_lightness(toned([](Tone& t) { t.invert = true; })), 100 - mean, 4);
    // Contrast moves lightness away from 50 (or toward it): a dim picture
    // gets darker and its left-to-right rise steeper (or flatter).
    const Result more = toned([](Tone& t) { t.contrast = 60; });
    const Result less = toned([](Tone& t) { t.contrast = -60; });
    EXPECT_LT(mean_lightness(more), mean - 5);
    EXPECT_GT(rise(more), 1.4 * rise(plain));
    EXPECT_GT(mean_lightness(less), mean + 5);
    EXPECT_LT(rise(less), 0.6 * rise(plain));
    // Auto level stretches to about 0 to 100: the mean near the middle, the rise steep.
    const Result stretched = toned([](Tone& t) { t.auto_level = true; });
    EXPECT_NEAR(mean_lightness(stretched), 50, 10);
    EXPECT_GT(rise(stretched), 3 * rise(plain));
    // Contrast -100 is L* 50 everywhere, level 2 without dither.
    Options flat_mid;
    flat_mid.tone.contrast = -100;
    flat_mid.dither = Dither::none;
    EXPECT_EQ(prepare(dusk, flat_mid).image.levels, std::vector<std::uint8_t>(60 * 40, 2));

    // Sharpen: a step gets a darker and a lighter rim.
    const RgbaImage step = picture(9, 1, [](int x, int) { return grey(x < 4 ? 100 : 170); });
    Options none;
    none.kind = Kind::photo;
    none.dither = Dither::none;
    EXPECT_EQ(picture_text(prepare(step, none)), "222233333\n");
    none.tone.sharpen = 300;
    EXPECT_EQ(picture_text(prepare(step, none)), "222143333\n");
}

TEST(PrepArt, DitherStrengthScalesAndZeroIsNone)
{
    const RgbaImage photo = qvk::test::noise(31, 17, 9);
    Options none;
    none.dither = Dither::none;
    const Result plain = prepare(photo, none);
    for (const Dither dither : {Dither::ordered, Dither::blue_noise, Dither::floyd_steinberg, Dither::atkinson, Dither::jarvis,
                                Dither::stucki, Dither::sierra, Dither::sierra_lite}) {
        Options options;
        options.dither = dither;
        options.dither_strength = 0;
        const Result zero = prepare(photo, options);
        EXPECT_EQ(zero.image.levels, plain.image.levels) << static_cast<int>(dither);
        EXPECT_EQ(zero.dither_used, Dither::none);
        options.dither_strength = 50;
        const Result half = prepare(photo, options);
        options.dither_strength = 100;
        EXPECT_NE(half.image.levels, prepare(photo, options).image.levels) << static_cast<int>(dither);
    }
    // Weaker, a flat grey between two levels strays less from its nearest one.
    const RgbaImage between = flat(64, 64, grey(80));
    for (const Dither dither : {Dither::blue_noise, Dither::floyd_steinberg}) {
        Options options;
        options.dither = dither;
        const auto strays = [&](int strength) {
            options.dither_strength = strength;
            const Result r = prepare(between, options);
            return r.image.levels.size() - static_cast<std::size_t>(std::count(r.image.levels.begin(), r.image.levels.end(), 1));
        };
        EXPECT_LT(strays(40), strays(100) * 2 / 3) << static_cast<int>(dither);
        EXPECT_GT(strays(100), 500u) << static_cast<int>(dither);
    }
}

TEST(PrepArt, BlueNoiseTableIsWhatVoidAndClusterMakes)
{
    const std::vector<std::uint16_t> ranks = detail::void_and_cluster(detail::blue_noise_size);
    ASSERT_EQ(ranks.size(), static_cast<std::size_t>(detail::blue_noise_cells));
    std::vector<bool> seen(ranks.size());
    for (int y = 0; y < detail::blue_noise_size; ++y) {
        for (int x = 0; x < detail::blue_noise_size; ++x) {
            const std::uint16_t rank = ranks[static_cast<std::size_t>(y * detail::blue_noise_size + x)];
            EXPECT_EQ(detail::blue_noise_rank(x, y), rank) << x << "," << y << ": run qvk_make_blue_noise";
            ASSERT_LT(rank, ranks.size());
            seen[rank] = true;
        }
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; })) << "every rank once";
    // Blue: the lightest tenth lit leaves no two lit cells side by side.
    for (int y = 0; y < detail::blue_noise_size; ++y) {
        for (int x = 0; x < detail::blue_noise_size; ++x) {
            if (detail::blue_noise_rank(x, y) >= detail::blue_noise_cells / 10) continue;
            EXPECT_GE(detail::blue_noise_rank(x + 1, y), detail::blue_noise_cells / 10) << x << "," << y;
            EXPECT_GE(detail::blue_noise_rank(x, y + 1), detail::blue_noise_cells / 10) << x << "," << y;
        }
    }
}

TEST(PrepArt, TilesAreFramesOfOneDecision)
{
    // A sheet of 3 x 2 tiles of 8 x 6, each of a few colours of the palette.
    const RgbaImage sheet = picture(26, 13, [](int x, int y) {
        const int tile = x / 8 + y / 6 * 3;
        if ((x + y) % 5 == 0) return Rgba{0, 0, 0, 0};
        return opaque(palette[(tile + (x % 8) / 3 + (y % 6) / 2) % 9]);
    });
    const std::vector<RgbaImage> tiles = cut_tiles(sheet, 8, 6);
    ASSERT_EQ(tiles.size(), 6u);  // the partial column and row are left out
    EXPECT_EQ(pixel(tiles[4], 2, 3).r, pixel(sheet, 10, 9).r);
    Options options;
    options.width = 16;
    options.height = 11;
    const FramesResult frames = prepare_frames(tiles, options);
    ASSERT_EQ(frames.status, Status::ok);
    ASSERT_EQ(frames.frames.size(), tiles.size());
    EXPECT_EQ(frames.kind_used, Kind::art);
    EXPECT_EQ(frames.picture_height, 11);
    // Each tile alone with the sheet's mapping gives the same frame.
    Options alone = options;
    alone.kind = frames.kind_used;
    alone.map = frames.mapping;
    std::map<std::uint32_t, int> level_of;
    for (const FixedColour& colour : frames.mapping) level_of[colour.rgb] = colour.level;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Result one = prepare(tiles[i], alone);
        EXPECT_EQ(one.image.levels, frames.frames[i].levels) << "tile " << i;
        EXPECT_EQ(one.image.height, 12);
    }
    // A colour takes one level in every frame: nine colours, none of them
    // on the background's level, which every tile leaves free for its holes
    // (the background is none of the picture's colours).
    EXPECT_EQ(frames.mapping.size(), 9u);
    EXPECT_TRUE(frames.shows_background);
    std::set<int> used;
    for (const FixedColour& colour : frames.mapping) used.insert(colour.level);
    EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3}));
}

TEST(PrepArt, StillAreasStayStillAcrossBlueNoiseFrames)
{
    // A photograph whose right half moves: an automatic dither for photo
    // frames is blue noise, and the left half's levels do not change.
    std::vector<RgbaImage> frames;
    for (int frame = 0; frame < 4; ++frame) {
        frames.push_back(picture(40, 30, [frame](int x, int y) {
            const int moving = x >= 20 ? frame * 17 : 0;
            return Rgba{static_cast<std::uint8_t>(x * 5 + moving), static_cast<std::uint8_t>(y * 7), static_cast<std::uint8_t>(x * y % 256), 255};
        }));
    }
    const FramesResult result = prepare_frames(frames, Options{});
    ASSERT_EQ(result.status, Status::ok);
    EXPECT_EQ(result.kind_used, Kind::photo);
    EXPECT_EQ(result.dither_used, Dither::blue_noise);
    for (std::size_t f = 1; f < result.frames.size(); ++f) {
        EXPECT_NE(result.frames[f].levels, result.frames[0].levels);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 20; ++x) EXPECT_EQ(level_at(result.frames[f], x, y), level_at(result.frames[0], x, y)) << f;
        }
    }
}

}  // namespace

namespace shrinking {

// A maze: a 1-pixel outline round the picture and 1-pixel walls inside, a
// navy line on a cream ground (two colours, so art).
constexpr std::uint32_t wall = 0x1A2A4A;
constexpr std::uint32_t ground = 0xF4EEDC;
RgbaImage maze(int width, int height)
{
    return picture(width, height, [=](int x, int y) {
        const bool outline = x == 0 || y == 0 || x == width - 1 || y == height - 1;
        const bool inner = (x % 6 == 3 && y % 10 < 7) || (y % 8 == 5 && x % 9 > 2);
        return opaque(outline || inner ? wall : ground);
    });
}

// The lightest level any pixel of the output's outer rows and columns takes,
// side by side: where a side of the outline was lost it is the ground's.
struct Sides {
    int top = 0, bottom = 0, left = 0, right = 0;
};
Sides lightest_on_sides(const Result& result)
{
    Sides sides;
    const LevelImage& image = result.image;
    for (int x = 0; x < image.width; ++x) {
        sides.top = std::max(sides.top, level_at(image, x, 0));
        sides.bottom = std::max(sides.bottom, level_at(image, x, result.picture_height - 1));
    }
    for (int y = 0; y < result.picture_height; ++y) {
        sides.left = std::max(sides.left, level_at(image, 0, y));
        sides.right = std::max(sides.right, level_at(image, image.width - 1, y));
    }
    return sides;
}

}  // namespace shrinking

TEST(PrepArt, ShrunkArtKeepsEverySideOfAOnePixelOutline)
{
    using namespace shrinking;
    // Sizes down to a third, each side on its own; past half, nearest skips
    // the outline's first row or column, and often its last.
    const struct {
        int width, height, to_width, to_height;
    } sizes[] = {{63, 41, 25, 16}, {100, 100, 77, 40}, {57, 90, 22, 47}, {240, 80, 100, 30}, {45, 45, 30, 30}};
    bool nearest_lost_a_side = false;
    for (const auto& size : sizes) {
        const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) + " to " +
                                 std::to_string(size.to_width) + "x" + std::to_string(size.to_height);
        Options options;
        options.width = size.to_width;
        options.height = size.to_height;
        options.fit = Fit::stretch;
        const RgbaImage input = maze(size.width, size.height);
        const Result result = prepare(input, options);
        ASSERT_EQ(result.status, Status::ok) << what;
        EXPECT_EQ(result.kind_used, Kind::art) << what << ": decided on the drawing's two colours";
        EXPECT_EQ(result.dither_used, Dither::none) << what;
        const Sides sides = lightest_on_sides(result);
        // The cream ground, the lightest colour, is white.
        EXPECT_LT(sides.top, 4) << what << "\n" << picture_text(result);
        EXPECT_LT(sides.bottom, 4) << what << "\n" << picture_text(result);
        EXPECT_LT(sides.left, 4) << what << "\n" << picture_text(result);
        EXPECT_LT(sides.right, 4) << what << "\n" << picture_text(result);

        Options nearest = options;
        nearest.kernel = Kernel::nearest;
        const Sides lost = lightest_on_sides(prepare(input, nearest));
        nearest_lost_a_side = nearest_lost_a_side || std::max({lost.top, lost.bottom, lost.left, lost.right}) == 4;
    }
    EXPECT_TRUE(nearest_lost_a_side) << "the sizes no longer show what nearest loses";
}

TEST(PrepArt, ShrinkingAveragesInDisplaySpaceAndEnlargingStaysNearest)
{
    // Black and white columns, one pixel each, halved: every output pixel
    // is half of each, the middle of sRGB (linear light would give 188).
    const RgbaImage stripes = picture(8, 4, [](int x, int) { return x % 2 == 0 ? grey(0) : grey(255); });
    Options half;
    half.width = 4;
    half.height = 4;
    half.fit = Fit::stretch;
    const RgbaImage fitted = resample(stripes, half);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(fitted, x, 0).r, 128) << x;
    Options linear = half;
    linear.kernel = Kernel::box;  // asked for by name: linear light, as it always was
    EXPECT_EQ(pixel(resample(stripes, linear), 0, 0).r, 188);
    EXPECT_EQ(picture_text(prepare(stripes, half)), "2222\n2222\n2222\n2222\n");

    // Whole enlargements and the picture's own size keep its pixels, crisp.
    const RgbaImage drawing = shrinking::maze(20, 16);
    for (const int times : {1, 2, 3, 5}) {
        Options enlarged;
        enlarged.width = 20 * times;
        enlarged.height = 16 * times;
        const RgbaImage big = resample(drawing, enlarged);
        ASSERT_EQ(big.width, 20 * times);
        for (int y = 0; y < big.height; ++y) {
            for (int x = 0; x < big.width; ++x) {
                const Rgba got = pixel(big, x, y);
                const Rgba want = pixel(drawing, x / times, y / times);
                ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a) << times << ": " << x << "," << y;
            }
        }
    }
    // Strict art allows no colour the drawing lacks: it stays nearest.
    Options strict = half;
    strict.strict = true;
    strict.map = {{0x000000, 0}, {0xFFFFFF, 4}};
    EXPECT_EQ(prepare(stripes, strict).status, Status::ok);
}
