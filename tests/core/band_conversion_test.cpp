// SPDX-License-Identifier: MIT
// Band conversion: palette colours to grey levels and bitmaps to band
// images, on whole bitmap files in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "expected_band.h"
#include "qvk/qvk.hpp"
#include "test_support.h"

namespace {

using namespace qvk::fixture;
using qvk::test::Bytes;

constexpr Colour black{0, 0, 0};
constexpr Colour grey128{128, 128, 128};
constexpr Colour white{255, 255, 255};

constexpr std::size_t headers_size = qvk::bitmap_header_size;  // file header and 40-byte info header
constexpr std::size_t palette_entry_size = 4;

// The band image of a bitmap file, checked to pack and unpack to itself.
Bytes band_image(const Bytes& bmp)
{
    const qvk::BitmapConversion c = qvk::bitmap_file_band_image(bmp);
    EXPECT_EQ(c.status, qvk::Status::ok);
    const Bytes image(c.image.view().begin(), c.image.view().end());
    Bytes unpacked;
    EXPECT_EQ(qvk::unpack(qvk::pack(image), unpacked), qvk::Status::ok);
    EXPECT_EQ(unpacked, image);
    return image;
}

qvk::LevelTable level_table(const Bytes& bmp)
{
    const qvk::HeaderResult parsed = qvk::parse_bitmap_header(bmp);
    EXPECT_EQ(parsed.status, qvk::Status::ok);
    const std::uint64_t at = parsed.header.palette_offset;
    const std::span<const std::uint8_t> palette =
        at < bmp.size() ? std::span<const std::uint8_t>(bmp).subspan(static_cast<std::size_t>(at)) : std::span<const std::uint8_t>{};
    return qvk::level_table(palette.first(std::min(palette.size(), parsed.header.palette_bytes())),
                            parsed.header.palette_size);
}

Bytes make_bmp(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::vector<Colour> palette,
               std::vector<std::uint8_t> pixels = {}, std::uint32_t info_size = 40)
{
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bit_count = bit_count;
    layout.palette = std::move(palette);
    layout.pixels = std::move(pixels);
    layout.info_size = info_size;
    return qvk::fixture::build_bmp(layout);
}

// A picture over the grey ramp palette, so that every pixel's palette index
// is its grey level. levels run top row first.
Bytes ramp_bmp(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::vector<std::uint8_t> levels,
               std::uint32_t info_size = 40)
{
    return make_bmp(width, height, bit_count, qvk::fixture::grey_ramp_palette(), std::move(levels), info_size);
}

std::vector<std::uint8_t> random_levels(std::size_t count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(0, 4);
    std::vector<std::uint8_t> levels(count);
    for (auto& l : levels) l = static_cast<std::uint8_t>(level(rng));
    return levels;
}

using qvk::test::expected_band_image;

TEST(GreyLevel, ComponentsBehindTheEndCountAsMinusOne)
{
    EXPECT_EQ(qvk::grey_level(-1, -1, -1), 0);    // S = -7
    EXPECT_EQ(qvk::grey_level(184, -1, -1), 0);   // S = 363; zeros would give 368
    EXPECT_EQ(qvk::grey_level(185, -1, -1), 1);   // S = 365
    EXPECT_EQ(qvk::grey_level(0, 91, -1), 0);     // S = 363
    EXPECT_EQ(qvk::grey_level(-1, 255, 255), 3);  // S = 1273
    EXPECT_EQ(qvk::grey_level(255, 255, 255), 4);
}

TEST(LevelTable, PaletteColoursAtTheLevelBoundaries)
{
    struct Entry {
        const char* name;
        Colour colour;  // blue, green, red
        std::uint8_t level;
    };
    const std::vector<Entry> entries = {
        {"black", {0, 0, 0}, 0},
        {"white", {255, 255, 255}, 4},
        {"pure red, S 255", {0, 0, 255}, 0},
        {"pure blue, S 510", {255, 0, 0}, 1},
        {"pure green, S 1020", {0, 255, 0}, 2},
        {"grey 64", {64, 64, 64}, 1},
        {"grey 128", {128, 128, 128}, 2},
        {"grey 192", {192, 192, 192}, 3},
        {"S 363", {0, 90, 3}, 0},
        {"S 364", {0, 91, 0}, 1},
        {"S 720", {0, 180, 0}, 1},
        {"S 721", {0, 180, 1}, 2},
        {"S 1077", {0, 255, 57}, 2},
        {"S 1078", {0, 255, 58}, 3},
        {"S 1434", {100, 255, 214}, 3},
        {"S 1435", {100, 255, 215}, 4},
    };
    std::vector<Colour> palette;
    for (const Entry& e : entries) palette.push_back(e.colour);

    for (const std::uint16_t bits : {std::uint16_t{4}, std::uint16_t{8}}) {
        const qvk::LevelTable levels =
            level_table(make_bmp(1, 1, bits, palette));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(std::string(entries[i].name) + ", " + std::to_string(bits) + " bits");
            EXPECT_EQ(levels[i], entries[i].level);
        }
    }
}

