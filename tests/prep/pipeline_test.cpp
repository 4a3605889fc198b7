// SPDX-License-Identifier: MIT
// The whole pipeline: options, empty pictures, determinism, and the exact
// bytes that every platform must give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "prep_picture.h"
#include "qvk/prep.hpp"

namespace {

using namespace qvk::prep;
using qvk::test::flat;
using qvk::test::grey;
using qvk::test::level_text;
using qvk::test::picture_text;
using qvk::test::picture;
using qvk::test::Rgba;

// Runs the pipeline from the outside on synthetic pictures and compares status, sizes and output
// bytes. Two tests cover what is refused, by bad options or by a picture without pixels. A
// randomised test compares prepare with itself and with resample followed by reduce, so it needs
// no stored results. The golden tests do hold stored results: sample draws their picture, and
// fingerprint shrinks outputs too large to write out as text.
TEST(PrepPipeline, OptionsOutOfRangeAreRefused)
{
    struct Case {
        const char* what;
        void (*change)(Options&);
    };
    // Each entry makes one change to default options, so the refusal can be traced to it. The
    // numbers sit just past the limit: 101 and 161 against a screen of 100 x 160. The cast enum
    // values do the same, since the random test below has fit 0 to 2, kernel 0 to 4 and dither 0
    // to 9 accepted.
    const Case cases[] = {
        {"width beyond the screen", [](Options& o) { o.width = 101; o.height = 10; }},
        {"height beyond the screen", [](Options& o) { o.width = 10; o.height = 161; }},
        {"negative size", [](Options& o) { o.width = -1; o.height = 10; }},
        {"width 0 only", [](Options& o) { o.width = 0; o.height = 10; }},
        {"height 0 only", [](Options& o) { o.width = 10; o.height = 0; }},
        {"rotate 45", [](Options& o) { o.rotate = 45; }},
        {"rotate 360", [](Options& o) { o.rotate = 360; }},
        {"rotate -90", [](Options& o) { o.rotate = -90; }},
        {"background -1", [](Options& o) { o.background = -1; }},
        {"background 5", [](Options& o) { o.background = 5; }},
        {"greys equal", [](Options& o) { o.greys = {0, 64, 64, 191, 255}; }},
        {"greys decreasing", [](Options& o) { o.greys = {255, 191, 128, 64, 0}; }},
        {"map level 5", [](Options& o) { o.map = {{0x123456, 5}}; }},
        {"map colour beyond 24 bits", [](Options& o) { o.map = {{0x1000000, 1}}; }},
        {"map colour twice, two levels", [](Options& o) { o.map = {{0x123456, 1}, {0x123456, 2}}; }},
        {"fit unknown", [](Options& o) { o.fit = static_cast<Fit>(3); }},
        {"kernel unknown", [](Options& o) { o.kernel = static_cast<Kernel>(5); }},
        {"dither unknown", [](Options& o) { o.dither = static_cast<Dither>(10); }},
        {"kind unknown", [](Options& o) { o.kind = static_cast<Kind>(3); }},
        {"levels unknown", [](Options& o) { o.levels = static_cast<LevelRule>(3); }},
        {"dither strength -1", [](Options& o) { o.dither_strength = -1; }},
        {"dither strength 101", [](Options& o) { o.dither_strength = 101; }},
        {"brightness 101", [](Options& o) { o.tone.brightness = 101; }},
        {"brightness -101", [](Options& o) { o.tone.brightness = -101; }},
        {"contrast 101", [](Options& o) { o.tone.contrast = 101; }},
        {"contrast -101", [](Options& o) { o.tone.contrast = -101; }},
        {"gamma 0.24", [](Options& o) { o.tone.gamma = 0.24; }},
        {"gamma 4.01", [](Options& o) { o.tone.gamma = 4.01; }},
        {"gamma not a number", [](Options& o) { o.tone.gamma = std::nan(""); }},
        {"sharpen -1", [](Options& o) { o.tone.sharpen = -1; }},
        {"sharpen 301", [](Options& o) { o.tone.sharpen = 301; }},
    };
    // A valid picture, so that bad_options can only come from the options.
    const RgbaImage image = flat(4, 4, grey(10));
    for (const Case& c : cases) {
        // Fresh options for each case keep one case's change from causing the next refusal.
        Options options;
        c.change(options);
        EXPECT_EQ(prepare(image, options).status, Status::bad_options) << c.what;
    }
    // The same colour twice with one level is no contradiction; greys need not start at 0.
    Options fine;
    fine.map = {{0x123456, 1}, {0x123456, 1}};
    // Steps of 1 are the smallest that still increase; the "greys equal" case above shows that a
    // step of 0 is refused.
    fine.greys = {5, 6, 7, 8, 9};
    // The screen size itself is allowed, the other side of the 101 and 161 cases.
    fine.width = 100;
    fine.height = 160;
    EXPECT_EQ(prepare(image, fine).status, Status::ok);
}

TEST(PrepPipeline, EmptyPicturesAreRefused)
{
    // Besides a missing side, a short buffer counts as empty: 2 x 2 pixels of 4 bytes need 16, and
    // the last picture has 15.
    const RgbaImage images[] = {{}, {0, 5, {}}, {5, 0, {}}, {2, 2, std::vector<std::uint8_t>(15)}};
    for (const RgbaImage& image : images) {
        EXPECT_EQ(prepare(image, Options{}).status, Status::empty_picture);
        EXPECT_EQ(reduce(image, Options{}).status, Status::empty_picture);
        // resample returns a picture and no status, so its refusal shows as a result without
        // pixels.
        EXPECT_EQ(resample(image, Options{}).pixels.size(), 0u);
    }
    EXPECT_EQ(target_size(0, 10, Options{}).width, 0);
    EXPECT_STREQ(status_text(Status::ok), "ok");
    // Only a difference is required, so the wording of the messages can change freely.
    EXPECT_STRNE(status_text(Status::bad_options), status_text(Status::empty_picture));
}

TEST(PrepPipeline, SameBytesEveryTimeAndFromBothHalves)
{
    // The fixed seed brings a failing round back in the next run of the same build.
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        const RgbaImage image = picture(1 + static_cast<int>(random() % 300), 1 + static_cast<int>(random() % 300), [&](int, int) {
            // About a third of the pixels draw their alpha too; the others are opaque.
            return Rgba{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                        static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 255)};
        });
        Options options;
        // Width and height are set together, because one of them alone at 0 is refused. The other
        // rounds use the default size rule.
        if (random() % 2 == 0) {
            options.width = 1 + static_cast<int>(random() % screen_width);
            options.height = 1 + static_cast<int>(random() % screen_height);
        }
        options.fit = static_cast<Fit>(random() % 3);
        options.kernel = static_cast<Kernel>(random() % 5);
        options.dither = static_cast<Dither>(random() % 10);
        options.rotate = 90 * static_cast<int>(random() % 4);
        options.background = static_cast<int>(random() % level_count);
        options.classic = random() % 5 == 0;
        const Result first = prepare(image, options);
        const Result second = prepare(image, options);
        // The kind is the input's: a caller of the halves passes it on.
        Options decided = options;
        // Resampling can blend a few colours into many, so a kind taken from the resampled picture
        // could turn art into photo, and an automatic dither would then differ from the one
        // prepare uses.
        decided.kind = picture_kind(image, options);
        const Result halves = reduce(resample(image, options), decided);
        ASSERT_EQ(first.status, Status::ok);
        const Size size = target_size(image.width, image.height, options);
        EXPECT_EQ(first.image.width, size.width);
        EXPECT_EQ(first.picture_height, size.height);
        // picture_height leaves out the padding rows that image.height includes; in classic mode
        // there are none, and the two are equal.
        EXPECT_EQ(first.image.height, options.classic ? size.height : padded_height(size.height));
        EXPECT_EQ(first.image.levels, second.image.levels);
        EXPECT_EQ(first.image.levels, halves.image.levels);
        EXPECT_EQ(first.dither_used, halves.dither_used);
    }
}

