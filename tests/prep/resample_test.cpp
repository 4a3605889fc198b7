// SPDX-License-Identifier: MIT
// The first half of the pipeline: target size, fit, rotation and resampling.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "prep/resample.h"
#include "prep_picture.h"
#include "qvk/prep.hpp"

namespace {

using namespace qvk::prep;
using qvk::test::flat;
using qvk::test::grey;
using qvk::test::opaque;
using qvk::test::picture;
using qvk::test::pixel;
using qvk::test::Rgba;

// Checks geometry first, through target_size and detail::place, then the pixels that resample
// gives. The pictures are flat, striped, chequered or tiny, so that the right answer can be worked
// out by hand instead of stored. sized builds options with an explicit target, and same compares
// two pixels. Properties that hold for every kernel loop over this list, while the tests of
// averaging name their kernels. prepare comes in where a level or a refusal matters.
constexpr Kernel all_kernels[] = {Kernel::nearest, Kernel::box, Kernel::linear, Kernel::lanczos3};

// Rotation, flips and crop shares stay at their defaults; tests that need them set them on the
// returned options.
Options sized(int width, int height, Fit fit, Kernel kernel = Kernel::lanczos3)
{
    Options options;
    options.width = width;
    options.height = height;
    options.fit = fit;
    options.kernel = kernel;
    return options;
}

// Alpha is compared as well, so a pixel of the right colour but the wrong opacity does not pass.
bool same(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST(PrepResample, TargetSizeByDefaultKeepsSmallPicturesAndShrinksLargeOnes)
{
    struct Case {
        int width, height, rotate;
        int target_width, target_height;
    };
    // Sides are given before the turn. The picture shrinks by one factor until both sides fit 100
    // x 160, rounded to the nearest and never below 1: 150 x 100 gives 66.7, so 67 rows; 101 x 160
    // gives 158.4, so 158; 1000 x 1 gives 0.1, so 1. With a quarter turn the sides swap first:
    // 5000 x 2000 becomes 2000 x 5000, then 64 x 160.
    const Case cases[] = {
        {64, 64, 0, 64, 64},     {100, 160, 0, 100, 160}, {1, 1, 0, 1, 1},        {200, 160, 0, 100, 80},
        {100, 161, 0, 99, 160},  {101, 160, 0, 100, 158}, {1000, 1, 0, 100, 1},   {1, 1000, 0, 1, 160},
        {4000, 3000, 0, 100, 75}, {3000, 4000, 0, 100, 133}, {4000, 3000, 90, 100, 133}, {5000, 2000, 90, 64, 160},
        {150, 100, 270, 100, 150}, {150, 100, 180, 100, 67},
    };
    for (const Case& c : cases) {
        Options options;
        options.rotate = c.rotate;
        const Size size = target_size(c.width, c.height, options);
        EXPECT_EQ(size.width, c.target_width) << c.width << "x" << c.height << " turned " << c.rotate;
        EXPECT_EQ(size.height, c.target_height) << c.width << "x" << c.height << " turned " << c.rotate;
    }
}

TEST(PrepResample, ExplicitSizeForEveryFit)
{
    struct Case {
        int width, height;
        Fit fit;
        // content is the area of the target that the picture fills; source is the area of the
        // input that is read for it.
        qvk::prep::detail::Rect content, source;
    };
    // Target 50 x 40 for each.
    const Case cases[] = {
        {200, 100, Fit::contain, {0, 7, 50, 25}, {0, 0, 200, 100}},
        {100, 200, Fit::contain, {15, 0, 20, 40}, {0, 0, 100, 200}},
        {10, 8, Fit::contain, {0, 0, 50, 40}, {0, 0, 10, 8}},  // enlarged
        {200, 100, Fit::cover, {0, 0, 50, 40}, {37, 0, 125, 100}},
        {100, 200, Fit::cover, {0, 0, 50, 40}, {0, 60, 100, 80}},
        {200, 100, Fit::stretch, {0, 0, 50, 40}, {0, 0, 200, 100}},
        {1, 1000, Fit::contain, {24, 0, 1, 40}, {0, 0, 1, 1000}},
        {1000, 1, Fit::cover, {0, 0, 50, 40}, {499, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Options options = sized(50, 40, c.fit);
        const Size size = target_size(c.width, c.height, options);
        // An explicit size is taken as it is under every fit; the fit only changes the placement
        // inside it.
        EXPECT_EQ(size.width, 50);
        EXPECT_EQ(size.height, 40);
        // Contain puts 200 x 100 at a quarter, 50 x 25, and halves the 15 spare rows, rounding
        // down to 7. Cover keeps 100 * 50 / 40 = 125 of the 200 columns and starts at 75 / 2, so
        // 37. Neither rectangle shrinks to nothing: 1 x 1000 would be 0.04 columns wide and gets
        // 1, and 1000 x 1 under cover reads 1 column.
        const auto placement = qvk::prep::detail::place(c.width, c.height, options);
        // Comparing text covers all four numbers in one check and prints the whole rectangle on
        // failure.
        const auto rect = [](const qvk::prep::detail::Rect& r) {
            return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height);
        };
        EXPECT_EQ(rect(placement.content), rect(c.content)) << c.width << "x" << c.height;
        EXPECT_EQ(rect(placement.source), rect(c.source)) << c.width << "x" << c.height;
    }
}

TEST(PrepResample, RotationTurnsClockwise)
{
    // 2 wide, 3 high, every pixel different:  a b
    //                                         c d
    //                                         e f
    const std::vector<Rgba> colours = {grey(10), grey(20), grey(30), grey(40), grey(50), grey(60)};
    const RgbaImage image = picture(2, 3, [&](int x, int y) { return colours[static_cast<std::size_t>(y * 2 + x)]; });
    struct Case {
        int rotate;
        int width, height;
        std::string order;  // the turned picture row by row, as indices into colours
    };
    // A quarter turn clockwise makes the left column, read from the bottom up, the top row: e c a
    // is 420, then f d b is 531.
    const Case cases[] = {
        {0, 2, 3, "012345"}, {90, 3, 2, "420531"}, {180, 2, 3, "543210"}, {270, 3, 2, "135024"},
    };
    // The turned picture fits the screen and is not scaled, so every kernel must hand the pixels
    // through unblended.
    for (const Kernel kernel : all_kernels) {
        for (const Case& c : cases) {
            Options options;
            options.rotate = c.rotate;
            options.kernel = kernel;
            const RgbaImage turned = resample(image, options);
            ASSERT_EQ(turned.width, c.width);
            ASSERT_EQ(turned.height, c.height);
            std::string order;
            for (int y = 0; y < turned.height; ++y) {
                // Turns a grey back into its index: 10 gives '0' and 60 gives '5'.
                for (int x = 0; x < turned.width; ++x) order += static_cast<char>('0' + pixel(turned, x, y).r / 10 - 1);
            }
            EXPECT_EQ(order, c.order) << "turned " << c.rotate;
        }
    }
}

TEST(PrepResample, NearestKeepsPixelArtColoursExactly)
{
    const std::vector<std::uint32_t> palette = {0x1A1C2C, 0x5D275D, 0xB13E53, 0xEF7D57, 0xFFCD75, 0xA7F070};
    const RgbaImage sprite = picture(12, 9, [&](int x, int y) {
        // Neighbours always differ: a step right adds 3 and a step down adds 5, neither a multiple
        // of 6. A kernel that blended would therefore meet two colours everywhere and give one
        // outside the palette.
        return opaque(palette[static_cast<std::size_t>((x * 3 + y * 5) % 6)]);
    });
    struct Case {
        int width, height;
        Fit fit;
    };
    // A whole factor, an uneven enlargement, a shrink and a cropped square.
    const Case cases[] = {{96, 72, Fit::contain}, {100, 160, Fit::stretch}, {7, 5, Fit::stretch}, {40, 40, Fit::cover}};
    for (const Case& c : cases) {
        const RgbaImage out = resample(sprite, sized(c.width, c.height, c.fit, Kernel::nearest));
        std::set<std::uint32_t> seen;
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                const Rgba p = pixel(out, x, y);
                if (p.a == 0) continue;  // a letterbox bar
                EXPECT_EQ(p.a, 255);
                seen.insert((std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b);
            }
        }
        // The check runs one way only: shrinking to 7 x 5 may lose a palette colour, but none may
        // be added.
        for (const std::uint32_t rgb : seen) EXPECT_NE(std::find(palette.begin(), palette.end(), rgb), palette.end());
    }
    // An exact eightfold enlargement repeats each pixel in an 8 x 8 block.
    const RgbaImage big = resample(sprite, sized(96, 72, Fit::stretch, Kernel::nearest));
    for (int y = 0; y < big.height; ++y) {
        for (int x = 0; x < big.width; ++x) ASSERT_TRUE(same(pixel(big, x, y), pixel(sprite, x / 8, y / 8)));
    }
}

TEST(PrepResample, FlatAreasKeepTheirColourExactlyUnderEveryKernel)
{
    // The last colour is partly transparent, so it must also survive being multiplied by its alpha
    // and divided by it again.
    const Rgba colours[] = {grey(64), opaque(0x7F3A11), opaque(0x01FEFF), Rgba{200, 100, 50, 77}};
    for (const Rgba colour : colours) {
        for (const Kernel kernel : all_kernels) {
            // The default shrink to the screen, a stretch with a different factor on each side,
            // and a cover that crops. The list's elements are const, hence the copy that takes the
            // kernel.
            for (const Options& options : {Options{}, sized(77, 33, Fit::stretch, kernel), sized(100, 160, Fit::cover, kernel)}) {
                Options o = options;
                o.kernel = kernel;
                const RgbaImage out = resample(flat(301, 203, colour), o);
                // Without this, an empty result would pass, as the loops below would not run at
                // all.
                ASSERT_GT(out.width, 0);
                for (int y = 0; y < out.height; ++y) {
                    for (int x = 0; x < out.width; ++x) ASSERT_TRUE(same(pixel(out, x, y), colour)) << x << "," << y;
                }
            }
        }
    }
}

TEST(PrepResample, LetterboxBarsAreTransparentAndTakeTheBackgroundLevel)
{
    // 60 x 20 into 30 x 30 gives 30 x 10, which leaves 10 rows above and 10 below: the bars are y
    // < 10 and y >= 20.
    const RgbaImage wide = flat(60, 20, grey(0));
    for (const Kernel kernel : all_kernels) {
        const Options options = sized(30, 30, Fit::contain, kernel);
        // The background plays no part in this half: bars leave it as alpha 0 and get their level
        // only in reduce. One resampled picture therefore serves all the backgrounds.
        const RgbaImage out = resample(wide, options);
        ASSERT_EQ(out.width, 30);
        ASSERT_EQ(out.height, 30);
        for (int background = 0; background < level_count; ++background) {
            Options o = options;
            o.background = background;
            const Result result = prepare(wide, o);
            ASSERT_EQ(result.status, Status::ok);
            for (int y = 0; y < 30; ++y) {
                const bool bar = y < 10 || y >= 20;
                for (int x = 0; x < 30; ++x) {
                    if (bar) {
                        EXPECT_EQ(pixel(out, x, y).a, 0);
                    } else {
                        // Checked right up to the bars, so the picture's outer rows must not blend
                        // with them.
                        EXPECT_TRUE(same(pixel(out, x, y), grey(0)));
                    }
                    // The black picture is black, but for bars of black: then
                    // the next level keeps it apart from them.
                    EXPECT_EQ(qvk::test::level_at(result.image, x, y), bar ? background : background == 0 ? 1 : 0)
                        << x << "," << y;
                }
            }
        }
    }
}

TEST(PrepResample, ShrinkingAveragesInLinearLight)
{
    // A checkerboard of black and white is half the light: sRGB 188, not 128.
    const RgbaImage board = picture(64, 64, [](int x, int y) { return grey((x + y) % 2 == 0 ? 0 : 255); });
    // Nearest is left out: it picks single pixels and would give 0 or 255.
    for (const Kernel kernel : {Kernel::box, Kernel::linear, Kernel::lanczos3}) {
        const RgbaImage out = resample(board, sized(8, 8, Fit::stretch, kernel));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) EXPECT_NEAR(pixel(out, x, y).r, 188, 1) << static_cast<int>(kernel);
        }
    }
    // Transparent pixels do not darken their neighbours: premultiplied alpha.
    const RgbaImage half = picture(64, 64, [](int x, int) { return x % 2 == 0 ? grey(255) : Rgba{0, 0, 0, 0}; });
    // Each output pixel averages 4 white and 4 transparent columns. Alpha becomes 127.5, rounded
    // to 128, while the colour stays 255, because the transparent black weighs nothing. All blocks
    // are alike, so one pixel stands for the rest.
    const RgbaImage out = resample(half, sized(8, 8, Fit::stretch, Kernel::box));
    EXPECT_TRUE(same(pixel(out, 3, 3), grey(255, 128)));
}

