// SPDX-License-Identifier: MIT
// Drawn art's levels without flags, as a pixel artist would choose them:
// look-alikes as one colour, clearly different colours apart, sprites off
// their background, dark art dark and pale art pale, pins kept, tone
// obeyed, one decision over a sheet's tiles and an animation's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/picture_file.h"
#include "picture_files.h"
#include "prep/colour.h"
#include "prep_picture.h"
#include "qvk/prep.hpp"
#include "test_support.h"

namespace {

using namespace qvk::prep;
using qvk::test::grey;
using qvk::test::level_at;
using qvk::test::opaque;
using qvk::test::picture;
using qvk::test::picture_text;
using qvk::test::rgb_of;
using qvk::test::Rgba;

constexpr Rgba clear{0, 0, 0, 0};

// Three blues a unit apart in stripes, with a white band: one blue field.
RgbaImage flag()
{
    return picture(6, 4, [](int x, int y) {
        if (y == 1) return opaque(0xFFFFFF);
        const std::uint32_t blues[] = {0x0069A9, 0x006AA9, 0x036BA6};
        return opaque(blues[(x + y) % 3]);
    });
}

// An icon's anti-aliased greys two units apart, around black and white.
RgbaImage icon()
{
    return picture(4, 3, [](int x, int y) {
        if (y == 0) return opaque(x < 2 ? 0x555753 : 0x575955);
        return y == 1 ? opaque(0x000000) : opaque(0xFFFFFF);
    });
}

// Dark bricks, #1a1a1a mortar between bricks of three shades up to #282828.
RgbaImage bricks()
{
    return picture(8, 6, [](int x, int y) {
        if (y % 3 == 2 || (x + (y / 3) * 2) % 4 == 3) return opaque(0x1A1A1A);
        const std::uint32_t shades[] = {0x282828, 0x292929, 0x282828};
        return opaque(shades[(x / 4 + y / 3) % 3]);
    });
}

// A pale cursor on transparency: white body, light grey edge.
RgbaImage cursor()
{
    return picture(5, 6, [](int x, int y) {
        if (x > y) return clear;
        return x == 0 || x == y || y == 5 ? opaque(0xC8C8C8) : opaque(0xFFFFFF);
    });
}

constexpr std::uint32_t ghost_bodies[] = {0xFF0000, 0xFFB8FF, 0x00FFFF, 0xFFB852};
constexpr std::uint32_t eye_white = 0xFFFFFF;
constexpr std::uint32_t pupil_blue = 0x2121DE;

// A ghost of 10 x 10 on transparency, its eyes looking left or right.
Rgba ghost_pixel(std::uint32_t body, int x, int y, bool right)
{
    if (y == 0 || x == 0 || x == 9 || (y == 1 && (x < 3 || x > 6)) || (y == 9 && x % 3 == 1)) return clear;
    if ((y == 3 || y == 4) && (x == 2 || x == 3 || x == 6 || x == 7)) {
        const bool pupil = y == 4 && (x == 3 || x == 7) == right;
        return opaque(pupil ? pupil_blue : eye_white);
    }
    return opaque(body);
}

RgbaImage ghost(std::uint32_t body, bool right = true)
{
    return picture(10, 10, [=](int x, int y) { return ghost_pixel(body, x, y, right); });
}

// The four ghosts side by side: a sheet of 10 x 10 tiles.
RgbaImage ghost_sheet()
{
    return picture(40, 10, [](int x, int y) { return ghost_pixel(ghost_bodies[x / 10], x % 10, y, true); });
}

// A picture drawn as rows of letters, each letter's colour in the key
// ('.' is transparent).
RgbaImage drawn(const std::vector<std::string>& rows, const std::map<char, std::uint32_t>& key)
{
    return picture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), [&](int x, int y) {
        const char letter = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        return letter == '.' ? clear : opaque(key.at(letter));
    });
}

// A grey tile framed in black on transparency, with a white speck (less
// than a visible share) and, if given, a speck of another colour.
RgbaImage framed_speck(std::uint32_t other = 0x808080)
{
    return drawn({"............", ".000000000..", ".0gggggggg0.", ".0gggggggg0.", ".0ggggwggg0.", ".0gggggggg0.",
                  ".0ggoggggg0.", ".000000000..", "............", "............"},
                 {{'0', 0x000000}, {'g', 0x808080}, {'w', 0xFFFFFF}, {'o', other}});
}