TEST(LevelTable, PaletteBeginsBehindTheInfoHeader)
{
    const std::uint8_t ramp[] = {0, 1, 2, 3, 4};
    for (const std::uint32_t info_size : {40u, 108u, 124u}) {
        SCOPED_TRACE("info header of " + std::to_string(info_size) + " bytes");
        const qvk::LevelTable levels = level_table(ramp_bmp(1, 1, 8, {0}, info_size));
        EXPECT_TRUE(std::equal(std::begin(ramp), std::end(ramp), levels.begin()));
    }
    // A header that claims less than 40 bytes still has its palette at 54.
    const qvk::LevelTable small = level_table(with_le32(ramp_bmp(1, 1, 4, {0}), info_size_at, 12));
    EXPECT_TRUE(std::equal(std::begin(ramp), std::end(ramp), small.begin()));

    // A palette far behind the end of the file reads as end values only.
    const qvk::LevelTable far = level_table(with_le32(ramp_bmp(1, 1, 8, {4}), info_size_at, 0xFFFFFFF0u));
    EXPECT_EQ(far, qvk::LevelTable{});
}

TEST(LevelTable, BitmapCutShortInItsPalette)
{
    // Entry 1's weighted sum is 364, the lowest of level 1; without its red
    // byte the sum drops to 363 (level 0) only if the missing byte counts as -1.
    const Bytes whole = make_bmp(1, 1, 8, {white, {0, 91, 0}});
    struct Cut {
        const char* name;
        std::size_t length;
        std::uint8_t entry0;
        std::uint8_t entry1;
        Bytes band_image;  // the one pixel is missing and takes entry 0's level
    };
    const std::vector<Cut> cuts = {
        {"no palette", headers_size, 0, 0, {0x00, 0x02, 0xC0, 0xC0}},
        {"one entry", headers_size + 4, 4, 0, {0x00, 0x02, 0x00, 0x00}},
        {"entry 1 without red", headers_size + 6, 4, 0, {0x00, 0x02, 0x00, 0x00}},
        {"entry 1 without its fourth byte", headers_size + 7, 4, 1, {0x00, 0x02, 0x00, 0x00}},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        const Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length));
        const qvk::LevelTable levels = level_table(file);
        EXPECT_EQ(levels[0], c.entry0);
        EXPECT_EQ(levels[1], c.entry1);
        for (std::size_t i = 2; i < levels.size(); ++i) EXPECT_EQ(levels[i], 0) << "entry " << i;
        EXPECT_EQ(band_image(file), c.band_image);
    }
}

