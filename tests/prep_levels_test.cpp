// SPDX-License-Identifier: MIT
// The levels half of the pipeline: greys, dithers, fixed colours, strict
// and classic modes, alpha.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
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

// Feeds pictures mostly straight to reduce and reads the levels back one by one or as text. with
// picks the dither and greys, and reduced adds a check that the status is ok, so tests that expect
// a refusal call reduce or prepare themselves. prepare also serves where a kernel or target size
// takes part. Rules that hold whatever the dither, such as those for exact greys, mapped colours
// and transparent pixels, run over this whole list, so a new dither belongs in it.
constexpr Dither all_dithers[] = {Dither::automatic, Dither::none,   Dither::ordered, Dither::floyd_steinberg,
                                  Dither::atkinson,  Dither::jarvis, Dither::stucki,  Dither::sierra,
                                  Dither::sierra_lite, Dither::blue_noise};
// Listing a dither here claims that it keeps the mean light of a flat picture, as tested below.
constexpr Dither diffusions[] = {Dither::floyd_steinberg, Dither::jarvis, Dither::stucki, Dither::sierra, Dither::sierra_lite};
constexpr Kernel all_kernels[] = {Kernel::nearest, Kernel::box, Kernel::linear, Kernel::lanczos3};
// The ends are not 0 and 255 and the steps are uneven, which catches code that assumes the default
// greys.
constexpr Greys custom_greys = {20, 70, 110, 170, 230};

Options with(Dither dither, const Greys& greys = default_greys)
{
    Options options;
    options.dither = dither;
    options.greys = greys;
    return options;
}

Result reduced(const RgbaImage& image, const Options& options)
{
    Result result = reduce(image, options);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    // After a failure the caller still gets the result and goes on.
    EXPECT_EQ(result.status, Status::ok) << status_text(result.status);
    return result;
}

// Light as the eye's meter would add it: sRGB bytes cannot be averaged directly, values from this
// table can. They run up to linear_max.
double linear_of(std::uint8_t srgb) { return qvk::prep::detail::linear_of_srgb[srgb]; }