// The panel's five greys in columns, then a red one.
RgbaImage panel_greys_and_red()
{
    return picture(6, 2, [](int x, int) { return x < 5 ? grey(default_greys[static_cast<std::size_t>(x)]) : opaque(0xFF0000); });
}

// Each opaque colour's levels in a picture and its levels.
std::map<std::uint32_t, std::set<int>> levels_by_colour(const RgbaImage& input, const LevelImage& levels)
{
    std::map<std::uint32_t, std::set<int>> found;
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            const Rgba c = qvk::test::pixel(input, x, y);
            if (c.a == 255) found[rgb_of(c)].insert(level_at(levels, x, y));
        }
    }
    return found;
}

int level_of(const std::map<std::uint32_t, std::set<int>>& found, std::uint32_t rgb)
{
    const auto at = found.find(rgb);
    return at == found.end() || at->second.size() != 1 ? -1 : *at->second.begin();
}

double lightness(std::uint32_t rgb)
{
    return qvk::prep::detail::lab_of_rgb(rgb).l;
}

// The mean L* of a picture's opaque pixels, as given and as its levels' greys show it.
std::pair<double, double> mean_lightness(const RgbaImage& input, const LevelImage& levels)
{
    double source = 0;
    double shown = 0;
    int count = 0;
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            const Rgba c = qvk::test::pixel(input, x, y);
            if (c.a != 255) continue;
            source += lightness(rgb_of(c));
            shown += lightness(default_greys[static_cast<std::size_t>(level_at(levels, x, y))] * 0x010101u);
            ++count;
        }
    }
    return {source / count, shown / count};
}

// The printed map passed back gives the same levels.
void expect_map_round_trips(const RgbaImage& input, Options options, const Result& result, const std::string& what)
{
    options.map = result.mapping;
    const Result back = prepare(input, options);
    EXPECT_EQ(back.image.levels, result.image.levels) << what << ": " << map_text(result.mapping);
    EXPECT_EQ(map_text(back.mapping), map_text(result.mapping)) << what;
}

