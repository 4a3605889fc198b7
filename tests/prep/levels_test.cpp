// SPDX-License-Identifier: MIT
// The levels half of the pipeline: greys, dithers, fixed colours, strict
// and classic modes, alpha.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "prep/colour.h"
#include "prep_picture.h"
#include "qvk/prep.hpp"

namespace {

using namespace qvk::prep;
using qvk::test::flat;
using qvk::test::grey;
using qvk::test::level_at;
using qvk::test::level_text;
using qvk::test::picture_text;
using qvk::test::opaque;
using qvk::test::picture;
using qvk::test::Rgba;

// Runs small synthetic pictures through reduce and prepare and compares the level of every pixel,
// or a mean over many, with what the options call for. Nearly every test builds its options from
// the two helpers below and then reads the result's levels. The random pictures use fixed seeds,
// so a failure repeats exactly. Two tests compare the colour arithmetic beneath the levels with
// slower reference calculations over its inputs. The last part hashes whole results and compares
// them with recorded numbers, so it notices changes that the property tests would let through.
constexpr Dither all_dithers[] = {Dither::automatic, Dither::none,   Dither::ordered, Dither::floyd_steinberg,
                                  Dither::atkinson,  Dither::jarvis, Dither::stucki,  Dither::sierra,
                                  Dither::sierra_lite, Dither::blue_noise};
// Automatic is left out because a flat picture has one colour, for which it picks no dither at
// all, and the mean would then be that of a single grey.
constexpr Dither diffusions[] = {Dither::floyd_steinberg, Dither::jarvis, Dither::stucki, Dither::sierra, Dither::sierra_lite};
constexpr Kernel all_kernels[] = {Kernel::nearest, Kernel::box, Kernel::linear, Kernel::lanczos3};
// Unlike the default greys, these don't reach black or white, so colours darker than 20 or lighter
// than 230 lie outside what any mix of them can show.
constexpr Greys custom_greys = {20, 70, 110, 170, 230};

// Sets only the dither and the greys; kernel, map, background and the rest keep the defaults of
// Options, which a test then changes one by one.
Options with(Dither dither, const Greys& greys = default_greys)
{
    Options options;
    options.dither = dither;
    options.greys = greys;
    return options;
}

// For tests that expect success at the picture's own size. Tests of a kernel or a target size call
// prepare instead, and a test that expects a refusal calls reduce itself, because any status but
// ok counts as a failure here. The check is an EXPECT since gtest's ASSERT macros can't be used in
// a function that returns a value; the caller goes on with whatever result came back.
Result reduced(const RgbaImage& image, const Options& options)
{
    Result result = reduce(image, options);
    EXPECT_EQ(result.status, Status::ok) << status_text(result.status);
    return result;
}

double linear_of(std::uint8_t srgb) { return qvk::prep::detail::linear_of_srgb[srgb]; }

TEST(PrepLevels, ExactGreysTakeTheirOwnLevelUnderEveryDitherAndKernel)
{
    for (const Greys& greys : {default_greys, custom_greys}) {
        // Exact greys in a random arrangement among colours that are
        // dithered, so that error diffusion runs around them.
        std::mt19937 random(7);
        const RgbaImage image = picture(37, 23, [&](int, int) {
            // Picks below level_count give that level's own grey and the rest a random colour, so
            // greys and dithered pixels end up side by side. The braces of Rgba evaluate its
            // channels from left to right, which keeps the picture the same on each run.
            const unsigned pick = random() % 8;
            if (pick < level_count) return grey(greys[pick]);
            return Rgba{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                        static_cast<std::uint8_t>(random()), 255};
        });
        for (const Kernel kernel : all_kernels) {
            for (const Dither dither : all_dithers) {
                Options options = with(dither, greys);
                options.kernel = kernel;
                const Result result = prepare(image, options);
                ASSERT_EQ(result.status, Status::ok);
                // The loops run over the source's size and read the result at the same
                // coordinates. With no width or height set, prepare has to leave each pixel in its
                // place whichever kernel is chosen.
                for (int y = 0; y < image.height; ++y) {
                    for (int x = 0; x < image.width; ++x) {
                        const Rgba c = qvk::test::pixel(image, x, y);
                        for (int k = 0; k < level_count; ++k) {
                            // Goes by the pixel's colour and not by the pick that made it, so a
                            // random colour that happens to equal one of the greys is held to the
                            // same rule.
                            if (c.r == c.g && c.g == c.b && c.r == greys[static_cast<std::size_t>(k)]) {
                                EXPECT_EQ(level_at(result.image, x, y), k) << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(PrepLevels, FlatGreyUnderErrorDiffusionKeepsItsMeanLuminance)
{
    // Atkinson passes on only 6/8 of the error: it is not here.
    for (const Dither dither : diffusions) {
        for (const int value : {1, 12, 40, 90, 100, 150, 200, 230, 254}) {
            // A whole screen of one colour makes the error lost at the borders, and the first rows
            // where the pattern settles, small against the number of pixels averaged.
            const RgbaImage image = flat(screen_width, screen_height, grey(static_cast<std::uint8_t>(value)));
            const Result result = reduced(image, with(dither));
            double sum = 0;
            // Averages light and not sRGB codes, as it is light that diffusion keeps. Grey 40
            // comes out as about 41 percent of pixels at 64 and the rest at 0: their codes average
            // only about 26, but their light is that of 40.
            for (const std::uint8_t level : result.image.levels) sum += linear_of(default_greys[level]);
            const double mean = sum / static_cast<double>(result.image.levels.size());
            // The allowance is one percent of full light for every value, not one percent of the
            // value itself.
            EXPECT_NEAR(mean, linear_of(static_cast<std::uint8_t>(value)), 0.01 * qvk::prep::detail::linear_max)
                << "grey " << value << ", dither " << static_cast<int>(dither);
        }
    }
}

TEST(PrepLevels, HorizontalRampGivesNonDecreasingColumnMeans)
{
    // Twelve steps of a grey ramp, each a Bayer period wide, so that every
    // dither can show each step's mean; the mean is over the step's columns.
    constexpr int step_width = 8;
    constexpr int steps = 12;
    const RgbaImage ramp = picture(steps * step_width, screen_height, [](int x, int) {
        // Integer division gives one grey for each eight columns: 3, 25, 47 and so on up to 3 + 11
        // * 22 = 245. None of the twelve is a grey of either set, so no step is shown by an exact
        // match.
        return grey(static_cast<std::uint8_t>(3 + x / step_width * 22));
    });
    for (const Greys& greys : {default_greys, custom_greys}) {
        for (const Dither dither : all_dithers) {
            const Result result = reduced(ramp, with(dither, greys));
            // Below any possible mean, so that a first step made wholly of level 0 passes.
            double previous = -1;
            for (int step = 0; step < steps; ++step) {
                double sum = 0;
                for (int x = step * step_width; x < (step + 1) * step_width; ++x) {
                    for (int y = 0; y < ramp.height; ++y) sum += level_at(result.image, x, y);
                }
                // This is a mean of level numbers, not of light. That is enough here, since only
                // the order of the steps is compared.
                const double mean = sum / (step_width * ramp.height);
                EXPECT_GE(mean, previous) << "dither " << static_cast<int>(dither) << ", step " << step;
                previous = mean;
            }
            // After the loop previous holds the mean of the last step, grey 245. More than 3.5
            // means that the lightest level has to outweigh the others there.
            EXPECT_GT(previous, 3.5) << "dither " << static_cast<int>(dither);
        }
    }
}

TEST(PrepLevels, OrderedDitherDependsOnlyOnValueAndPosition)
{
    // Two pictures that share a random half of their pixels: the shared
    // ones take the same levels, and the same as in a flat picture of their colour.
    std::mt19937 random(11);
    const RgbaImage first = qvk::test::noise(40, 40, 1);
    RgbaImage second = qvk::test::noise(40, 40, 2);
    std::vector<bool> shared(40 * 40);
    for (std::size_t i = 0; i < shared.size(); ++i) {
        shared[i] = random() % 2 == 0;
        // Copies the four bytes of pixel i, which start at byte 4 * i. The pixels around it still
        // differ between the two pictures, so a level that leaned on its neighbours would come out
        // different.
        if (shared[i]) std::copy_n(first.pixels.begin() + static_cast<std::ptrdiff_t>(4 * i), 4, second.pixels.begin() + static_cast<std::ptrdiff_t>(4 * i));
    }
    for (const Dither dither : {Dither::ordered, Dither::blue_noise}) {
        const Options options = with(dither);
        const Result a = reduced(first, options);
        const Result b = reduced(second, options);
        for (std::size_t i = 0; i < shared.size(); ++i) {
            if (!shared[i]) continue;
            EXPECT_EQ(a.image.levels[i], b.image.levels[i]) << "pixel " << i;
            const int x = static_cast<int>(i % 40);
            const int y = static_cast<int>(i / 40);
            // The flat picture has the full 40 x 40 size because the position matters too: pixel
            // 85 is x 5, y 2, and must be compared with the level at that same place.
            const Result alone = reduced(flat(40, 40, qvk::test::pixel(first, x, y)), options);
            EXPECT_EQ(a.image.levels[i], level_at(alone.image, x, y)) << "pixel " << i << ", dither " << static_cast<int>(dither);
        }
    }
}

TEST(PrepLevels, NoDitherTakesTheNearestGreyInLightness)
{
    struct Case {
        Rgba colour;
        int level;
    };
    // The greys' lightness is 0, 27.1, 53.6, 77.3 and 100: the midpoints
    // fall between sRGB 34|35, 95|96, 158|159 and 222|223. Pure red has
    // L* 53.2, blue 32.3, green 87.7.
    const Case cases[] = {
        {grey(0), 0},   {grey(34), 0},  {grey(35), 1},  {grey(95), 1},  {grey(96), 2},
        {grey(158), 2}, {grey(159), 3}, {grey(222), 3}, {grey(223), 4}, {opaque(0xFF0000), 2},
        {opaque(0x0000FF), 1}, {opaque(0x00FF00), 3},
    };
    // Red at 53.2 is nearest to 53.6, level 2. Blue at 32.3 is 5.2 away from level 1 and 21.3 from
    // level 2. Green at 87.7 is 10.4 from level 3 and 12.3 from level 4. For level 2 the expected
    // text is 222 on each of the two rows.
    for (const Case& c : cases) {
        const Result result = reduced(flat(3, 2, c.colour), with(Dither::none));
        const std::string row(3, static_cast<char>('0' + c.level));
        // The braces turn each channel into an int; a stream would print a uint8_t as a character.
        EXPECT_EQ(picture_text(result), row + "\n" + row + "\n")
            << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b};
    }
}

TEST(PrepLevels, AutomaticDitherDependsOnTheKind)
{
    // count colours, and with transparent a fully transparent and a barely
    // opaque pixel (of colours of their own) in the first row.
    const auto colours = [](int count, bool transparent) {
        // On a 10 x 10 picture x + y runs from 0 to 18, enough for all of 17 colours to appear,
        // the rarest of them on three pixels. The multiplier stays at 17 or below, and 17 times
        // 0x0A0B0C is 0xAABBCC, so no channel carries into the next and the colours stay distinct.
        return picture(10, 10, [=](int x, int y) {
            if (transparent && y == 0 && x == 0) return Rgba{1, 2, 3, 0};
            if (transparent && y == 0 && x == 1) return Rgba{4, 5, 6, opaque_alpha - 1};
            return opaque(0x0A0B0Cu * static_cast<std::uint32_t>((x + y) % count + 1));
        });
    };
    struct Case {
        int colours;
        bool transparent;
        Kind kind;
        Dither dither;
    };
    // Sixteen colours are still art and seventeen are a photo. In the row with transparent pixels,
    // their two extra colours would bring sixteen to eighteen, so art is right only if they aren't
    // counted.
    const Case cases[] = {
        {1, false, Kind::art, Dither::none},     {6, false, Kind::art, Dither::none},
        {16, false, Kind::art, Dither::none},    {16, true, Kind::art, Dither::none},
        {17, false, Kind::photo, Dither::floyd_steinberg},
    };
    for (const Case& c : cases) {
        const Result result = reduced(colours(c.colours, c.transparent), Options{});
        EXPECT_EQ(result.kind_used, c.kind) << c.colours;
        EXPECT_EQ(result.dither_used, c.dither) << c.colours;
    }
    // The kind forced either way, and an explicit dither.
    Options photo;
    // Each forced kind is given a picture that would be judged the other way: two colours as a
    // photo, seventeen as art. The explicit Atkinson goes to six colours, which on their own would
    // get no dither.
    photo.kind = Kind::photo;
    EXPECT_EQ(reduced(colours(2, false), photo).dither_used, Dither::floyd_steinberg);
    Options art;
    art.kind = Kind::art;
    EXPECT_EQ(reduced(colours(17, false), art).dither_used, Dither::none);
    EXPECT_EQ(reduced(colours(6, false), with(Dither::atkinson)).dither_used, Dither::atkinson);
    // A pixel at opaque_alpha is a colour: a row of them the seventeenth,
    // too many pixels to be a stray colour; a row less opaque is none.
    for (const int alpha : {opaque_alpha, opaque_alpha - 1}) {
        RgbaImage seventeen = colours(16, false);
        for (int x = 0; x < seventeen.width; ++x) {
            std::uint8_t* p = seventeen.pixels.data() + static_cast<std::size_t>(x) * 4;
            p[0] = 0xFE;
            p[3] = static_cast<std::uint8_t>(alpha);
        }
        // The two runs differ in nothing but the alpha of the first row, so the kind can only
        // change because of opaque_alpha.
        EXPECT_EQ(reduced(seventeen, Options{}).kind_used, alpha == opaque_alpha ? Kind::photo : Kind::art) << alpha;
    }
}

TEST(PrepLevels, MappedColoursTakeTheirLevelUnderEveryDither)
{
    // Mapped colours scattered in noise; one grey mapped away from its own level.
    std::mt19937 random(3);
    const RgbaImage image = picture(30, 20, [&](int, int) {
        // About a quarter of the pixels are red, a quarter grey 128 and half noise, so mapped
        // pixels keep receiving the error of dithered neighbours.
        switch (random() % 4) {
        case 0: return opaque(0xFF0000);
        case 1: return grey(128);
        default:
            return Rgba{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                        static_cast<std::uint8_t>(random()), 255};
        }
    });
    for (const Dither dither : all_dithers) {
        Options options = with(dither);
        // Both entries go against the normal choice: red would be level 2 by lightness, and
        // 0x808080 is grey 128, the default grey of level 2.
        options.map = {{0xFF0000, 4}, {0x808080, 0}};
        const Result result = reduced(image, options);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const Rgba c = qvk::test::pixel(image, x, y);
                if (c.r == 255 && c.g == 0 && c.b == 0) {
                    EXPECT_EQ(level_at(result.image, x, y), 4);
                }
                if (c.r == 128 && c.g == 128 && c.b == 128) {
                    EXPECT_EQ(level_at(result.image, x, y), 0);
                }
            }
        }
    }
}

TEST(PrepLevels, StrictNamesTheFirstRefusedColourItsCountAndPlace)
{
    // Row-major, the first colour neither mapped nor grey is 0x123456 at 2,1;
    // 0x654321 comes later and is not named.
    const RgbaImage image = picture(4, 3, [](int x, int y) {
        // The refused colour is on row 1 at x 2 and on row 2 at x 0 and 3, three pixels in all. A
        // search by columns would meet 0,2 first, so the expected place also proves the order of
        // the search.
        if ((x == 2 && y == 1) || (x == 0 && y == 2) || (x == 3 && y == 2)) return opaque(0x123456);
        if (x == 1 && y == 2) return opaque(0x654321);
        if (x == 0 && y == 0) return opaque(0xFF0000);
        return grey(191);
    });
    Options options;
    options.strict = true;
    options.map = {{0xFF0000, 1}};
    Result result = reduce(image, options);
    EXPECT_EQ(result.status, Status::unmapped_colour);
    EXPECT_EQ(result.unmapped.rgb, 0x123456u);
    EXPECT_EQ(result.unmapped.count, 3u);
    EXPECT_EQ(result.unmapped.x, 2);
    EXPECT_EQ(result.unmapped.y, 1);
    // A refused picture comes back without levels, so a caller has to look at the status before it
    // reads any pixel.
    EXPECT_TRUE(result.image.levels.empty());

    // With both colours added to the map the same picture passes. On the last row 0x123456 gives
    // 0, 0x654321 gives 2, the unmapped grey 191 gives 3 by being an exact grey, and 0x123456
    // gives 0 again: 0230.
    options.map.push_back({0x123456, 0});
    options.map.push_back({0x654321, 2});
    result = reduced(image, options);
    EXPECT_EQ(picture_text(result), "1333\n3303\n0230\n");
}

TEST(PrepLevels, StrictCountsAndPlacesInThePictureAtItsTargetSize)
{
    // A 2x2 picture enlarged with nearest to 4x4: the colour at 1,0 covers four pixels from 2,0.
    const RgbaImage image = picture(2, 2, [](int x, int y) { return x == 1 && y == 0 ? opaque(0x00FF00) : grey(0); });
    Options options;
    options.width = 4;
    options.height = 4;
    // Nearest only repeats source colours. A kernel that blends could make new ones along the
    // edge, and strict would then count and name those.
    options.kernel = Kernel::nearest;
    options.strict = true;
    const Result result = prepare(image, options);
    ASSERT_EQ(result.status, Status::unmapped_colour);
    EXPECT_EQ(result.unmapped.rgb, 0x00FF00u);
    EXPECT_EQ(result.unmapped.count, 4u);
    EXPECT_EQ(result.unmapped.x, 2);
    EXPECT_EQ(result.unmapped.y, 0);
}

TEST(PrepLevels, ClassicLevelsFollowTheConverterFormula)
{
    struct Case {
        std::uint32_t rgb;
        int level;
    };
    // 2B + 4G + R: 363 and below is level 0, 364 level 1.
    const Case cases[] = {
        {0xFF0000, 0}, {0x0000FF, 1}, {0x00FF00, 2}, {0x404040, 1}, {0x808080, 2},
        {0xC0C0C0, 3}, {0xFF0036, 0}, {0xFE0037, 1}, {0xFFFFFF, 4}, {0x000000, 0},
    };
    // The pair around the first step is 0xFF0036, 255 + 2 * 54 = 363, and 0xFE0037, 254 + 2 * 55 =
    // 364. Each row is checked twice: against grey_level, which takes blue first, and against the
    // classic mode of reduce.
    for (const Case& c : cases) {
        const int r = static_cast<int>(c.rgb >> 16);
        const int g = static_cast<int>((c.rgb >> 8) & 0xFF);
        const int b = static_cast<int>(c.rgb & 0xFF);
        EXPECT_EQ(qvk::grey_level(b, g, r), c.level) << std::hex << c.rgb;
        for (const Dither dither : all_dithers) {
            // Custom greys and every dither are passed in to show that classic mode heeds neither:
            // the level has to be the formula's, and dither_used has to say none.
            Options options = with(dither, custom_greys);
            options.classic = true;
            const Result result = reduced(flat(5, 5, opaque(c.rgb)), options);
            EXPECT_EQ(result.dither_used, Dither::none);
            EXPECT_EQ(result.image.levels, std::vector<std::uint8_t>(25, static_cast<std::uint8_t>(c.level)))
                << std::hex << c.rgb;
        }
    }
    // Mapped colours still take their levels.
    Options options;
    options.classic = true;
    options.map = {{0xFF0000, 3}};
    const RgbaImage two = picture(2, 1, [](int x, int) { return x == 0 ? opaque(0xFF0000) : opaque(0x0000FF); });
    // Red is 3 through the map, although the formula gives it 0; blue isn't mapped and keeps the
    // formula's 1.
    EXPECT_EQ(picture_text(reduced(two, options)), "31\n");
}

TEST(PrepLevels, TransparentPixelsTakeTheBackgroundLevel)
{
    for (const Greys& greys : {default_greys, custom_greys}) {
        for (int background = 0; background < level_count; ++background) {
            for (const Dither dither : all_dithers) {
                // Fully transparent pixels of any colour, with half-transparent
                // black and white over the background.
                const RgbaImage image = picture(8, 8, [](int x, int y) {
                    // The left half is fully transparent with varying colour bytes, which must not
                    // show. The right half has alpha 128, black in the upper four rows and white
                    // in the lower four, so its colour depends on the background.
                    return x < 4 ? Rgba{static_cast<std::uint8_t>(x * 60), 200, static_cast<std::uint8_t>(y), 0}
                                 : grey(y < 4 ? 0 : 255, 128);
                });
                Options options = with(dither, greys);
                options.background = background;
                const Result result = reduced(image, options);
                for (int y = 0; y < 8; ++y) {
                    // This must be the background level exactly, even next to pixels whose error
                    // is being passed on.
                    for (int x = 0; x < 4; ++x) EXPECT_EQ(level_at(result.image, x, y), background);
                }
                // Black half over the background darkens it, white lightens it.
                for (int y = 0; y < 8; ++y) {
                    for (int x = 4; x < 8; ++x) {
                        if (y < 4) {
                            // Equality is allowed since there may be no level to move to: black
                            // over background 0 can't go darker, nor white over level 4 lighter.
                            EXPECT_LE(level_at(result.image, x, y), background);
                        } else {
                            EXPECT_GE(level_at(result.image, x, y), background);
                        }
                    }
                }
            }
        }
    }
}

// The code search over the thresholds, as the conversion once made it.
std::uint8_t searched_srgb_of_linear(std::int32_t linear)
{
    const auto& thresholds = qvk::prep::detail::srgb_thresholds;
    // The code is the number of thresholds at or below the value. A value equal to a threshold
    // already belongs to the higher code, since upper_bound steps past equal entries. Leaving out
    // the last entry caps the code at the table's size less one.
    return static_cast<std::uint8_t>(std::upper_bound(thresholds.begin(), thresholds.end() - 1, linear) - thresholds.begin());
}

TEST(PrepColour, SrgbOfLinearIsTheNearestCodeForEveryValue)
{
    using qvk::prep::detail::linear_max;
    using qvk::prep::detail::srgb_of_linear;
    // Both are non-decreasing and constant below 0 and above linear_max, so
    // this range and the ends of int32 cover every input.
    constexpr std::int32_t beyond = 1 << 17;
    for (std::int32_t linear = -beyond; linear <= linear_max + beyond; ++linear) {
        // An ASSERT, so that a shifted table stops at the first wrong value and doesn't report
        // every one after it.
        ASSERT_EQ(int{srgb_of_linear(linear)}, int{searched_srgb_of_linear(linear)}) << linear;
    }
    for (const std::int32_t end : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(int{srgb_of_linear(end)}, int{searched_srgb_of_linear(end)}) << end;
    }
    // The nearest code in sRGB, from the transfer function in floating point.
    for (std::int32_t linear = 0; linear <= linear_max; ++linear) {
        // The search reads a table of the same conversion, so agreeing with it isn't proof enough;
        // this calculation uses no table. Where the two pieces of the curve meet, at 0.0031308,
        // both give about 0.0405, which is code 10. Adding 0.5 before floor rounds to the nearest
        // code.
        const double y = static_cast<double>(linear) / linear_max;
        const double encoded = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055;
        ASSERT_EQ(int{srgb_of_linear(linear)}, static_cast<int>(std::floor(encoded * 255.0 + 0.5))) << linear;
    }
}

TEST(PrepColour, LuminanceIsTheRoundedWeightedSumForEveryColour)
{
    using namespace qvk::prep::detail;
    for (int red = 0; red < 256; ++red) {
        for (int green = 0; green < 256; ++green) {
            for (int blue = 0; blue < 256; ++blue) {
                // The weights add up to 65536, so a grey gets exactly its own linear value after
                // the shift by 16. Adding 32768, half of that, rounds to nearest. The sum is made
                // in 64 bits to keep clear of overflow.
                const std::int64_t sum = std::int64_t{13933} * linear_of_srgb[red] + std::int64_t{46871} * linear_of_srgb[green] +
                                         std::int64_t{4732} * linear_of_srgb[blue];
                const auto expected = static_cast<std::int32_t>((sum + 32768) >> 16);
                // One assertion a colour would take seconds under the sanitizers.
                if (luminance(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)) != expected) {
                    FAIL() << "luminance of " << red << ", " << green << ", " << blue << " is not " << expected;
                }
            }
        }
    }
}

// FNV-1a of a result's levels and mapping: a whole output in one number.
// The mapping as it was when the digests were taken: transparent pixels,
// the background's grey, were listed as a colour (darkest first, by
// luminance and then colour).
std::vector<FixedColour> mapping_with_background(const Result& result, const Greys& greys, int background)
{
    std::vector<FixedColour> mapping = result.mapping;
    // When no pixel shows the background there was no entry for it, and the mapping is passed on
    // as it is.
    if (!result.shows_background) return mapping;
    const std::uint8_t shade = greys[static_cast<std::size_t>(background)];
    // The multiplication repeats the shade in all three channels: custom grey 70, 0x46, becomes
    // 0x464646.
    const FixedColour grey_entry{std::uint32_t{shade} * 0x010101u, static_cast<std::uint8_t>(background)};
    const auto key = [](const FixedColour& c) {
        return std::pair{qvk::prep::detail::luminance(static_cast<std::uint8_t>(c.rgb >> 16), static_cast<std::uint8_t>(c.rgb >> 8),
                                                      static_cast<std::uint8_t>(c.rgb)),
                         c.rgb};
    };
    // Adds the grey only if no entry has that colour yet, as an opaque pixel may have listed it
    // already. It goes in front of the first entry with a greater key, or at the end if there is
    // none, which gives the right order only while result.mapping is itself sorted by luminance
    // and then colour.
    if (std::none_of(mapping.begin(), mapping.end(), [&](const FixedColour& c) { return c.rgb == grey_entry.rgb; })) {
        mapping.insert(std::find_if(mapping.begin(), mapping.end(), [&](const FixedColour& c) { return key(c) > key(grey_entry); }),
                       grey_entry);
    }
    return mapping;
}

std::uint64_t digest(const Result& result, std::uint8_t padding_level, const std::vector<FixedColour>& mapping)
{
    // The start value and the multiplier below are those of 64-bit FNV-1a. The product wraps
    // modulo 2 to the 64th, which is well defined for an unsigned type and part of the hash.
    std::uint64_t hash = 14695981039346656037u;
    const auto add = [&hash](std::uint64_t byte) {
        hash ^= byte;
        hash *= 1099511628211u;
    };
    // The digests were taken when padding rows were all the background's;
    // hashed as such, the picture's own rows must not change (the padding
    // rows have their own test).
    const std::size_t picture_pixels = static_cast<std::size_t>(result.image.width) * static_cast<std::size_t>(result.picture_height);
    for (std::size_t i = 0; i < result.image.levels.size(); ++i) add(i < picture_pixels ? result.image.levels[i] : padding_level);
    for (const FixedColour& fixed : mapping) {
        // Lowest byte first, whatever the machine's byte order: 0x3366CC goes in as CC, 66, 33,
        // 00, followed by its level.
        for (int shift = 0; shift < 32; shift += 8) add((fixed.rgb >> shift) & 0xFF);
        add(fixed.level);
    }
    // The numeric value of the enumerator goes into the hash, so reordering Dither changes digests
    // even if no pixel does.
    add(static_cast<std::uint64_t>(result.dither_used));
    return hash;
}

// Odd sides, random colours, transparent and half-transparent pixels, runs of
// exact greys and of a mapped colour: every branch of the levels stage.
RgbaImage mixed_picture()
{
    std::mt19937 random(2512);
    return picture(41, 29, [&random](int x, int y) {
        // Drawn before any branch, so every pixel uses at least one number. The order and count of
        // the draws decide all later pixels: a draw added, dropped or moved gives another picture
        // and invalidates every digest.
        const std::uint32_t bits = random();
        const auto channel = [&random] { return static_cast<std::uint8_t>(random() >> 24); };
        if (y % 7 == 3 && x < 20) return grey(x < 10 ? 64 : 191);
        if (y % 5 == 1 && x > 30) return opaque(0x3366CC);
        // About one pixel in eleven is fully transparent, another one in eleven has a random
        // alpha, and the rest are opaque.
        if (bits % 11 == 0) return Rgba{channel(), channel(), channel(), 0};
        if (bits % 11 == 1) return Rgba{channel(), channel(), channel(), channel()};
        return Rgba{channel(), channel(), channel(), 255};
    });
}

// The digests were taken from the searching, branching loop that the
// table-driven one replaced: not one pixel may change.
TEST(PrepLevels, EveryDitherKeepsItsOutputs)
{
    struct Case {
        Dither dither;
        int strength;
        bool custom;  // custom greys, a mapped colour and background 1
        std::uint64_t digest;
    };
    // Some rows agree on purpose. Automatic has the digests of Floyd-Steinberg, since this picture
    // counts as a photo, and none has the same digest at strength 40 as at 100, because there is
    // no error to scale.
    const Case cases[] = {
        {Dither::automatic, 100, false, 0xb61cb97cbc07162fu},
        {Dither::automatic, 100, true, 0x25e8bc82bc95e498u},
        {Dither::automatic, 40, false, 0xa234fddf86efd660u},
        {Dither::automatic, 40, true, 0x62b38d579e08db0cu},
        {Dither::none, 100, false, 0xfe1ad7a96cd1e243u},
        {Dither::none, 100, true, 0xb587309eb7a7e4au},
        {Dither::none, 40, false, 0xfe1ad7a96cd1e243u},
        {Dither::none, 40, true, 0xb587309eb7a7e4au},
        {Dither::ordered, 100, false, 0x7a5b1eee0c1720e5u},
        {Dither::ordered, 100, true, 0xdd2bfb31ef42920fu},
        {Dither::ordered, 40, false, 0x3e83a969cc4d3b99u},
        {Dither::ordered, 40, true, 0xff3a5b00e14c7dcu},
        {Dither::floyd_steinberg, 100, false, 0xb61cb97cbc07162fu},
        {Dither::floyd_steinberg, 100, true, 0x25e8bc82bc95e498u},
        {Dither::floyd_steinberg, 40, false, 0xa234fddf86efd660u},
        {Dither::floyd_steinberg, 40, true, 0x62b38d579e08db0cu},
        {Dither::atkinson, 100, false, 0xad1e7300fe9e133eu},
        {Dither::atkinson, 100, true, 0x943b62bf7303b89cu},
        {Dither::atkinson, 40, false, 0x439cd3b51029e021u},
        {Dither::atkinson, 40, true, 0xd71b2a1004704eu},
        {Dither::jarvis, 100, false, 0xac93b175dcaa4fb4u},
        {Dither::jarvis, 100, true, 0xb23b337b9f2846fau},
        {Dither::jarvis, 40, false, 0x49ffffc719bc76d2u},
        {Dither::jarvis, 40, true, 0xc70be03bed84e904u},
        {Dither::stucki, 100, false, 0xe7ad4b87c57514dcu},
        {Dither::stucki, 100, true, 0x93209f5a80213d3du},
        {Dither::stucki, 40, false, 0x579fbded1aefcc5u},
        {Dither::stucki, 40, true, 0x315cbf5c5aea2d1au},
        {Dither::sierra, 100, false, 0xc474fd32919fb531u},
        {Dither::sierra, 100, true, 0x54f4ef740be9201au},
        {Dither::sierra, 40, false, 0xbf146961458a6caau},
        {Dither::sierra, 40, true, 0x25ac5a3211afa3e8u},
        {Dither::sierra_lite, 100, false, 0x969dc18ab6b0ad4du},
        {Dither::sierra_lite, 100, true, 0x5b7f8f642736d011u},
        {Dither::sierra_lite, 40, false, 0xa0300c0450f9150u},
        {Dither::sierra_lite, 40, true, 0x46468d8b28f24657u},
        {Dither::blue_noise, 100, false, 0xba6706cba309450bu},
        {Dither::blue_noise, 100, true, 0x3ed6543a691f90d0u},
        {Dither::blue_noise, 40, false, 0xa1e394815e8ed02cu},
        {Dither::blue_noise, 40, true, 0x61bc9a6817199c58u},
    };
    const RgbaImage image = mixed_picture();
    for (const Case& c : cases) {
        Options options = with(c.dither, c.custom ? custom_greys : default_greys);
        options.dither_strength = c.strength;
        if (c.custom) {
            // In the other rows 0x3366CC isn't mapped and is dithered like any colour, so the same
            // runs of pixels exercise both paths.
            options.map = {{0x3366CC, 3}};
            options.background = 1;
        }
        const Result result = reduced(image, options);
        const std::vector<FixedColour> listed = mapping_with_background(result, options.greys, options.background);
        // On a mismatch the whole picture is printed as text, because the two hashes alone don't
        // show which pixels moved.
        EXPECT_EQ(digest(result, static_cast<std::uint8_t>(options.background), listed), c.digest) << "dither " << static_cast<int>(c.dither) << ", strength " << c.strength
                                            << (c.custom ? ", custom" : "") << "\n" << picture_text(result);
    }
}

}  // namespace