TEST(BandImage, SmallPicturesWorkedOutByHand)
{
    struct Case {
        const char* name;
        Bytes bmp;
        Bytes band_image;
    };
    const std::vector<Case> cases = {
        {"4 x 4 of level 4", ramp_bmp(4, 4, 8, std::vector<std::uint8_t>(16, 4)),
         joined({{0x01, 0x08}, repeated(8, 0x00)})},
        {"3 x 8 of level 0", ramp_bmp(3, 8, 4, std::vector<std::uint8_t>(24, 0)),
         joined({{0x02, 0x06}, repeated(12, 0xFF)})},
        {"column of levels 0 1 2 4", ramp_bmp(1, 4, 8, {0, 1, 2, 4}), {0x01, 0x02, 0xF8, 0xE4}},
        {"column of levels 0 1 2 4, top down", ramp_bmp(1, -4, 4, {0, 1, 2, 4}), {0x01, 0x02, 0xF8, 0xE4}},
        {"one column per level",
         ramp_bmp(5, 4, 4, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4}),
         {0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0x55, 0x55, 0x00, 0x00, 0x00}},
        {"one pixel of level 0", ramp_bmp(1, 1, 8, {0}), {0x00, 0x02, 0xC0, 0xC0}},
        {"two rows of levels 1 and 3", ramp_bmp(2, 2, 8, {1, 3, 3, 1}), {0x00, 0x04, 0xD0, 0x80, 0x70, 0x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(band_image(c.bmp), c.band_image);
    }
}

TEST(BandImage, HighNibbleIsTheEvenColumn)
{
    std::vector<Colour> palette(16, white);
    palette[3] = black;
    palette[10] = grey128;
    const Bytes bmp = make_bmp(2, 1, 4, palette, {3, 10});
    ASSERT_EQ(bmp[headers_size + 16 * palette_entry_size], 0x3A);
    EXPECT_EQ(band_image(bmp), (Bytes{0x00, 0x04, 0xC0, 0xC0, 0x80, 0x40}));
}

TEST(BandImage, FirstStoredRowLandsInBitsOneAndZeroOfTheLastBand)
{
    constexpr int width = 3;
    constexpr int height = 160;
    std::vector<std::uint8_t> levels(width * height, 4);
    for (int x = 0; x < width; ++x) levels[(height - 1) * width + x] = 0;
    const Bytes bmp = ramp_bmp(width, height, 4, levels);
    const std::size_t pixels_at = headers_size + 5 * palette_entry_size;
    ASSERT_EQ(bmp[pixels_at], 0x00);
    ASSERT_EQ(bmp[pixels_at + 4], 0x44);

    Bytes expected = joined({{0x28, 0x06}, repeated(39 * 2 * width, 0x00)});
    for (int x = 0; x < width; ++x) expected.insert(expected.end(), {0x03, 0x03});
    EXPECT_EQ(band_image(bmp), expected);
}

TEST(BandImage, HeightNoMultipleOfFourGivesAnUncountedBand)
{
    const Bytes image = band_image(ramp_bmp(100, 10, 8, std::vector<std::uint8_t>(1000, 0)));
    // Rows 8 and 9 coded as level 0, rows 10 and 11 as the pair 0/0.
    EXPECT_EQ(image, joined({{0x02, 0xC8}, repeated(400, 0xFF), repeated(200, 0xF0)}));
    EXPECT_EQ(image.size(), 602u);
}

TEST(BandImage, EveryPixelLandsInItsPlace)
{
    struct Shape {
        int width;
        int height;
        std::uint16_t bits;
    };
    constexpr Shape shapes[] = {
        {7, 11, 4}, {9, 6, 8}, {1, 5, 4}, {13, 3, 8}, {2, 9, 4},
        {100, 160, 4}, {100, 160, 8}, {99, 157, 4}, {99, 158, 8},
    };
    std::uint32_t seed = 1;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", " + std::to_string(s.bits) +
                     " bits");
        const auto levels = random_levels(static_cast<std::size_t>(s.width * s.height), seed++);
        const Bytes expected = expected_band_image(s.width, s.height, levels);
        EXPECT_EQ(band_image(ramp_bmp(s.width, s.height, s.bits, levels)), expected);
        // Stored top row first, the same picture gives the same band image.
        EXPECT_EQ(band_image(ramp_bmp(s.width, -s.height, s.bits, levels)), expected);
    }
    EXPECT_EQ(band_image(ramp_bmp(100, 160, 4, random_levels(16000, 99))).size(), 8002u);
}