TEST(PrepAssign, EachFaultOfDrawnArtAsAnArtistWouldDrawIt)
{
    struct Case {
        const char* what;
        RgbaImage input;
        Options options;
        const char* levels;
    };
    Options art;
    art.kind = Kind::art;
    Options darker;
    darker.tone.brightness = -40;
    Options inverted;
    inverted.tone.invert = true;
    Options red_pinned;
    red_pinned.map = {{0xFF0000, 0}};
    const Case cases[] = {
        // Look-alike blues are one field; white apart from it.
        {"flag", flag(), {}, "222222\n444444\n222222\n222222\n"},
        // Forced to art, the icon's two greys are still one.
        {"icon", icon(), art, "1111\n0000\n4444\n"},
        // Dark bricks stay dark: black mortar, bricks of two look-alike shades dark grey.
        {"bricks", bricks(), {}, "11101110\n11101110\n00000000\n10111011\n10111011\n00000000\n"},
        // The pale cursor stays pale and off the white around it.
        {"cursor", cursor(), {}, "24444\n22444\n23244\n23324\n23332\n22222\n"},
        // A ghost: body, eyes and pupils apart, none on the background's level.
        {"red ghost", ghost(0xFF0000), {},
         "4444444444\n4442222444\n4222222224\n4233223324\n4231223124\n4222222224\n4222222224\n4222222224\n"
         "4222222224\n4422422424\n"},
        {"cyan ghost", ghost(0x00FFFF), {},
         "4444444444\n4442222444\n4222222224\n4233223324\n4231223124\n4222222224\n4222222224\n4222222224\n"
         "4222222224\n4422422424\n"},
        // Red pinned to 0: the pupils keep a level of their own.
        {"pinned", ghost(0xFF0000), red_pinned,
         "4444444444\n4440000444\n4000000004\n4033003304\n4031003104\n4000000004\n4000000004\n4000000004\n"
         "4000000004\n4400400404\n"},
        // The panel's greys with red are six colours like any other: the
        // closest two (the palest greys) share, and red takes a level.
        {"panel greys and red", panel_greys_and_red(),
         {}, "013442\n013442\n"},
        // Red mapped, the rest is still drawn in the panel's greys, which
        // keep their levels; red shares black's as the map says.
        {"panel greys and a mapped red", panel_greys_and_red(),
         red_pinned, "012340\n012340\n"},
        // Drawn in the panel's greys alone, the artist meant them: the
        // white speck stays white, though it shares the background's level.
        {"drawn in panel greys", framed_speck(), {},
         "444444444444\n400000000044\n402222222204\n402222222204\n402222422204\n402222222204\n402222222204\n"
         "400000000044\n444444444444\n444444444444\n"},
        // With a red speck among them, the white speck is a colour like any
        // other and keeps off the background's level, which a free level allows.
        {"panel greys and a red speck", framed_speck(0xFF0000), {},
         "444444444444\n400000000044\n402222222204\n402222222204\n402222322204\n402222222204\n402212222204\n"
         "400000000044\n444444444444\n444444444444\n"},
        // The panel's mid grey among clearly different pale colours gives
        // up its level, so that no two of them share while level 1 is free.
        {"grey among pale colours", drawn({"0000gggg", "0000gggg", "wwyycccc", "wwyycccc"},
                                          {{'0', 0x000000}, {'g', 0x808080}, {'w', 0xFFFFFF}, {'y', 0xFFFF00}, {'c', 0x80FFFF}}),
         {}, "00001111\n00001111\n44332222\n44332222\n"},
        // Black and a look-alike of it; a dark teal within 10 of the
        // look-alike but not of black is clearly different from black, so
        // takes a level of its own while one is free.
        {"dark chain", drawn({"aaaabbbb", "aaaabbbb", "ccccdddd", "ccccdddd"},
                             {{'a', 0x000000}, {'b', 0x000808}, {'c', 0x081810}, {'d', 0x102929}}),
         {}, "00000000\n00000000\n11112222\n11112222\n"},
        // Six greys clearly apart, a pale one over most of the picture: two
        // must share. The closest two (the mid greys) sharing would leave the
        // whole picture 19 L* too pale; the darkest two share instead.
        {"pale field", drawn({"gggggggggg", "gggggggggg", "gggggggggg", "gggggggggg", "gggggggggg", "gggggggggg",
                              "aaaaaaaabb", "bbbbbbcccc", "ccccdddddd", "ddeeeeeeee"},
                             {{'g', 0xBEBEBE}, {'a', 0x000000}, {'b', 0x303030}, {'c', 0x505050}, {'d', 0x787878}, {'e', 0x969696}}),
         {}, "4444444444\n4444444444\n4444444444\n4444444444\n4444444444\n4444444444\n0000000000\n0000001111\n"
             "1111222222\n2233333333\n"},
        // Tone acts on art; the transparent surround keeps the background's level.
        {"darker cursor", cursor(), darker, "14444\n11444\n12144\n12214\n12221\n11111\n"},
        {"inverted cursor", cursor(), inverted, "14444\n11444\n10144\n10014\n10001\n11111\n"},
    };
    for (const Case& c : cases) {
        const Result result = prepare(c.input, c.options);
        ASSERT_EQ(result.status, Status::ok) << c.what;
        EXPECT_EQ(result.dither_used, Dither::none) << c.what;
        EXPECT_EQ(picture_text(result), c.levels) << c.what;
        expect_map_round_trips(c.input, c.options, result, c.what);
    }
}

TEST(PrepAssign, DarkAndPaleArtKeepTheirLightness)
{
    for (const RgbaImage& input : {bricks(), flag(), icon()}) {
        const Result result = prepare(input, Options{});
        const auto [source, shown] = mean_lightness(input, result.image);
        EXPECT_NEAR(shown, source, 15.0) << picture_text(result);
    }
}