// Shrunk by far more than eight times, a side is boxed (an exact area
// average) to three times its output first, then the kernel runs: flat
// areas stay exact, light is averaged linearly, and an edge stays sharp,
// monotone and in its place.
TEST(PrepResample, ALargeShrinkKeepsWhatTheKernelGives)
{
    for (const Kernel kernel : {Kernel::linear, Kernel::lanczos3}) {
        // Adds the kernel's number to each failure inside the loop, since most messages below give
        // only a position.
        SCOPED_TRACE(static_cast<int>(kernel));
        for (const Rgba colour : {opaque(0x7F3A11), Rgba{200, 100, 50, 77}}) {
            // A factor of 90 on both sides, so the box step to 30 x 15 runs first; two roundings
            // in a row would show here as a shifted colour.
            const RgbaImage out = resample(flat(900, 450, colour), sized(10, 5, Fit::stretch, kernel));
            for (int y = 0; y < out.height; ++y) {
                for (int x = 0; x < out.width; ++x) ASSERT_TRUE(same(pixel(out, x, y), colour)) << x << "," << y;
            }
        }
        // A factor of 40, boxed to 48 x 24 first. Each box is 640 / 48 = 13.3 pixels wide, so
        // pixels are shared between boxes by area, and black and white need not balance exactly:
        // hence the tolerance of 1.
        const RgbaImage board = picture(640, 320, [](int x, int y) { return grey((x + y) % 2 == 0 ? 0 : 255); });
        const RgbaImage averaged = resample(board, sized(16, 8, Fit::stretch, kernel));
        for (int y = 0; y < averaged.height; ++y) {
            for (int x = 0; x < averaged.width; ++x) EXPECT_NEAR(pixel(averaged, x, y).r, 188, 1) << x << "," << y;
        }
        // Black on the left half, white on the right, onto 20 pixels: beyond
        // the kernel's reach of the edge (3 output pixels) each side is exact,
        // and the edge is the middle grey between pixels 9 and 10.
        const RgbaImage edge = picture(2000, 4, [](int x, int) { return grey(x < 1000 ? 0 : 255); });
        // The edge at 1000 of 2000 falls at 10 of 20, and at 30 of the 60 boxed columns, so no box
        // mixes black and white.
        const RgbaImage out = resample(edge, sized(20, 1, Fit::stretch, kernel));
        // Pixel 6 ends at 7, three pixels from the edge at 10; pixel 13 starts three beyond it.
        // The pixels between may be blended, and only the two at the edge are checked, by side.
        for (int x = 0; x < 7; ++x) EXPECT_EQ(pixel(out, x, 0).r, 0) << x;
        for (int x = 13; x < 20; ++x) EXPECT_EQ(pixel(out, x, 0).r, 255) << x;
        EXPECT_LT(pixel(out, 9, 0).r, 188);
        EXPECT_GT(pixel(out, 10, 0).r, 188);
    }
}

}  // namespace