TEST(BandImage, LargerInfoHeadersGiveTheSameImage)
{
    for (const std::uint16_t bits : {std::uint16_t{4}, std::uint16_t{8}}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const auto levels = random_levels(5 * 7, bits);
        const Bytes expected = expected_band_image(5, 7, levels);
        EXPECT_EQ(band_image(ramp_bmp(5, 7, bits, levels, 40)), expected);
        EXPECT_EQ(band_image(ramp_bmp(5, 7, bits, levels, 108)), expected);
        EXPECT_EQ(band_image(ramp_bmp(5, 7, bits, levels, 124)), expected);
    }
}

TEST(BandImage, PaletteShorterThanItsDepth)
{
    // biClrUsed 2: the entries read behind the two are never used.
    std::vector<std::uint8_t> checker(6 * 5);
    for (std::size_t i = 0; i < checker.size(); ++i) checker[i] = static_cast<std::uint8_t>((i / 6 + i % 6) % 2);
    std::vector<std::uint8_t> levels(checker.size());
    for (std::size_t i = 0; i < checker.size(); ++i) levels[i] = checker[i] == 0 ? 0 : 4;
    for (const std::uint16_t bits : {std::uint16_t{4}, std::uint16_t{8}}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const Bytes bmp =
make_bmp(6, 5, bits, {black, white}, checker);
        EXPECT_EQ(band_image(bmp), expected_band_image(6, 5, levels));
    }
}

TEST(BandImage, PicturesWithoutPixels)
{
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::uint16_t bits;
        Bytes band_image;
    };
    const std::vector<Case> cases = {
        {"width 0", 0, 8, 8, {0x02, 0x00}},
        {"width 0, 4-bit", 0, 160, 4, {0x28, 0x00}},
        {"height 0", 5, 0, 4, {0x00, 0x0A}},
        {"width and height 0", 0, 0, 8, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(band_image(ramp_bmp(c.width, c.height, c.bits, {})), c.band_image);
    }
}

