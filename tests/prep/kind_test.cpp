// SPDX-License-Identifier: MIT
// The automatic kind: anti-aliased drawings are art, photographs, gradients
// and noise stay photos.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "prep/colour.h"
#include "prep/kind.h"
#include "prep_picture.h"
#include "qvk/prep.hpp"

namespace {

using namespace qvk::prep;
using qvk::test::antialiased_drawing;
using qvk::test::Blending;
using qvk::test::grey;
using qvk::test::level_at;
using qvk::test::mixed;
using qvk::test::noise;
using qvk::test::opaque;
using qvk::test::picture;
using qvk::test::pixel;
using qvk::test::Rgba;

// Collects one map key per distinct colour, stepping four bytes for each pixel; the tallies stored
// under the keys are never read, only how many keys there are. The tests use it to prove that a
// picture has enough colours before they trust the kind chosen for it.
std::size_t colour_count(const RgbaImage& image)
{
    std::map<std::uint32_t, int> colours;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        ++colours[qvk::prep::detail::rgb_of(image.pixels.data() + i)];
    }
    return colours.size();
}

// Smooth colours under soft blobs, as a photograph's (the bench's photos).
RgbaImage soft_photo(int width, int height, unsigned seed)
{
    // The same seed gives the same numbers with every standard library. Taking the raw output
    // modulo 256 keeps it so, as the results of the standard distributions may differ between
    // libraries.
    std::mt19937 random(seed);
    const auto any = [&random] { return static_cast<double>(random() % 256); };
    double corners[4][3];
    for (auto& corner : corners) {
        for (double& c : corner) c = any();
    }
    struct Blob {
        double x, y, radius;
        double tint[3];
    };
    std::vector<Blob> blobs;
    for (int i = 0; i < 5; ++i) {
        // The centre lies anywhere in the picture and the radius runs from 0.1 to 0.35 of the
        // width. A braced list is evaluated left to right, so the order of the draws is fixed;
        // moving a field changes every picture made from a seed.
        blobs.push_back({any() / 255 * width, any() / 255 * height, (0.1 + any() / 255 * 0.25) * width, {any(), any(), any()}});
    }
    return picture(width, height, [&](int x, int y) {
        // Both sides must be at least 2 pixels, or this divides zero by zero.
        const double u = x / double(width - 1);
        const double v = y / double(height - 1);
        double c[3];
        for (int k = 0; k < 3; ++k) {
            // The four corner weights sum to 1, so the blend stays within 0 to 255; in the middle
            // of the picture each corner counts for a quarter.
            c[k] = (1 - u) * (1 - v) * corners[0][k] + u * (1 - v) * corners[1][k] + (1 - u) * v * corners[2][k] +
                   u * v * corners[3][k];
        }
        for (const Blob& blob : blobs) {
            const double d = ((x - blob.x) * (x - blob.x) + (y - blob.y) * (y - blob.y)) / (blob.radius * blob.radius);
            // Here d is the squared distance in radii. The weight is 1 at the centre, 0.5625 at
            // half the radius (d = 0.25) and 0 from the rim outwards. Clamping has to come before
            // squaring, or the weight would grow again outside the blob.
            const double weight = std::pow(std::max(0.0, 1 - d), 2);
            // Each blob is mixed over the result so far, so later blobs cover earlier ones. The
            // weights stay within 0 to 1, which keeps the channels in range for the casts to bytes
            // below.
            for (int k = 0; k < 3; ++k) c[k] = (1 - weight) * c[k] + weight * blob.tint[k];
        }
        return Rgba{static_cast<std::uint8_t>(std::lround(c[0])), static_cast<std::uint8_t>(std::lround(c[1])),
                    static_cast<std::uint8_t>(std::lround(c[2])), 255};
    });
}