TEST(PrepAssign, GhostsKeepOffTheirBackgroundInASheetAnAnimationAndAlone)
{
    // Each ghost's body, eyes and pupils on three levels of their own, none
    // of them the background's; one level for a colour in every frame.
    const auto expect_ghosts = [](const std::vector<LevelImage>& frames, const std::vector<RgbaImage>& tiles,
                                  const std::string& what) {
        ASSERT_EQ(frames.size(), tiles.size()) << what;
        std::map<std::uint32_t, std::set<int>> all;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const auto found = levels_by_colour(tiles[i], frames[i]);
            const int body = level_of(found, ghost_bodies[i]);
            const int eyes = level_of(found, eye_white);
            const int pupils = level_of(found, pupil_blue);
            EXPECT_NE(body, 4) << what << " ghost " << i;
            EXPECT_NE(eyes, 4) << what << " ghost " << i;
            EXPECT_NE(pupils, 4) << what << " ghost " << i;
            EXPECT_EQ(std::set<int>({body, eyes, pupils}).size(), 3u) << what << " ghost " << i;
            for (const auto& [rgb, levels] : found) all[rgb].insert(levels.begin(), levels.end());
        }
        for (const auto& [rgb, levels] : all) EXPECT_EQ(levels.size(), 1u) << what << std::hex << " #" << rgb;
    };
    std::vector<RgbaImage> tiles;
    for (const std::uint32_t body : ghost_bodies) tiles.push_back(ghost(body));

    const qvk::convert::Conversion sheet = qvk::convert::convert_picture(ghost_sheet(), Options{}, {10, 10});
    ASSERT_TRUE(sheet.ok) << sheet.reason;
    std::vector<LevelImage> sheet_frames;
    for (const auto& frame : sheet.frames) sheet_frames.push_back(frame.image);
    expect_ghosts(sheet_frames, tiles, "sheet");

    // The same ghosts as a GIF's frames.
    using qvk::pictures::GifFrame;
    const std::vector<qvk::pictures::Rgb> colours = {{0, 0, 0},       {255, 0, 0},   {255, 184, 255}, {0, 255, 255},
                                                     {255, 184, 82}, {255, 255, 255}, {33, 33, 222}};
    std::vector<GifFrame> gif_frames;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        GifFrame frame;
        frame.width = 10;
        frame.height = 10;
        frame.transparent = 0;
        frame.disposal = 2;
        frame.delay = 10;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                const Rgba c = ghost_pixel(ghost_bodies[i], x, y, true);
                std::uint8_t index = 0;
                for (std::size_t k = 1; k < colours.size() && c.a == 255; ++k) {
                    if (colours[k].red == c.r && colours[k].green == c.g && colours[k].blue == c.b) index = static_cast<std::uint8_t>(k);
                }
                frame.indices.push_back(index);
            }
        }
        gif_frames.push_back(frame);
    }
    const auto gif = qvk::pictures::encode_gif(qvk::pictures::gif_layout(10, 10, colours, gif_frames));
    const qvk::convert::Conversion animation = qvk::convert::convert_file(gif, Options{});
    ASSERT_TRUE(animation.ok) << animation.reason;
    std::vector<LevelImage> animation_frames;
    for (const auto& frame : animation.frames) animation_frames.push_back(frame.image);
    expect_ghosts(animation_frames, tiles, "animation");
    for (std::size_t i = 0; i < sheet_frames.size() && i < animation_frames.size(); ++i)
        EXPECT_EQ(animation_frames[i].levels, sheet_frames[i].levels) << "frame " << i;

    // One at a time, each ghost keeps off the background too, and the same
    // colours in another pose (other counts) take the same levels.
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Result alone = prepare(tiles[i], Options{});
        expect_ghosts({alone.image}, {tiles[i]}, "alone");
        const RgbaImage other_pose = ghost(ghost_bodies[i], false);
        EXPECT_EQ(levels_by_colour(other_pose, prepare(other_pose, Options{}).image), levels_by_colour(tiles[i], alone.image))
            << "ghost " << i;
        expect_map_round_trips(tiles[i], Options{}, alone, "ghost alone");
    }
}