TEST(PrepLevels, ExactGreysTakeTheirOwnLevelUnderEveryDitherAndKernel)
{
    for (const Greys& greys : {default_greys, custom_greys}) {
        // Exact greys in a random arrangement among colours that are
        // dithered, so that error diffusion runs around them.
        std::mt19937 random(7);
        // Five picks in eight are exact greys, the others random colours whose error is spread
        // around them. 37 x 23 fits the screen, so no kernel has anything to scale and none may
        // alter a pixel.
        const RgbaImage image = picture(37, 23, [&](int, int) {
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
                for (int y = 0; y < image.height; ++y) {
                    for (int x = 0; x < image.width; ++x) {
                        const Rgba c = qvk::test::pixel(image, x, y);
                        for (int k = 0; k < level_count; ++k) {
                            // The expected level comes from the picture and not from the pick, so
                            // a random colour that happens to equal a grey is checked too.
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
        // Values close to both ends and between the greys, where a level has to be mixed from its
        // neighbours.
        for (const int value : {1, 12, 40, 90, 100, 150, 200, 230, 254}) {
            // A full screen of 100 x 160 pixels keeps small the share of error that is lost at the
            // borders.
            const RgbaImage image = flat(screen_width, screen_height, grey(static_cast<std::uint8_t>(value)));
            const Result result = reduced(image, with(dither));
            double sum = 0;
            // The sum is of light and not of levels: the greys are not evenly spaced in light, so
            // a mean level would say nothing about brightness.
            for (const std::uint8_t level : result.image.levels) sum += linear_of(default_greys[level]);
            const double mean = sum / static_cast<double>(result.image.levels.size());
            // The tolerance is 1 percent of the full range, not of the value, so it is relatively
            // wide for dark greys.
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
    // 12 steps of 8 columns are 96, within the screen's 100; more steps would need a narrower step
    // or a smaller picture.
    constexpr int steps = 12;
    const RgbaImage ramp = picture(steps * step_width, screen_height, [](int x, int) {
        // The division comes first and makes the steps: columns 0 to 7 give 3, the next eight 25,
        // and the last 3 + 11 * 22 = 245.
        return grey(static_cast<std::uint8_t>(3 + x / step_width * 22));
    });
    for (const Greys& greys : {default_greys, custom_greys}) {
        for (const Dither dither : all_dithers) {
            const Result result = reduced(ramp, with(dither, greys));
            // Below every possible mean, so the first step passes.
            double previous = -1;
            for (int step = 0; step < steps; ++step) {
                double sum = 0;
                for (int x = step * step_width; x < (step + 1) * step_width; ++x) {
                    for (int y = 0; y < ramp.height; ++y) sum += level_at(result.image, x, y);
                }
                const double mean = sum / (step_width * ramp.height);
                // Equal means are allowed: without a dither the greys 3 and 25 both take level 0.
                EXPECT_GE(mean, previous) << "dither " << static_cast<int>(dither) << ", step " << step;
                previous = mean;
            }
            // A picture of one level throughout would also be non-decreasing. The last step, grey
            // 245, must come out nearly white.
            EXPECT_GT(previous, 3.5) << "dither " << static_cast<int>(dither);
        }
    }
}

TEST(PrepLevels, OrderedDitherDependsOnlyOnValueAndPosition)
{
    // Two pictures that share a random half of their pixels: the shared
    // ones take the same levels, and the same as in a flat picture of their colour.
    std::mt19937 random(11);
    // Both pictures are 40 x 40, so a pixel's index means the same position in each, which the
    // comparison needs.
    const RgbaImage first = qvk::test::noise(40, 40, 1);
    RgbaImage second = qvk::test::noise(40, 40, 2);
    std::vector<bool> shared(40 * 40);
    for (std::size_t i = 0; i < shared.size(); ++i) {
        shared[i] = random() % 2 == 0;
        // Copies the four bytes of pixel i from the first picture into the second.
        if (shared[i]) std::copy_n(first.pixels.begin() + static_cast<std::ptrdiff_t>(4 * i), 4, second.pixels.begin() + static_cast<std::ptrdiff_t>(4 * i));
    }
    // Error diffusion would fail here: it carries error over from neighbours, so the pixels that
    // are not shared would change the levels of the shared ones.
    for (const Dither dither : {Dither::ordered, Dither::blue_noise}) {
        const Options options = with(dither);
        const Result a = reduced(first, options);
        const Result b = reduced(second, options);
        for (std::size_t i = 0; i < shared.size(); ++i) {
            if (!shared[i]) continue;
            EXPECT_EQ(a.image.levels[i], b.image.levels[i]) << "pixel " << i;
            const int x = static_cast<int>(i % 40);
            const int y = static_cast<int>(i / 40);
            // A flat picture has no other colours that could have an influence. The level is read
            // at the same x and y, as the position is allowed to matter. This reduces a whole
            // picture for each shared pixel, so larger pictures make the test slow quickly.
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
    // The colours follow from the midpoints: red at 53.2 is next to 53.6, level 2; blue at 32.3 is
    // below 40.35, level 1; green at 87.7 is just below 88.65, level 3.
    for (const Case& c : cases) {
        const Result result = reduced(flat(3, 2, c.colour), with(Dither::none));
        // The picture is 3 x 2, so the expected text is one row of three equal digits, twice.
        const std::string row(3, static_cast<char>('0' + c.level));
        EXPECT_EQ(picture_text(result), row + "\n" + row + "\n")
            << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b};
    }
}

TEST(PrepLevels, AutomaticDitherDependsOnTheKind)
{
    // count colours, and with transparent a fully transparent and a barely
    // opaque pixel (of colours of their own) in the first row.
    const auto colours = [](int count, bool transparent) {
        return picture(10, 10, [=](int x, int y) {
            if (transparent && y == 0 && x == 0) return Rgba{1, 2, 3, 0};
            if (transparent && y == 0 && x == 1) return Rgba{4, 5, 6, opaque_alpha - 1};
            // Multiples 1 to count of one colour. Even 17 times 0x0C is 204, so no channel carries
            // into the next and the colours stay distinct. x + y runs from 0 to 18, enough to show
            // all 17.
            return opaque(0x0A0B0Cu * static_cast<std::uint32_t>((x + y) % count + 1));
        });
    };
    struct Case {
        int colours;
        bool transparent;
        Kind kind;
        Dither dither;
    };
    // Sixteen colours are still art, seventeen are a photo. In the transparent case the two extra
    // colours lie below opaque_alpha and are not counted, or it would have eighteen.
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
    photo.kind = Kind::photo;
    // Two colours would be art, but the forced kind wins and brings the photo's dither with it.
    EXPECT_EQ(reduced(colours(2, false), photo).dither_used, Dither::floyd_steinberg);
    Options art;
    art.kind = Kind::art;
    EXPECT_EQ(reduced(colours(17, false), art).dither_used, Dither::none);
    // An explicit dither wins over the one the kind would choose: six colours are art, which
    // otherwise gets none.
    EXPECT_EQ(reduced(colours(6, false), with(Dither::atkinson)).dither_used, Dither::atkinson);
    // A pixel at opaque_alpha is a colour: the seventeenth.
    RgbaImage seventeen = colours(16, false);
    // Changes the red byte of the first pixel to make a colour that is no multiple of the base.
    // Its old colour stays in the picture where x + y is 16, so sixteen become seventeen and not
    // sixteen again.
    seventeen.pixels[0] = 0xFE;
    // The limit is inclusive: opaque_alpha counts as a colour, while opaque_alpha - 1 above did
    // not.
    seventeen.pixels[3] = opaque_alpha;
    EXPECT_EQ(reduced(seventeen, Options{}).kind_used, Kind::photo);
}

TEST(PrepLevels, MappedColoursTakeTheirLevelUnderEveryDither)
{
    // Mapped colours scattered in noise; one grey mapped away from its own level.
    std::mt19937 random(3);
    // Half the pixels are noise, so that the diffusing dithers bring error to the mapped ones,
    // which must ignore it.
    const RgbaImage image = picture(30, 20, [&](int, int) {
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
        // 0x808080 is grey 128, itself one of the default greys. Level 0 shows that the map goes
        // before the exact greys.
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
        // Three places, the first of them at 2,1 in row order. The two in the last row only add to
        // the count.
        if ((x == 2 && y == 1) || (x == 0 && y == 2) || (x == 3 && y == 2)) return opaque(0x123456);
        if (x == 1 && y == 2) return opaque(0x654321);
        if (x == 0 && y == 0) return opaque(0xFF0000);
        // 191 is one of the greys, so strict mode accepts it without an entry in the map.
        return grey(191);
    });
    Options options;
    options.strict = true;
    options.map = {{0xFF0000, 1}};
    // Called directly, because reduced would report the expected refusal as a failure.
    Result result = reduce(image, options);
    EXPECT_EQ(result.status, Status::unmapped_colour);
    EXPECT_EQ(result.unmapped.rgb, 0x123456u);
    EXPECT_EQ(result.unmapped.count, 3u);
    EXPECT_EQ(result.unmapped.x, 2);
    EXPECT_EQ(result.unmapped.y, 1);
    // A refusal gives no levels at all, not a partly filled picture.
    EXPECT_TRUE(result.image.levels.empty());

    // Both colours have to be added: with 0x123456 alone mapped, 0x654321 would be refused next.
    options.map.push_back({0x123456, 0});
    options.map.push_back({0x654321, 2});
    result = reduced(image, options);
    // Red takes 1, grey 191 takes 3, 0x123456 takes 0 and 0x654321 takes 2, which gives 0 2 3 0 in
    // the last row.
    EXPECT_EQ(picture_text(result), "1333\n3303\n0230\n");
}

TEST(PrepLevels, StrictCountsAndPlacesInThePictureAtItsTargetSize)
{
    // A 2x2 picture enlarged with nearest to 4x4: the colour at 1,0 covers four pixels from 2,0.
    const RgbaImage image = picture(2, 2, [](int x, int y) { return x == 1 && y == 0 ? opaque(0x00FF00) : grey(0); });
    Options options;
    options.width = 4;
    options.height = 4;
    // Nearest adds no colours of its own. A blending kernel could make mixtures of green and
    // black, and strict mode would count those as colours too.
    options.kernel = Kernel::nearest;
    options.strict = true;
    const Result result = prepare(image, options);
    ASSERT_EQ(result.status, Status::unmapped_colour);
    EXPECT_EQ(result.unmapped.rgb, 0x00FF00u);
    // One input pixel becomes a 2 x 2 block, so the count is 4, and its place is that of the
    // block's first pixel, not 1,0 of the input.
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
    // The pair at the first limit: 0xFF0036 gives 2 * 54 + 255 = 363, level 0, and 0xFE0037 gives
    // 2 * 55 + 254 = 364, level 1.
    for (const Case& c : cases) {
        const int r = static_cast<int>(c.rgb >> 16);
        const int g = static_cast<int>((c.rgb >> 8) & 0xFF);
        const int b = static_cast<int>(c.rgb & 0xFF);
        EXPECT_EQ(classic_level(r, g, b), c.level) << std::hex << c.rgb;
        for (const Dither dither : all_dithers) {
            // Classic mode must ignore both of these settings: the levels stay those of the
            // formula, and the dither reported is none.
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
    // By the formula red has 255 and would be level 0, so the 3 can only come from the map. Blue
    // has 510 and takes level 1.
    options.map = {{0xFF0000, 3}};
    const RgbaImage two = picture(2, 1, [](int x, int) { return x == 0 ? opaque(0xFF0000) : opaque(0x0000FF); });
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
                    // The left half varies in colour at alpha 0, so a colour that leaked through
                    // would show as a level other than the background. The right half has black in
                    // its upper four rows and white in the lower four.
                    return x < 4 ? Rgba{static_cast<std::uint8_t>(x * 60), 200, static_cast<std::uint8_t>(y), 0}
                                 : grey(y < 4 ? 0 : 255, 128);
                });
                Options options = with(dither, greys);
                options.background = background;
                const Result result = reduced(image, options);
                for (int y = 0; y < 8; ++y) {
                    // Holds beside the dithered right half as well: no error may spread into
                    // transparent pixels.
                    for (int x = 0; x < 4; ++x) EXPECT_EQ(level_at(result.image, x, y), background);
                }
                // Black half over the background darkens it, white lightens it.
                for (int y = 0; y < 8; ++y) {
                    for (int x = 4; x < 8; ++x) {
                        if (y < 4) {
                            // Equal is allowed, as background 0 cannot become darker, nor
                            // background 4 lighter below.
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

}  // namespace