TEST(PrepKind, AntiAliasedDrawingsAreArtWithOneLevelForTheirFlatBackground)
{
    struct Case {
        const char* what;
        Blending blending;
        int width;
        int height;
    };
    const Case cases[] = {
        {"mixed in sRGB, at the screen's size", Blending::srgb, 96, 96},
        {"mixed in linear light", Blending::linear, 96, 96},
        {"made smaller", Blending::srgb, 240, 200},
        {"made smaller, linear light", Blending::linear, 240, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RgbaImage drawn = antialiased_drawing(c.width, c.height, c.blending);
        // Three times the limit leaves no doubt that a plain count of colours would not make this
        // drawing art.
        ASSERT_GT(colour_count(drawn), static_cast<std::size_t>(3 * art_max_colours)) << "the edges make few colours";
        EXPECT_EQ(picture_kind(drawn, Options{}), Kind::art);
        const Result result = prepare(drawn, Options{});
        ASSERT_EQ(result.status, Status::ok);
        EXPECT_EQ(result.kind_used, Kind::art);
        EXPECT_EQ(result.dither_used, Dither::none);
        // The background, away from the shapes, is one level: no dither's noise.
        const int corner = level_at(result.image, result.image.width - 1, result.image.height - 1);
        // Compares the bottom eighth of the picture, in the leftmost tenth of the columns, with
        // the image's last pixel. For a result of 96 by 96 that is rows 84 to 95 and columns 0 to
        // 8.
        for (int y = result.picture_height * 7 / 8; y < result.picture_height; ++y) {
            for (int x = 0; x < result.image.width / 10; ++x) EXPECT_EQ(level_at(result.image, x, y), corner) << x << "," << y;
        }
    }
}

TEST(PrepKind, PhotosGradientsAndNoiseStayPhotos)
{
    constexpr Rgba blue{0x3a, 0x6e, 0xa5, 255};
    constexpr Rgba white{255, 255, 255, 255};
    // One generator serves both the grey noise and the stray colours, and the cases are built in
    // order, so moving or adding a case that draws from it changes the later pictures.
    std::mt19937 random(3);
    const RgbaImage drawn = antialiased_drawing(96, 96, Blending::srgb);
    struct Case {
        const char* what;
        RgbaImage image;
    };
    const Case cases[] = {
        {"a smooth grey gradient", picture(256, 40, [](int x, int) { return grey(static_cast<std::uint8_t>(x)); })},
        {"a gradient between two colours, each shade a blend of its ends",
         picture(300, 40, [&](int x, int) { return mixed(blue, white, x / 299.0, Blending::srgb); })},
        {"a banded gradient of 20 steps, each as large as its ends",
         picture(80, 24, [&](int x, int) { return mixed(blue, white, (x / 4) / 19.0, Blending::srgb); })},
        {"noise", noise(40, 40, 7)},
        {"grey noise", picture(64, 64, [&](int, int) { return grey(static_cast<std::uint8_t>(random())); })},
        {"a soft photo", soft_photo(120, 90, 1)},
        {"a small soft photo, few pixels and so few colours", soft_photo(40, 30, 2)},
        {"an anti-aliased drawing under 5% stray colours",
         picture(96, 96,
                 [&](int x, int y) {
                     // As 7 and 20 share no factor, exactly one pixel in any 20 neighbours along a
                     // row is hit, which gives the 5%; in row 0 these are x = 0, 20, 40 and so on.
                     return (x * 7 + y * 13) % 20 == 0 ? opaque(random() & 0xFFFFFF) : pixel(drawn, x, y);
                 })},
        {"forty flat colours and their blends: more than art's sixteen",
         picture(100, 100, [&](int x, int y) {
             // The integer division comes first, so five columns share a value: x = 57 gives 11 *
             // 12 = 132. Twenty bands reach 228 at most, and the two values of blue double them to
             // forty flat colours.
             const auto band = static_cast<std::uint8_t>(x / 5 * 12);
             const Rgba flat{band, static_cast<std::uint8_t>(255 - band), static_cast<std::uint8_t>(y < 50 ? 40 : 200), 255};
             // The last column of each band is its flat colour mixed half and half with white.
             return x % 5 == 4 ? mixed(flat, white, 0.5, Blending::srgb) : flat;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The banded gradient passes this narrowly, with 20 colours. A failure here ends the whole
        // test, not just the one case.
        ASSERT_GT(colour_count(c.image), static_cast<std::size_t>(art_max_colours));
        EXPECT_EQ(picture_kind(c.image, Options{}), Kind::photo);
        const Result result = prepare(c.image, Options{});
        EXPECT_EQ(result.kind_used, Kind::photo);
        EXPECT_EQ(result.dither_used, Dither::floyd_steinberg);
    }
}

TEST(PrepKind, PastTheCountedColoursADrawingIsAPhoto)
{
    // Black with white and, on a tenth of the pixels, greys off the grey
    // axis by at most 2 codes: blends of the two within the tolerance, as
    // many distinct colours as asked for.
    const auto with_blends = [](std::size_t blends) {
        const int width = 400;
        // The extra row makes room for every blend, at one per ten pixels: 1000 blends need 10000
        // pixels and get 26 rows of 400. The pixels left over are plain black and white.
        const int height = static_cast<int>(blends * 10 / width + 1);
        return picture(width, height, [=](int x, int y) {
            const auto i = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
            // In each run of ten pixels the first is white, the sixth a blend and the other eight
            // black; once the blends are used up, the sixth is black too.
            if (i % 10 != 5 || i / 10 >= blends) return i % 10 == 0 ? grey(255) : grey(0);
            const std::size_t blend = i / 10;
            // Every 25 blends share one v, and the offsets of red and green tell them apart: blend
            // 138 has v = 8 and becomes (9, 8, 8). As v runs from 3 to 252, an offset of 2 cannot
            // wrap a byte. The colours repeat after 25 * 250 = 6250 blends.
            const auto v = static_cast<std::uint8_t>(3 + blend / 25 % 250);
            return Rgba{static_cast<std::uint8_t>(v + blend % 5 - 2), static_cast<std::uint8_t>(v + blend / 5 % 5 - 2), v, 255};
        });
    };
    // Black and white add two colours to the blends, which the margin of 100 on either side of the
    // limit easily absorbs.
    EXPECT_EQ(picture_kind(with_blends(detail::kind_max_colours - 100), Options{}), Kind::art);
    EXPECT_EQ(picture_kind(with_blends(detail::kind_max_colours + 100), Options{}), Kind::photo);
}

TEST(PrepKind, FramesAreDecidedTogether)
{
    // An anti-aliased drawing cut in two frames is art, as it is whole;
    // with noise as a third frame, a photo.
    const RgbaImage drawn = antialiased_drawing(96, 96, Blending::srgb);
    const auto half = [&](int top) {
        return picture(96, 48, [&, top](int x, int y) { return pixel(drawn, x, y + top); });
    };
    // The halves start at rows 0 and 48, so together they hold each pixel of the drawing exactly
    // once.
    std::vector<RgbaImage> frames = {half(0), half(48)};
    EXPECT_EQ(detail::colour_kind(frames), Kind::art);
    EXPECT_EQ(prepare_frames(frames, Options{}).kind_used, Kind::art);
    frames.push_back(noise(96, 48, 1));
    EXPECT_EQ(detail::colour_kind(frames), Kind::photo);
}

}  // namespace

namespace {

// A yellow disc on a field of look-alike blues under a white bar, the disc's edge pixels
// mixed in sRGB by their share of it (16 x 16 samples), or without edges
// (the nearer colour).
RgbaImage disc_on_field(bool edges)
{
    constexpr int samples = 16;
    const Rgba disc = opaque(0xFFD700);
    return picture(60, 40, [&](int x, int y) {
        // The disc spans rows of about 7.4 to 32.0, so it never touches the bar and its edge
        // blends only with the blues, all three of them.
        if (y < 4) return opaque(0xFFFFFF);
        // Three blues a unit or two apart: one colour to the eye.
        const Rgba field = opaque(y < 16 ? 0x0069A9 : y < 28 ? 0x006AA9 : 0x036BA6);
        int inside = 0;
        for (int sy = 0; sy < samples; ++sy) {
            for (int sx = 0; sx < samples; ++sx) {
                // Samples sit at the centres of a 16 by 16 grid within the pixel. The off-grid
                // centre of the disc keeps its edge from being symmetrical, so more different
                // shares occur.
                const double dx = x + (sx + 0.5) / samples - 20.37;
                const double dy = y + (sy + 0.5) / samples - 19.71;
                inside += dx * dx + dy * dy < 12.3 * 12.3 ? 1 : 0;
            }
        }
        const int all = samples * samples;
        // A pixel covered by exactly half, 128 samples of 256, goes to the disc.
        if (!edges) return 2 * inside >= all ? disc : field;
        // Adding half the divisor rounds to the nearest code: red going from 0 to 255 at 64
        // samples gives 16448 / 256 = 64. With no samples inside, or all of them, the field's or
        // the disc's colour comes back exactly.
        const auto mix = [&](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a * (all - inside) + b * inside + all / 2) / all); };
        return Rgba{mix(field.r, disc.r), mix(field.g, disc.g), mix(field.b, disc.b), 255};
    });
}

}  // namespace

TEST(PrepKind, AnAntiAliasedDrawingsColoursTakeTheLevelsOfTheDrawingWithoutItsEdges)
{
    const RgbaImage smooth = disc_on_field(true);
    const RgbaImage flat = disc_on_field(false);
    // The flat drawing has just five colours, so the edge blends alone take the smooth one past
    // the limit.
    ASSERT_GT(colour_count(smooth), static_cast<std::size_t>(art_max_colours));
    const Result with_edges = prepare(smooth, Options{});
    const Result without = prepare(flat, Options{});
    ASSERT_EQ(with_edges.status, Status::ok);
    ASSERT_EQ(with_edges.kind_used, Kind::art);
    // Away from the edge (the field's corner, the disc's middle) the levels
    // are the flat drawing's; the edge's blends fall between the two.
    EXPECT_EQ(level_at(with_edges.image, 59, 39), level_at(without.image, 59, 39));
    EXPECT_EQ(level_at(with_edges.image, 20, 20), level_at(without.image, 20, 20));
    EXPECT_EQ(level_at(with_edges.image, 0, 0), level_at(without.image, 0, 0));
    // Either the field or the disc may have the higher level, so the bounds are sorted rather than
    // assumed.
    const int low = std::min(level_at(without.image, 59, 39), level_at(without.image, 20, 20));
    const int high = std::max(level_at(without.image, 59, 39), level_at(without.image, 20, 20));
    // The bar is left out because its white may have a level outside these bounds. All three blues
    // are checked, not only the one at the corner.
    for (int y = 4; y < 40; ++y) {  // below the bar
        for (int x = 0; x < 60; ++x) {
            EXPECT_GE(level_at(with_edges.image, x, y), low) << x << "," << y;
            EXPECT_LE(level_at(with_edges.image, x, y), high) << x << "," << y;
        }
    }
}