// The flip comes after the turn. Turned by 90 the rows are 420 and 531, and mirroring them gives
// 024 and 135; flipping first would give 531 and 420. Both flips together equal a half turn,
// 543210. The code stands outside the unnamed namespace but still sees its names, as they are
// visible in the rest of the same source.
TEST(PrepResample, FlipMirrorsThePictureAsTurned)
{
    const std::vector<Rgba> colours = {grey(10), grey(20), grey(30), grey(40), grey(50), grey(60)};
    const RgbaImage image = picture(2, 3, [&](int x, int y) { return colours[static_cast<std::size_t>(y * 2 + x)]; });
    struct Case {
        int rotate;
        bool flip_h, flip_v;
        std::string order;
    };
    const Case cases[] = {
        {0, true, false, "103254"}, {0, false, true, "452301"}, {0, true, true, "543210"}, {90, true, false, "024135"},
    };
    for (const Case& c : cases) {
        Options options;
        options.rotate = c.rotate;
        options.flip_h = c.flip_h;
        options.flip_v = c.flip_v;
        const RgbaImage turned = resample(image, options);
        std::string order;
        for (int y = 0; y < turned.height; ++y) {
            for (int x = 0; x < turned.width; ++x) order += static_cast<char>('0' + pixel(turned, x, y).r / 10 - 1);
        }
        EXPECT_EQ(order, c.order) << c.rotate << " " << c.flip_h << c.flip_v;
    }
}