TEST(BandImage, MissingPixelsTakeTheLevelOfEntryZero)
{
    // Entry 0 is level 2, the pictures' own pixels use entry 1, level 0.
    const auto picture = [](std::int32_t width, std::int32_t height, std::uint16_t bits) {
        const auto count = static_cast<std::size_t>(width * (height < 0 ? -height : height));
        return make_bmp(width, height, bits, {grey128, black}, std::vector<std::uint8_t>(count, 1));
    };
    const std::size_t pixels_at = headers_size + 2 * palette_entry_size;
    const Bytes all_level_2_8bit = expected_band_image(3, 5, std::vector<std::uint8_t>(15, 2));
    const Bytes all_level_2_4bit = expected_band_image(4, 3, std::vector<std::uint8_t>(12, 2));

    struct Case {
        const char* name;
        Bytes bmp;
        Bytes band_image;
    };
    const std::vector<Case> cases = {
        // 3 x 4, rows of 4 bytes: the bottom row whole, one byte of the next.
        {"8-bit, cut in its second stored row", cut(picture(3, 4, 8), pixels_at + 5),
         {0x01, 0x06, 0xAF, 0x5F, 0xAB, 0x57, 0xAB, 0x57}},
        // 3 x 2: the bottom row's first byte only; the top row's odd column too.
        {"4-bit, cut in its first stored row", cut(picture(3, 2, 4), pixels_at + 1),
         {0x00, 0x06, 0xB0, 0x70, 0xB0, 0x70, 0xA0, 0x50}},
        {"4-bit top down, cut in its first stored row", cut(picture(3, -2, 4), pixels_at + 1),
         {0x00, 0x06, 0xE0, 0xD0, 0xE0, 0xD0, 0xA0, 0x50}},
        {"8-bit, no pixel area", cut(picture(3, 5, 8), pixels_at), all_level_2_8bit},
        {"8-bit, bfOffBits 2^32-1", with_le32(picture(3, 5, 8), off_bits_at, 0xFFFFFFFFu), all_level_2_8bit},
        {"8-bit, bfOffBits 2^31", with_le32(picture(3, 5, 8), off_bits_at, 0x80000000u), all_level_2_8bit},
        {"4-bit, bfOffBits 2^32-1", with_le32(picture(4, 3, 4), off_bits_at, 0xFFFFFFFFu), all_level_2_4bit},
        {"4-bit, bfOffBits 2^31", with_le32(picture(4, 3, 4), off_bits_at, 0x80000000u), all_level_2_4bit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(band_image(c.bmp), c.band_image);
    }
}

// The one reader of palette pixel rows, on its own: every depth, both row
// orders, and rows the file cuts short. The table is the reverse of each
// index (255 - i), so that a pixel read without it, or a missing one read
// as anything but index 0 (255 here), shows.
TEST(PixelRows, EveryDepthBothOrdersAndRowsCutShort)
{
    qvk::IndexTable reverse{};
    for (std::size_t i = 0; i < reverse.size(); ++i) reverse[i] = static_cast<std::uint8_t>(255 - i);
    struct Case {
        const char* name;
        qvk::PixelRows rows;
        Bytes pixels;
        Bytes want;  // width x height, top row first, through reverse
    };
    const std::vector<Case> cases = {
        // Five pixels: one step of four and one more.
        {"8 bits, bottom row first", {5, 2, 8, false, 8}, {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10},
         {249, 248, 247, 246, 245, 254, 253, 252, 251, 250}},
        {"8 bits, top row first", {5, 2, 8, true, 8}, {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10},
         {254, 253, 252, 251, 250, 249, 248, 247, 246, 245}},
        // Five pixels: two steps of a byte pair, and the high half of a last byte.
        {"4 bits, odd width", {5, 1, 4, false, 4}, {0x12, 0x34, 0x5F}, {254, 253, 252, 251, 250}},
        {"4 bits, two rows", {4, 2, 4, true, 4}, {0xAB, 0xCD, 0, 0, 0xEF, 0x01}, {245, 244, 243, 242, 241, 240, 255, 254}},
        {"2 bits", {5, 1, 2, false, 4}, {0b00011011, 0b01000000}, {255, 254, 253, 252, 254}},
        {"1 bit", {10, 1, 1, false, 4}, {0b10110010, 0b11000000}, {254, 255, 254, 254, 255, 255, 254, 255, 254, 254}},
        // The file ends inside a row (the top row, stored last): its missing
        // pixels are index 0, as are those of rows it holds nothing of.
        {"8 bits, cut in a row", {5, 2, 8, false, 8}, {1, 2, 3, 4, 5, 0, 0, 0, 6, 7},
         {249, 248, 255, 255, 255, 254, 253, 252, 251, 250}},
        {"4 bits, cut in a row", {5, 1, 4, false, 4}, {0x12}, {254, 253, 255, 255, 255}},
        {"1 bit, cut in a row", {10, 1, 1, false, 4}, {0b10110010}, {254, 255, 254, 254, 255, 255, 254, 255, 255, 255}},
        {"no pixel bytes", {3, 2, 8, true, 4}, {}, {255, 255, 255, 255, 255, 255}},
        {"width 0", {0, 3, 4, false, 0}, {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes got(c.rows.width * c.rows.height, 7);
        for (std::size_t y = 0; y < c.rows.height; ++y) {
            qvk::read_pixel_row(c.rows, c.pixels, y, reverse, got.data() + y * c.rows.width);
        }
        EXPECT_EQ(got, c.want);
    }
    Bytes identity(4);
    qvk::read_pixel_row({4, 1, 8, false, 4}, Bytes{0, 9, 200, 255}, 0, qvk::index_identity, identity.data());
    EXPECT_EQ(identity, (Bytes{0, 9, 200, 255}));
}

}  // namespace