TEST(PrepAssign, ToneMovesArtAndLeavesTheBackground)
{
    // Three greys on transparency.
    const RgbaImage sprite = picture(6, 5, [](int x, int y) {
        if (x == 0 || y == 0) return clear;
        return grey(y < 2 ? 0x40 : y < 3 ? 0x80 : 0xC0);
    });
    const Result plain = prepare(sprite, Options{});
    EXPECT_EQ(picture_text(plain), "444444\n411111\n422222\n433333\n433333\n");
    const auto mean = [&](const Result& result) { return mean_lightness(sprite, result.image).second; };
    struct Case {
        const char* what;
        Tone tone;
        bool darker;  // visibly: the mean by more than a step of L*
    };
    Tone brightness;
    brightness.brightness = -40;
    Tone contrast;
    contrast.contrast = 100;
    Tone gamma;
    gamma.gamma = 0.4;
    Tone invert;
    invert.invert = true;
    Tone sharpen;
    sharpen.sharpen = 300;
    Tone auto_level;
    auto_level.auto_level = true;
    auto_level.brightness = -20;
    constexpr double visibly = 10.0;
    const Case cases[] = {{"brightness", brightness, true}, {"contrast", contrast, false},  {"gamma", gamma, true},
                          {"invert", invert, true},         {"sharpen", sharpen, false},    {"auto-level", auto_level, true}};
    for (const Case& c : cases) {
        Options options;
        options.tone = c.tone;
        const Result toned = prepare(sprite, options);
        EXPECT_NE(toned.image.levels, plain.image.levels) << c.what;
        if (c.darker) {
            EXPECT_LT(mean(toned), mean(plain) - visibly) << c.what << "\n" << picture_text(toned);
        }
        for (int y = 0; y < sprite.height; ++y) {
            for (int x = 0; x < sprite.width; ++x) {
                if (qvk::test::pixel(sprite, x, y).a == 0) {
                    EXPECT_EQ(level_at(toned.image, x, y), 4) << c.what;
                }
            }
        }
    }
}

TEST(PrepAssign, ARampOfManyStepsKeepsEveryLevelInOrder)
{
    Options options;
    options.kind = Kind::art;
    const RgbaImage ramp = picture(64, 2, [](int x, int) { return grey(static_cast<std::uint8_t>(x * 255 / 63)); });
    const Result result = prepare(ramp, options);
    std::set<int> used;
    for (int x = 0; x < 64; ++x) {
        used.insert(level_at(result.image, x, 0));
        if (x > 0) {
            EXPECT_GE(level_at(result.image, x, 0), level_at(result.image, x - 1, 0)) << x;
        }
    }
    EXPECT_EQ(used.size(), 5u) << picture_text(result);
}

TEST(PrepAssign, AnAntiAliasedIconOfManyColoursKeepsItsLookAlikesTogether)
{
    // Two look-alike greys in large fields, either side of the lightness
    // halfway between levels 1 and 2, edged by a blend of 60 steps toward
    // white: art by force, of 60 colours and more.
    Options options;
    options.kind = Kind::art;
    const RgbaImage icon = picture(64, 8, [](int x, int y) {
        if (y < 3) return grey(x < 32 ? 0x5E : 0x61);
        if (y < 6 || x >= 60) return grey(0xFF);
        return grey(static_cast<std::uint8_t>(0x61 + (0xFF - 0x61) * x / 60));
    });
    const Result result = prepare(icon, options);
    EXPECT_EQ(level_at(result.image, 0, 0), level_at(result.image, 63, 0)) << picture_text(result);
    Options nearest = options;
    nearest.levels = LevelRule::nearest;
    const Result apart = prepare(icon, nearest);
    EXPECT_NE(level_at(apart.image, 0, 0), level_at(apart.image, 63, 0)) << "the fixture no longer shows the fault";
}