TEST(PrepResample, CoverCutsTheOverflowByTheCropShares)
{
    struct Case {
        int width, height;
        double crop_x, crop_y;
        // The expected corner of the source area; its size does not depend on the shares and is
        // checked in the fit test above.
        int source_x, source_y;
    };
    // Target 50 x 40: 200 x 100 keeps 125 columns of 200, 100 x 200 keeps 80 rows of 200.
    const Case cases[] = {
        {200, 100, 0.0, 0.5, 0, 0},   {200, 100, 1.0, 0.5, 75, 0}, {200, 100, 0.25, 0.0, 18, 0},
        {200, 100, 0.5, 1.0, 37, 0},  {100, 200, 0.5, 0.0, 0, 0},  {100, 200, 0.0, 1.0, 0, 120},
        {100, 200, 0.25, 0.25, 0, 30},
    };
    for (const Case& c : cases) {
        Options options = sized(50, 40, Fit::cover);
        options.crop_x = c.crop_x;
        options.crop_y = c.crop_y;
        // The start is the share of the overflow, rounded down: 0.25 * 75 = 18.75 gives column 18,
        // and 0.25 * 120 gives row 30. A side without overflow starts at 0 whatever its share, so
        // crop_y does nothing for 200 x 100.
        const auto placement = qvk::prep::detail::place(c.width, c.height, options);
        EXPECT_EQ(placement.source.x, c.source_x) << c.width << "x" << c.height << " " << c.crop_x;
        EXPECT_EQ(placement.source.y, c.source_y) << c.width << "x" << c.height << " " << c.crop_y;
    }
    // Shares outside 0 to 1 are refused by prepare. The picture is valid, so the share alone
    // causes it.
    for (const double share : {-0.1, 1.5}) {
        Options options = sized(50, 40, Fit::cover);
        options.crop_y = share;
        EXPECT_EQ(prepare(picture(4, 4, [](int, int) { return grey(0); }), options).status, qvk::prep::Status::bad_options);
    }
}