// FNV-1a: a short fingerprint of a larger output.
std::uint32_t fingerprint(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t hash = 2166136261u;
    // The xor comes before the multiplication, and the product wraps modulo 2^32, which is defined
    // for unsigned numbers. Swapping the two steps would change every stored fingerprint.
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

// A soft diagonal gradient with a coloured disc, a transparent corner and a
// half-transparent right edge. The expected outputs below are what every
// platform must give: a change to them is a change of the output format.
RgbaImage sample(int width, int height)
{
    return picture(width, height, [=](int x, int y) {
        const int dx = x - width / 2;
        const int dy = y - height / 2;
        // Centre and squared radius scale with the size: at 12 x 8 the limit is 96 / 8 = 12 around
        // 6,4. In the 230 x 170 picture the colour sums leave the byte range and wrap: x = 67
        // gives 200 - 201 = -1, stored as 255. The stored fingerprints include these jumps.
        if (dx * dx + dy * dy < width * height / 8)
            return Rgba{static_cast<std::uint8_t>(200 - x * 3), 90, static_cast<std::uint8_t>(40 + y * 5), 255};
        // Six pixels of fully transparent red. They show as 444, 44 and 4 in the first three
        // golden rows, the background level, so the red must not come through.
        if (x + y < 3) return Rgba{255, 0, 0, 0};
        // Integer arithmetic throughout, so the input itself cannot differ between platforms. At
        // 12 x 8 the last pixel is (233 + 223) / 2 = 228.
        return grey(static_cast<std::uint8_t>((x * 255 / width + y * 255 / height) / 2), static_cast<std::uint8_t>(x == width - 1 ? 100 : 255));
    });
}

TEST(PrepPipeline, GoldenLevelsForEachDither)
{
    struct Case {
        Dither dither;
        bool classic;
        const char* levels;
    };
    const Case cases[] = {
        {Dither::none, false,
         "444011111123\n"
         "441112222223\n"
         "411122222223\n"
         "111222222224\n"
         "111222222234\n"
         "112222222234\n"
         "122222222334\n"
         "222222223334\n"},
        {Dither::ordered, false,
         "444011112123\n"
         "440112121213\n"
         "401122222233\n"
         "011212121224\n"
         "112222222233\n"
         "121222121224\n"
         "212222222344\n"
         "122222123334\n"},
        {Dither::floyd_steinberg, false,
         "444011111213\n"
         "440102222124\n"
         "401121212223\n"
         "111222221224\n"
         "111212222224\n"
         "111222212134\n"
         "222221222334\n"
         "122222223334\n"},
        {Dither::atkinson, false,
         "444001111123\n"
         "440012222223\n"
         "411122222224\n"
         "011222212223\n"
         "111222222234\n"
         "111221221134\n"
         "122222222334\n"
         "222222223334\n"},
        {Dither::none, true,
         "444001111124\n"
         "440011111224\n"
         "401111111224\n"
         "011111111124\n"
         "111111111134\n"
         "111111111134\n"
         "122211111334\n"
         "222231113444\n"},
    };
    // 12 x 8 fits the screen and keeps its size, so the texts pin the levels half without any
    // scaling.
    const RgbaImage image = sample(12, 8);
    for (const Case& c : cases) {
        Options options;
        options.dither = c.dither;
        options.classic = c.classic;
        const Result result = prepare(image, options);
        EXPECT_EQ(picture_text(result), c.levels) << static_cast<int>(c.dither) << (c.classic ? " classic" : "");
    }
}

TEST(PrepPipeline, GoldenResamplingForEachKernel)
{
    // Two fingerprints for each kernel: if only levels differs, the change is in the second half;
    // if rgba differs, look at resampling first.
    struct Case {
        Kernel kernel;
        std::uint32_t rgba;
        std::uint32_t levels;
    };
    const Case cases[] = {
        {Kernel::nearest, 898405683u, 3584665897u},
        {Kernel::box, 683702252u, 399794134u},
        {Kernel::linear, 2202384363u, 2696056832u},
        {Kernel::lanczos3, 734587608u, 174457360u},
    };
    const RgbaImage image = sample(230, 170);
    for (const Case& c : cases) {
        Options options;
        options.kernel = c.kernel;
        options.width = 40;
        options.height = 50;
        options.rotate = 90;
        const RgbaImage fitted = resample(image, options);
        EXPECT_EQ(fingerprint(fitted.pixels), c.rgba) << static_cast<int>(c.kernel);
        // The picture's rows: the padding rows below them are not resampled.
        std::vector<std::uint8_t> levels = reduce(fitted, options).image.levels;
        // Levels are one byte per pixel, row by row, so cutting to width x height drops just the
        // rows at the end. The kind is left for reduce to find from the fitted picture, unlike in
        // the random test above.
        levels.resize(static_cast<std::size_t>(fitted.width) * static_cast<std::size_t>(fitted.height));
        EXPECT_EQ(fingerprint(levels), c.levels) << static_cast<int>(c.kernel);
    }
}

}  // namespace