// The acceptance of the rules over many small drawn pictures: look-alikes
// (chained) share a level; no visible colour takes the background's level
// while a level is free; clearly different colours keep apart while levels are free.
TEST(PrepAssign, RandomSmallPicturesKeepTheRules)
{
    std::mt19937 random(32);
    for (int round = 0; round < 300; ++round) {
        const int count = 2 + static_cast<int>(random() % 15);
        std::vector<std::uint32_t> palette;
        for (int i = 0; i < count; ++i) {
            // Some colours a step from the one before: look-alikes.
            if (i > 0 && random() % 3 == 0) {
                const std::uint32_t before = palette.back();
                palette.push_back(before ^ (random() % 2 == 0 ? 0x010000u : 0x000101u));
            } else {
                palette.push_back(random() & 0xFFFFFFu);
            }
        }
        const bool holes = random() % 2 == 0;
        const RgbaImage input = picture(12, 9, [&](int x, int y) {
            if (holes && (x < 2 || y < 1)) return clear;
            return opaque(palette[static_cast<std::size_t>((x / 2 + y / 3 * 6) % count)]);
        });
        const Result result = prepare(input, Options{});
        const std::string what = "round " + std::to_string(round);
        ASSERT_EQ(result.kind_used, Kind::art) << what;
        const auto found = levels_by_colour(input, result.image);
        std::vector<std::uint32_t> colours;
        for (const auto& [rgb, levels] : found) {
            ASSERT_EQ(levels.size(), 1u) << what;
            colours.push_back(rgb);
        }
        const auto lab = qvk::prep::detail::lab_of_rgb;
        std::array<int, level_count> users{};
        for (const std::uint32_t rgb : colours) ++users[static_cast<std::size_t>(level_of(found, rgb))];
        for (const std::uint32_t one : colours) {
            for (const std::uint32_t other : colours) {
                const auto p = lab(one);
                const auto q = lab(other);
                const double d = std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
                if (d < 3.0) {
                    EXPECT_EQ(level_of(found, one), level_of(found, other)) << what << std::hex << " #" << one << " #" << other;
                }
            }
            if (holes && level_of(found, one) == 4) {
                for (int k = 0; k < 4; ++k) EXPECT_GT(users[static_cast<std::size_t>(k)], 0) << what << std::hex << " #" << one;
            }
        }
        expect_map_round_trips(input, Options{}, result, what);
    }
}

// As a user runs it: the map that --print-map writes, passed back as
// --map, gives the same files, for a picture, a sheet and an animation.
TEST(PrepAssign, ThePrintedMapPassedBackGivesTheSameFiles)
{
    qvk::test::TempDir dir;
    const auto png_of = [](const RgbaImage& image) {
        qvk::pictures::PngLayout layout;
        layout.width = image.width;
        layout.height = image.height;
        layout.colour_type = qvk::pictures::png_rgba;
        layout.samples.assign(image.pixels.begin(), image.pixels.end());
        return qvk::pictures::encode_png(layout);
    };
    qvk::test::write_file(dir / "cursor.png", png_of(cursor()));
    qvk::test::write_file(dir / "ghosts.png", png_of(ghost_sheet()));
    qvk::test::write_file(dir / "flag.png", png_of(flag()));
    struct Case {
        const char* file;
        std::vector<std::string> options;
        std::vector<std::string> outputs;  // as the first run writes them, and the second with B- before
    };
    const Case cases[] = {
        {"cursor.png", {}, {"cursor.QVK"}},
        {"cursor.png", {"--brightness", "-40"}, {"cursor.QVK"}},
        {"flag.png", {}, {"flag.QVK"}},
        {"ghosts.png", {"--tile", "10x10"}, {"ghosts-000.QVK", "ghosts-001.QVK", "ghosts-002.QVK", "ghosts-003.QVK"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> first = {"-q", "--print-map", c.file};
        first.insert(first.end(), c.options.begin(), c.options.end());
        const qvk::test::RunResult printed = qvk::test::run_program(QVKPREP_PATH, first, dir.path());
        ASSERT_EQ(printed.exit_code, 0) << c.file << printed.err;
        ASSERT_FALSE(printed.out.empty()) << c.file;
        const std::string map = printed.out.substr(0, printed.out.find('\n'));
        std::vector<std::string> again = {"-q", c.file, "--map", map, "-d", "back"};
        again.insert(again.end(), c.options.begin(), c.options.end());
        const qvk::test::RunResult back = qvk::test::run_program(QVKPREP_PATH, again, dir.path());
        ASSERT_EQ(back.exit_code, 0) << c.file << back.err;
        for (const std::string& output : c.outputs) {
            EXPECT_EQ(qvk::test::read_file(dir / "back" / output), qvk::test::read_file(dir / output)) << c.file << " " << output << " " << map;
        }
    }
}

}  // namespace
